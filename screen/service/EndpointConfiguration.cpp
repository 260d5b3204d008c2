/*
 * Works out the API and activation addresses from the run mode in the information table. load
 * builds the production pair for an empty mode and hands preview mode to loadPreview, which
 * derives the pair from the preview number and demands that the table states the same. Both report
 * problems as Errors; current() turns such an Error into the end of the process and otherwise
 * keeps the result for its lifetime.
 */
#include "service/EndpointConfiguration.h"

#include <cstdio>
#include <cstdlib>

#include "base/Url.h"

namespace tarvello {

namespace {
constexpr std::string_view devTargetId = "app.tarvello.dev1";

bool parses(const std::string& url) {
    return parseHttpUrl(url).has_value();
}
}  // namespace

// "pr-12" gives "12"; "pr-", "pr-0", "pr-012" and "pr-1a" give nothing. The number stays text, so
// its length is not bounded by an integer type. substr clamps its length, so a value shorter than
// the prefix simply compares unequal.
std::optional<std::string> parsePreviewEnvironment(std::string_view value) {
    constexpr std::string_view prefix = "pr-";
    if (value.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    auto number = value.substr(prefix.size());
    if (number.empty() || number.front() < '1' || number.front() > '9')
        return std::nullopt;
    for (char c : number) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return std::string(number);
}

// An absent mode and an empty one both mean production. Any unknown mode is an error rather than a
// fall-back to production.
Result<EndpointConfiguration> EndpointConfiguration::load(const Info& info, const Deployment& deployment) {
    auto mode = info.string("QDRunMode").value_or("");
    if (mode.empty()) {
        EndpointConfiguration configuration;
        configuration.apiBaseURL = "https://" + deployment.productionApiHost + "/api";
        configuration.activationURL = "https://" + deployment.activationHost;
        if (!parses(configuration.apiBaseURL) || !parses(configuration.activationURL)) {
            return makeError("Existing endpoint constants are malformed");
        }
        return configuration;
    }
    if (mode == "managed-local")
        return makeError("QDRunMode=managed-local is allowed only in Debug builds");
    if (mode == "testflight-preview")
        return loadPreview(info, deployment);
    return makeError("QDRunMode must be empty, 'managed-local', or 'testflight-preview'");
}

Result<EndpointConfiguration> EndpointConfiguration::loadPreview(const Info& info,
                                                                 const Deployment& deployment) {
    // Checked before anything else, so another target gets this message whatever its other preview
    // values are.
    if (info.bundleIdentifier != std::string(devTargetId)) {
        return makeError(
            "QDRunMode=testflight-preview is allowed only for the Dev1 target (app.tarvello.dev1)");
    }
    std::optional<std::string> number;
    // A missing value and a malformed one both leave `number` empty and end in the same error.
    if (auto environment = info.string("QDRunPreviewEnvironment"))
        number = parsePreviewEnvironment(*environment);
    if (!number)
        return makeError("QDRunPreviewEnvironment must match pr-<positive number> exactly");

    // For number 12 the API host is previewApiLabelPrefix followed by "12", the activation host
    // "pr-12", each in front of the staging domain.
    const auto expectedApi =
        "https://" + deployment.previewApiLabelPrefix + *number + "." + deployment.stagingDomain + "/api";
    const auto expectedActivation = "https://pr-" + *number + "." + deployment.stagingDomain;
    // A missing table entry compares unequal to the expected text, so it fails here just like a
    // differing one.
    if (info.string("QDRunAPIBaseURL") != expectedApi || !parses(expectedApi)) {
        return makeError("QDRunAPIBaseURL must be exactly " + expectedApi);
    }
    if (info.string("QDRunActivationURL") != expectedActivation || !parses(expectedActivation)) {
        return makeError("QDRunActivationURL must be exactly " + expectedActivation);
    }
    return EndpointConfiguration{expectedApi, expectedActivation, false};
}

void failEndpointConfiguration(const Error& error) {
    std::fprintf(stderr, "Endpoint configuration error: %s\n", error.message.c_str());
    // abort does not promise to flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

const EndpointConfiguration& EndpointConfiguration::current() {
    // A function-local static is initialised once, also under concurrent first reads.
    static const EndpointConfiguration configuration = [] {
        // failEndpointConfiguration does not return, so value() below is reached only with a
        // loaded configuration.
        auto loaded = load(Info::fromBuild(), Deployment::fromBuild());
        if (!loaded)
            failEndpointConfiguration(loaded.error());
        return std::move(loaded).value();
    }();
    return configuration;
}

}  // namespace tarvello
