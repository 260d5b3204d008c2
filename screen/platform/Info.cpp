/*
 * Fills an Info from the constants compiled into the build, leaving out empty ones so that a
 * lookup reports them as absent.
 */
#include "platform/Info.h"

#include "BuildInfo.h"

namespace tarvello {

Info Info::fromBuild() {
    Info info;
    auto put = [&](const char* key, const char* value) {
        // Null is tested before the first character is read; "" ends here as well and adds no key.
        if (value && *value)
            info.dictionary[key] = value;
    };
    put("QDRunMode", buildinfo::runMode);
    put("QDRunPreviewEnvironment", buildinfo::runPreviewEnvironment);
    put("QDRunAPIBaseURL", buildinfo::runApiBaseUrl);
    put("QDRunActivationURL", buildinfo::runActivationUrl);
    put("CFBundleShortVersionString", buildinfo::shortVersion);
    put("CFBundleVersion", buildinfo::buildNumber);
    put("TarvelloPrerelease", buildinfo::prerelease);
    // An empty id leaves the optional unset instead of holding empty text.
    if (*buildinfo::appId)
        info.bundleIdentifier = buildinfo::appId;
    return info;
}

}  // namespace tarvello
