// The X server's own blanking: its screen saver (MIT-SCREEN-SAVER) and display power management (DPMS),
// which stay armed on a bare X session or under a desktop that ignores inhibit requests. Holding suspends
// the screen saver and turns DPMS off; the last release gives back exactly what it found. The suspension
// belongs to this client's connection, so the server also ends it when the program dies; DPMS is the
// server's own setting and is given back by the release (the program's quit path releases, also on SIGINT
// and SIGTERM).
#pragma once

#include <memory>
#include <optional>
#include <utility>

// Xlib's display, without Xlib's macros in every file that includes this.
typedef struct _XDisplay Display;

namespace tarvello {

// The blanking controls of an X server, as one of its clients reaches them.
class XBlankingControls {
  public:
    virtual ~XBlankingControls() = default;
    // The server suspends its screen saver on a client's request (version 1.1 of the extension).
    virtual bool canSuspendScreenSaver() = 0;
    virtual void suspendScreenSaver(bool suspend) = 0;
    // Whether DPMS is on; nothing when the server has no DPMS or its display cannot use it.
    virtual std::optional<bool> dpmsEnabled() = 0;
    virtual void enableDpms(bool enable) = 0;
    // Sends what was asked without waiting for the server.
    virtual void flush() = 0;
};

// The controls of the server of `display` (null: none), which must outlive them.
std::unique_ptr<XBlankingControls> xlibBlankingControls(Display* display);

class X11ScreenBlanking {
  public:
    // `controls` null: no X server, every hold is refused.
    explicit X11ScreenBlanking(std::unique_ptr<XBlankingControls> controls)
        : controls_(std::move(controls)) {}
    // Gives back what is still held.
    ~X11ScreenBlanking();
    X11ScreenBlanking(const X11ScreenBlanking&) = delete;
    X11ScreenBlanking& operator=(const X11ScreenBlanking&) = delete;

    // Keeps the server from blanking; false when it can do neither. Holds nest: each successful hold needs
    // one release.
    bool hold();
    void release();

  private:
    void suspend();
    void resume();

    std::unique_ptr<XBlankingControls> controls_;
    int holds_ = 0;
    bool saverSuspended_ = false;
    // DPMS was on when the first hold turned it off.
    bool dpmsTurnedOff_ = false;
};

}  // namespace tarvello
