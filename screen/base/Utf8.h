// UTF-8 checks for text from outside (the system, files, the network) before it goes into JSON or logs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvello {

// Length of the well-formed UTF-8 sequence starting at `i` (1 to 4), or 0 when the bytes there are not one:
// a stray continuation byte, a cut-off sequence, an overlong form, a surrogate or a value above U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// `text` with every byte that is not part of a well-formed sequence replaced by U+FFFD.
std::string repairedUtf8(std::string_view text);

}  // namespace tarvello
