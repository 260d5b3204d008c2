/*
 * Checks that the OS version, hardware model and default route are read correctly from text files.
 * The version parser is given strings directly; the other readers get paths to small files written
 * into a temporary directory named after the process id, which is removed at the end.
 */
#include "platform/SystemFacts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarvello {
namespace {

TEST(SystemFacts, OsVersionAndModelAndDefaultRoute) {
    // A version with fewer than three parts is padded with zeros.
    EXPECT_EQ(osVersionFromOsRelease("NAME=Debian\nVERSION_ID=\"12\"\n"), "12.0.0");
    // Parts are read as numbers, so the 04 becomes 4.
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
    // With this file absent, the model has to come from the device tree file.
    paths.dmiProductName = directory / "missing";
    // The length 23 keeps the trailing NUL after 22 characters of text; the expected model has
    // none.
    paths.deviceTreeModel = write("model", std::string("Raspberry Pi 4 Model B\0", 23));
    auto facts = SystemFacts::read(paths);
    EXPECT_EQ(facts.osVersion, "12.0.0");
    EXPECT_EQ(facts.hardwareModelIdentifier, "Raspberry Pi 4 Model B");
    EXPECT_FALSE(facts.hostName.empty());
    paths.deviceTreeModel = directory / "missing";
    EXPECT_EQ(SystemFacts::read(paths).hardwareModelIdentifier, "unknown");

    // The default route is the row with zero destination and mask, placed second so that taking
    // the first row would fail.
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
