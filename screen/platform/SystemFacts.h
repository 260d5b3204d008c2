// Facts about the machine that enrollment reports: OS version ("major.minor.patch"), host name and hardware
// model. Read from the usual Linux places; the paths can be pointed elsewhere for tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct SystemFactsPaths {
    std::filesystem::path osRelease = "/etc/os-release";
    std::filesystem::path dmiProductName = "/sys/class/dmi/id/product_name";
    std::filesystem::path deviceTreeModel = "/proc/device-tree/model";
    std::filesystem::path procNetRoute = "/proc/net/route";
};

struct SystemFacts {
    std::string osVersion = "0.0.0";
    std::string hostName;
    std::string hardwareModelIdentifier = "unknown";

    static SystemFacts read(const SystemFactsPaths& paths = {});
};

// "12" -> "12.0.0", "22.04" -> "22.04.0" read as numbers ("22.4.0"); nothing when VERSION_ID is missing or
// does not start with a number.
std::optional<std::string> osVersionFromOsRelease(std::string_view osReleaseText);
// The interface of the default IPv4 route in /proc/net/route, if any.
std::optional<std::string> defaultRouteInterface(const std::filesystem::path& procNetRoute);

}  // namespace tarvello
