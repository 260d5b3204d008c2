// The program: checks the endpoint configuration (the build's, or the deployment settings installed beside
// it), then runs the desktop application.
#include <exception>
#include <iostream>

#include "app/DeploymentFile.h"
#include "app/DesktopProgram.h"

namespace {

int run() {
    using namespace tarvello;
    // A broken endpoint configuration is the one failure that ends the program, before any window exists;
    // unreadable deployment settings are one.
    auto settings = readDeploymentSettings(standardDeploymentFiles());
    if (!settings)
        failEndpointConfiguration(settings.error());
    const InstalledDeployment installed = settings->value_or(InstalledDeployment{});
    DesktopProgramInputs inputs{Info::fromBuild(),
                                applyDeploymentSettings(Deployment::fromBuild(), installed.settings),
                                {},
                                installed.trustedRootsPem};
    Result<EndpointConfiguration> endpoint =
        endpointConfiguration(inputs.info, inputs.deployment, installed.settings);
    if (!endpoint)
        failEndpointConfiguration(endpoint.error());
    inputs.endpoint = *endpoint;
    return runDesktopProgram(inputs);
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& error) {
        std::cerr << "Tarvello Screen stopped: " << error.what() << '\n';
        return 1;
    }
}
