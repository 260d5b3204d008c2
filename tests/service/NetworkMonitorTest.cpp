/*
 * Drives a NetworkMonitor from a scripted network path on a simulated main loop and reads the
 * connection type, the overall status and the IP address it publishes. Path changes arrive through
 * the loop, so they show only after runUntilIdle, while the setter calls and updateIPAddress take
 * effect at once.
 */
#include "service/NetworkMonitor.h"

#include <gtest/gtest.h>

#include "sim/ScriptedNetworkPath.h"
#include "sim/SimMainLoop.h"

namespace tarvello {
namespace {

using Status = NetworkMonitor::ConnectionStatus;
using Type = NetworkMonitor::ConnectionType;

TEST(NetworkMonitor, StartsConnectedUntilThePathArrives) {
    SimMainLoop loop;
    ScriptedNetworkPath path(loop, {true, false});
    NetworkMonitor monitor(path);
    // Until the first path report is delivered the type says offline while the status says
    // connected, so the two cannot be assumed to agree.
    EXPECT_EQ(monitor.connection.get(), Type::offline);
    EXPECT_EQ(monitor.connectionStatus.get(), Status::connected);
    loop.runUntilIdle();
    EXPECT_EQ(monitor.connection.get(), Type::wifi);
    EXPECT_EQ(rawValue(monitor.connection.get()), "wifi");
    // The second flag picks wired over wifi only while the first is true: {true, true} is wired,
    // but {false, true} below is unknown.
    path.set({true, true});
    loop.runUntilIdle();
    EXPECT_EQ(rawValue(monitor.connection.get()), "wired");
    path.set({false, true});
    loop.runUntilIdle();
    EXPECT_EQ(rawValue(monitor.connection.get()), "unknown");
}

// Each step adds or removes one condition while others still hold, which shows the ranking:
// offline beats disconnected, disconnected beats error, and both error and down beat storageFull.
// No step sets down against error.
TEST(NetworkMonitor, StatusRulesFirstMatchWins) {
    SimMainLoop loop;
    ScriptedNetworkPath path(loop, {true, false});
    NetworkMonitor monitor(path);
    loop.runUntilIdle();
    std::vector<Status> published;
    auto subscription = monitor.connectionStatus.subscribe([&](const Status& s) { published.push_back(s); });

    monitor.setTarvelloReachable(true);
    monitor.setTarvelloDown(true);
    EXPECT_EQ(monitor.connectionStatus.get(), Status::down);
    monitor.setStorageFull(true);
    EXPECT_EQ(monitor.connectionStatus.get(), Status::down);
    monitor.setTarvelloDown(false);
    EXPECT_EQ(monitor.connectionStatus.get(), Status::storageFull);
    monitor.setTarvelloError(true);
    EXPECT_EQ(monitor.connectionStatus.get(), Status::error);
    monitor.setTarvelloReachable(false);
    EXPECT_EQ(monitor.connectionStatus.get(), Status::disconnected);
    path.set({false, false});
    loop.runUntilIdle();
    EXPECT_EQ(monitor.connectionStatus.get(), Status::offline);  // the link wins
    // Every assignment publishes, equal value or not.
    const auto before = published.size();
    monitor.setTarvelloDown(false);
    EXPECT_EQ(published.size(), before + 1);
    EXPECT_EQ(published.back(), Status::offline);
}

TEST(NetworkMonitor, IpAddressPrefersTheDefaultRouteThenTheFirstName) {
    SimMainLoop loop;
    ScriptedNetworkPath path(loop, {true, true});
    // The list order differs from the name order, in which enp3s0 comes before eth0, lo and wlan0.
    // Taking the first usable entry of the list would wrongly give wlan0.
    path.interfaces = {{"wlan0", "192.168.1.7", true, true, false},
                       {"lo", "127.0.0.1", true, true, true},
                       {"eth0", "10.0.0.5", false, false, false},
                       {"enp3s0", "10.0.0.9", true, true, false}};
    NetworkMonitor monitor(path);
    loop.runUntilIdle();
    EXPECT_EQ(monitor.ipAddress.get(), "10.0.0.9");  // first up, running, non-loopback by name
    path.defaultRoute = "wlan0";
    monitor.updateIPAddress();
    EXPECT_EQ(monitor.ipAddress.get(), "192.168.1.7");
    path.defaultRoute = "eth0";  // down: not recorded
    monitor.updateIPAddress();
    EXPECT_EQ(monitor.ipAddress.get(), "10.0.0.9");
    // The last address is not kept once there are no interfaces: it becomes an empty string.
    path.interfaces.clear();
    monitor.updateIPAddress();
    EXPECT_EQ(monitor.ipAddress.get(), "");
}

}  // namespace
}  // namespace tarvello
