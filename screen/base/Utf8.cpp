/*
 * Validates and repairs UTF-8 one sequence at a time. The length check decides what is well
 * formed, the append step turns its verdict into copied bytes or a replacement, and the repair
 * loop advances by what that step reports.
 */
#include "base/Utf8.h"

#include <cstdint>

namespace tarvello {

// The byte at `i` is read unchecked, so `i` must be below text.size().
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t min;
    std::uint32_t code;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. E2 82 AC gives 0x20AC
    // and passes.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::size_t appendUtf8Character(std::string& out, std::string_view text, std::size_t i) {
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD
        return 1;
    }
    out.append(text.substr(i, length));
    return length;
}

std::string repairedUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each step uses at least one byte, so the loop ends.
    for (std::size_t i = 0; i < text.size();)
        i += appendUtf8Character(out, text, i);
    return out;
}

std::string asciiLowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

}  // namespace tarvello
