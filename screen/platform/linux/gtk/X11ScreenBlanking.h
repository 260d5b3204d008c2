// The X server's own blanking: its screen saver (MIT-SCREEN-SAVER) and display power management (DPMS),
// which stay armed on a bare X session or under a desktop that ignores inhibit requests. Holding suspends
// the screen saver and turns DPMS off; the last release gives back exactly what it found. The suspension
// belongs to this client's connection, so the server also ends it when the program dies; DPMS is the
// server's own setting and is given back by the release (the program's quit path releases, also on SIGINT
// and SIGTERM).
#pragma once

// Xlib's display, without Xlib's macros in every file that includes this.
typedef struct _XDisplay Display;

namespace tarvello {

class X11ScreenBlanking {
  public:
    // `display` (null: no X server, every hold is refused) must outlive this object.
    explicit X11ScreenBlanking(Display* display) : display_(display) {}
    // Gives back what is still held.
    ~X11ScreenBlanking();
    X11ScreenBlanking(const X11ScreenBlanking&) = delete;
    X11ScreenBlanking& operator=(const X11ScreenBlanking&) = delete;

    // Keeps the server from blanking; false when it has neither extension. Holds nest: each successful hold
    // needs one release.
    bool hold();
    void release();

  private:
    void suspend();
    void resume();

    Display* display_;
    int holds_ = 0;
    bool saverSuspended_ = false;
    // DPMS was on when the first hold turned it off.
    bool dpmsTurnedOff_ = false;
};

}  // namespace tarvello
