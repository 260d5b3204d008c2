// Which service instance this screen belongs to: the REST base URL and the activation page. Built once per
// process from the information table; a configuration that cannot be built ends the process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "platform/Info.h"
#include "service/Deployment.h"

namespace tarvello {

struct EndpointConfiguration {
    std::string apiBaseURL;       // a call's URL is this text followed by the call's path
    std::string activationURL;    // linked from the pairing screen
    bool isManagedLocal = false;  // the managed-local mode is refused, so always false here

    bool operator==(const EndpointConfiguration&) const = default;

    // Errors carry the complete description as their message (no prefix).
    static Result<EndpointConfiguration> load(const Info& info, const Deployment& deployment);
    static Result<EndpointConfiguration> loadPreview(const Info& info, const Deployment& deployment);

    // The configuration of this process, loaded from the build's table on first use (thread-safe). A failure
    // ends the process with "Endpoint configuration error: " and the description on standard error.
    static const EndpointConfiguration& current();
};

// The environment number of a "QDRunPreviewEnvironment" value ("pr-" and a positive decimal number without
// leading zero), as text; nothing for any other value.
std::optional<std::string> parsePreviewEnvironment(std::string_view value);

// The fatal end of a configuration that cannot be built: prints the message and stops the process.
[[noreturn]] void failEndpointConfiguration(const Error& error);

}  // namespace tarvello
