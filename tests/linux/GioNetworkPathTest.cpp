/*
 * Exercises the network path on the machine's own interfaces, and then on a made-up route table
 * and device folder. As the machine may be offline, the checks that need a connection are
 * conditional.
 */
#include "linux/GioNetworkPath.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fixtures/PumpedMainLoop.h"
#include "fixtures/TestCertificates.h"
#include "service/NetworkMonitor.h"

namespace tarvello {
namespace {

TEST(GioNetworkPath, ReportsOnTheMainLoopAndListsTheLoopback) {
    testing::PumpedMainLoop loop;
    GioNetworkPath path(loop);
    auto addresses = path.interfaceAddresses();
    bool loopback = false;
    for (const auto& address : addresses)
        loopback = loopback || (address.loopback && address.ipv4 == "127.0.0.1");
    EXPECT_TRUE(loopback);
    NetworkMonitor monitor(path);
    // The first path report arrives through the loop (a sandbox may have no network at all).
    int reports = 0;
    auto subscription = monitor.connectionStatus.subscribe([&](const auto&) { ++reports; });
    EXPECT_TRUE(loop.runUntil([&] { return reports > 0; }, 2));
    // The loopback is listed among the interfaces, but the monitor must not present it as the
    // device's address.
    EXPECT_NE(monitor.ipAddress.get(), "127.0.0.1");
}

TEST(GioNetworkPath, WiredOnlyForAnEthernetDeviceWithoutWireless) {
    auto directory = testing::makeTestDirectory("sysnet");
    // A destination of all zeros marks the default route, which is how wlan0 is chosen.
    std::ofstream(directory / "route") << "Iface\tDestination\tGateway\tFlags\n"
                                       << "wlan0\t00000000\t0101A8C0\t0003\n";
    std::filesystem::create_directories(directory / "net" / "wlan0" / "phy80211");
    // The type is the same for both checks, so the phy80211 folder alone decides between wireless
    // and wired.
    std::ofstream(directory / "net" / "wlan0" / "type") << "1\n";
    testing::PumpedMainLoop loop;
    GioNetworkPath path(loop, directory / "route", directory / "net");
    EXPECT_EQ(path.defaultRouteInterface(), "wlan0");
    auto update = path.current();
    EXPECT_FALSE(update.wired);
    std::filesystem::remove_all(directory / "net" / "wlan0" / "phy80211");
    // Read again from the same object, so the removed folder has to be noticed on this call.
    // Without a connection the wired answer is not checked.
    if (update.satisfied) {
        EXPECT_TRUE(path.current().wired);
    }
}

}  // namespace
}  // namespace tarvello
