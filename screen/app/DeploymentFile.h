// The deployment settings of an installed program: read from the administrator's file when there is one,
// else from the user's. Neither present means the build's own values.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/Result.h"
#include "service/DeploymentSettings.h"

namespace tarvello {

// "/etc/tarvello-screen/deployment.json", then "deployment.json" in the user's XDG config folder of the app.
std::vector<std::filesystem::path> standardDeploymentFiles();

// The settings of the first of `candidates` that exists; an error names the file that could not be read or
// parsed.
Result<std::optional<DeploymentSettings>> readDeploymentSettings(
    const std::vector<std::filesystem::path>& candidates);

}  // namespace tarvello
