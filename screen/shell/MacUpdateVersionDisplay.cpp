/*
 * Builds the updater's version texts, adding build numbers to both only when the running text,
 * prerelease name included, equals the offered one.
 */
#include "shell/MacUpdateVersionDisplay.h"

#include "shell/VersionTexts.h"

namespace tarvello {

namespace {

std::string withBuild(const std::string& version, std::string_view build) {
    return version + " (" + std::string(build) + ")";
}

}  // namespace

std::string MacUpdateVersionDisplay::runningVersionText(std::string_view displayVersion) const {
    return versionWithPrerelease(displayVersion, prerelease_);
}

UpdateVersionTexts MacUpdateVersionDisplay::offeredUpdateTexts(const OfferedUpdate& update,
                                                               std::string_view displayVersion,
                                                               std::string_view buildVersion) const {
    const std::string running = runningVersionText(displayVersion);
    // With prerelease "beta", running 2.0 reads "2.0-beta": an offered "2.0" differs and gets no
    // builds, while an offered "2.0-beta" gives "2.0-beta (41)" and "2.0-beta (42)".
    if (running != update.displayVersion)
        return {running, update.displayVersion};
    return {withBuild(running, buildVersion), withBuild(update.displayVersion, update.buildVersion)};
}

}  // namespace tarvello
