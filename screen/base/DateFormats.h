// The date texts of the service and the saved form of dates.
//
// The service writes "yyyy-MM-dd'T'HH:mm:ss.SSSZ" or "yyyy-MM-dd'T'HH:mm:ssZ", the zone as "Z", "+HHMM",
// "-HHMM", "+HH:MM" or "-HH:MM". Parsing uses fixed Gregorian arithmetic, independent of locale and zone.
// Saved state keeps a date as a JSON number of seconds since 2001-01-01 UTC.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/Date.h"

namespace tarvello {

// Nothing unless the whole text is one of the two forms with every field in range (month 1-12, a day of
// that month, hour < 24, minute < 60, second < 60, zone offset below 24 h). The fraction may have one to nine
// digits; years run from 0001 to 9999.
std::optional<Date> parseServiceDate(std::string_view text);
// The first form in UTC: "2026-01-05T09:00:00.000Z" (milliseconds truncated).
std::string formatServiceDate(Date date);

// A service date in a JSON value: a string of one of the forms; anything else gives nothing.
std::optional<Date> serviceDateFromJson(const nlohmann::json& value);
inline nlohmann::json serviceDateToJson(Date date) {
    return formatServiceDate(date);
}

// The saved form: a finite JSON number (integer or floating) of seconds since 2001; anything else gives
// nothing.
std::optional<Date> savedDateFromJson(const nlohmann::json& value);
inline nlohmann::json savedDateToJson(Date date) {
    return date.sinceReference();
}

}  // namespace tarvello
