// UTF-8 checks for text from outside (the system, files, the network) before it goes into JSON or logs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvello {

// Length of the well-formed UTF-8 sequence starting at byte `i`, or 0 when the bytes there are not one (a
// stray continuation byte, a cut-off sequence, an overlong form, a surrogate, a value above U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// Appends the character that starts at byte `i` of `text` to `out`, or U+FFFD when the bytes there are no
// well-formed UTF-8 sequence (a stray continuation byte, a cut-off sequence, an overlong form, a surrogate or
// a value above U+10FFFF). Gives the number of bytes of `text` used: the sequence's length, or 1.
std::size_t appendUtf8Character(std::string& out, std::string_view text, std::size_t i);

// `text` with every byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view text);

// `text` with the ASCII capitals in lower case, every other byte kept (schemes, host names, media types).
std::string asciiLowered(std::string_view text);

}  // namespace tarvello
