// The engine's internal steps, parts and working fields, for the tests that set up or check a state no public
// command reaches on its own (a player's layer reporting ready, a volume ramp, an event timer).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/AppStateParts.h"

namespace tarvello {

// A view without state of its own: its one field is a reference to the AppState, so copies act on
// the same engine and none may be used after that AppState is destroyed. Calls are forwarded
// without checks, so the rules of the AppState member apply unchanged.
class EngineInternals {
  public:
    // Taken from the engine so that tests derive their waits from its value: DissolveTest sees no
    // picture fallback up to 0.01 s before this time-out and sees it 0.01 s after.
    static constexpr double dissolveReadinessTimeout = AppState::dissolveReadinessTimeout;
    static constexpr double feedLoadingTimeout = AppState::feedLoadingTimeout;

    explicit EngineInternals(AppState& state) : state_(state) {}

    // ---- the parts ----
    Selection& selection() { return state_.selection_; }
    PreparedNext& preparedNext() { return state_.preparedNext_; }
    // Const, like the three parts below: tests read them, and change them through the forwarded
    // steps such as fadeVolume.
    const Dissolve& dissolve() const { return state_.dissolve_; }
    const SelectedMix& mix() const { return state_.mix_; }
    const Overlays& overlays() const { return state_.overlays_; }
    const VolumeFades& volumeFades() const { return state_.fades_; }

    // ---- working fields ----
    std::map<std::string, Timer>& scheduleEventTimers() { return state_.scheduleEventTimers; }
    // This is the engine's own map, so indexing it with a missing id inserts an entry; look ids up
    // with find or count.
    std::map<std::string, Timer>& feedTimeoutTimers() { return state_.feedTimeoutTimers; }
    std::map<std::string, Timer>& hlsMonitorTimers() { return state_.hlsMonitorTimers; }
    // Assigning through this reference sets the flag alone and leaves screenSaverTimer as it was.
    bool& isRunningScreenSaver() { return state_.isRunningScreenSaver; }
    Timer& screenSaverTimer() { return state_.screenSaverTimer; }
    std::shared_ptr<Player>& splitBoundaryOutgoingAudioPlayer() {
        return state_.splitBoundaryOutgoingAudioPlayer;
    }
    std::optional<std::string>& activeSplitSnapshotItemId() { return state_.activeSplitSnapshotItemId; }

    [[nodiscard]] Subscription observeCoordinatorEntries(
        std::function<void(const std::string&)> observer) const {
        return state_.observeCoordinatorEntries(std::move(observer));
    }

    // ---- cards, overlays, feeds, events ----
    void pushCard(Card card) { state_.pushCard(card); }
    bool canOpenFocusedPlaylist() const { return state_.canOpenFocusedPlaylist(); }
    bool canPlayFocusedItem() const { return state_.canPlayFocusedItem(); }
    void updateInfoOverlayForItem() { state_.updateInfoOverlayForItem(); }
    void hideOverlays() { state_.hideOverlays(); }
    void selectPreviewFocusedItem() { state_.selectPreviewFocusedItem(); }
    std::optional<std::int64_t> previewIndex(std::optional<std::int64_t> index,
                                             const std::optional<std::string>& childItemId) const {
        return state_.previewIndex(index, childItemId);
    }
    void setFeedState(const std::string& id, FeedState feedState) { state_.setFeedState(id, feedState); }
    // The weak pointer means that handing a player over here does not keep it alive.
    void startHLSMonitor(const std::string& id, std::weak_ptr<Player> player) {
        state_.startHLSMonitor(id, std::move(player));
    }
    void scheduleEvents() { state_.scheduleEvents(); }
    void updateNowPlayingInfo() { state_.updateNowPlayingInfo(); }

    // ---- transport, mix, image dwell ----
    void stopPlayback(StopOptions options = {}) { state_.stopPlayback(options); }
    void advanceMixTrack(MixTrack track, MixStepOptions options = {}) {
        state_.advanceMixTrack(track, options);
    }
    void mixTrackEnded(MixTrack track, bool automatic) { state_.mixTrackEnded(track, automatic); }
    std::optional<MixTrack> mixDriverTrack() const { return state_.mixDriverTrack(); }
    std::optional<PlaylistItem> mixItem(MixTrack track) const { return state_.mixItem(track); }
    void mixTrace(const std::string& text) { state_.mixTrace(text); }
    void requestImageTimer(const PlaylistItem& item, bool forceAutoAdvance) {
        state_.requestImageTimer(item, forceAutoAdvance);
    }
    void stopImageTimer(bool reset) { state_.stopImageTimer(reset); }
    void resumeImageTimerIfNeeded() { state_.resumeImageTimerIfNeeded(); }

    // ---- dissolves, the prepared next item, the hard cut ----
    void visualCrossfadeBegan() { state_.visualCrossfadeBegan(); }
    // The report counts only if both the item and the player are the pending ones; DissolveTest
    // sends a wrong id, a null player and a foreign player, and no dissolve starts.
    void pendingDissolveLayerBecameReady(std::shared_ptr<Player> player, const std::string& itemId) {
        state_.pendingDissolveLayerBecameReady(std::move(player), itemId);
    }
    void armVisualDissolveReadiness(const std::string& itemId, std::shared_ptr<Player> player) {
        state_.armVisualDissolveReadiness(itemId, std::move(player));
    }
    // Ends the visual fallback of that item and releases an image dwell waiting for its crossfade;
    // with no dwell waiting, the report is only traced as ignored.
    void dissolveFinished(const std::string& itemId) { state_.dissolveFinished(itemId); }
    void dissolveBoundaryReached(const PlaylistItem& item) { state_.dissolveBoundaryReached(item); }
    // A new fade replaces the one running on the same player. With a duration of zero or less, or
    // the target already reached, the volume is set in one call and no ramp is kept; a target of 0
    // ends muted.
    void fadeVolume(const std::shared_ptr<Player>& player, float target, double duration) {
        state_.fadeVolume(player, target, duration);
    }
    void preparedLayerReady(std::shared_ptr<Player> player, const std::string& itemId) {
        state_.preparedLayerReady(std::move(player), itemId);
    }
    void discardPreparedNext() { state_.discardPreparedNext(); }
    void loadOnPlayerState(const PlaylistItem& item, const Media& media, LoadOptions options) {
        state_.loadOnPlayerState(item, media, options);
    }
    // False means refused: selection, hardCutVersion and the prepared player stay as they were.
    bool performHardCut() { return state_.performHardCut(); }
    void scheduleCutReadinessFallback(const PlaybackSurfaceContent& content) {
        state_.scheduleCutReadinessFallback(content);
    }
    void cancelCutReadinessFallback() { state_.cancelCutReadinessFallback(); }

  private:
    AppState& state_;
};

// Reaches the internals of `state`: inside(*state).stopPlayback().
inline EngineInternals inside(AppState& state) {
    // The returned object is a temporary, but references got through it lead into `state` and stay
    // usable after the statement ends.
    return EngineInternals(state);
}

}  // namespace tarvello
