/*
 * Draws the two transition slots and carries changes of the published state to the transition
 * handlers. A notice from the app state only requests a redraw; body then compares the watched
 * values with handled_ and posts handleChanges when they differ. That call brings handled_ up to
 * date, runs the handlers and requests the pass that draws their result. While a mix or an audio
 * file is selected, body also mounts the parent player's view, nearly transparent, and follows the
 * end of its item.
 */
#include "presentation/UnifiedPlaybackSurface.h"

#include "engine/AppState.h"
#include "presentation/AVPlayerView.h"
#include "presentation/MediaPlayerScreenContent.h"
#include "presentation/PlaybackSurface.h"

namespace tarvello {

namespace {

// Drawn all but transparent: the view keeps hosting the parent player (its sound and its end) while a
// mix or an audio file plays.
constexpr double hiddenPlayerOpacity = 0.001;

template <class T>
const T* pointerTo(const std::optional<T>& value) {
    return value ? &*value : nullptr;
}

std::optional<std::uint64_t> playerId(const std::shared_ptr<Player>& player) {
    return player ? std::optional(player->id()) : std::nullopt;
}

}  // namespace

UnifiedPlaybackSurface::UnifiedPlaybackSurface(const ViewEnvironment& env)
    : env_(env),
      app_(env.appState),
      parentItemEnd_([this] { onPlayerItemEnd(); }),
      stateChanges_(env.appState.objectWillChange().subscribe([this] { setNeedsUpdate(); })) {}

UnifiedPlaybackSurface::Observed UnifiedPlaybackSurface::observeNow() const {
    return Observed{
        .contentIdentity = content_.identity(),
        .preparedNextItemId = app_.preparedNextItemId.get(),
        .preparedNextPlayerId = playerId(app_.preparedNextPlayer.get()),
        .hardCutVersion = app_.hardCutVersion.get(),
        .transitionVersion = app_.unifiedVisualTransitionVersion.get(),
        .cutReadinessFallbackRenderIdentity = app_.cutReadinessFallbackRenderIdentity.get(),
    };
}

std::vector<Node> UnifiedPlaybackSurface::body(BuildContext& ctx) {
    // The first pass only records the values. Later differences post one handleChanges, and
    // changesPosted_ stops further passes from queueing another before it has run.
    if (!handled_) {
        handled_ = observeNow();
    } else if (onScreen_ && !changesPosted_ && observeNow() != *handled_) {
        changesPosted_ = true;
        app_.loop().post(guarded(lifetime_, [this] { handleChanges(); }));
    }

    std::vector<Node> nodes;
    // The end observer follows the parent player only in this mode; stopping it otherwise keeps an
    // ordinary item's end from being reported through onPlayerItemEnd.
    if (selectionIsMixOrAudio(pointerTo(app_.selectedItem.get()), pointerTo(app_.selectedMedia.get())))
        nodes.push_back(hiddenParentPlayerNode(ctx));
    else
        parentItemEnd_.stop();

    const auto& slots = transition_.slots;
    slotKeys_.update(slots);
    if (slots.firstSurface)
        nodes.push_back(slotNode(ctx, 0, *slots.firstSurface));
    if (slots.secondSurface)
        nodes.push_back(slotNode(ctx, 1, *slots.secondSurface));
    return nodes;
}

Node UnifiedPlaybackSurface::slotNode(BuildContext& ctx, int index, const PlaybackSurfaceContent& content) {
    auto& slot = ctx.child<PlaybackSurface>(slotKeys_.key(index),
                                            [&] { return std::make_unique<PlaybackSurface>(env_); });
    slot.setContent(content);
    slot.setPlayerState(playerState_);
    slot.setSplitPlaybackEnabled(transition_.isPresenting(content.identity()));
    // Captures the content by value, so a late signal names what the slot held at this build, not
    // what it holds by then.
    slot.setOnReadyForDisplay(guarded(lifetime_, [this, content] { onSurfaceReady(content); }));
    Node node = ctx.mount(slot, ctx.bounds());
    GroupNode& group = *node.group();
    group.opacity = transition_.slotOpacity(index);
    group.zIndex = transition_.slotZIndex(index);
    return node;
}

Node UnifiedPlaybackSurface::hiddenParentPlayerNode(BuildContext& ctx) {
    const auto& parent = app_.parentPlayerState.get();
    auto player = parent ? parent->currentPlayer : nullptr;
    parentItemEnd_.follow(player);
    auto& view =
        ctx.child<AVPlayerView>("parentPlayer", [&] { return std::make_unique<AVPlayerView>(env_); });
    view.update(player, nullptr, VideoGravity::aspectFit);
    Node node = ctx.mount(view, ctx.bounds());
    node.group()->opacity = hiddenPlayerOpacity;
    return node;
}

void UnifiedPlaybackSurface::handleChanges() {
    changesPosted_ = false;
    if (!onScreen_ || !handled_)
        return;
    // One reading serves all the comparisons, so two rises of a version between turns, say from 3
    // to 5, run its handler once. Each field is stored before its handler runs; a watched value
    // that a handler itself changes then differs from handled_ in the next pass and is posted
    // again.
    const Observed now = observeNow();
    Observed& last = *handled_;
    // In the order the handlers are attached; each sees the state as the ones before it left it.
    if (now.contentIdentity != last.contentIdentity) {
        last.contentIdentity = now.contentIdentity;
        onContentChange(content_);
    }
    if (now.preparedNextItemId != last.preparedNextItemId ||
        now.preparedNextPlayerId != last.preparedNextPlayerId) {
        last.preparedNextItemId = now.preparedNextItemId;
        last.preparedNextPlayerId = now.preparedNextPlayerId;
        onPreparedNext(now.preparedNextItemId);
    }
    if (now.hardCutVersion != last.hardCutVersion) {
        last.hardCutVersion = now.hardCutVersion;
        onHardCut();
    }
    if (now.transitionVersion != last.transitionVersion) {
        last.transitionVersion = now.transitionVersion;
        beginVisualDissolve();
    }
    if (now.cutReadinessFallbackRenderIdentity != last.cutReadinessFallbackRenderIdentity) {
        last.cutReadinessFallbackRenderIdentity = now.cutReadinessFallbackRenderIdentity;
        onCutReadinessFallback(now.cutReadinessFallbackRenderIdentity);
    }
    setNeedsUpdate();
}

// Records the current values before showing the content, so changes made while off screen are not
// replayed as transitions.
void UnifiedPlaybackSurface::onAppear() {
    onScreen_ = true;
    handled_ = observeNow();
    showContentImmediately(content_);
    refreshActiveSplitCacheFileIds();
}

// A handleChanges already posted may still run, but with onScreen_ false it only resets
// changesPosted_ and returns, which leaves the next appearance free to post again. The slots keep
// their contents.
void UnifiedPlaybackSurface::onDisappear() {
    onScreen_ = false;
    parentItemEnd_.stop();
    dissolveFinishes_.clear();
    app_.surfaceShowsSplits({}, std::nullopt);
}

// Gathers from both slots, because two splits can be held at once during a transition; file ids
// they share become one entry in the set. selectedSplit stays empty unless a slot holds the split
// of the selected item.
void UnifiedPlaybackSurface::refreshActiveSplitCacheFileIds() {
    if (!onScreen_)
        return;  // what it kept was released when it left
    std::set<std::string> fileIds;
    std::optional<std::string> selectedSplit;
    for (const auto* slot : {&transition_.slots.firstSurface, &transition_.slots.secondSurface}) {
        if (!*slot || !(*slot)->splitSnapshot)
            continue;
        const auto& snapshot = *(*slot)->splitSnapshot;
        fileIds.merge(snapshot.cacheFileIds());
        if (!selectedSplit && app_.selectedItemId.get() == snapshot.item().id)
            selectedSplit = snapshot.item().id;
    }
    app_.surfaceShowsSplits(std::move(fileIds), std::move(selectedSplit));
}

void UnifiedPlaybackSurface::refresh() {
    refreshActiveSplitCacheFileIds();
    setNeedsUpdate();
}

void UnifiedPlaybackSurface::onPlayerItemEnd() {
    app_.surfaceParentItemEnded();
}

void UnifiedPlaybackSurface::playIfNeeded(const PlaybackSurfaceContent& content) const {
    content.playIfNeeded(app_.userPaused.get(), app_.playbackBlockedByOutput());
}

}  // namespace tarvello
