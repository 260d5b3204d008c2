/*
 * Holds the display awake by combining X11 blanking control with one grant from a desktop service
 * over D-Bus. create() records an assertion, tries the X server at once and starts asking the
 * services one after another; each reply comes back through callFinished(), which stores the grant
 * or moves on to the next service. Answers are posted to the loop, and the first one posted for an
 * assertion is the one delivered. Since calls cannot be taken back, a reply checks that its owner
 * and assertion still exist and otherwise returns the grant.
 */
#include "linux/gtk/InhibitPowerAssertions.h"

#include <gdk/x11/gdkx.h>

#include <iterator>
#include <utility>

#include "linux/gtk/X11Windows.h"

namespace tarvello {

namespace {

// Where one service is found and what its reply looks like. A null `uninhibit` marks the service
// that answers with a request handle instead of a cookie; callFinished() and giveBack() both
// branch on it, so it must agree with replyType.
struct Inhibitor {
    const char* name;
    const char* path;
    const char* interface;
    const char* replyType;
    // Ends a cookie; the portal's grant is ended by closing its request instead.
    const char* uninhibit;
};

constexpr Inhibitor portal{"org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Inhibit", "(o)", nullptr};
constexpr Inhibitor screenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                "org.freedesktop.ScreenSaver", "(u)", "UnInhibit"};
constexpr Inhibitor sessionManager{"org.gnome.SessionManager", "/org/gnome/SessionManager",
                                   "org.gnome.SessionManager", "(u)", "Uninhibit"};
// In the order they are asked.
constexpr const Inhibitor* inhibitors[] = {&portal, &screenSaver, &sessionManager};
// Grant::inhibitor and Assertion::nextInhibitor are indexes into this array, so a nextInhibitor of
// 3 means that all three have been asked.
constexpr std::size_t inhibitorCount = std::size(inhibitors);

// The portal's and the session manager's flag for "the session must not become idle".
constexpr guint32 inhibitIdleFlag = 8;

GVariant* inhibitParameters(const Inhibitor& inhibitor, const std::string& applicationId,
                            const std::string& reason) {
    // Each service has its own signature for Inhibit, and the entry is recognised by its address.
    // An inhibitor added to the array needs a branch here, or it would get the session manager's
    // arguments.
    if (&inhibitor == &portal) {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason.c_str()));
        // g_variant_new() consumes the builder, so it needs no clearing. The floating result is
        // taken over by the D-Bus call.
        return g_variant_new("(sua{sv})", "", inhibitIdleFlag, &options);
    }
    if (&inhibitor == &screenSaver)
        return g_variant_new("(ss)", applicationId.c_str(), reason.c_str());
    return g_variant_new("(susu)", applicationId.c_str(), 0u, reason.c_str(), inhibitIdleFlag);
}

// Ends a grant without waiting for the inhibitor's reply.
void giveBack(GDBusConnection* bus, const InhibitPowerAssertions::Grant& grant) {
    const Inhibitor& inhibitor = *inhibitors[grant.inhibitor];
    if (inhibitor.uninhibit) {
        g_dbus_connection_call(bus, inhibitor.name, inhibitor.path, inhibitor.interface, inhibitor.uninhibit,
                               g_variant_new("(u)", grant.cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                               nullptr, nullptr, nullptr);
    } else {
        // The handle is itself an object path on the portal, and Close is called on that object.
        g_dbus_connection_call(bus, inhibitor.name, grant.handle.c_str(), "org.freedesktop.portal.Request",
                               "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                               nullptr);
    }
}

Display* xDisplayOf(GdkDisplay* display) {
    // The check comes first because the X11 getter is valid only for an X11 display.
    return display && x11::isX11(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

}  // namespace

// One inhibitor being asked. It may answer after the assertion was released, or after this object is
// gone: the grant is then given back at once.
struct InhibitPowerAssertions::Call {
    // May dangle: read it only after `alive` has been found not cancelled.
    InhibitPowerAssertions* owner;
    CancelWatch alive;
    // A reference of its own, so that a late grant can be returned after the owner is gone.
    GObjectRef<GDBusConnection> bus;
    std::uint32_t id;
    std::size_t inhibitor;
};

InhibitPowerAssertions::InhibitPowerAssertions(MainLoop& loop, GDBusConnection* bus, Display* display,
                                               std::string applicationId)
    : loop_(loop),
      bus_(GObjectRef<GDBusConnection>::share(bus)),
      screenBlanking_(xlibBlankingControls(display)),
      applicationId_(std::move(applicationId)) {}

// The application must already be registered, because GApplication has its bus connection only
// from then on.
InhibitPowerAssertions::InhibitPowerAssertions(MainLoop& loop, GtkApplication* application,
                                               std::string applicationId)
    : InhibitPowerAssertions(loop, g_application_get_dbus_connection(G_APPLICATION(application)),
                             xDisplayOf(gdk_display_get_default()), std::move(applicationId)) {}

InhibitPowerAssertions::~InhibitPowerAssertions() {
    // Ended first, so that calls under way and posted answers no longer touch this object.
    lifetime_.end();
    bool sent = false;
    for (const auto& [id, assertion] : assertions_) {
        sent = sent || assertion.grant.has_value();
        end(assertion);
    }
    // The program may end right after this: the releases must have left.
    if (sent)
        g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

std::uint32_t InhibitPowerAssertions::create(std::string_view reason, Answer answer) {
    // Ids start at 1 and go up by one with each assertion.
    const std::uint32_t id = ++lastId_;
    Assertion& assertion = assertions_[id];
    assertion.reason = std::string(reason);
    assertion.answer = std::move(answer);
    assertion.screenBlankingHeld = screenBlanking_.hold();
    // The X server's hold already counts as success, so status 0 is posted without waiting for the
    // desktop. The services are still asked, and a later answer from them finds the callback used
    // up.
    if (assertion.screenBlankingHeld)
        this->answer(id, 0);
    askNextInhibitor(id);
    return id;
}

void InhibitPowerAssertions::askNextInhibitor(std::uint32_t id) {
    Assertion& assertion = assertions_.at(id);
    // Reached with no session bus or after the last refusal. Failure is reported only if the X
    // server holds nothing either; the assertion stays in the map until it is released. If all
    // three services time out, that takes about 3 x 5000 ms = 15 seconds.
    if (!bus_ || assertion.nextInhibitor >= inhibitorCount) {
        if (!assertion.screenBlankingHeld)
            answer(id, noInhibitorStatus);
        return;
    }
    const Inhibitor& inhibitor = *inhibitors[assertion.nextInhibitor];
    // Owned by the pending call from here on; callFinished() takes it back into a unique_ptr.
    auto* call = new Call{this, lifetime_.watch(), GObjectRef<GDBusConnection>::share(bus_.get()), id,
                          assertion.nextInhibitor};
    g_dbus_connection_call(bus_.get(), inhibitor.name, inhibitor.path, inhibitor.interface, "Inhibit",
                           inhibitParameters(inhibitor, applicationId_, assertion.reason),
                           G_VARIANT_TYPE(inhibitor.replyType), G_DBUS_CALL_FLAGS_NONE, callTimeoutMs,
                           nullptr, &InhibitPowerAssertions::callFinished, call);
}

void InhibitPowerAssertions::callFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Call> call(static_cast<Call*>(data));
    // Null on any failure: a missing service, a refusal, a timeout or a reply of another type than
    // replyType. All are handled alike, as a reason to ask the next service.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    std::optional<Grant> grant;
    if (reply) {
        grant = Grant{call->inhibitor, 0, {}};
        if (inhibitors[call->inhibitor]->uninhibit) {
            g_variant_get(reply, "(u)", &grant->cookie);
        } else {
            const gchar* handle = nullptr;
            // "&o" borrows the string from the reply, so it is copied into the grant before the
            // reply is released.
            g_variant_get(reply, "(&o)", &handle);
            grant->handle = handle;
        }
        g_variant_unref(reply);
    }
    // The order matters: the owner may be read only once the watch shows that it still exists.
    const bool wanted = !call->alive.cancelled() && call->owner->assertions_.count(call->id) > 0;
    if (!wanted) {
        // Nobody is left to release this grant, so it goes back now; without one there is nothing
        // to undo, and no further service is asked.
        if (grant)
            giveBack(call->bus.get(), *grant);
        return;
    }
    call->owner->inhibitorAnswered(call->id, std::move(grant));
}

void InhibitPowerAssertions::inhibitorAnswered(std::uint32_t id, std::optional<Grant> grant) {
    Assertion& assertion = assertions_.at(id);
    if (grant) {
        assertion.grant = std::move(grant);
        answer(id, 0);
        return;
    }
    // The index moves on only after a refusal, so the services are asked one at a time and at most
    // one grant is held.
    ++assertion.nextInhibitor;
    askNextInhibitor(id);
}

void InhibitPowerAssertions::answer(std::uint32_t id, std::int32_t status) {
    // On a later turn, and only while the assertion stands; the first answer is the only one.
    loop_.post(guarded(lifetime_, [this, id, status] {
        auto found = assertions_.find(id);
        if (found == assertions_.end())
            return;
        // The callback is taken out before it runs, so a second posted answer finds nothing, and
        // the callback may release this very assertion.
        if (Answer answer = std::exchange(found->second.answer, nullptr))
            answer(status);
    }));
}

void InhibitPowerAssertions::release(std::uint32_t id) {
    auto found = assertions_.find(id);
    if (found == assertions_.end())
        return;
    // Taken out of the map before it is ended, so a call still under way finds its id gone and
    // returns what it gets. An answer not yet delivered is dropped with it. An unknown id, or a
    // second release, does nothing.
    const Assertion assertion = std::move(found->second);
    assertions_.erase(found);
    end(assertion);
}

void InhibitPowerAssertions::end(const Assertion& assertion) {
    // The reverse order of taking them: the desktop's inhibitor came after the X server's blanking.
    if (assertion.grant)
        giveBack(bus_.get(), *assertion.grant);
    if (assertion.screenBlankingHeld)
        screenBlanking_.release();
}

}  // namespace tarvello
