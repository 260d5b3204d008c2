/*
 * Presents what is playing to desktop media controls over D-Bus, as an MPRIS player that can be
 * read but not controlled. The constructor opens a connection to the session bus, registers two
 * interfaces on one object and then claims a bus name; without a connection or either
 * registration, bus_ stays null and nothing is exported. setInfo stores new information and has
 * Bus announce it, while property reads arrive through getProperty and are answered from that same
 * stored information.
 */
#include "linux/MprisNowPlaying.h"

#include <gio/gio.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace tarvello {
namespace {

// GLib checks incoming calls and property reads against this description before they reach the
// handlers, so a property answered in property() has to be listed here with the same type.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>
)XML";

constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// The explicit variable wins. Otherwise the socket "bus" in the runtime directory is used if it
// exists: /run/user/1000 gives "unix:path=/run/user/1000/bus". With neither, the constructor
// exports nothing.
std::optional<std::string> sessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string(address);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
        std::error_code error;
        if (std::filesystem::is_socket(socket, error))
            return "unix:path=" + socket.string();
    }
    return std::nullopt;
}

// MPRIS counts time in whole microseconds, so 1.5 seconds becomes 1500000. Infinity and NaN have
// no integer form and become 0.
std::int64_t microseconds(double seconds) {
    if (!std::isfinite(seconds))
        return 0;
    return static_cast<std::int64_t>(std::llround(seconds * 1e6));
}

}  // namespace

// Holds everything tied to the connection, so that its destructor can undo a half-finished setup
// as well as a complete one. GLib keeps the object's address as callback data, so it lives on the
// heap and must stay in place while registered. It reads the owner's info_ and must not outlive
// the owner.
struct MprisNowPlaying::Bus {
    MprisNowPlaying* owner = nullptr;
    std::string identity;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* node = nullptr;
    guint rootRegistration = 0;
    guint playerRegistration = 0;
    guint nameOwner = 0;
    // Raised by setInfo for a new track; it makes the track id in the metadata differ.
    std::uint64_t track = 0;

    // An id of zero means that step was never reached or failed, and is skipped. The name and the
    // objects are given up while the connection is still held, and the flush waits for queued
    // messages to be written before the reference is dropped.
    ~Bus() {
        if (nameOwner)
            g_bus_unown_name(nameOwner);
        if (connection) {
            if (rootRegistration)
                g_dbus_connection_unregister_object(connection, rootRegistration);
            if (playerRegistration)
                g_dbus_connection_unregister_object(connection, playerRegistration);
            g_dbus_connection_flush_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        if (node)
            g_dbus_node_info_unref(node);
    }

    std::string playbackStatus() const {
        const auto& info = owner->info_;
        if (!info)
            return "Stopped";
        return info->playbackRate > 0 ? "Playing" : "Paused";
    }

    // A D-Bus object path allows only letters, digits and underscores between its slashes, so the
    // id is built from a counter and not from the title.
    std::string trackPath() const { return "/app/tarvello/screen/track/" + std::to_string(track); }

    GVariant* metadata() const {
        GVariantBuilder builder;
        // Naming the full type lets the builder end as a valid empty dictionary when there is no
        // information. The length is left out when no duration is known.
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        const auto& info = owner->info_;
        if (info) {
            g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                                  g_variant_new_object_path(trackPath().c_str()));
            g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(info->title.c_str()));
            if (info->duration)
                g_variant_builder_add(&builder, "{sv}", "mpris:length",
                                      g_variant_new_int64(microseconds(*info->duration)));
        }
        return g_variant_builder_end(&builder);
    }

    // Names not matched by a branch fall through to FALSE. A new property that is not a boolean
    // therefore needs a branch of its own before the last return of its interface, or GLib would
    // get a value of the wrong type.
    GVariant* property(const char* interface, const char* name) const {
        std::string key = name;
        if (g_strcmp0(interface, kRootInterface) == 0) {
            if (key == "Identity")
                return g_variant_new_string(identity.c_str());
            if (key == "SupportedUriSchemes" || key == "SupportedMimeTypes")
                return g_variant_new_strv(nullptr, 0);
            return g_variant_new_boolean(FALSE);  // CanQuit, CanRaise, HasTrackList
        }
        const auto& info = owner->info_;
        if (key == "PlaybackStatus")
            return g_variant_new_string(playbackStatus().c_str());
        if (key == "Metadata")
            return metadata();
        if (key == "Position")
            return g_variant_new_int64(info && info->elapsed ? microseconds(*info->elapsed) : 0);
        if (key == "Rate")
            return g_variant_new_double(info ? info->playbackRate : 0.0);
        if (key == "Volume" || key == "MinimumRate" || key == "MaximumRate")
            return g_variant_new_double(1.0);
        return g_variant_new_boolean(FALSE);  // Can*: the screen is not controlled from here
    }

    // Tells listeners the new values directly, so they need not ask for them. Position is left out
    // because MPRIS sends no change signal for it; clients read it when they need it.
    void announce() {
        if (!connection)
            return;
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", "PlaybackStatus",
                              g_variant_new_string(playbackStatus().c_str()));
        g_variant_builder_add(&changed, "{sv}", "Rate", property(kPlayerInterface, "Rate"));
        g_variant_builder_add(&changed, "{sv}", "Metadata", metadata());
        // The null destination makes this a broadcast. g_variant_new uses up the builder, and the
        // last null stands for an empty list of invalidated properties.
        g_dbus_connection_emit_signal(
            connection, nullptr, objectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
            g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, nullptr), nullptr);
    }

    // Every method of both interfaces ends here, Play and Pause included. The error reply is
    // needed all the same: without an answer the caller would wait until its call times out.
    static void methodCall(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                           GDBusMethodInvocation* invocation, gpointer) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                   "This player is controlled by its own schedule");
    }

    static GVariant* getProperty(GDBusConnection*, const char*, const char*, const char* interface,
                                 const char* name, GError**, gpointer data) {
        return static_cast<Bus*>(data)->property(interface, name);
    }
};

MprisNowPlaying::MprisNowPlaying(std::string identity, std::optional<std::string> busAddress) {
    // An address passed in takes precedence over the environment.
    auto address = busAddress ? busAddress : sessionBusAddress();
    if (!address)
        return;
    GError* error = nullptr;
    // A connection of its own, not the one shared through g_bus_get, so the exit-on-close setting
    // below affects no other user of the bus. The message-bus flag makes GLib register with the
    // bus daemon, which owning a name requires.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        g_clear_error(&error);
        return;
    }
    // A bus that goes away must not end the program.
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    auto bus = std::make_unique<Bus>();
    bus->owner = this;
    bus->identity = std::move(identity);
    // From here on the connection belongs to `bus`, and an early return closes down through its
    // destructor.
    bus->connection = connection;
    bus->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // The setter is null because the description declares all properties as read only.
    static const GDBusInterfaceVTable vtable = {&Bus::methodCall, &Bus::getProperty, nullptr, {}};
    bus->rootRegistration = g_dbus_connection_register_object(
        connection, objectPath, g_dbus_node_info_lookup_interface(bus->node, kRootInterface), &vtable,
        bus.get(), nullptr, nullptr);
    bus->playerRegistration = g_dbus_connection_register_object(
        connection, objectPath, g_dbus_node_info_lookup_interface(bus->node, kPlayerInterface), &vtable,
        bus.get(), nullptr, nullptr);
    if (!bus->rootRegistration || !bus->playerRegistration)
        return;  // `bus` unregisters what was registered
    // Claimed last, so that a client that sees the name appear finds both interfaces already
    // answering. The call does not wait for the bus to grant the name.
    bus->nameOwner = g_bus_own_name_on_connection(connection, busName, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                                  nullptr, nullptr, nullptr);
    bus_ = std::move(bus);
}

// Defined after Bus, because destroying bus_ needs the complete type.
MprisNowPlaying::~MprisNowPlaying() = default;

bool MprisNowPlaying::isExported() const {
    // True once both interfaces are registered; it does not tell whether the name was granted.
    return bus_ != nullptr;
}

void MprisNowPlaying::setInfo(std::optional<NowPlayingInfo> info) {
    thread_.check("the now-playing information");
    // Has to be worked out before info_ is replaced. Only the title and the presence of
    // information count: "A" playing is track 1, "A" paused is still 1, no information makes it 2,
    // and "B" then makes it 3.
    bool newTrack = !info || !info_ || info->title != info_->title;
    info_ = std::move(info);
    if (!bus_)
        return;
    if (newTrack)
        ++bus_->track;
    bus_->announce();
}

}  // namespace tarvello
