// A request of the control page: the envelope fields every request has, and those of its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/JsonCodec.h"

namespace tarvello {

struct WebRemoteMessage {
    std::int64_t version = 0;
    std::optional<std::string> id{};  // echoed in the answer
    std::string type{};               // "connect", "ping", "command", "playlist"
    std::optional<std::string> action{};
    std::optional<std::string> itemId{};
    std::optional<std::string> playlistId{};
};

// Unknown keys are ignored, null counts as absent, and a value of the wrong JSON type fails the whole
// request.
void decodeJson(const Json& json, WebRemoteMessage& out, const DecodeContext& ctx);

}  // namespace tarvello
