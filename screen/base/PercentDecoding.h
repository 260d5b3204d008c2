// Percent-encoded text (URL paths and queries) read back strictly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

// 0...15 for a hexadecimal digit of either case, -1 for any other character.
int hexDigitValue(char c);

// Every "%XX" replaced by its byte; nothing when a "%" is not followed by two hexadecimal digits or the
// result is not valid UTF-8.
std::optional<std::string> strictPercentDecoded(std::string_view text);

}  // namespace tarvello
