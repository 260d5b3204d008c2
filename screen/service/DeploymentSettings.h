// Deployment values given to an installed program instead of those of its build: the service's addresses,
// the trust store that verifies its certificates and the pinned root keys of its hosts. A deployment with
// its own service (or its own certificate authority) sets them without a build of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "platform/Info.h"
#include "service/Deployment.h"
#include "service/EndpointConfiguration.h"

namespace tarvello {

struct DeploymentSettings {
    std::optional<std::string> apiBaseURL;  // with activationURL; both https
    std::optional<std::string> activationURL;
    std::optional<std::string> webAppURL;   // "Referer" of every call and download
    std::optional<std::string> trustStore;  // absolute path of a PEM file used instead of the system's roots
    std::optional<std::vector<std::string>> pinnedHosts;          // with pinnedRootKeySHA256
    std::optional<std::vector<std::string>> pinnedRootKeySHA256;  // base64 digests

    // Strict: unknown keys, wrong types, plain-http addresses, a relative trust store, or only one half of
    // an address or pin pair are errors, since a mistyped setting would silently fall back to the build's.
    static Result<DeploymentSettings> parse(std::string_view json);
};

// The build's deployment with the settings' values in place of its own.
Deployment applyDeploymentSettings(Deployment deployment, const DeploymentSettings& settings);

// The endpoint configuration of the settings' addresses, or the build's when they name none.
Result<EndpointConfiguration> endpointConfiguration(const Info& info, const Deployment& deployment,
                                                    const DeploymentSettings& settings);

}  // namespace tarvello
