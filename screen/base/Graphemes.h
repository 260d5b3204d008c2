// Text as a reader sees it: grapheme clusters (a letter with its combining marks, an emoji sequence, a
// flag) rather than bytes or code points. UTF-8 in and out; invalid bytes count as one character each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvello {

std::size_t graphemeCount(std::string_view text);
// The first `count` characters of `text`; the whole text when it has no more.
std::string graphemePrefix(std::string_view text, std::size_t count);
// Upper-cased by the rules of the locale ("" for the process's default locale), e.g. "ß" becomes "SS".
std::string upperCased(std::string_view text, const std::string& localeId = {});

}  // namespace tarvello
