/*
 * Reads and writes the service's date texts and reads dates out of JSON values. Parsing moves a
 * Reader across the text from left to right, checks the ranges, and then computes UTC seconds with
 * the zone offset removed. Formatting goes the other way and writes UTC with three decimals.
 * Service dates are texts, while saved dates are plain numbers counted from 2001, so the two JSON
 * readers are not interchangeable.
 */
#include "base/DateFormats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace tarvello {
namespace {

// A cursor over a text that must outlive it. literal() leaves the position alone on a mismatch,
// which lets callers try optional characters; digits() and fraction() may fail after having moved,
// so callers give up then.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool atEnd() const { return position_ == text_.size(); }
    std::optional<char> peek() const {
        return atEnd() ? std::nullopt : std::optional<char>(text_[position_]);
    }
    bool literal(char c) {
        if (atEnd() || text_[position_] != c)
            return false;
        ++position_;
        return true;
    }
    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count) {
        // The width is fixed: "7" fails where two digits are asked for, and further digits are
        // left for the next read.
        int value = 0;
        for (int k = 0; k < count; ++k) {
            if (atEnd() || !isDigit(text_[position_]))
                return std::nullopt;
            value = value * 10 + (text_[position_++] - '0');
        }
        return value;
    }
    // One or more digits as a fraction of a second: "5" is 0.5, "123" 0.123.
    std::optional<double> fraction(int maxDigits) {
        long long value = 0;
        double scale = 1;
        int count = 0;
        while (!atEnd() && isDigit(text_[position_])) {
            // Too many digits fail instead of being cut off. The limit also keeps the value within
            // its integer type.
            if (++count > maxDigits)
                return std::nullopt;
            value = value * 10 + (text_[position_++] - '0');
            scale *= 10;
        }
        return count > 0 ? std::optional<double>(static_cast<double>(value) / scale) : std::nullopt;
    }

  private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    std::string_view text_;
    std::size_t position_ = 0;
};

// Zone offset in seconds east of UTC.
std::optional<int> readZone(Reader& reader) {
    if (reader.literal('Z'))
        return 0;
    int sign;
    if (reader.literal('+')) {
        sign = 1;
    } else if (reader.literal('-')) {
        sign = -1;
    } else {
        return std::nullopt;
    }
    const auto hours = reader.digits(2);
    if (!hours)
        return std::nullopt;
    // The colon is optional, so the result is ignored: "+02:00" and "+0200" mean the same.
    reader.literal(':');
    const auto minutes = reader.digits(2);
    if (!minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
    return sign * (*hours * 3600 + *minutes * 60);
}

}  // namespace

std::optional<Date> parseServiceDate(std::string_view text) {
    using namespace std::chrono;
    Reader reader(text);
    const auto yearValue = reader.digits(4);
    if (!yearValue || !reader.literal('-'))
        return std::nullopt;
    const auto monthValue = reader.digits(2);
    if (!monthValue || !reader.literal('-'))
        return std::nullopt;
    const auto dayValue = reader.digits(2);
    if (!dayValue || !reader.literal('T'))
        return std::nullopt;
    const auto hour = reader.digits(2);
    if (!hour || !reader.literal(':'))
        return std::nullopt;
    const auto minute = reader.digits(2);
    if (!minute || !reader.literal(':'))
        return std::nullopt;
    const auto second = reader.digits(2);
    if (!second)
        return std::nullopt;
    double fraction = 0;
    if (reader.literal('.')) {
        const auto value = reader.fraction(9);
        if (!value)
            return std::nullopt;
        fraction = *value;
    }
    const auto offset = readZone(reader);
    // Text left over after the zone makes the whole date invalid.
    if (!offset || !reader.atEnd())
        return std::nullopt;
    // Four digits can spell year 0000, which is refused here, as is a leap second written as 60.
    if (*yearValue < 1 || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;

    const year_month_day ymd{year(*yearValue), month(static_cast<unsigned>(*monthValue)),
                             day(static_cast<unsigned>(*dayValue))};
    if (!ymd.ok())
        return std::nullopt;  // month 1-12 and a day of that month, leap years included
    const long long dayNumber = sys_days(ymd).time_since_epoch().count();
    // Subtracting the offset leads to UTC: 12:00:00+02:00 is 43200 - 7200 = 36000 seconds into the
    // day, or 10:00. The sum stays in whole numbers, and the fraction joins only at the end.
    const long long wholeSeconds = dayNumber * 86400 + *hour * 3600 + *minute * 60 + *second - *offset;
    return Date::fromUnix(static_cast<double>(wholeSeconds) + fraction);
}

std::string formatServiceDate(Date date) {
    using namespace std::chrono;
    // Rounds down to the millisecond, so the text never names a later moment than the date.
    const double unixMillis = std::floor(date.unixTime() * 1000.0);
    // Outside years 0001-9999 the form cannot hold the date; clamp rather than write a malformed text.
    const double lowest = -62135596800000.0;   // 0001-01-01T00:00:00Z
    const double highest = 253402300799999.0;  // 9999-12-31T23:59:59.999Z
    // A date that is not finite is written as 1970-01-01T00:00:00.000Z. The check comes before the
    // conversion to an integer, which is undefined for such values.
    const double clamped = std::isfinite(unixMillis) ? std::clamp(unixMillis, lowest, highest) : 0.0;
    const auto millis = static_cast<long long>(clamped);
    const sys_time<milliseconds> time{milliseconds(millis)};
    // Rounds down to midnight, so the clock part is not negative before 1970: -1 ms belongs to
    // 1969-12-31 at 23:59:59.999.
    const auto dayStart = floor<days>(time);
    const year_month_day ymd{dayStart};
    const hh_mm_ss clock{time - dayStart};
    // The clamped years have four digits, so the text takes 24 characters and its terminator.
    char buffer[40];
    std::snprintf(
        buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", static_cast<int>(ymd.year()),
        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
        static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
        static_cast<long long>(clock.seconds().count()), static_cast<long long>(clock.subseconds().count()));
    return buffer;
}

std::optional<Date> serviceDateFromJson(const nlohmann::json& value) {
    // Must come before get_ref, which throws when the value is not a string.
    if (!value.is_string())
        return std::nullopt;
    return parseServiceDate(value.get_ref<const std::string&>());
}

std::optional<Date> savedDateFromJson(const nlohmann::json& value) {
    if (!value.is_number())
        return std::nullopt;
    const double seconds = value.get<double>();
    if (!std::isfinite(seconds))
        return std::nullopt;
    // No Unix offset applies here: a saved 0 is 2001-01-01 00:00:00 UTC.
    return Date::fromReference(seconds);
}

}  // namespace tarvello
