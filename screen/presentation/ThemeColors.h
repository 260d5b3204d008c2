// Colours of the views taken from the account's theme, each with a named colour of the resources for a
// theme field that is absent or not a valid hexadecimal colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/Color.h"
#include "presentation/scene/Resources.h"

namespace tarvello {

// The named colour, or a middle grey when the resources lack it.
Color namedColor(const Resources& resources, std::string_view name);
// The theme's colour when it reads as one, otherwise the named colour.
Color themeColor(const std::optional<std::string>& hex, const Resources& resources,
                 std::string_view fallbackName);

inline Color withOpacity(Color color, double factor) {
    color.opacity *= factor;
    return color;
}

inline constexpr Color black{0, 0, 0, 1};
inline constexpr Color white{1, 1, 1, 1};

}  // namespace tarvello
