/*
 * Fills a Deployment from the build's constants, splitting the two pin lists from single texts;
 * trustStore stays unset, which selects the system's roots.
 */
#include "service/Deployment.h"

#include <string_view>

#include "BuildInfo.h"

namespace tarvello {

namespace {
// Empty pieces are dropped: "a;;b;" gives "a" and "b", and an empty text gives an empty list.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        auto end = text.find(';');
        auto part = text.substr(0, end);
        if (!part.empty())
            parts.emplace_back(part);
        // Needed before the remove_prefix: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last piece forever.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return parts;
}
}  // namespace

Deployment Deployment::fromBuild() {
    Deployment deployment;
    deployment.productionApiHost = buildinfo::productionApiHost;
    deployment.activationHost = buildinfo::activationHost;
    deployment.previewApiLabelPrefix = buildinfo::previewApiLabelPrefix;
    deployment.stagingDomain = buildinfo::stagingDomain;
    deployment.webAppUrl = buildinfo::webAppUrl;
    deployment.pinnedHosts = splitList(buildinfo::pinnedHosts);
    deployment.pinnedRootKeyHashes = splitList(buildinfo::pinSha256);
    return deployment;
}

}  // namespace tarvello
