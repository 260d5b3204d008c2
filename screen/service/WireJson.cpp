/*
 * Every keyed reader rests on two lookups: present treats a missing key and a null alike, and
 * needed turns that case into an error. The typed readers pass the value found to a check of its
 * JSON type before reading it. An optional reader therefore gives nothing only for a missing or
 * null key; a present value of the wrong type throws just as in the required reader. Returned
 * pointers and references point into the caller's document and must not outlive it.
 */
#include "service/WireJson.h"

#include <algorithm>

#include "base/DateFormats.h"

namespace tarvello::wire {

namespace {

[[noreturn]] void fail(std::string message) {
    throw WireDecodeError(std::move(message));
}

// On a value that is not an object, find gives the end iterator, so such a value reads as having
// no keys.
const json* present(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

const json& needed(const json& object, const char* key) {
    const json* value = present(object, key);
    if (!value)
        fail(std::string("keyNotFound: \"") + key + "\"");
    return *value;
}

[[noreturn]] void mismatch(const char* key, const char* type) {
    fail(std::string("typeMismatch: \"") + key + "\" is not " + type);
}

std::string asString(const json& value, const char* key) {
    if (!value.is_string())
        mismatch(key, "a string");
    return value.get<std::string>();
}

std::int64_t asInt(const json& value, const char* key) {
    if (value.is_number_integer()) {
        // The library counts unsigned values as integers too, and get would wrap those above
        // INT64_MAX: 9223372036854775808 would come out negative.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            mismatch(key, "a 64-bit integer");
        return value.get<std::int64_t>();
    }
    // A number written with a fraction part is an integer only when it has no fraction.
    if (value.is_number_float()) {
        double number = value.get<double>();
        // The round trip through an integer leaves 3.0 unchanged, so it reads as 3; 3.5 comes back
        // as 3, differs, and ends in the mismatch below.
        if (number == static_cast<double>(static_cast<std::int64_t>(number)) && number >= -9.2e18 &&
            number <= 9.2e18)
            return static_cast<std::int64_t>(number);
    }
    mismatch(key, "an integer");
}

bool asBool(const json& value, const char* key) {
    if (!value.is_boolean())
        mismatch(key, "a boolean");
    return value.get<bool>();
}

// Two checks in turn: a value that is not a string fails with its key named, while text that does
// not parse fails with a message that carries no key.
Date asDate(const json& value, const char* key) {
    auto text = asString(value, key);
    auto date = parseServiceDate(text);
    if (!date)
        fail("invalidDate");
    return *date;
}

std::string asEnum(const json& value, const char* key, RawValues rawValues) {
    auto text = asString(value, key);
    // The comparison is exact, case included: with "tap" among the raw values, "Tap" throws.
    if (std::find(rawValues.begin(), rawValues.end(), text) == rawValues.end()) {
        fail(std::string("dataCorrupted: \"") + key + "\" cannot be \"" + text + "\"");
    }
    return text;
}

}  // namespace

const json& object(const json& value, std::string_view what) {
    if (!value.is_object())
        fail("typeMismatch: " + std::string(what) + " is not an object");
    return value;
}

std::string requiredString(const json& o, const char* key) {
    return asString(needed(o, key), key);
}
std::optional<std::string> optionalString(const json& o, const char* key) {
    if (auto* v = present(o, key))
        return asString(*v, key);
    return std::nullopt;
}
std::int64_t requiredInt(const json& o, const char* key) {
    return asInt(needed(o, key), key);
}
std::optional<std::int64_t> optionalInt(const json& o, const char* key) {
    if (auto* v = present(o, key))
        return asInt(*v, key);
    return std::nullopt;
}
std::optional<double> optionalDouble(const json& o, const char* key) {
    if (auto* v = present(o, key)) {
        // Integers pass as well, so 5 reads as 5.0.
        if (!v->is_number())
            mismatch(key, "a number");
        return v->get<double>();
    }
    return std::nullopt;
}
bool requiredBool(const json& o, const char* key) {
    return asBool(needed(o, key), key);
}
std::optional<bool> optionalBool(const json& o, const char* key) {
    if (auto* v = present(o, key))
        return asBool(*v, key);
    return std::nullopt;
}
Date requiredDate(const json& o, const char* key) {
    return asDate(needed(o, key), key);
}
std::optional<Date> optionalDate(const json& o, const char* key) {
    if (auto* v = present(o, key))
        return asDate(*v, key);
    return std::nullopt;
}
std::string requiredEnum(const json& o, const char* key, RawValues rawValues) {
    return asEnum(needed(o, key), key, rawValues);
}
std::optional<std::string> optionalEnum(const json& o, const char* key, RawValues rawValues) {
    if (auto* v = present(o, key))
        return asEnum(*v, key, rawValues);
    return std::nullopt;
}
// No type check is made here; the caller must test the type before using the value.
const json* optionalValue(const json& o, const char* key) {
    return present(o, key);
}
const json& requiredArray(const json& o, const char* key) {
    // Only the container is checked; the elements can still have any type and need their own
    // checks.
    const json& value = needed(o, key);
    if (!value.is_array())
        mismatch(key, "an array");
    return value;
}
const json& requiredValue(const json& o, const char* key) {
    return needed(o, key);
}

}  // namespace tarvello::wire
