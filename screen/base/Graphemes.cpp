/*
 * Counts, cuts and upper-cases UTF-8 text with ICU. Each function first converts to UTF-16, and
 * counting and cutting share characterBoundary(), which walks the break iterator from the start,
 * so their cost grows with the characters passed.
 */
#include "base/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>

namespace tarvello {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The UTF-16 offset after `count` characters of `text` (its length when it has fewer), and how many
// characters were passed.
std::pair<std::int32_t, std::size_t> characterBoundary(const icu::UnicodeString& text, std::size_t count) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the boundaries the same whatever the user's language.
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !it) {
        // Without break rules, code points are the nearest thing to characters.
        auto points = static_cast<std::size_t>(text.countChar32());
        if (points <= count)
            return {text.length(), points};
        // `count` is below `points` here, so it fits the 32-bit cast.
        return {text.moveIndex32(0, static_cast<std::int32_t>(count)), count};
    }
    it->setText(text);
    std::size_t passed = 0;
    std::int32_t offset = 0;
    while (passed < count) {
        std::int32_t next = it->next();
        if (next == icu::BreakIterator::DONE)
            break;
        // Stored only after the DONE check, so a short text ends at its last boundary: two
        // characters with a count of 5 give its length and 2.
        offset = next;
        ++passed;
    }
    return {offset, passed};
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    return characterBoundary(unicode(text), SIZE_MAX).second;
}

std::string graphemePrefix(std::string_view text, std::size_t count) {
    icu::UnicodeString value = unicode(text);
    auto [end, passed] = characterBoundary(value, count);
    // Returning the input itself keeps its bytes unchanged; the round trip through UTF-16 would
    // replace invalid ones.
    if (end >= value.length())
        return std::string(text);
    // The temporary substring aliases `value` instead of copying it.
    return utf8(value.tempSubStringBetween(0, end));
}

std::string upperCased(std::string_view text, const std::string& localeId) {
    icu::Locale locale = localeId.empty() ? icu::Locale::getDefault() : icu::Locale(localeId.c_str());
    return utf8(unicode(text).toUpper(locale));
}

}  // namespace tarvello
