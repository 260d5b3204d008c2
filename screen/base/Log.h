// Diagnostics: plain lines on standard output, the quoted form of service and sync messages and the
// prefix of playback lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

// Writes one line to standard output and flushes it. Safe from any thread. While a `ConsoleCapture`
// exists the line goes to the newest capture instead (and to standard output too when it echoes).
void consoleLine(std::string_view line);

// Collects console lines for tests. Captures nest: the newest one receives the lines.
class ConsoleCapture {
  public:
    explicit ConsoleCapture(bool echo = false);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::vector<std::string> lines() const;
    // Lines received so far, then forgets them.
    std::vector<std::string> take();
    void clear();
    // True when some captured line contains `text`.
    bool contains(std::string_view text) const;

  private:
    friend void consoleLine(std::string_view line);
    bool echo_;
    std::vector<std::string> lines_;
};

// The text between double quotes, with `\`, `"` and `'` escaped by a backslash, newline, tab and
// carriage return as \n, \t, \r, NUL as \0 and other control characters as \u{hex}. Other characters pass
// through; bytes that are not UTF-8 become U+FFFD.
std::string quoted(std::string_view text);
// Exact matches, so that an unqualified call with a std::string or a literal never picks std::quoted by
// argument-dependent lookup.
inline std::string quoted(const std::string& text) {
    return quoted(std::string_view(text));
}
inline std::string quoted(const char* text) {
    return quoted(std::string_view(text));
}

// "[playback 1234ms] ": the monotonic uptime in whole milliseconds (truncated).
std::string playbackLinePrefix(double uptimeSeconds);

}  // namespace tarvello
