// The unified surface's cuts, dissolves and the prepared next content, and the engine calls that go with
// them.
#include "engine/AppState.h"
#include "engine/PlayerItems.h"
#include "presentation/UnifiedPlaybackSurface.h"

namespace tarvello {

namespace {

bool sameId(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a == b;  // two absent ids count as the same
}

}  // namespace

void UnifiedPlaybackSurface::showContentImmediately(const PlaybackSurfaceContent& content) {
    retireInterruptedSurface(transition_.showImmediately(content));
    app_.surfaceShowsContent();
    playIfNeeded(content);
    refresh();
}

// Picks how new content gets on screen: left alone when it is the prepared content, faded in when
// its id is named for a dissolve, cut in once ready when it has video or a picture, and otherwise
// shown at once or, for a split, chosen by the ids.
void UnifiedPlaybackSurface::onContentChange(const PlaybackSurfaceContent& content) {
    // The prepared content staged underneath is shown by the hard cut, but only when this content plays
    // on the prepared player: a selection that loaded a fresh player must show that one.
    const auto& prepared = app_.preparedNextPlayer.get();
    if (prepared && content.player == prepared && sameId(app_.preparedNextItemId.get(), content.id))
        return;

    const auto& newId = content.id;
    // The test for an id comes first because two absent optionals compare equal: content without
    // an id would otherwise match an absent pending dissolve.
    if (newId &&
        (newId == app_.pendingDissolveItemId.get() || newId == app_.unifiedVisualTransitionItemId.get())) {
        prepareIncomingForDissolve(content);
        if (app_.unifiedVisualTransitionItemId.get() == newId)
            beginVisualDissolve();
        refresh();
        return;
    }
    if (content.hasVideoLayer() || content.hasPicture()) {
        beginReadinessCut(content);
    } else if (!content.splitSnapshot) {
        showContentImmediately(content);
    } else {
        // A new snapshot of the split on screen gets its regions ready under the old picture; another
        // split replaces the picture at once.
        const auto& active = transition_.slots.activeSurface();
        const bool activeHasId = active && active->id;
        // With "a" on screen, a split with id "a" waits for readiness and one with id "b" is shown
        // at once. When there is no active surface, or it has no id, a split without an id waits
        // too.
        if (activeHasId ? active->id == newId : !newId)
            beginReadinessCut(content);
        else
            showContentImmediately(content);
    }
    refresh();
}

// Readiness can come from three sides: content that needs no display, an identity already
// reported, or the item the fallback names, which may fade in without a report.
bool UnifiedPlaybackSurface::isInitiallyReady(const PlaybackSurfaceContent& content) const {
    return !content.requiresDisplayReadiness() || readySurfaceIdentities_.count(content.identity()) > 0 ||
           sameId(app_.visualDissolveReadinessFallbackItemId.get(), content.id);
}

void UnifiedPlaybackSurface::prepareIncomingForDissolve(const PlaybackSurfaceContent& content) {
    // A surface staged while idle sits in the same slot without being part of a change, so it
    // still has to be prepared; only a repeated request during a running change is dropped.
    if (transition_.slots.inactiveHolds(content.identity()) && !transition_.phase.isIdle())
        return;
    retireInterruptedSurface(transition_.prepareIncoming(content, isInitiallyReady(content)));
    refresh();
}

void UnifiedPlaybackSurface::retireInterruptedSurface(
    const PlaybackSurfaceTransitionInterruption& interruption) {
    const auto& retired = interruption.retiredSurface;
    if (!retired)
        return;
    // Once forgotten, an identity that needs display has to report again before it counts as
    // reported, should the same content come back.
    readySurfaceIdentities_.erase(retired->identity());
    if (retired->player) {
        retired->player->pause();
        app_.surfaceReleasedPlayer(retired->player);
    }
}

void UnifiedPlaybackSurface::beginReadinessCut(const PlaybackSurfaceContent& content) {
    app_.surfaceShowsContent();
    retireInterruptedSurface(transition_.prepareCut(content));
    app_.surfaceAwaitsCut(content);
    refresh();
}

// Takes a slot's report that its content can be seen and drives the change that waits for it: a
// cut is completed, or a dissolve begun once the transition accepts the incoming surface.
void UnifiedPlaybackSurface::onSurfaceReady(const PlaybackSurfaceContent& content) {
    const std::string identity = content.identity();
    const auto& slots = transition_.slots;
    if (!slots.activeHolds(identity) && !slots.inactiveHolds(identity))
        return;
    if (sameId(app_.preparedNextItemId.get(), content.id))
        preparedSurfaceIdentity_ = identity;
    // Recorded before the change goes on, because beginVisualDissolve looks in this set and could
    // stop without the entry.
    readySurfaceIdentities_.insert(identity);
    // Both slots can bear one identity (a new player for the item on screen): only the incoming slot's
    // own player being ready lets the change go on.
    const auto& incoming = slots.inactiveSurface();
    const bool fromIncoming =
        incoming && incoming->identity() == identity && incoming->player == content.player;
    if (fromIncoming &&
        transition_.phase.is(PlaybackSurfaceTransitionPhase::Kind::awaitingCutReadiness, identity))
        completeReadinessCut(content);
    else if (fromIncoming && transition_.markIncomingReady(identity))
        beginVisualDissolve();
    app_.surfaceLayerReady(content.player, content.id.value_or(""));
    refresh();
}

void UnifiedPlaybackSurface::completeReadinessCut(const PlaybackSurfaceContent& content) {
    const std::string identity = content.identity();
    // Both the real report and the fallback come through here; one that arrives while the
    // transition is not waiting for this identity changes nothing.
    if (!transition_.phase.is(PlaybackSurfaceTransitionPhase::Kind::awaitingCutReadiness, identity))
        return;
    if (!transition_.completeCut(identity))
        return;
    readySurfaceIdentities_.erase(identity);
    app_.surfaceCompletedCut();
    playIfNeeded(content);
    refresh();
}

// Stands in for a missing readiness report: the identity is marked ready and the cut goes the same
// way as with a real one. An absent identity, or one in neither slot, is ignored.
void UnifiedPlaybackSurface::onCutReadinessFallback(const std::optional<std::string>& identity) {
    if (!identity)
        return;
    auto content = PlaybackSurfaceSlots::surfaceWithIdentity(*identity, transition_.slots.firstSurface,
                                                             transition_.slots.secondSurface);
    if (!content)
        return;
    readySurfaceIdentities_.insert(*identity);
    completeReadinessCut(*content);
}

void UnifiedPlaybackSurface::onHardCut() {
    const auto& inactive = transition_.slots.inactiveSurface();
    if (!inactive)
        return;
    const std::string identity = inactive->identity();
    if (transition_.completeCut(identity))
        readySurfaceIdentities_.erase(identity);
    refresh();
}

void UnifiedPlaybackSurface::onPreparedNext(const std::optional<std::string>& itemId) {
    if (!itemId)
        discardPreparedSurface();
    stagePreparedNext();
}

std::optional<PlaybackSurfaceContent> UnifiedPlaybackSurface::preparedNextContent() const {
    const auto& id = app_.preparedNextItemId.get();
    if (!id)
        return std::nullopt;
    // The version is one past that of content_, so 4 there gives 5 here.
    return PlaybackSurfaceContent{.id = id,
                                  .version = content_.version + 1,
                                  .media = app_.preparedNextMedia.get(),
                                  .player = app_.preparedNextPlayer.get()};
}

void UnifiedPlaybackSurface::discardPreparedSurface() {
    if (!preparedSurfaceIdentity_)
        return;
    // Outside the idle phase the inactive slot belongs to a running change and must stay; then
    // just the record of the prepared surface goes.
    if (transition_.phase.isIdle())
        transition_.slots.takeInactiveSurface(preparedSurfaceIdentity_);
    readySurfaceIdentities_.erase(*preparedSurfaceIdentity_);
    preparedSurfaceIdentity_.reset();
    refresh();
}

void UnifiedPlaybackSurface::stagePreparedNext() {
    const auto next = preparedNextContent();
    if (preparedSurfaceIdentity_ && (!next || next->identity() != *preparedSurfaceIdentity_))
        discardPreparedSurface();
    if (next && transition_.stageUnderneath(*next))
        preparedSurfaceIdentity_ = next->identity();
    refresh();
}

// Asked for when the content arrives and again when the incoming surface is ready. Each call works
// from the current state and returns without a fade while something it needs is missing.
void UnifiedPlaybackSurface::beginVisualDissolve() {
    const auto itemId = app_.unifiedVisualTransitionItemId.get();
    if (!itemId)
        return;
    auto& slots = transition_.slots;
    // Nothing on screen yet to fade out of: the new content simply appears.
    if (!slots.activeSurface()) {
        if (content_.id == itemId) {
            retireInterruptedSurface(transition_.showImmediately(content_));
            playIfNeeded(content_);
            refresh();
        }
        return;
    }
    if (const auto& inactive = slots.inactiveSurface(); inactive && inactive->id == itemId) {
        if (transition_.phase.isIdle()) {
            // Copied because prepareIncoming changes the slots that `inactive` refers to.
            const PlaybackSurfaceContent staged = *inactive;
            transition_.prepareIncoming(staged, isInitiallyReady(staged));
        }
    } else if (content_.id == itemId) {
        prepareIncomingForDissolve(content_);
    } else {
        return;
    }
    const auto incoming = slots.inactiveSurface();
    if (!incoming || !incoming->id || incoming->id != itemId)
        return;
    refresh();
    // Asked for ahead of the readiness check, so playback does not wait for the fade; a user's
    // pause holds back this start but not the fade.
    if (!app_.userPaused.get())
        playIfNeeded(*incoming);
    const std::string identity = incoming->identity();
    if (incoming->requiresDisplayReadiness() && readySurfaceIdentities_.count(identity) == 0) {
        // Not ready yet: the slot's readiness report (or the engine's fallback) asks again.
        if (!isInitiallyReady(*incoming))
            return;
        // Reached without a report only through the fallback id, so the entry and the incoming
        // mark that onSurfaceReady would have set are made here.
        readySurfaceIdentities_.insert(identity);
        if (!transition_.markIncomingReady(identity))
            return;
    }

    const double duration = app_.unifiedVisualTransitionDuration.get();
    // beginDissolve works on a copy: when it refuses, the live transition is untouched, and when
    // it accepts, the whole change is put in place inside the animated transaction. With a
    // duration of 2, the properties it changes are half way after 1 second.
    auto begun = transition_;
    const auto generation = begun.beginDissolve(identity);
    if (!generation) {
        playbackLine(app_.loop(), "visual dissolve request ignored item=" + *itemId +
                                      " phase=" + transition_.phase.description());
        return;
    }
    withTransaction(Animation::linear(duration), [&] { transition_ = begun; });

    app_.surfaceCrossfadeBegan(*itemId, duration, incoming->splitSnapshot != nullptr);
    playbackLine(app_.loop(), "visual dissolve begin item=" + *itemId + " duration=" + fixed3(duration) +
                                  " uptime=" + fixed3(app_.loop().uptime()));

    std::erase_if(dissolveFinishes_, [](const WorkItem& work) { return !work.isActive(); });
    // Surface, generation and id are captured by value, because the slots and the app state may
    // have changed by the time the timer fires.
    dissolveFinishes_.push_back(app_.loop().postAfter(
        duration, guarded(lifetime_, [this, content = *incoming, gen = *generation, id = *itemId, duration] {
            finishVisualDissolve(content, gen, id, duration);
        })));
}

void UnifiedPlaybackSurface::finishVisualDissolve(const PlaybackSurfaceContent& incoming,
                                                  std::int64_t generation, const std::string& itemId,
                                                  double duration) {
    // Copied before finishDissolve, which may put another surface in the active slot; its player
    // is reported below as the outgoing one.
    const auto outgoing = transition_.slots.activeSurface();
    if (!transition_.finishDissolve(incoming.identity(), generation, preparedNextContent()))
        return;  // a later change took over
    refresh();
    app_.surfaceCrossfadeFinished(itemId, duration, outgoing ? outgoing->player : nullptr, incoming.player);
    readySurfaceIdentities_.erase(incoming.identity());
}

}  // namespace tarvello
