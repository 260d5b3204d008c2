#include "platform/linux/gtk/X11ScreenBlanking.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace tarvello {

X11ScreenBlanking::~X11ScreenBlanking() {
    if (holds_ > 0)
        resume();
}

bool X11ScreenBlanking::hold() {
    if (holds_ > 0) {
        ++holds_;
        return true;
    }
    suspend();
    if (!saverSuspended_ && !dpmsTurnedOff_) {
        // DPMS may be off already: nothing to give back, and still nothing keeps the screen saver away.
        return false;
    }
    holds_ = 1;
    return true;
}

void X11ScreenBlanking::release() {
    if (holds_ == 0 || --holds_ > 0)
        return;
    resume();
}

void X11ScreenBlanking::suspend() {
    if (!display_)
        return;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // Suspending came with version 1.1 of the extension.
    if (XScreenSaverQueryExtension(display_, &event, &error) &&
        XScreenSaverQueryVersion(display_, &major, &minor) && (major > 1 || (major == 1 && minor >= 1))) {
        XScreenSaverSuspend(display_, True);
        saverSuspended_ = true;
    }
    if (DPMSQueryExtension(display_, &event, &error) && DPMSCapable(display_)) {
        CARD16 level = 0;
        BOOL enabled = False;
        if (DPMSInfo(display_, &level, &enabled) && enabled) {
            // Turning it off also wakes a display that DPMS had put to sleep.
            DPMSDisable(display_);
            dpmsTurnedOff_ = true;
        }
    }
    XFlush(display_);
}

void X11ScreenBlanking::resume() {
    // In the reverse order of `suspend`.
    if (dpmsTurnedOff_)
        DPMSEnable(display_);
    if (saverSuspended_)
        XScreenSaverSuspend(display_, False);
    dpmsTurnedOff_ = false;
    saverSuspended_ = false;
    XFlush(display_);
}

}  // namespace tarvello
