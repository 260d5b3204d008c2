/*
 * Draws the regions of one split and decides when the playlist may leave it. Each build hands the
 * regions their snapshot, fit, pause and two callbacks; their reports collect in two sets, and
 * once each region with items is in one of them, the split reports ready and the parent timer may
 * start. That timer needs a ready split, both input gates open, no user pause and its own item
 * selected. The handlers of pause and gate changes therefore just call startParentTimer and let it
 * decide.
 */
#include "presentation/SplitPlaybackView.h"

#include <algorithm>

#include "engine/AVPlayerState.h"
#include "engine/AppState.h"
#include "presentation/SplitLayoutGeometry.h"
#include "presentation/SplitPlaybackRegionView.h"
#include "presentation/ThemeColors.h"

namespace tarvello {

SplitPlaybackView::SplitPlaybackView(const ViewEnvironment& env)
    : env_(env), app_(env.appState), loop_(env.appState.loop()) {
    userPausedChanges_ = app_.userPaused.subscribe([this](bool paused) {
        setNeedsUpdate();  // the regions take the pause from the next build
        // Posted, so that the timer and the engine's players are not touched while userPaused is
        // still notifying its subscribers.
        later([paused](SplitPlaybackView& view) { view.userPausedChanged(paused); });
    });
}

void SplitPlaybackView::later(std::function<void(SplitPlaybackView&)> work) {
    loop_.post(guarded(lifetime_, [this, work = std::move(work)] { work(*this); }));
}

// The first call only stores the inputs, as there is nothing to compare them with; the timer's
// first start comes from evaluateReadiness. Later calls compare with the previous inputs and post
// a reaction for each difference.
void SplitPlaybackView::setInputs(Inputs inputs) {
    const Inputs before = std::exchange(inputs_, std::move(inputs));
    const bool hadInputs = std::exchange(hasInputs_, true);
    if (!hadInputs)
        return;
    if (inputs_.advancesPlaylist != before.advancesPlaylist)
        later([open = inputs_.advancesPlaylist](SplitPlaybackView& view) { view.playbackGateChanged(open); });
    if (inputs_.playbackEnabled != before.playbackEnabled)
        later([open = inputs_.playbackEnabled](SplitPlaybackView& view) { view.playbackGateChanged(open); });
    const auto duration = [](const Inputs& in) {
        return in.snapshot ? in.snapshot->advanceDuration() : std::nullopt;
    };
    // A new duration drops what remained of the old one, so the dwell counts again from the start.
    if (duration(inputs_) != duration(before))
        later([](SplitPlaybackView& view) { view.resetParentTimer(); });
}

std::vector<Node> SplitPlaybackView::body(BuildContext& ctx) {
    std::vector<Node> nodes;
    nodes.push_back(Node{"background", ColorNode{.rect = ctx.bounds(), .color = black}});
    const auto& snapshot = inputs_.snapshot;
    if (!snapshot)
        return nodes;
    const SplitLayout layout = snapshot->layout();
    // The operator's pause and the closed gate reach the regions as one flag.
    const bool paused = app_.userPaused.get() || !inputs_.playbackEnabled;
    const auto& fits = snapshot->item().splitFits;
    for (const std::string& region : snapshot->regionNames()) {
        // A new snapshot identity means fresh regions; the same one keeps them running across builds.
        auto& view = ctx.child<SplitPlaybackRegionView>(snapshot->identity() + ":" + region, [&] {
            return std::make_unique<SplitPlaybackRegionView>(env_);
        });
        SplitFit fit = SplitFit::fill;
        if (fits) {
            if (auto found = fits->find(region); found != fits->end())
                fit = found->second;
        }
        view.setInputs({.snapshot = snapshot,
                        .region = region,
                        .fit = fit,
                        .paused = paused,
                        .onExhausted = guarded(lifetime_, [this, region] { regionExhausted(region); }),
                        .onReady = guarded(lifetime_, [this, region] { regionReady(region); })});
        Node node = ctx.mount(view, splitRegionFrame(layout, region, ctx.size()));
        node.group()->clip = Clip{.shape = ClipShape::rect};
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void SplitPlaybackView::onAppear() {
    evaluateReadiness();
}

void SplitPlaybackView::onDisappear() {
    pauseParentTimer();
}

// A region reports exhaustion again after each failed round; only its first report can change
// readiness.
void SplitPlaybackView::regionExhausted(const std::string& region) {
    if (!exhaustedRegionIds_.insert(region).second)
        return;
    evaluateReadiness();
}

void SplitPlaybackView::regionReady(const std::string& region) {
    readyRegionIds_.insert(region);
    evaluateReadiness();
}

// Regions without items are not waited for, so a split with none at all is ready as soon as it
// appears. Exhausted regions count like ready ones, otherwise one broken list would hold up the
// whole split.
void SplitPlaybackView::evaluateReadiness() {
    if (didReportReady_ || !inputs_.snapshot)
        return;
    const auto& regionItems = inputs_.snapshot->regionItems();
    for (const std::string& region : inputs_.snapshot->regionNames()) {
        auto items = regionItems.find(region);
        const bool expected = items != regionItems.end() && !items->second.empty();
        if (expected && !readyRegionIds_.contains(region) && !exhaustedRegionIds_.contains(region))
            return;
    }
    // Set before the callback, so that a call coming back in from onReady returns at the top.
    didReportReady_ = true;
    if (inputs_.onReady)
        inputs_.onReady();
    startParentTimer();
}

void SplitPlaybackView::startParentTimer() {
    if (!didReportReady_ || !inputs_.advancesPlaylist || !inputs_.playbackEnabled)
        return;
    if (app_.userPaused.get())
        return;
    const auto& selected = app_.selectedItemId.get();
    if (!inputs_.snapshot || !selected || *selected != inputs_.snapshot->item().id)
        return;
    if (parentTimerStarted_)
        return;
    const auto duration = inputs_.snapshot->advanceDuration();
    if (!duration || *duration <= 0)
        return;
    // After a pause only the rest is run: 30 s paused after 12 s continues with 18 s.
    const double seconds = parentTimerRemaining_.value_or(*duration);
    parentTimerDeadline_ = loop_.uptime() + seconds;
    parentTimerStarted_ = true;
    parentTimer_ =
        loop_.postAfter(std::max(seconds, 0.0), guarded(lifetime_, [this] { parentTimerFired(); }));
}

void SplitPlaybackView::parentTimerFired() {
    // The split may have lost the selection, the right to advance or the operator's go-ahead meanwhile.
    if (!inputs_.advancesPlaylist)
        return;
    const auto& selected = app_.selectedItemId.get();
    if (!selected || !inputs_.snapshot || *selected != inputs_.snapshot->item().id)
        return;
    if (app_.userPaused.get())
        return;
    app_.splitFinished();
}

// Turns the deadline into a remainder. A second call finds no deadline and leaves the remainder
// alone, so pausing twice, by the user and by a gate, loses no time.
void SplitPlaybackView::pauseParentTimer() {
    parentTimer_.cancel();
    parentTimerStarted_ = false;
    if (!parentTimerDeadline_)
        return;
    parentTimerRemaining_ = std::max(*parentTimerDeadline_ - loop_.uptime(), 0.0);
    parentTimerDeadline_.reset();
}

void SplitPlaybackView::resetParentTimer() {
    parentTimer_.cancel();
    parentTimerStarted_ = false;
    parentTimerDeadline_.reset();
    parentTimerRemaining_.reset();
    startParentTimer();
}

void SplitPlaybackView::userPausedChanged(bool paused) {
    if (!paused) {
        startParentTimer();
        return;
    }
    // The engine's own players are paused here too; when the pause ends, this view restarts just
    // its timer.
    for (const auto* state : {&app_.parentPlayerState.get(), &app_.childPlayerState.get()}) {
        if (*state && (*state)->currentPlayer)
            (*state)->currentPlayer->pause();
    }
    pauseParentTimer();
}

// Serves both gates. Opening one is not enough while the other is closed, since startParentTimer
// checks them all.
void SplitPlaybackView::playbackGateChanged(bool open) {
    if (open)
        startParentTimer();
    else
        pauseParentTimer();
}

}  // namespace tarvello
