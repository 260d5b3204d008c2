// The program: checks the build's endpoint configuration, then runs the desktop application.
#include <exception>
#include <iostream>

#include "app/DesktopProgram.h"
#include "platform/linux/MemoryRetention.h"

namespace {

int run() {
    using namespace tarvello;
    DesktopProgramInputs inputs{Info::fromBuild(), Deployment::fromBuild(), {}};
    // A broken endpoint configuration is the one failure that ends the program, before any window exists.
    Result<EndpointConfiguration> endpoint = EndpointConfiguration::load(inputs.info, inputs.deployment);
    if (!endpoint)
        failEndpointConfiguration(endpoint.error());
    inputs.endpoint = *endpoint;
    return runDesktopProgram(inputs);
}

}  // namespace

int main() {
    tarvello::limitFreedMemoryRetention();
    try {
        return run();
    } catch (const std::exception& error) {
        std::cerr << "Tarvello Screen stopped: " << error.what() << '\n';
        return 1;
    }
}
