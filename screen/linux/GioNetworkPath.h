// The network path on GIO's network monitor, with interface addresses from getifaddrs and the link type of
// the default route's interface from sysfs (wireless when it has "wireless" or "phy80211").
#pragma once

#include <filesystem>

#include "platform/NetworkPath.h"
#include "platform/SystemFacts.h"

namespace tarvello {

class GioNetworkPath final : public NetworkPath {
  public:
    explicit GioNetworkPath(MainLoop& loop, std::filesystem::path procNetRoute = "/proc/net/route",
                            std::filesystem::path sysClassNet = "/sys/class/net");

    CancelToken start(std::function<void(NetworkPathUpdate)> onUpdate) override;
    std::vector<NetworkInterfaceAddress> interfaceAddresses() const override;
    std::optional<std::string> defaultRouteInterface() const override;

    // The path as it is now.
    NetworkPathUpdate current() const;

  private:
    MainLoop& loop_;
    std::filesystem::path procNetRoute_;
    std::filesystem::path sysClassNet_;
};

}  // namespace tarvello
