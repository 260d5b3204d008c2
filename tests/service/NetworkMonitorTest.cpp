#include "service/NetworkMonitor.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/sim/ScriptedNetworkPath.h"
#include "platform/sim/SimMainLoop.h"
#include "service/SystemFacts.h"

namespace tarvello {
namespace {

using Status = NetworkMonitor::ConnectionStatus;
using Type = NetworkMonitor::ConnectionType;

TEST(NetworkMonitor, StartsConnectedUntilThePathArrives) {
    SimMainLoop loop;
    ScriptedNetworkPath path(loop, {true, false});
    NetworkMonitor monitor(path);
    EXPECT_EQ(monitor.connection.get(), Type::offline);
    EXPECT_EQ(monitor.connectionStatus.get(), Status::connected);
    loop.runUntilIdle();
    EXPECT_EQ(monitor.connection.get(), Type::wifi);
    EXPECT_EQ(rawValue(monitor.connection.get()), "wifi");
    path.set({true, true});
    loop.runUntilIdle();
    EXPECT_EQ(rawValue(monitor.connection.get()), "wired");
    path.set({false, true});
    loop.runUntilIdle();
    EXPECT_EQ(rawValue(monitor.connection.get()), "unknown");
}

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
    path.interfaces.clear();
    monitor.updateIPAddress();
    EXPECT_EQ(monitor.ipAddress.get(), "");
}

TEST(SystemFacts, OsVersionAndModelAndDefaultRoute) {
    EXPECT_EQ(osVersionFromOsRelease("NAME=Debian\nVERSION_ID=\"12\"\n"), "12.0.0");
    EXPECT_EQ(osVersionFromOsRelease("VERSION_ID=22.04\n"), "22.4.0");
    EXPECT_EQ(osVersionFromOsRelease("VERSION_ID=1.2.3.4\n"), "1.2.3");
    EXPECT_EQ(osVersionFromOsRelease("NAME=Arch\n"), std::nullopt);
    EXPECT_EQ(osVersionFromOsRelease("VERSION_ID=rolling\n"), std::nullopt);

    auto directory = std::filesystem::temp_directory_path() / ("facts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(directory / name) << text;
        return directory / name;
    };
    SystemFactsPaths paths;
    paths.osRelease = write("os-release", "VERSION_ID=\"12\"\n");
    paths.dmiProductName = directory / "missing";
    paths.deviceTreeModel = write("model", std::string("Raspberry Pi 4 Model B\0", 23));
    auto facts = SystemFacts::read(paths);
    EXPECT_EQ(facts.osVersion, "12.0.0");
    EXPECT_EQ(facts.hardwareModelIdentifier, "Raspberry Pi 4 Model B");
    EXPECT_FALSE(facts.hostName.empty());
    paths.deviceTreeModel = directory / "missing";
    EXPECT_EQ(SystemFacts::read(paths).hardwareModelIdentifier, "unknown");

    auto route = write("route",
                       "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                       "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\n"
                       "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n");
    EXPECT_EQ(defaultRouteInterface(route), "eth0");
    EXPECT_EQ(defaultRouteInterface(directory / "missing"), std::nullopt);
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace tarvello
