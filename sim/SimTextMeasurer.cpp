/*
 * Walks the text newline by newline, keeping the widest line and the sum of wrapped rows.
 */
#include "sim/SimTextMeasurer.h"

#include <algorithm>
#include <cmath>

#include "base/Graphemes.h"

namespace tarvello {

// At size 10 and wrap width 12, "abc" is 15 wide, so it takes 2 rows: 12 wide, 24 high.
Size SimTextMeasurer::measure(std::string_view text, const FontSpec& font,
                              std::optional<double> wrapWidth) const {
    const double size = font.size.value_or(defaultFontSize);
    double width = 0;
    double lines = 0;
    std::size_t start = 0;
    while (true) {
        // Empty text still counts as one line, and a trailing newline adds an empty one.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        double lineWidth = static_cast<double>(graphemeCount(text.substr(start, end - start))) * size * 0.5;
        double wrapped = 1;
        if (wrapWidth && *wrapWidth > 0 && lineWidth > *wrapWidth) {
            wrapped = std::ceil(lineWidth / *wrapWidth);
            lineWidth = *wrapWidth;
        }
        width = std::max(width, lineWidth);
        lines += wrapped;
        if (end == text.size())
            break;
        start = end + 1;
    }
    return {width, lines * size * 1.2};
}

}  // namespace tarvello
