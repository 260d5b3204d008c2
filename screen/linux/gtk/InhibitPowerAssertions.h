// Keeping the display awake on a Linux desktop. The desktop's inhibitors are asked in turn over D-Bus, never
// waiting on the loop: the desktop portal (what GTK's own inhibit asks outside a GNOME session), the screen
// saver's interface (org.freedesktop.ScreenSaver), then the session manager's (org.gnome.SessionManager);
// the first that accepts holds the assertion. On X11 the server's own screen saver and DPMS are held as
// well, since a desktop inhibitor does not always stop them. The assertion holds when any of these
// accepted; when none does, the answer is a non-zero status, never a pretended success. A release gives
// back every level, in the reverse order, also what a call still under way obtains later.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/CancelToken.h"
#include "base/Guard.h"
#include "base/MainLoop.h"
#include "linux/gtk/GObjectHandles.h"
#include "linux/gtk/X11ScreenBlanking.h"
#include "platform/PowerAssertion.h"

namespace tarvello {

class InhibitPowerAssertions final : public PowerAssertions {
  public:
    // No inhibitor of the session accepted the request.
    static constexpr std::int32_t noInhibitorStatus = 1;
    // How long one inhibitor may take to answer before the next is asked. Nothing waits for it.
    static constexpr int callTimeoutMs = 5000;

    // `applicationId` names the program to the inhibitors; `bus` is the session bus (null: none), `display`
    // the X server (null: not on X11). Both, and the loop, must outlive this object.
    InhibitPowerAssertions(MainLoop& loop, GDBusConnection* bus, Display* display, std::string applicationId);
    // The session bus and the X server of the application's display.
    InhibitPowerAssertions(MainLoop& loop, GtkApplication* application, std::string applicationId);
    // Gives back every assertion still held.
    ~InhibitPowerAssertions() override;
    InhibitPowerAssertions(const InhibitPowerAssertions&) = delete;
    InhibitPowerAssertions& operator=(const InhibitPowerAssertions&) = delete;

    std::uint32_t create(std::string_view reason, Answer answer) override;
    void release(std::uint32_t id) override;

    // What one desktop inhibitor granted: a cookie, or the portal's request handle.
    struct Grant {
        std::size_t inhibitor = 0;
        std::uint32_t cookie = 0;
        std::string handle;
    };

  private:
    struct Assertion {
        std::string reason;
        Answer answer;
        bool screenBlankingHeld = false;
        std::size_t nextInhibitor = 0;
        std::optional<Grant> grant;
    };
    struct Call;

    void askNextInhibitor(std::uint32_t id);
    static void callFinished(GObject* source, GAsyncResult* result, gpointer data);
    void inhibitorAnswered(std::uint32_t id, std::optional<Grant> grant);
    void answer(std::uint32_t id, std::int32_t status);
    void end(const Assertion& assertion);

    MainLoop& loop_;
    GObjectRef<GDBusConnection> bus_;
    X11ScreenBlanking screenBlanking_;
    std::string applicationId_;
    std::map<std::uint32_t, Assertion> assertions_;
    std::uint32_t lastId_ = 0;
    // Read weakly by the calls under way and the posted answers.
    Lifetime lifetime_;
};

}  // namespace tarvello
