/*
 * Reads deployment settings from JSON and lays them over the values of the build. parse checks
 * each key by its kind and then the pairs that belong together; the two functions after it rely on
 * that pairing and read the second half of a pair unchecked. Addresses of the service go only into
 * endpointConfiguration, the remaining settings only into applyDeploymentSettings, so a caller
 * needs both for the full effect.
 */
#include "service/DeploymentSettings.h"

#include <nlohmann/json.hpp>

#include "base/Url.h"

namespace tarvello {

namespace {

using nlohmann::json;

// The type test must come first, because get_ref throws on a value that is not a string. `key`
// serves only the error message.
Result<std::string> text(const json& value, const std::string& key) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        return makeError("\"" + key + "\" must be a non-empty string");
    return value.get<std::string>();
}

// An empty list is refused, so settings cannot be used to switch the build's pins off with "[]". A
// bad entry is reported under the list's message, not the one from text().
Result<std::vector<std::string>> texts(const json& value, const std::string& key) {
    if (!value.is_array() || value.empty())
        return makeError("\"" + key + "\" must be a non-empty list of strings");
    std::vector<std::string> list;
    for (const auto& entry : value) {
        auto one = text(entry, key);
        if (!one)
            return makeError("\"" + key + "\" must be a non-empty list of strings");
        list.push_back(std::move(*one));
    }
    return list;
}

// The service is only ever reached over TLS.
Result<std::string> httpsUrl(const json& value, const std::string& key) {
    // Errors of text() pass through unchanged; the scheme is looked at only once the address has
    // parsed.
    auto url = text(value, key);
    if (!url)
        return url;
    auto parts = parseHttpUrl(*url);
    if (!parts || parts->scheme != "https")
        return makeError("\"" + key + "\" must be an https address");
    return url;
}

}  // namespace

Result<DeploymentSettings> DeploymentSettings::parse(std::string_view jsonText) {
    // The last argument turns exceptions off: malformed text yields a discarded value, which the
    // next line turns into an Error.
    const json root = json::parse(jsonText, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return makeError("the deployment settings are not a JSON object");
    DeploymentSettings settings;
    // The first bad entry ends the parse with its own message. An empty object passes and leaves
    // every setting unset.
    for (const auto& [key, value] : root.items()) {
        if (key == "apiBaseURL" || key == "activationURL" || key == "webAppURL") {
            auto url = httpsUrl(value, key);
            if (!url)
                return url.error();
            (key == "apiBaseURL"      ? settings.apiBaseURL
             : key == "activationURL" ? settings.activationURL
                                      : settings.webAppURL) = std::move(*url);
        } else if (key == "trustStore") {
            auto path = text(value, key);
            if (!path)
                return path.error();
            if (path->front() != '/')
                return makeError("\"trustStore\" must be an absolute path");
            settings.trustStore = std::move(*path);
        } else if (key == "pinnedHosts" || key == "pinnedRootKeySHA256") {
            auto list = texts(value, key);
            if (!list)
                return list.error();
            (key == "pinnedHosts" ? settings.pinnedHosts : settings.pinnedRootKeySHA256) = std::move(*list);
        } else {
            return makeError("unknown deployment setting \"" + key + "\"");
        }
    }
    // The two differ exactly when one half is set and the other is not; both or neither is fine.
    if (settings.apiBaseURL.has_value() != settings.activationURL.has_value())
        return makeError("\"apiBaseURL\" and \"activationURL\" are set together");
    if (settings.pinnedHosts.has_value() != settings.pinnedRootKeySHA256.has_value())
        return makeError("\"pinnedHosts\" and \"pinnedRootKeySHA256\" are set together");
    return settings;
}

// Works on its own copy, and settings left unset keep the build's value.
Deployment applyDeploymentSettings(Deployment deployment, const DeploymentSettings& settings) {
    if (settings.webAppURL)
        deployment.webAppUrl = *settings.webAppURL;
    if (settings.trustStore)
        deployment.trustStore = settings.trustStore;
    // Both lists are replaced as a whole, not extended, so the new hosts are never combined with
    // the build's hashes.
    if (settings.pinnedHosts) {
        deployment.pinnedHosts = *settings.pinnedHosts;
        deployment.pinnedRootKeyHashes = *settings.pinnedRootKeySHA256;
    }
    return deployment;
}

Result<EndpointConfiguration> endpointConfiguration(const Info& info, const Deployment& deployment,
                                                    const DeploymentSettings& settings) {
    // When the settings name the addresses, load is not called, so the run mode in the information
    // table is not consulted at all.
    if (settings.apiBaseURL)
        return EndpointConfiguration{*settings.apiBaseURL, *settings.activationURL, false};
    return EndpointConfiguration::load(info, deployment);
}

}  // namespace tarvello
