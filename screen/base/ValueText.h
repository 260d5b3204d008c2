// Values printed in log lines the way the original platform prints them: doubles with ".0" when whole,
// optionals as "Optional(...)" or "nil", strings inside an optional in their quoted form.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "base/Date.h"
#include "base/Log.h"

namespace tarvello {

// "1.0", "-0.0", "0.1", "33.333333333333336", "1e+16", "1e-05", "nan", "inf", "-inf". Positional form for
// magnitudes in [1e-4, 2^53) and zero, exponent form (at least two exponent digits) otherwise; always the
// shortest digits that read back to the same double.
std::string describeDouble(double value);
inline std::string describeBool(bool value) {
    return value ? "true" : "false";
}
// "2026-01-05 09:00:00 +0000": the date in UTC, whole seconds.
std::string describeDate(Date date);

// How a value reads inside "Optional(...)".
inline std::string describeValue(std::string_view value) {
    return quoted(value);
}
inline std::string describeValue(const std::string& value) {
    return quoted(value);
}
inline std::string describeValue(const char* value) {
    return quoted(value);
}
inline std::string describeValue(double value) {
    return describeDouble(value);
}
inline std::string describeValue(bool value) {
    return describeBool(value);
}
inline std::string describeValue(Date value) {
    return describeDate(value);
}
template <std::integral T>
requires(!std::same_as<T, bool>) std::string describeValue(T value) {
    return std::to_string(value);
}

template <class T>
std::string describeOptional(const std::optional<T>& value) {
    return value ? "Optional(" + describeValue(*value) + ")" : "nil";
}

}  // namespace tarvello
