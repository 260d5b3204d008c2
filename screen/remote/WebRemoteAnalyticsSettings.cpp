/*
 * Picks the analytics token, key and host for the control page from the values compiled into the
 * build. The choice depends only on its arguments, and the overload without arguments supplies
 * those of the running build. Tests run in order and the first match wins.
 */
#include "remote/WebRemoteAnalyticsSettings.h"

#include "BuildInfo.h"

namespace tarvello {

// Values are matched to members by position, so a change in the struct's order has to be repeated
// here; two swapped strings would still compile.
WebRemoteAnalyticsValues WebRemoteAnalyticsValues::fromBuild() {
    return WebRemoteAnalyticsValues{buildinfo::mixpanelTokenProduction, buildinfo::mixpanelTokenBeta,
                                    buildinfo::mixpanelTokenStaging,    buildinfo::posthogKeyProduction,
                                    buildinfo::posthogKeyStagingBeta,   buildinfo::posthogHostProduction,
                                    buildinfo::posthogHostBeta,         buildinfo::posthogHostBeta2,
                                    buildinfo::posthogHostStaging1,     buildinfo::posthogHostStaging2};
}

WebRemoteAnalyticsSettings webRemoteAnalyticsSettings(const EndpointConfiguration& configuration,
                                                      std::string_view apiHostName,
                                                      const WebRemoteAnalyticsValues& values) {
    // Goes ahead of the host name, so even a name containing "dev1" gets the beta token here.
    if (configuration.isManagedLocal)
        return {values.mixpanelTokenBeta, "", ""};
    // "beta2" before "beta", which it contains.
    if (apiHostName.find("dev1") != std::string_view::npos)
        return {values.mixpanelTokenStaging, values.posthogKeyStagingBeta, values.posthogHostStaging1};
    // Markers match anywhere in the name and by exact case; a name with both "dev2" and "beta"
    // takes the staging values.
    if (apiHostName.find("dev2") != std::string_view::npos)
        return {values.mixpanelTokenStaging, values.posthogKeyStagingBeta, values.posthogHostStaging2};
    if (apiHostName.find("beta2") != std::string_view::npos)
        return {values.mixpanelTokenBeta, values.posthogKeyStagingBeta, values.posthogHostBeta2};
    if (apiHostName.find("beta") != std::string_view::npos)
        return {values.mixpanelTokenBeta, values.posthogKeyStagingBeta, values.posthogHostBeta};
    // An empty name ends here too.
    return {values.mixpanelTokenProduction, values.posthogKeyProduction, values.posthogHostProduction};
}

WebRemoteAnalyticsSettings webRemoteAnalyticsSettings() {
    return webRemoteAnalyticsSettings(EndpointConfiguration::current(), buildinfo::productionApiHost,
                                      WebRemoteAnalyticsValues::fromBuild());
}

}  // namespace tarvello
