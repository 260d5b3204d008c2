#include "service/NetworkMonitor.h"

#include <map>

namespace tarvello {

NetworkMonitor::NetworkMonitor(NetworkPath& path) : path_(path) {
    watch_ = path_.start([this](NetworkPathUpdate update) { this->update(update); });
}

void NetworkMonitor::setConnection(ConnectionType connection) {
    connection_ = connection;
    changed();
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
    setConnection(!path.satisfied ? ConnectionType::offline
                                  : (path.wired ? ConnectionType::ethernet : ConnectionType::wifi));
    updateIPAddress();
}

void NetworkMonitor::updateConnectionStatus() {
    if (connection_ == ConnectionType::offline)
        connectionStatus_ = ConnectionStatus::offline;
    else if (!tarvelloReachable_)
        connectionStatus_ = ConnectionStatus::disconnected;
    else if (tarvelloDown_)
        connectionStatus_ = ConnectionStatus::down;
    else if (tarvelloError_)
        connectionStatus_ = ConnectionStatus::error;
    else if (storageFull_)
        connectionStatus_ = ConnectionStatus::storageFull;
    else
        connectionStatus_ = ConnectionStatus::connected;
    changed();
}

void NetworkMonitor::updateIPAddress() {
    // Linux names its interfaces freely (eth0, enp3s0, wlan0), so the address of the default route's
    // interface is preferred, then the first interface by name.
    std::map<std::string, std::string> addresses;
    for (const auto& entry : path_.interfaceAddresses()) {
        if (!entry.up || !entry.running || entry.loopback || entry.ipv4.empty()) continue;
        addresses[entry.name] = entry.ipv4;
    }
    std::string address;
    if (auto route = path_.defaultRouteInterface(); route && addresses.count(*route)) {
        address = addresses[*route];
    } else if (!addresses.empty()) {
        address = addresses.begin()->second;
    }
    ipAddress_ = address;
    changed();
}

std::string_view rawValue(NetworkMonitor::ConnectionType type) {
    switch (type) {
        case NetworkMonitor::ConnectionType::offline: return "unknown";
        case NetworkMonitor::ConnectionType::ethernet: return "wired";
        case NetworkMonitor::ConnectionType::wifi: return "wifi";
    }
    return "unknown";
}

std::string_view toString(NetworkMonitor::ConnectionStatus status) {
    switch (status) {
        case NetworkMonitor::ConnectionStatus::connected: return "connected";
        case NetworkMonitor::ConnectionStatus::disconnected: return "disconnected";
        case NetworkMonitor::ConnectionStatus::offline: return "offline";
        case NetworkMonitor::ConnectionStatus::down: return "down";
        case NetworkMonitor::ConnectionStatus::error: return "error";
        case NetworkMonitor::ConnectionStatus::storageFull: return "storageFull";
    }
    return "connected";
}

}  // namespace tarvello
