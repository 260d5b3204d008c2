// What sound without a picture looks like: the "audio-pages" picture rocking slowly from 10 degrees one
// way to 10 degrees the other (5 s a swing, endlessly, while on screen) over a vertical gradient in the
// account's theme colours. Still when made; a graphic shown again starts its swing afresh.
#pragma once

#include "base/Signal.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

class DancingAudioGraphic : public Component {
  public:
    // The picture's turn about its centre: a base turn and then one of two, so that it rests at -10
    // degrees and swings to +10 (clockwise positive).
    static constexpr double baseRotation = 350.0;
    static constexpr double restingRotation = 360.0;
    static constexpr double swungRotation = 380.0;
    static constexpr double swingDuration = 5.0;

    explicit DancingAudioGraphic(const ViewEnvironment& env);

    std::vector<Node> body(BuildContext& ctx) override;
    void onAppear() override;
    void onDisappear() override;

  private:
    const ViewEnvironment& env_;
    Subscription themeChanges_;
    bool isAnimating_ = false;
};

}  // namespace tarvello
