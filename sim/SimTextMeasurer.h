// Text sizes for tests and headless runs, exact and font-free: each character (grapheme) is half the font
// size wide and a line is 1.2 times the font size high. The default text size is 13.
#pragma once

#include "platform/TextMeasurer.h"

namespace tarvello {

class SimTextMeasurer : public TextMeasurer {
  public:
    static constexpr double defaultFontSize = 13.0;

    Size measure(std::string_view text, const FontSpec& font,
                 std::optional<double> wrapWidth = std::nullopt) const override;
};

}  // namespace tarvello
