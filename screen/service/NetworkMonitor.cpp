/*
 * Merges the network link and the service flags into one connection status and picks the address
 * to report. Path updates arrive through the callback registered in the constructor and set the
 * link, then the address. The flag setters and the link setter all store their value first and
 * then recompute the status, which is derived from the stored values alone.
 */
#include "service/NetworkMonitor.h"

#include <map>

namespace tarvello {

NetworkMonitor::NetworkMonitor(NetworkPath& path) : path_(path) {
    // The callback holds this object's address, and path_ is only a reference, so the path must
    // outlive the monitor. The fields and flags are initialized before this runs.
    watch_ = path_.start([this](NetworkPathUpdate update) { this->update(update); });
}

void NetworkMonitor::setConnection(ConnectionType value) {
    connection = value;
    updateConnectionStatus();
}

void NetworkMonitor::setTarvelloReachable(bool value) {
    tarvelloReachable_ = value;
    updateConnectionStatus();
}
void NetworkMonitor::setTarvelloDown(bool value) {
    tarvelloDown_ = value;
    updateConnectionStatus();
}
void NetworkMonitor::setTarvelloError(bool value) {
    tarvelloError_ = value;
    updateConnectionStatus();
}
void NetworkMonitor::setStorageFull(bool value) {
    storageFull_ = value;
    updateConnectionStatus();
}

void NetworkMonitor::update(const NetworkPathUpdate& path) {
    // An unsatisfied path is offline even if wired; a satisfied one that isn't wired counts as
    // wifi.
    setConnection(!path.satisfied ? ConnectionType::offline
                                  : (path.wired ? ConnectionType::ethernet : ConnectionType::wifi));
    updateIPAddress();
}

void NetworkMonitor::updateConnectionStatus() {
    // The order of the tests is the priority, as several conditions can hold at once. With both
    // down and storage full set, the status is down; once down is cleared, it becomes storageFull.
    // Working in a local means observers get one assignment per recompute.
    ConnectionStatus status = ConnectionStatus::connected;
    if (connection.get() == ConnectionType::offline)
        status = ConnectionStatus::offline;
    else if (!tarvelloReachable_)
        status = ConnectionStatus::disconnected;
    else if (tarvelloDown_)
        status = ConnectionStatus::down;
    else if (tarvelloError_)
        status = ConnectionStatus::error;
    else if (storageFull_)
        status = ConnectionStatus::storageFull;
    connectionStatus = status;
}

void NetworkMonitor::updateIPAddress() {
    // Linux names its interfaces freely (eth0, enp3s0, wlan0), so the address of the default route's
    // interface is preferred, then the first interface by name.
    std::map<std::string, std::string> addresses;
    for (const auto& entry : path_.interfaceAddresses()) {
        if (!entry.up || !entry.running || entry.loopback || entry.ipv4.empty())
            continue;
        addresses[entry.name] = entry.ipv4;
    }
    std::string address;
    if (auto route = path_.defaultRouteInterface(); route && addresses.count(*route)) {
        address = addresses[*route];
    } else if (!addresses.empty()) {
        // The map is ordered by name, so with eth0 and wlan0 and no usable default route, eth0
        // wins. With no usable interface, an empty address is published.
        address = addresses.begin()->second;
    }
    ipAddress = address;
}

std::string_view toString(NetworkMonitor::ConnectionStatus status) {
    switch (status) {
        case NetworkMonitor::ConnectionStatus::connected:
            return "connected";
        case NetworkMonitor::ConnectionStatus::disconnected:
            return "disconnected";
        case NetworkMonitor::ConnectionStatus::offline:
            return "offline";
        case NetworkMonitor::ConnectionStatus::down:
            return "down";
        case NetworkMonitor::ConnectionStatus::error:
            return "error";
        case NetworkMonitor::ConnectionStatus::storageFull:
            return "storageFull";
    }
    // Reached only by a value outside the enumeration.
    return "connected";
}

}  // namespace tarvello
