// Colours of the theme, given by the service as hexadecimal text.
#pragma once

#include <optional>
#include <string_view>

namespace tarvello {

// An sRGB colour; every channel from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    bool operator==(const Color&) const = default;
};

// "#RRGGBB" or "#RRGGBBAA": white space at both ends is trimmed and every "#" removed; the rest must be six
// or eight user-perceived characters. The leading hexadecimal digits (after an optional 0x) are read as the
// number, so a text of the right length that starts with a digit always gives a colour. Nothing otherwise.
std::optional<Color> colorFromHex(std::string_view text);

}  // namespace tarvello
