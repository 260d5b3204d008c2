/*
 * Formats doubles and dates as log text, independent of locale settings for the number digits and
 * of the local time zone for dates. Values without a normal form get fixed words instead.
 */
#include "base/ValueText.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace tarvello {

std::string describeDouble(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Beyond 2^53 not every whole number is representable, so the platform switches to exponent form there.
    const bool positional = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    const auto format = positional ? std::chars_format::fixed : std::chars_format::scientific;
    // Without a precision, to_chars writes the shortest digits that read back exactly. It adds no
    // terminating zero, so the string is built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    std::string text(buffer, result.ptr);
    if (positional && text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

std::string describeDate(Date date) {
    using namespace std::chrono;
    // Floor, not truncation, keeps times before 1970 right: -0.5 becomes -1, which prints as
    // 23:59:59 on 1969-12-31.
    const double unix = std::floor(date.unixTime());
    // This must precede the cast, which is undefined for values that long long cannot hold.
    if (!std::isfinite(unix) || std::fabs(unix) > 2.5e11)
        return "invalid date";
    const sys_seconds time{seconds(static_cast<long long>(unix))};
    const auto day = floor<days>(time);
    const year_month_day ymd{day};
    const hh_mm_ss clock{time - day};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02lld:%02lld:%02lld +0000",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return buffer;
}

}  // namespace tarvello
