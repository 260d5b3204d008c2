// UTF-8 checks shared by the writers that must never pass on malformed text.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvello {

// Length of the well-formed UTF-8 sequence starting at `i`, or 0 when the bytes there are not one (a stray
// or truncated sequence, an overlong form, a surrogate, a value beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

}  // namespace tarvello
