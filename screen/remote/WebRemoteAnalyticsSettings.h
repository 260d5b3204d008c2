// The analytics settings the control page uses for its own analytics, chosen by the service environment the
// build talks to. The program itself sends no analytics.
#pragma once

#include <string>
#include <string_view>

#include "service/EndpointConfiguration.h"

namespace tarvello {

struct WebRemoteAnalyticsSettings {
    std::string mixpanelToken{};
    std::string posthogKey{};
    std::string posthogHost{};

    bool operator==(const WebRemoteAnalyticsSettings&) const = default;
};

// The values of each environment; the program takes them from the build (cmake/Deployment.cmake).
struct WebRemoteAnalyticsValues {
    std::string mixpanelTokenProduction{};
    std::string mixpanelTokenBeta{};  // also the managed-local configuration's
    std::string mixpanelTokenStaging{};
    std::string posthogKeyProduction{};
    std::string posthogKeyStagingBeta{};
    std::string posthogHostProduction{};
    std::string posthogHostBeta{};
    std::string posthogHostBeta2{};
    std::string posthogHostStaging1{};
    std::string posthogHostStaging2{};

    static WebRemoteAnalyticsValues fromBuild();
};

// The managed-local configuration gets the beta token alone; otherwise the environment is the first whose
// marker the API host name contains: "dev1", "dev2", "beta2", "beta", else production.
WebRemoteAnalyticsSettings webRemoteAnalyticsSettings(const EndpointConfiguration& configuration,
                                                      std::string_view apiHostName,
                                                      const WebRemoteAnalyticsValues& values);

// The settings of this build: its endpoint configuration, its production API host name and its values.
WebRemoteAnalyticsSettings webRemoteAnalyticsSettings();

}  // namespace tarvello
