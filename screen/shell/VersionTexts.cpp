#include "shell/VersionTexts.h"

#include "shell/ShellTexts.h"

namespace tarvello {

std::string versionWithPrerelease(std::string_view version, const std::optional<std::string>& prerelease) {
    if (!prerelease || prerelease->empty())
        return std::string(version);
    const std::string suffix = "-" + *prerelease;
    if (version.ends_with(suffix))
        return std::string(version);
    return std::string(version) + suffix;
}

std::optional<std::string> aboutPanelVersion(const Info& info) {
    const auto version = info.string(shell_texts::shortVersionKey);
    const auto prerelease = info.string(shell_texts::prereleaseKey);
    if (!version || !prerelease || prerelease->empty())
        return std::nullopt;
    return versionWithPrerelease(*version, prerelease);
}

}  // namespace tarvello
