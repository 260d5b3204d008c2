// The whole content of the output window: the media player screen on the output's stage while a
// presentation runs, plain black otherwise, so the audience never sees a pairing code or a control. The
// scene it fills is the stage (its size follows the screen's orientation); the window's drawing backend
// turns, scales and centres that stage (presentation/scene/OutputStage.h).
#pragma once

#include <memory>

#include "base/CancelToken.h"
#include "base/Guard.h"
#include "base/Signal.h"
#include "model/Screen.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

// Whether the output shows the presentation: the screen is activated, has no pairing code, and the
// media player card is on top.
bool presentationVisible(const AppState& state);

class MacOutputView {
  public:
    // Puts the stage into `scene` as its root and sizes the scene to the stage. Both must outlive this.
    MacOutputView(Scene& scene, const ViewEnvironment& env);
    ~MacOutputView();
    MacOutputView(const MacOutputView&) = delete;
    MacOutputView& operator=(const MacOutputView&) = delete;

    ScreenOrientation orientation() const { return orientation_; }
    // Emitted on the turn after the screen's orientation changed, once the scene has the new stage size;
    // the backend turns and re-fits the stage at once.
    const Signal<ScreenOrientation>& orientationChanged() const { return orientationChanged_; }

  private:
    void followOrientation();

    Scene& scene_;
    const ViewEnvironment& env_;
    ScreenOrientation orientation_;
    Signal<ScreenOrientation> orientationChanged_;
    Subscription screenChanges_;
    Lifetime lifetime_;
};

}  // namespace tarvello
