/*
 * Turns the service's hexadecimal text into a colour. The text is trimmed, cleared of "#" and
 * measured in perceived characters, and that length alone decides whether there is an opacity
 * channel. The leading digits are then gathered into one integer, from which the channels are cut
 * by shifting.
 */
#include "model/Color.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>

#include "base/PercentDecoding.h"

namespace tarvello {

namespace {

// Counts grapheme clusters, the characters a reader sees.
std::int32_t perceivedLength(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the count falls back to code points, which agrees for plain
    // hexadecimal text.
    if (U_FAILURE(status) || !it)
        return text.countChar32();
    it->setText(text);
    std::int32_t count = 0;
    // Each boundary after the start closes one cluster, so an empty text counts 0.
    for (std::int32_t boundary = it->next(); boundary != icu::BreakIterator::DONE; boundary = it->next())
        ++count;
    return count;
}

bool isTrimmed(UChar32 c) {
    // White space and line breaks, including U+0085 and the separators of the Z categories.
    return u_isUWhiteSpace(c) || u_charType(c) == U_SPACE_SEPARATOR || c == 0x85;
}

int hexValue(UChar32 c) {
    // The range check must come before the cast: U+0130 narrowed to a char would become 0x30, the
    // digit "0".
    return c < 0x80 ? hexDigitValue(static_cast<char>(c)) : -1;
}

}  // namespace

std::optional<Color> colorFromHex(std::string_view input) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(input.data(), static_cast<std::int32_t>(input.size())));

    std::int32_t start = 0;
    std::int32_t end = text.length();
    // Both loops move by whole code points, so a surrogate pair is never split.
    while (start < end && isTrimmed(text.char32At(start)))
        start = text.moveIndex32(start, 1);
    while (end > start) {
        std::int32_t previous = text.moveIndex32(end, -1);
        if (!isTrimmed(text.char32At(previous)))
            break;
        end = previous;
    }
    icu::UnicodeString hex = text.tempSubStringBetween(start, end);
    hex.findAndReplace(icu::UnicodeString(u'#'), icu::UnicodeString());

    std::int32_t length = perceivedLength(hex);
    if (length != 6 && length != 8)
        return std::nullopt;

    std::int32_t position = 0;
    // The prefix is skipped only when a digit follows it. "0xZZZZ" therefore keeps position 0,
    // reads the single digit 0 and gives opaque black.
    if (hex.length() > 2 && hex.charAt(0) == u'0' && (hex.charAt(1) == u'x' || hex.charAt(1) == u'X') &&
        hexValue(hex.charAt(2)) >= 0) {
        position = 2;
    }
    std::uint64_t number = 0;
    int digits = 0;
    for (; position < hex.length(); ++position) {
        int value = hexValue(hex.charAt(position));
        // A bad character ends the number without rejecting the text: "12zz34" reads as 0x12,
        // giving red 0, green 0 and blue 18/255.
        if (value < 0)
            break;
        // At most eight characters reach here, so the number never overflows; the guard only documents it.
        if (digits < 16)
            number = (number << 4) | static_cast<std::uint64_t>(value);
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;

    auto channel = [&](int shift) { return static_cast<double>((number >> shift) & 0xFF) / 255.0; };
    // With "#FF800040" the number is 0xFF800040: red 1, green 128/255, blue 0, opacity 64/255.
    if (length == 8)
        return Color{channel(24), channel(16), channel(8), channel(0)};
    return Color{channel(16), channel(8), channel(0), 1.0};
}

}  // namespace tarvello
