/*
 * Keeps an X server from blanking while at least one hold is open. The first `hold` calls
 * `suspend`, which notes in two flags what it really changed; further holds are only counted. When
 * the count returns to zero, `resume` undoes what the flags name. Server requests go through
 * XBlankingControls, here carried out with Xlib.
 */
#include "linux/gtk/X11ScreenBlanking.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace tarvello {

namespace {

class XlibBlankingControls final : public XBlankingControls {
  public:
    explicit XlibBlankingControls(Display* display) : display_(display) {}

    bool canSuspendScreenSaver() override {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        // The version is asked for only if the extension exists. Version 1.0 is refused, 1.1 and
        // 2.0 pass.
        return XScreenSaverQueryExtension(display_, &event, &error) &&
               XScreenSaverQueryVersion(display_, &major, &minor) &&
               (major > 1 || (major == 1 && minor >= 1));
    }
    void suspendScreenSaver(bool suspend) override { XScreenSaverSuspend(display_, suspend ? True : False); }
    std::optional<bool> dpmsEnabled() override {
        int event = 0;
        int error = 0;
        CARD16 level = 0;
        BOOL enabled = False;
        // The order matters: the state is read only from a server that has the extension and a
        // capable display.
        if (!DPMSQueryExtension(display_, &event, &error) || !DPMSCapable(display_) ||
            !DPMSInfo(display_, &level, &enabled))
            return std::nullopt;
        return enabled != False;
    }
    void enableDpms(bool enable) override {
        if (enable)
            DPMSEnable(display_);
        else
            DPMSDisable(display_);
    }
    void flush() override { XFlush(display_); }

  private:
    Display* display_;
};

}  // namespace

std::unique_ptr<XBlankingControls> xlibBlankingControls(Display* display) {
    if (!display)
        return nullptr;
    return std::make_unique<XlibBlankingControls>(display);
}

X11ScreenBlanking::~X11ScreenBlanking() {
    if (holds_ > 0)
        resume();
}

// A failed hold leaves the count at zero, so it must not be released.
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
    // With two holds the first release stops here at one; the second reaches `resume`. A release
    // without a hold does nothing.
    if (holds_ == 0 || --holds_ > 0)
        return;
    resume();
}

void X11ScreenBlanking::suspend() {
    if (!controls_)
        return;
    if (controls_->canSuspendScreenSaver()) {
        controls_->suspendScreenSaver(true);
        saverSuspended_ = true;
    }
    // An unknown state is not equal to true, so DPMS is then left alone.
    if (controls_->dpmsEnabled() == true) {
        // Turning it off also wakes a display that DPMS had put to sleep.
        controls_->enableDpms(false);
        dpmsTurnedOff_ = true;
    }
    controls_->flush();
}

// Needs no check for null controls: without them no hold succeeds, so the count never leaves zero.
void X11ScreenBlanking::resume() {
    // In the reverse order of `suspend`.
    if (dpmsTurnedOff_)
        controls_->enableDpms(true);
    if (saverSuspended_)
        controls_->suspendScreenSaver(false);
    dpmsTurnedOff_ = false;
    saverSuspended_ = false;
    controls_->flush();
}

}  // namespace tarvello
