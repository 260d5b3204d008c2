// Strict reading of service replies. A required key must be present and not null; an optional key may be
// missing or null; a present value must have its type; enumerated strings must be a raw value exactly;
// dates must be in one of the service's two forms. Any failure throws WireDecodeError, which the service
// client turns into a failed call: a failure anywhere fails the whole reply.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.h"

namespace tarvello::wire {

using nlohmann::json;

using RawValues = std::span<const std::string_view>;

struct WireDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The object itself must be a JSON object.
const json& object(const json& value, std::string_view what);

std::string requiredString(const json& object, const char* key);
std::optional<std::string> optionalString(const json& object, const char* key);
std::int64_t requiredInt(const json& object, const char* key);
std::optional<std::int64_t> optionalInt(const json& object, const char* key);
std::optional<double> optionalDouble(const json& object, const char* key);
bool requiredBool(const json& object, const char* key);
std::optional<bool> optionalBool(const json& object, const char* key);
Date requiredDate(const json& object, const char* key);
std::optional<Date> optionalDate(const json& object, const char* key);
// Enumerated strings, checked against their type's raw values.
std::string requiredEnum(const json& object, const char* key, RawValues rawValues);
std::optional<std::string> optionalEnum(const json& object, const char* key, RawValues rawValues);
// Present and not null, any type: the value; else nothing.
const json* optionalValue(const json& object, const char* key);
const json& requiredArray(const json& object, const char* key);
const json& requiredValue(const json& object, const char* key);

// Raw values of the content model's enumerations, as the service writes them.
namespace raw {
inline constexpr std::string_view controlStyle[] = {"tap", "swipe", "click"};
inline constexpr std::string_view screenOrientation[] = {"normal", "left", "right"};
inline constexpr std::string_view dayOfWeek[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                 "THURSDAY", "FRIDAY", "SATURDAY"};
inline constexpr std::string_view playlistItemType[] = {"media", "mix", "split"};
inline constexpr std::string_view splitLayout[] = {"two", "largeLeft", "largeRight", "quad"};
inline constexpr std::string_view splitFit[] = {"fit", "fill"};
inline constexpr std::string_view mixTrack[] = {"audio", "visual"};
inline constexpr std::string_view streamType[] = {"hls", "image", "web"};
inline constexpr std::string_view nextAction[] = {"pause", "next", "loop"};
inline constexpr std::string_view playbackTransition[] = {"dissolve"};
inline constexpr std::string_view mediaType[] = {"audio", "image", "video", "document"};
}  // namespace raw

}  // namespace tarvello::wire
