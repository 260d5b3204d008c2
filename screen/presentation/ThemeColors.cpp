/*
 * Resolves a theme colour in three steps: the hex text if it parses, then the named resource
 * colour, then an opaque middle grey.
 */
#include "presentation/ThemeColors.h"

namespace tarvello {

Color namedColor(const Resources& resources, std::string_view name) {
    return resources.color(name).value_or(Color{0.5, 0.5, 0.5, 1});
}

Color themeColor(const std::optional<std::string>& hex, const Resources& resources,
                 std::string_view fallbackName) {
    if (hex) {
        if (auto color = colorFromHex(*hex))
            return *color;
    }
    return namedColor(resources, fallbackName);
}

}  // namespace tarvello
