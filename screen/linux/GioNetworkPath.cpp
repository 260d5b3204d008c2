/*
 * Tells whether the network is available and whether the default route uses a wired link, once at
 * the start and again on GIO's change signal. start() connects the signal and posts a first
 * update; a signal runs the same closure through Watch, which posts to the main loop, where
 * current() reads the state afresh. Interface addresses are a separate snapshot, taken on request.
 */
#include "linux/GioNetworkPath.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>

#include <fstream>
#include <memory>

namespace tarvello {

namespace {

struct Watch {
    GNetworkMonitor* monitor = nullptr;
    gulong handler = 0;
    std::function<void()> changed;
};

void onNetworkChanged(GNetworkMonitor*, gboolean, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    if (watch->changed)
        watch->changed();
}

}  // namespace

GioNetworkPath::GioNetworkPath(MainLoop& loop, std::filesystem::path procNetRoute,
                               std::filesystem::path sysClassNet)
    : loop_(loop), procNetRoute_(std::move(procNetRoute)), sysClassNet_(std::move(sysClassNet)) {}

NetworkPathUpdate GioNetworkPath::current() const {
    NetworkPathUpdate update;
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    update.satisfied = monitor && g_network_monitor_get_network_available(monitor);
    if (!update.satisfied)
        return update;
    auto route = defaultRouteInterface();
    // The name becomes a path component below, so one that would lead out of sysClassNet_ is
    // turned down.
    if (route && route->find('/') == std::string::npos && *route != "." && *route != "..") {
        auto device = sysClassNet_ / *route;
        std::ifstream typeFile(device / "type");
        // Stays 0, so not wired, when the type file is missing or holds no number. Wi-Fi devices
        // report type 1 as well, so the wireless entries decide: 1 without them is wired, 1 with
        // "phy80211" is not.
        int type = 0;
        typeFile >> type;
        const bool wireless =
            std::filesystem::exists(device / "wireless") || std::filesystem::exists(device / "phy80211");
        update.wired = type == 1 /* ARPHRD_ETHER */ && !wireless;
    }
    return update;
}

CancelToken GioNetworkPath::start(std::function<void(NetworkPathUpdate)> onUpdate) {
    auto state = std::make_shared<CancelState>();
    auto watch = std::make_shared<Watch>();
    auto deliver = [this, started = CancelWatch(state), onUpdate] {
        // GLib may call from its own context; the update always reaches our code on the main loop.
        loop_.post([this, started, onUpdate] {
            // Checked when the work runs, since a cancel can come between posting and running.
            if (!started.cancelled())
                onUpdate(current());
        });
    };
    watch->changed = deliver;
    watch->monitor = g_network_monitor_get_default();
    if (watch->monitor) {
        g_object_ref(watch->monitor);
        watch->handler =
            g_signal_connect(watch->monitor, "network-changed", G_CALLBACK(onNetworkChanged), watch.get());
    }
    // This closure's share of the watch keeps the raw pointer given to the signal valid. The
    // handler is disconnected while the reference is still held, and the null monitor makes a
    // second run harmless.
    state->onCancel = [watch] {
        if (watch->monitor) {
            g_signal_handler_disconnect(watch->monitor, watch->handler);
            g_object_unref(watch->monitor);
            watch->monitor = nullptr;
        }
        watch->changed = nullptr;
    };
    deliver();
    return CancelToken(state);
}

std::vector<NetworkInterfaceAddress> GioNetworkPath::interfaceAddresses() const {
    std::vector<NetworkInterfaceAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return result;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Interfaces without an address have a null ifa_addr. Other families are skipped, as the
        // length passed below fits IPv4 only.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name)
            continue;
        char host[NI_MAXHOST] = {};
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0,
                        NI_NUMERICHOST) != 0)
            continue;
        NetworkInterfaceAddress address;
        address.name = entry->ifa_name;
        address.ipv4 = host;
        address.up = entry->ifa_flags & IFF_UP;
        address.running = entry->ifa_flags & IFF_RUNNING;
        address.loopback = entry->ifa_flags & IFF_LOOPBACK;
        result.push_back(std::move(address));
    }
    return result;
}

std::optional<std::string> GioNetworkPath::defaultRouteInterface() const {
    return tarvello::defaultRouteInterface(procNetRoute_);
}

}  // namespace tarvello
