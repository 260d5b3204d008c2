#include "app/DeploymentFile.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/linux/XdgDirectories.h"

namespace tarvello {

std::vector<std::filesystem::path> standardDeploymentFiles() {
    return {"/etc/tarvello-screen/deployment.json",
            xdgBaseDirectory("XDG_CONFIG_HOME", ".config") / "tarvello-screen" / "deployment.json"};
}

Result<std::optional<DeploymentSettings>> readDeploymentSettings(
    const std::vector<std::filesystem::path>& candidates) {
    for (const auto& file : candidates) {
        std::error_code error;
        if (!std::filesystem::exists(file, error))
            continue;
        std::ifstream stream(file, std::ios::binary);
        if (!stream)
            return makeError(file.string() + ": cannot be read");
        const std::string text{std::istreambuf_iterator<char>(stream), {}};
        auto settings = DeploymentSettings::parse(text);
        if (!settings)
            return makeError(file.string() + ": " + settings.error().message);
        return std::optional<DeploymentSettings>(std::move(*settings));
    }
    return std::optional<DeploymentSettings>();
}

}  // namespace tarvello
