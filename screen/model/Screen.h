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

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.optional("id", self.id);
        fields.optional("name", self.name);
        fields.optional("activationCode", self.activationCode);
        fields.required("version", self.version);
        fields.required("orientation", self.orientation);
    }
};

}  // namespace tarvello
