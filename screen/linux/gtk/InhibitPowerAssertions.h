// Keeping the display awake on a Linux desktop: the idle inhibition of GTK's application first, then the
// screen saver's own D-Bus interface (org.freedesktop.ScreenSaver), then the session manager's
// (org.gnome.SessionManager). The first that accepts holds the assertion; when none does, the creation
// fails with a non-zero status, never a pretended success.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/PowerAssertion.h"
#include "linux/gtk/GObjectHandles.h"

namespace tarvello {

class InhibitPowerAssertions final : public PowerAssertions {
  public:
    // No inhibitor of the session accepted the request.
    static constexpr std::int32_t noInhibitorStatus = 1;
    // How long one D-Bus request may take before that inhibitor counts as absent.
    static constexpr int callTimeoutMs = 1500;

    // `applicationId` names the program to the screen saver and the session manager. The application must
    // outlive this object.
    InhibitPowerAssertions(GtkApplication* application, std::string applicationId);
    // Ends every assertion still held.
    ~InhibitPowerAssertions() override;
    InhibitPowerAssertions(const InhibitPowerAssertions&) = delete;
    InhibitPowerAssertions& operator=(const InhibitPowerAssertions&) = delete;

    PowerAssertionCreation create(std::string_view reason) override;
    void release(std::uint32_t id) override;

  private:
    enum class Inhibitor { application, screenSaver, sessionManager };
    struct Held {
        Inhibitor inhibitor;
        std::uint32_t cookie;
    };

    GDBusConnection* sessionBus();
    void end(const Held& held);

    GtkApplication* application_;
    std::string applicationId_;
    GObjectRef<GDBusConnection> bus_;
    bool busLookedUp_ = false;
    std::map<std::uint32_t, Held> held_;
    std::uint32_t lastId_ = 0;
};

}  // namespace tarvello
