// The one surface of the media player screen: two stacked slots, each a per-slot surface, and the
// transition coordinator that decides what each holds. It follows what the engine publishes (a new
// content, a prepared next item, a hard cut, a visual dissolve, the cut-readiness fallback) and turns it
// into an immediate replacement, a cut that waits until the new picture is ready, or a linear cross-fade.
// It tells the engine when a slot's picture is ready, when a dissolve finishes and when the parent
// player's item ends while a mix or an audio file plays.
//
// Changes are handled like the view framework's change handlers: an update pass that sees new values
// hands them, in a fixed order, to the handlers on the next turn of the loop (never inside a setter or a
// build), and the handlers' changes of the slots are drawn by the pass after.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/CancelToken.h"
#include "base/Guard.h"
#include "base/Signal.h"
#include "engine/AVPlayerState.h"
#include "engine/PlaybackSurfaceContent.h"
#include "presentation/PlaybackSurfaceTransitionCoordinator.h"
#include "presentation/PlayerItemEndObserver.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

class UnifiedPlaybackSurface : public Component {
  public:
    explicit UnifiedPlaybackSurface(const ViewEnvironment& env);

    // What should be on screen now; a new render identity is a content change.
    void setContent(PlaybackSurfaceContent content) { content_ = std::move(content); }
    // The player state whose players the slots show.
    void setPlayerState(std::shared_ptr<AVPlayerState> state) { playerState_ = std::move(state); }

    std::vector<Node> body(BuildContext& ctx) override;
    void onAppear() override;
    void onDisappear() override;

    const PlaybackSurfaceTransitionCoordinator& transition() const { return transition_; }

  private:
    // The values whose changes the surface handles, as it last handled them.
    struct Observed {
        std::string contentIdentity;
        std::optional<std::string> preparedNextItemId;
        // A restart prepares the same item again on a new player: that is a change too.
        std::optional<std::uint64_t> preparedNextPlayerId;
        std::int64_t hardCutVersion = 0;
        std::int64_t transitionVersion = 0;
        std::optional<std::string> cutReadinessFallbackRenderIdentity;
        bool operator==(const Observed&) const = default;
    };
    Observed observeNow() const;
    void handleChanges();

    Node slotNode(BuildContext& ctx, int index, const PlaybackSurfaceContent& content);
    Node hiddenParentPlayerNode(BuildContext& ctx);

    // Transitions (UnifiedPlaybackSurfaceTransitions.cpp).
    void showContentImmediately(const PlaybackSurfaceContent& content);
    void onContentChange(const PlaybackSurfaceContent& content);
    bool isInitiallyReady(const PlaybackSurfaceContent& content) const;
    void prepareIncomingForDissolve(const PlaybackSurfaceContent& content);
    void retireInterruptedSurface(const PlaybackSurfaceTransitionInterruption& interruption);
    void beginReadinessCut(const PlaybackSurfaceContent& content);
    void onSurfaceReady(const PlaybackSurfaceContent& content);
    void completeReadinessCut(const PlaybackSurfaceContent& content);
    void onCutReadinessFallback(const std::optional<std::string>& identity);
    void onHardCut();
    void onPreparedNext(const std::optional<std::string>& itemId);
    std::optional<PlaybackSurfaceContent> preparedNextContent() const;
    void discardPreparedSurface();
    void stagePreparedNext();
    void beginVisualDissolve();
    void finishVisualDissolve(const PlaybackSurfaceContent& incoming, std::int64_t generation,
                              const std::string& itemId, double duration);
    void refreshActiveSplitCacheFileIds();
    // After a change of the slots: the split files they keep, and a redraw.
    void refresh();
    void onPlayerItemEnd();
    void playIfNeeded(const PlaybackSurfaceContent& content) const;

    const ViewEnvironment& env_;
    AppState& app_;
    PlaybackSurfaceContent content_;
    std::shared_ptr<AVPlayerState> playerState_;
    PlaybackSurfaceTransitionCoordinator transition_ = PlaybackSurfaceTransitionCoordinator::initial();
    PlaybackSurfaceSlotKeys slotKeys_;
    std::set<std::string> readySurfaceIdentities_;
    std::optional<std::string> preparedSurfaceIdentity_;

    std::optional<Observed> handled_;
    bool changesPosted_ = false;
    bool onScreen_ = false;
    PlayerItemEndObserver parentItemEnd_;
    std::vector<WorkItem> dissolveFinishes_;
    Lifetime lifetime_;
    Subscription stateChanges_;
};

}  // namespace tarvello
