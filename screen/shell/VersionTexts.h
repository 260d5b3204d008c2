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

// The version line of the About panel, in the standard wording (the desktop has none of its own): "Version",
// the short version with the prerelease name, and the build number in parentheses, as in "Version 1.4-beta2
// (812)". The build number alone when there is no short version; nothing without either.
std::optional<std::string> aboutPanelVersion(const Info& info);

}  // namespace tarvello
