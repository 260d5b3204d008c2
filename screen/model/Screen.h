// This screen's identity in the service, its pairing code, content version and output rotation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/JsonCodec.h"

namespace tarvello {

enum class ScreenOrientation { normal, left, right };

template <>
struct EnumTraits<ScreenOrientation> {
    static constexpr std::string_view name = "ScreenOrientation";
    static constexpr std::array values{std::pair{ScreenOrientation::normal, std::string_view("normal")},
                                       std::pair{ScreenOrientation::left, std::string_view("left")},
                                       std::pair{ScreenOrientation::right, std::string_view("right")}};
};

struct Screen {
    std::optional<std::string> id{};
    std::optional<std::string> name{};
    // Shown while the screen is not paired; absent once it is.
    std::optional<std::string> activationCode{};
    std::int64_t version = 0;
    ScreenOrientation orientation = ScreenOrientation::normal;

    bool operator==(const Screen&) const = default;
};

void decodeJson(const Json& json, Screen& out, const DecodeContext& ctx);
Json encodeJson(const Screen& screen);

}  // namespace tarvello
