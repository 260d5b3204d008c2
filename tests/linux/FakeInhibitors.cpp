/*
 * Plays the desktop's inhibit services on a given bus and records the calls they receive. The
 * constructor starts a thread that connects, registers the objects, claims their names and then
 * runs its own GLib main loop; it returns once that setup has succeeded or failed, which owned()
 * tells. Incoming calls are handled on that thread and either answered at once or kept in a list
 * of unanswered invocations. The test's thread reads the record and switches the holding of
 * answers on and off, so the state both threads use is guarded by one mutex.
 */
#include "FakeInhibitors.h"

#include <utility>

namespace tarvello::testing {

namespace {

// One service to play: the bus name to claim, the object path to register and the XML of its
// interface. GDBus checks incoming calls against that XML, so a call with an undeclared method or
// other argument types is refused before methodCalled sees it.
struct Served {
    const char* name;
    const char* path;
    const char* introspection;
};

constexpr Served screenSaver{
    "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
    "<node><interface name='org.freedesktop.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method></interface></node>"};
constexpr Served sessionManager{
    "org.gnome.SessionManager", "/org/gnome/SessionManager",
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='Uninhibit'><arg type='u' direction='in'/></method></interface></node>"};
constexpr Served portal{"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                        "<node><interface name='org.freedesktop.portal.Inhibit'>"
                        "<method name='Inhibit'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
                        "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
                        "</interface></node>"};

// Succeeds only when the bus makes this connection the primary owner. An error, a timeout after
// 5000 ms or a reply of another type leaves a null reply and counts as failure, as does any result
// other than 1, for instance when somebody else already has the name.
bool requestName(GDBusConnection* bus, const char* name) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return false;
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    return result == 1;  // the primary owner
}

}  // namespace

FakeInhibitors::FakeInhibitors(const std::string& busAddress, Kind kind) : kind_(kind) {
    thread_ = std::thread([this, busAddress] { serve(busAddress); });
    std::unique_lock lock(mutex_);
    // Waits for started_ rather than for success: serve sets it even when the bus could not be
    // reached, so a failed setup ends the wait too. loop_ is assigned before started_, so it is
    // set once the constructor returns.
    ready_.wait(lock, [&] { return started_; });
}

FakeInhibitors::~FakeInhibitors() {
    g_main_loop_quit(loop_);
    thread_.join();
}

bool FakeInhibitors::owned() const {
    std::lock_guard lock(mutex_);
    return owned_;
}

std::vector<std::string> FakeInhibitors::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeInhibitors::holdAnswers() {
    std::lock_guard lock(mutex_);
    holdAnswers_ = true;
}

void FakeInhibitors::answerHeldBack() {
    std::lock_guard lock(mutex_);
    // Cleared first, under the same lock as the answers, so an "Inhibit" handled after this is
    // answered directly and not kept.
    holdAnswers_ = false;
    // Answering uses up the reference held on each invocation. The exchange empties the list, so
    // serve does not release the same invocations again when it ends.
    for (GDBusMethodInvocation* invocation : std::exchange(unanswered_, {}))
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
}

void FakeInhibitors::serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default when an object is
    // registered. Pushing this one before registering makes methodCalled run on this thread's
    // loop.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // The granting kind offers the screen saver alone; the silent kind offers all three, so
    // whichever of them a client turns to, it gets no answer.
    std::vector<Served> served = {screenSaver};
    if (kind_ == Kind::silent)
        served = {portal, screenSaver, sessionManager};
    static const GDBusInterfaceVTable vtable = {&FakeInhibitors::methodCalled, nullptr, nullptr, {}};
    std::vector<std::pair<GDBusNodeInfo*, guint>> objects;
    // Stays true only if the connection and then every registration and name succeed. Without a
    // connection the loop below still parses the XML, but registers nothing.
    bool owned = bus != nullptr;
    for (const Served& each : served) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(each.introspection, nullptr);
        const guint object = bus ? g_dbus_connection_register_object(bus, each.path, node->interfaces[0],
                                                                     &vtable, this, nullptr, nullptr)
                                 : 0;
        objects.emplace_back(node, object);
        // The name is requested after its object is registered, so a client that sees the name
        // finds the object behind it. After the first failure no further name is requested.
        owned = owned && object != 0 && requestName(bus, each.name);
    }
    {
        std::lock_guard lock(mutex_);
        owned_ = owned;
        started_ = true;
    }
    // Calls that arrive before the loop runs wait in the context and are handled once it does.
    ready_.notify_all();
    g_main_loop_run(loop_);
    for (auto [node, object] : objects) {
        if (object)
            g_dbus_connection_unregister_object(bus, object);
        g_dbus_node_info_unref(node);
    }
    // The loop has returned, so no handler adds to the list any more. What is left was never
    // answered, and the reference taken over with each call is released here.
    for (GDBusMethodInvocation* invocation : unanswered_)
        g_object_unref(invocation);
    if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

void FakeInhibitors::methodCalled(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                                  const gchar* method, GVariant* parameters,
                                  GDBusMethodInvocation* invocation, gpointer self) {
    auto* service = static_cast<FakeInhibitors*>(self);
    std::lock_guard lock(service->mutex_);
    if (service->kind_ == Kind::silent) {
        // The interface is part of the record because the three silent services share this handler
        // and each has an "Inhibit" method.
        service->calls_.push_back(std::string(interface) + "." + method);
        service->unanswered_.push_back(invocation);  // the handler owns the call
        return;
    }
    if (g_strcmp0(method, "Inhibit") == 0) {
        const gchar* application = nullptr;
        const gchar* reason = nullptr;
        // The two strings are borrowed from the parameters, not copied; building the record copies
        // them. This format fits only the screen saver's "Inhibit", the one the granting kind
        // serves.
        g_variant_get(parameters, "(&s&s)", &application, &reason);
        service->calls_.push_back(std::string("Inhibit ") + application + " " + reason);
        if (service->holdAnswers_)
            service->unanswered_.push_back(invocation);  // the handler owns the call
        else
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
    } else {
        // The granting interface declares just one other method, so what arrives here is
        // "UnInhibit" with its cookie.
        guint32 cookie = 0;
        g_variant_get(parameters, "(u)", &cookie);
        service->calls_.push_back("UnInhibit " + std::to_string(cookie));
        // A null value sends an empty reply, as the method declares no output.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

}  // namespace tarvello::testing
