// The cached image of an image or web-page feed: where it lives and the address it is fetched from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/Calendar.h"
#include "base/Date.h"
#include "model/Media.h"
#include "platform/Files.h"

namespace tarvello {

// A feed image younger than this is shown again without a download.
inline constexpr double feedReuseAge = 30.0;

// The feed's cache file: the stream id with the extension of the address's path ("png" when it has
// none, the same file the split regions read). Nothing when the address is not an http(s) address or
// the name cannot be formed.
std::optional<std::filesystem::path> feedCacheFile(const Files& files, const StreamMedia& stream);

// The address with every "%time%" replaced by the local time as "h:mm:ss" (12-hour clock, no day
// period), so that a feed server can defeat caches.
std::string feedAddress(const std::string& url, const Calendar& calendar, Date now);

}  // namespace tarvello
