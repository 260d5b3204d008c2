#include "service/WireJson.h"

#include <algorithm>

namespace tarvello::wire {

namespace {

[[noreturn]] void fail(std::string message) { throw WireDecodeError(std::move(message)); }

const json* present(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const json& needed(const json& object, const char* key) {
    const json* value = present(object, key);
    if (!value) fail(std::string("keyNotFound: \"") + key + "\"");
    return *value;
}

[[noreturn]] void mismatch(const char* key, const char* type) {
    fail(std::string("typeMismatch: \"") + key + "\" is not " + type);
}

std::string asString(const json& value, const char* key) {
    if (!value.is_string()) mismatch(key, "a string");
    return value.get<std::string>();
}

std::int64_t asInt(const json& value, const char* key) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            mismatch(key, "a 64-bit integer");
        return value.get<std::int64_t>();
    }
    // A number written with a fraction part is an integer only when it has no fraction.
    if (value.is_number_float()) {
        double number = value.get<double>();
        if (number == static_cast<double>(static_cast<std::int64_t>(number)) && number >= -9.2e18 && number <= 9.2e18)
            return static_cast<std::int64_t>(number);
    }
    mismatch(key, "an integer");
}

bool asBool(const json& value, const char* key) {
    if (!value.is_boolean()) mismatch(key, "a boolean");
    return value.get<bool>();
}

Date asDate(const json& value, const char* key) {
    auto text = asString(value, key);
    auto date = parseServiceDate(text);
    if (!date) fail("invalidDate");
    return *date;
}

std::string asEnum(const json& value, const char* key, RawValues rawValues) {
    auto text = asString(value, key);
    if (std::find(rawValues.begin(), rawValues.end(), text) == rawValues.end()) {
        fail(std::string("dataCorrupted: \"") + key + "\" cannot be \"" + text + "\"");
    }
    return text;
}

bool digits(std::string_view text, size_t at, size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<Date> parseServiceDate(std::string_view text) {
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, month) ||
        text[7] != '-' || !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) ||
        text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        // The first form: milliseconds (three digits).
        int millis;
        if (!digits(text, at + 1, 3, millis)) return std::nullopt;
        fraction = millis / 1000.0;
        at += 4;
    }
    auto zone = text.substr(at);
    int offset = 0;
    if (zone == "Z") {
        offset = 0;
    } else if (zone.size() == 5 || (zone.size() == 6 && zone[3] == ':')) {
        if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
        int hours, minutes;
        if (!digits(zone, 1, 2, hours) || !digits(zone, zone.size() - 2, 2, minutes) || hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    double unix = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) *
                      86400.0 +
                  hour * 3600.0 + minute * 60.0 + second + fraction - offset;
    return Date::fromUnix(unix);
}

const json& object(const json& value, std::string_view what) {
    if (!value.is_object()) fail("typeMismatch: " + std::string(what) + " is not an object");
    return value;
}

std::string requiredString(const json& o, const char* key) { return asString(needed(o, key), key); }
std::optional<std::string> optionalString(const json& o, const char* key) {
    if (auto* v = present(o, key)) return asString(*v, key);
    return std::nullopt;
}
std::int64_t requiredInt(const json& o, const char* key) { return asInt(needed(o, key), key); }
std::optional<std::int64_t> optionalInt(const json& o, const char* key) {
    if (auto* v = present(o, key)) return asInt(*v, key);
    return std::nullopt;
}
std::optional<double> optionalDouble(const json& o, const char* key) {
    if (auto* v = present(o, key)) {
        if (!v->is_number()) mismatch(key, "a number");
        return v->get<double>();
    }
    return std::nullopt;
}
bool requiredBool(const json& o, const char* key) { return asBool(needed(o, key), key); }
std::optional<bool> optionalBool(const json& o, const char* key) {
    if (auto* v = present(o, key)) return asBool(*v, key);
    return std::nullopt;
}
Date requiredDate(const json& o, const char* key) { return asDate(needed(o, key), key); }
std::optional<Date> optionalDate(const json& o, const char* key) {
    if (auto* v = present(o, key)) return asDate(*v, key);
    return std::nullopt;
}
std::string requiredEnum(const json& o, const char* key, RawValues rawValues) {
    return asEnum(needed(o, key), key, rawValues);
}
std::optional<std::string> optionalEnum(const json& o, const char* key,
                                        RawValues rawValues) {
    if (auto* v = present(o, key)) return asEnum(*v, key, rawValues);
    return std::nullopt;
}
const json* optionalValue(const json& o, const char* key) { return present(o, key); }
const json& requiredArray(const json& o, const char* key) {
    const json& value = needed(o, key);
    if (!value.is_array()) mismatch(key, "an array");
    return value;
}
const json& requiredValue(const json& o, const char* key) { return needed(o, key); }

}  // namespace tarvello::wire
