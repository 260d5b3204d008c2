// One split item on screen: the regions of its layout side by side, each playing its own list
// (SplitPlaybackRegionView), the moment the split as a whole counts as ready (every region with items has
// shown something or given up), and the parent-item timer that moves the playlist on once the split's own
// dwell time has run out. The timer runs on the monotonic clock and keeps what remains across pauses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/CancelToken.h"
#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Signal.h"
#include "engine/SplitCompositeSnapshot.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

class SplitPlaybackView : public Component {
  public:
    struct Inputs {
        std::shared_ptr<const SplitCompositeSnapshot> snapshot{};
        // The parent-item timer may move the playlist on.
        bool advancesPlaylist = false;
        // The regions may play; false holds every region paused.
        bool playbackEnabled = false;
        // Called once, when the split first counts as ready.
        std::function<void()> onReady{};
    };

    explicit SplitPlaybackView(const ViewEnvironment& env);

    // The parent calls it on every build, before mounting; changes are handled on a later turn.
    void setInputs(Inputs inputs);

    std::vector<Node> body(BuildContext& ctx) override;
    void onAppear() override;
    void onDisappear() override;

    // For reading (tests, diagnostics).
    bool didReportReady() const { return didReportReady_; }
    bool isParentTimerRunning() const { return parentTimerDeadline_.has_value() && parentTimer_.isActive(); }
    const std::optional<double>& parentTimerRemaining() const { return parentTimerRemaining_; }

  private:
    void regionExhausted(const std::string& region);
    void regionReady(const std::string& region);
    void evaluateReadiness();
    void startParentTimer();
    void pauseParentTimer();
    void resetParentTimer();
    void parentTimerFired();
    void userPausedChanged(bool paused);
    void playbackGateChanged(bool open);
    // Runs `work` on a later turn while this view lives.
    void later(std::function<void(SplitPlaybackView&)> work);

    const ViewEnvironment& env_;
    AppState& app_;
    MainLoop& loop_;
    Inputs inputs_;
    bool hasInputs_ = false;

    std::set<std::string> exhaustedRegionIds_;
    std::set<std::string> readyRegionIds_;
    bool didReportReady_ = false;
    // Started and not yet paused or reset; stays set once the timer has fired, so that it fires once.
    bool parentTimerStarted_ = false;
    WorkItem parentTimer_;
    std::optional<double> parentTimerDeadline_;  // uptime
    std::optional<double> parentTimerRemaining_;
    Subscription userPausedChanges_;
    Lifetime lifetime_;
};

}  // namespace tarvello
