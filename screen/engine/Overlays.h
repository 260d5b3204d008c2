// The timers of the control page's overlays and what the information overlay followed last: the hide timer
// that closes the HUD, the preview and an unpinned information overlay after a while without use, the window
// in which a second centre click counts as a double click, and whether the playlist pinned or the item
// forced the information overlay at the last evaluation.
//
// The overlays themselves (`showHUD`, `showPreviewOverlay`, `showInfoOverlay`, `previewFocusedIndex`) are
// published by the application state.
#pragma once

#include "base/MainLoop.h"

namespace tarvello {

class Overlays {
  public:
    void armHide(Timer timer) { hide_ = std::move(timer); }
    void cancelHide() { hide_.cancel(); }
    bool isHideArmed() const { return hide_.isActive(); }

    void openDoubleClickWindow(Timer timer) { doubleClickWindow_ = std::move(timer); }
    void closeDoubleClickWindow() { doubleClickWindow_.cancel(); }
    bool isDoubleClickWindowOpen() const { return doubleClickWindow_.isActive(); }

    bool wasPinned() const { return pinned_; }
    bool wasForced() const { return forced_; }
    void notePinning(bool pinned, bool forced) {
        pinned_ = pinned;
        forced_ = forced;
    }

  private:
    Timer hide_;
    Timer doubleClickWindow_;
    bool pinned_ = false;
    bool forced_ = false;
};

}  // namespace tarvello
