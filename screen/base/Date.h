// A point in wall-clock time, kept as seconds since 2001-01-01 00:00:00 UTC: the form the saved state uses.
#pragma once

#include <compare>

namespace tarvello {

class Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01 (UTC).
    static constexpr double unixOffset = 978307200.0;

    constexpr Date() = default;
    static constexpr Date fromReference(double seconds) { return Date(seconds); }
    static constexpr Date fromUnix(double seconds) { return Date(seconds - unixOffset); }

    constexpr double sinceReference() const { return seconds_; }
    constexpr double unixTime() const { return seconds_ + unixOffset; }
    constexpr Date adding(double seconds) const { return Date(seconds_ + seconds); }
    constexpr double secondsSince(Date other) const { return seconds_ - other.seconds_; }

    constexpr auto operator<=>(const Date&) const = default;

private:
    constexpr explicit Date(double seconds) : seconds_(seconds) {}
    double seconds_ = 0;
};

}  // namespace tarvello
