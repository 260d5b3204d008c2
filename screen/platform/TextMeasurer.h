// The text port: how large a text is drawn. The views lay out their texts with it; the drawing backend
// draws them with the same fonts. Sim: a fixed width per character (sim/SimTextMeasurer.h);
// linux: Pango, with the desktop's fonts.
#pragma once

#include <optional>
#include <string_view>

#include "base/Geometry.h"

namespace tarvello {

enum class FontWeight { regular, semibold, bold };

// The system font. An absent size is the platform's default text size.
struct FontSpec {
    std::optional<double> size{};
    FontWeight weight = FontWeight::regular;

    bool operator==(const FontSpec&) const = default;
};

class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;

    // The size of `text` drawn in `font`: every line break in the text starts a line, and with a wrap width
    // a line longer than it wraps (the result is then at most that wide).
    virtual Size measure(std::string_view text, const FontSpec& font,
                         std::optional<double> wrapWidth = std::nullopt) const = 0;
};

}  // namespace tarvello
