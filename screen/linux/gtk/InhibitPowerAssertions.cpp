#include "linux/gtk/InhibitPowerAssertions.h"

#include <optional>

namespace tarvello {

namespace {

struct BusInterface {
    const char* name;
    const char* path;
    const char* interface;
};

constexpr BusInterface screenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                   "org.freedesktop.ScreenSaver"};
constexpr BusInterface sessionManager{"org.gnome.SessionManager", "/org/gnome/SessionManager",
                                      "org.gnome.SessionManager"};
// The session manager's flag for "the session must not become idle".
constexpr guint32 inhibitIdleFlag = 8;

// Calls a method that answers one cookie; nothing when the service is absent, refuses or is too slow.
std::optional<std::uint32_t> cookieCall(GDBusConnection* bus, const BusInterface& target, const char* method,
                                        GVariant* parameters) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, target.name, target.path, target.interface, method,
                                                  parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                  InhibitPowerAssertions::callTimeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return std::nullopt;
    }
    guint32 cookie = 0;
    g_variant_get(reply, "(u)", &cookie);
    g_variant_unref(reply);
    return cookie;
}

void plainCall(GDBusConnection* bus, const BusInterface& target, const char* method, GVariant* parameters) {
    GVariant* reply = g_dbus_connection_call_sync(bus, target.name, target.path, target.interface, method,
                                                  parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  InhibitPowerAssertions::callTimeoutMs, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
}

}  // namespace

InhibitPowerAssertions::InhibitPowerAssertions(GtkApplication* application, std::string applicationId)
    : application_(application), applicationId_(std::move(applicationId)) {}

InhibitPowerAssertions::~InhibitPowerAssertions() {
    for (const auto& [id, held] : held_)
        end(held);
}

GDBusConnection* InhibitPowerAssertions::sessionBus() {
    if (!busLookedUp_) {
        busLookedUp_ = true;
        bus_ = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    }
    return bus_.get();
}

PowerAssertionCreation InhibitPowerAssertions::create(std::string_view reason) {
    const std::string why(reason);
    std::optional<Held> held;
    if (const guint cookie =
            gtk_application_inhibit(application_, nullptr, GTK_APPLICATION_INHIBIT_IDLE, why.c_str());
        cookie != 0) {
        held = Held{Inhibitor::application, cookie};
    }
    GDBusConnection* bus = held ? nullptr : sessionBus();
    if (bus && !held) {
        if (auto cookie = cookieCall(bus, screenSaver, "Inhibit",
                                     g_variant_new("(ss)", applicationId_.c_str(), why.c_str())))
            held = Held{Inhibitor::screenSaver, *cookie};
    }
    if (bus && !held) {
        if (auto cookie =
                cookieCall(bus, sessionManager, "Inhibit",
                           g_variant_new("(susu)", applicationId_.c_str(), 0u, why.c_str(), inhibitIdleFlag)))
            held = Held{Inhibitor::sessionManager, *cookie};
    }
    if (!held)
        return {noInhibitorStatus, 0};
    const std::uint32_t id = ++lastId_;
    held_.emplace(id, *held);
    return {0, id};
}

void InhibitPowerAssertions::release(std::uint32_t id) {
    auto found = held_.find(id);
    if (found == held_.end())
        return;
    const Held held = found->second;
    held_.erase(found);
    end(held);
}

void InhibitPowerAssertions::end(const Held& held) {
    switch (held.inhibitor) {
        case Inhibitor::application:
            gtk_application_uninhibit(application_, held.cookie);
            break;
        case Inhibitor::screenSaver:
            if (GDBusConnection* bus = sessionBus())
                plainCall(bus, screenSaver, "UnInhibit", g_variant_new("(u)", held.cookie));
            break;
        case Inhibitor::sessionManager:
            if (GDBusConnection* bus = sessionBus())
                plainCall(bus, sessionManager, "Uninhibit", g_variant_new("(u)", held.cookie));
            break;
    }
}

}  // namespace tarvello
