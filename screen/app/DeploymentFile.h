// The deployment settings of an installed program: read from the administrator's file when there is one,
// else from the user's. Neither present means the build's own values.
//
// Whoever can write these files chooses the service and the certificates the program trusts, so a file (or
// the trust store it names) is taken only when it is a regular file, not a symbolic link, writable by its
// owner alone, and owned by root or the user; the administrator's file, and anything under /etc, by root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "service/DeploymentSettings.h"

namespace tarvello {

struct DeploymentFile {
    std::filesystem::path path;
    bool rootOnly = false;  // only root may own it (and the trust store it names)
};

// "/etc/tarvello-screen/deployment.json" (root's), then "deployment.json" in the user's XDG config folder
// of the app.
std::vector<DeploymentFile> standardDeploymentFiles();

struct InstalledDeployment {
    DeploymentSettings settings;
    // The certificates of the settings' trust store, read under the same checks as the file.
    std::optional<std::string> trustedRootsPem;
};

// The settings of the first of `candidates` that exists; an error names the file that could not be read,
// parsed or trusted, and why.
Result<std::optional<InstalledDeployment>> readDeploymentSettings(
    const std::vector<DeploymentFile>& candidates);

}  // namespace tarvello
