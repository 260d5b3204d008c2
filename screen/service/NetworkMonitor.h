// The screen's one summary of connectivity: the link (from the network path), the IPv4 address for the
// status reports, and the service flags set by the service client and the sync, merged into
// `connectionStatus`. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/JsonCodec.h"
#include "base/Published.h"
#include "model/ConnectionStatus.h"
#include "platform/NetworkPath.h"

namespace tarvello {

class NetworkMonitor : public ObservableObject {
  public:
    enum class ConnectionType { offline, ethernet, wifi };
    using ConnectionStatus = tarvello::ConnectionStatus;

    // Starts watching the path at once.
    explicit NetworkMonitor(NetworkPath& path);
    NetworkMonitor(const NetworkMonitor&) = delete;
    NetworkMonitor& operator=(const NetworkMonitor&) = delete;

    // The shared instance, installed by the program (or a test) before first use.
    static NetworkMonitor* shared() { return shared_; }
    static void setShared(NetworkMonitor* monitor) { shared_ = monitor; }

    // Published fields: every assignment announces and emits, equal value or not.
    Published<ConnectionType> connection{this, ConnectionType::offline};
    Published<std::string> ipAddress{this};
    Published<ConnectionStatus> connectionStatus{this, ConnectionStatus::connected};

    bool tarvelloReachable() const { return tarvelloReachable_; }
    bool tarvelloDown() const { return tarvelloDown_; }
    bool tarvelloError() const { return tarvelloError_; }
    bool storageFull() const { return storageFull_; }

    // Each assignment recomputes the status, also when the value does not change.
    void setTarvelloReachable(bool value);
    void setTarvelloDown(bool value);
    void setTarvelloError(bool value);
    void setStorageFull(bool value);

    void update(const NetworkPathUpdate& path);
    void updateConnectionStatus();
    void updateIPAddress();

  private:
    void setConnection(ConnectionType value);

    static inline NetworkMonitor* shared_ = nullptr;

    NetworkPath& path_;
    bool tarvelloReachable_ = true;
    bool tarvelloDown_ = false;
    bool tarvelloError_ = false;
    bool storageFull_ = false;
    CancelToken watch_;
};

// The wire values of the connection types, as the status reports send them.
template <>
struct EnumTraits<NetworkMonitor::ConnectionType> {
    static constexpr std::string_view name = "ConnectionType";
    static constexpr std::array values{
        std::pair{NetworkMonitor::ConnectionType::offline, std::string_view("unknown")},
        std::pair{NetworkMonitor::ConnectionType::ethernet, std::string_view("wired")},
        std::pair{NetworkMonitor::ConnectionType::wifi, std::string_view("wifi")}};
};

std::string_view toString(NetworkMonitor::ConnectionStatus status);

}  // namespace tarvello
