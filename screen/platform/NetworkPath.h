// The network-path port: whether the machine is online and over which kind of link, and its interface
// addresses. Path updates arrive on the main loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"

namespace tarvello {

struct NetworkPathUpdate {
    bool satisfied = false;  // some route to the outside exists
    bool wired = false;      // the path in use runs over wired Ethernet
    bool operator==(const NetworkPathUpdate&) const = default;
};

struct NetworkInterfaceAddress {
    std::string name;
    std::string ipv4;  // dotted decimal
    bool up = false;
    bool running = false;
    bool loopback = false;
};

class NetworkPath {
  public:
    virtual ~NetworkPath() = default;
    // Delivers the current path soon after the start and every change afterwards, on the main loop, until the
    // handle is cancelled or destroyed.
    [[nodiscard]] virtual CancelToken start(std::function<void(NetworkPathUpdate)> onUpdate) = 0;
    // The IPv4 addresses of the interfaces; empty when the list cannot be read.
    virtual std::vector<NetworkInterfaceAddress> interfaceAddresses() const = 0;
    // The interface of the default route, when there is one.
    virtual std::optional<std::string> defaultRouteInterface() const = 0;
};

}  // namespace tarvello
