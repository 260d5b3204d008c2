// Version texts that tell prerelease builds apart: the update interface and the About panel show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Info.h"

namespace tarvello {

// `version` followed by "-" and the prerelease name, unless it already ends so; unchanged without a name
// or with an empty one.
std::string versionWithPrerelease(std::string_view version, const std::optional<std::string>& prerelease);

// The version the About panel shows in place of its standard one: only when the information table has
// both the short version and a non-empty prerelease name.
std::optional<std::string> aboutPanelVersion(const Info& info);

}  // namespace tarvello
