/*
 * Routes each console line to standard output or to the newest live capture, and builds text that
 * goes into such lines. Captures join a process-wide list when constructed and leave it when
 * destroyed. One mutex guards both that list and the lines each capture has collected, so threads
 * may log while a test reads. The two formatting functions at the end touch no shared state.
 */
#include "base/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <utility>

#include "base/Utf8.h"

namespace tarvello {
namespace {

// The one process-wide sink: standard output, or the newest capture.
struct Console {
    std::mutex mutex;
    std::vector<ConsoleCapture*> captures;
};

Console& console() {
    static Console instance;
    return instance;
}

void writeStdout(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

void consoleLine(std::string_view line) {
    auto& sink = console();
    // Held through the write as well, so that a line and its newline are not split by another
    // thread's call.
    std::lock_guard lock(sink.mutex);
    if (sink.captures.empty()) {
        writeStdout(line);
        return;
    }
    auto* capture = sink.captures.back();
    capture->lines_.emplace_back(line);
    if (capture->echo_)
        writeStdout(line);
}

ConsoleCapture::ConsoleCapture(bool echo) : echo_(echo) {
    auto& sink = console();
    std::lock_guard lock(sink.mutex);
    sink.captures.push_back(this);
}

ConsoleCapture::~ConsoleCapture() {
    auto& sink = console();
    std::lock_guard lock(sink.mutex);
    // Removes by value rather than popping the back, since captures may end in any order; the
    // newest one left receives the lines again.
    std::erase(sink.captures, this);
}

std::vector<std::string> ConsoleCapture::lines() const {
    std::lock_guard lock(console().mutex);
    return lines_;
}

std::vector<std::string> ConsoleCapture::take() {
    std::lock_guard lock(console().mutex);
    // Handing over and emptying happen under one lock, so a line logged meanwhile lands either in
    // this result or in the next.
    return std::exchange(lines_, {});
}

void ConsoleCapture::clear() {
    std::lock_guard lock(console().mutex);
    lines_.clear();
}

bool ConsoleCapture::contains(std::string_view text) const {
    std::lock_guard lock(console().mutex);
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::string quoted(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            i += appendUtf8Character(out, text, i);
            continue;
        }
        ++i;
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\'':
                out += "\\'";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u{";
                    if (c >= 0x10)
                        out.push_back(hexDigits[c >> 4]);
                    out.push_back(hexDigits[c & 0xF]);
                    out.push_back('}');
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string playbackLinePrefix(double uptimeSeconds) {
    const double millis = std::trunc(uptimeSeconds * 1000.0);
    long long whole = 0;
    // NaN and infinity print as 0, and the clamp keeps huge values inside the range of long long,
    // where the conversion is defined. An uptime of 1.2345 gives 1234.5, truncated to 1234.
    if (std::isfinite(millis)) {
        whole = static_cast<long long>(std::clamp(millis, -9.0e18, 9.0e18));
    }
    return "[playback " + std::to_string(whole) + "ms] ";
}

}  // namespace tarvello
