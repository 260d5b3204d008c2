// The account's colours, backgrounds and screen-saver settings. Every field is optional: absent is "not set".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/JsonCodec.h"

namespace tarvello {

struct Theme {
    // Colours as hexadecimal text (see colorFromHex).
    std::optional<std::string> primaryText{};
    std::optional<std::string> secondaryText{};
    std::optional<std::string> primaryButton{};
    std::optional<std::string> primaryButtonText{};
    std::optional<std::string> secondaryButton{};
    std::optional<std::string> secondaryButtonText{};
    std::optional<std::string> homeBackground{};
    std::optional<std::string> playlistBackground{};
    std::optional<bool> hideLogo{};
    std::optional<bool> homeBgFill{};
    std::optional<bool> playlistBgFill{};
    std::optional<std::int64_t> screenSaverIdleTimeOut{};  // minutes
    std::optional<std::string> screenSaverPlaylistId{};

    bool operator==(const Theme&) const = default;
};

void decodeJson(const Json& json, Theme& out, const DecodeContext& ctx);
Json encodeJson(const Theme& theme);

}  // namespace tarvello
