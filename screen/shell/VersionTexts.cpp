/*
 * Composes version texts for display: one function joins a version and its prerelease name, the
 * other builds the About panel's line from the information table.
 */
#include "shell/VersionTexts.h"

#include "shell/ShellTexts.h"

namespace tarvello {

std::string versionWithPrerelease(std::string_view version, const std::optional<std::string>& prerelease) {
    if (!prerelease || prerelease->empty())
        return std::string(version);
    const std::string suffix = "-" + *prerelease;
    // "2.0-beta" with prerelease "beta" stays as it is instead of becoming "2.0-beta-beta".
    if (version.ends_with(suffix))
        return std::string(version);
    return std::string(version) + suffix;
}

std::optional<std::string> aboutPanelVersion(const Info& info) {
    const auto version = info.string(shell_texts::shortVersionKey);
    const auto build = info.string(shell_texts::buildNumberKey);
    if (!version && !build)
        return std::nullopt;
    const std::string prefix(shell_texts::aboutVersionPrefix);
    // A build number alone follows the prefix without parentheses, as in "Version 42".
    if (!version)
        return prefix + *build;
    std::string text = prefix + versionWithPrerelease(*version, info.string(shell_texts::prereleaseKey));
    // A build number that reads like the version says nothing more.
    if (build && *build != *version)
        text += " (" + *build + ")";
    return text;
}

}  // namespace tarvello
