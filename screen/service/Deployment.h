// Deployment values of the service: host names, the web application's address and the pinned root key.
// The program takes them from the build (cmake/Deployment.cmake); tests make their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvello {

struct Deployment {
    std::string productionApiHost;      // the production API base URL is https://<host>/api
    std::string activationHost;         // the activation page is https://<host>
    std::string previewApiLabelPrefix;  // preview N's API host is <prefix>N.<stagingDomain>; ends in "pr-"
    std::string stagingDomain;
    std::string webAppUrl;                         // "Referer" of every call and download
    std::vector<std::string> pinnedHosts;          // hosts whose chain must end in the pinned root key
    std::vector<std::string> pinnedRootKeyHashes;  // base64 SHA-256 of the root key's external form
    std::optional<std::string> trustStore;         // PEM roots used instead of the system's; nothing: system

    static Deployment fromBuild();
};

}  // namespace tarvello
