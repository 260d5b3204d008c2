// A split region's picture: the content of each started item handed to the region's own two-slot
// transition state (shown at once, cut when the new player is ready, or dissolved), and the drawing of the
// two slots and the "Stream unavailable" notice.
#include <algorithm>

#include "presentation/SplitPlaybackRegionView.h"
#include "presentation/SplitRegionSlot.h"
#include "presentation/ThemeColors.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

PlaybackSurfaceContent SplitPlaybackRegionView::itemContent(const PlaylistItem& item,
                                                            const Media& media) const {
    return PlaybackSurfaceContent{
        .id = item.id, .version = surfaceVersion_, .media = media, .imageURL = imageURL_, .player = player_};
}

// Scales by the smaller axis ratio to fit or the larger to fill, then centres the result. A
// 1920x1080 image in a 960x1080 region has ratios 0.5 and 1: fit gives 960x540 at (0, 270), fill
// gives 1920x1080 at (-480, 0), whose overhang slotNode clips. An empty image or region returns an
// empty rect, which also avoids a division by zero.
Rect SplitPlaybackRegionView::imageRect(SplitFit fit, Size image, Size region) {
    if (image.width <= 0 || image.height <= 0 || region.width <= 0 || region.height <= 0)
        return {};
    const double sx = region.width / image.width;
    const double sy = region.height / image.height;
    const double scale = fit == SplitFit::fit ? std::min(sx, sy) : std::max(sx, sy);
    const double width = image.width * scale;
    const double height = image.height * scale;
    return {(region.width - width) * 0.5, (region.height - height) * 0.5, width, height};
}

std::shared_ptr<Player> SplitPlaybackRegionView::activeSlotPlayer() const {
    const auto& active = transition_.slots.activeSurface();
    return active ? active->player : nullptr;
}

void SplitPlaybackRegionView::pauseRetired(const PlaybackSurfaceTransitionInterruption& interruption) const {
    if (interruption.retiredSurface && interruption.retiredSurface->player)
        interruption.retiredSurface->player->pause();
}

// Chooses between three routes: an empty region installs the content directly, no pending duration
// means a cut, and a pending duration means a dissolve. `ready` says whether the new content can
// be drawn now; if not, the cut or dissolve is only prepared and reveal carries it on later.
void SplitPlaybackRegionView::presentContent(const PlaylistItem& item, const Media& media, bool ready) {
    const PlaybackSurfaceContent content = itemContent(item, media);
    setNeedsUpdate();
    // The first item of a region appears at once, whatever its kind.
    if (!transition_.slots.firstSurface && !transition_.slots.secondSurface) {
        transition_.installIfEmpty(content);
        return;
    }
    if (!pendingDissolveDuration_) {
        if (ready) {
            // Read before the switch, since activeSlotPlayer looks at transition_, which the next
            // call changes. The comparison below keeps a player running when it serves both the
            // old and the new content.
            const auto outgoing = activeSlotPlayer();
            pauseRetired(transition_.showImmediately(content));
            if (outgoing && outgoing != content.player)
                outgoing->pause();
        } else {
            // The current picture stays on top until the new one is ready.
            pauseRetired(transition_.prepareCut(content));
        }
        return;
    }
    pauseRetired(transition_.prepareIncoming(content, ready));
    if (ready)
        beginDissolve(content, *pendingDissolveDuration_);
    // Otherwise it dissolves in once it is ready (reveal).
}

// Needs a non-null picture. hasPixels is asked once, so the presentation and the readiness report
// follow the same answer. An undecoded picture is kept in awaitedPicture_ under the identity that
// slotNode later hands to pictureReady.
void SplitPlaybackRegionView::presentPicture(const PlaylistItem& item, const Media& media,
                                             std::shared_ptr<const DecodedImage> picture) {
    const bool decoded = picture->hasPixels();
    presentContent(item, media, decoded);
    countPlay();
    if (decoded)
        reportReady();
    else
        awaitedPicture_ = AwaitedPicture{itemContent(item, media).identity(), std::move(picture)};
}

void SplitPlaybackRegionView::pictureReady(const std::string& identity) {
    if (!awaitedPicture_ || awaitedPicture_->identity != identity)
        return;  // shown already, or the region moved on
    // Cleared first, so a repeated call for this identity stops at the check above and readiness
    // is reported once.
    awaitedPicture_.reset();
    reportReady();
    reveal(identity);
}

// Acts only if the inactive slot holds this very player and its item is ready; a signal from a
// player that no longer waits there changes nothing.
void SplitPlaybackRegionView::revealReadyPlayer(const std::shared_ptr<Player>& player) {
    const auto inactive = transition_.slots.inactiveSurface();
    if (inactive && inactive->player == player && player->itemStatus() == PlayerStatus::readyToPlay)
        reveal(inactive->identity());
}

// Second half of presentContent for content that was not ready: it completes a waiting cut, or
// marks the incoming content ready and starts the dissolve. An identity that has left the inactive
// slot is ignored.
void SplitPlaybackRegionView::reveal(const std::string& identity) {
    const auto inactive = transition_.slots.inactiveSurface();
    if (!inactive || inactive->identity() != identity)
        return;
    setNeedsUpdate();
    if (transition_.phase.is(PlaybackSurfaceTransitionPhase::Kind::awaitingCutReadiness, identity)) {
        const auto outgoing = activeSlotPlayer();
        if (transition_.completeCut(identity) && outgoing)
            outgoing->pause();
        return;
    }
    // beginDissolve clears the pending duration, so a further ready signal does not restart the
    // dissolve.
    if (transition_.markIncomingReady(identity) && pendingDissolveDuration_)
        beginDissolve(*inactive, *pendingDissolveDuration_);
}

// Tries the start on a copy: if the coordinator returns no generation, transition_ stays as it
// was. An accepted copy is assigned inside the transaction, so the change of opacity is animated,
// and the generation lets the delayed finish recognise its own dissolve.
void SplitPlaybackRegionView::beginDissolve(const PlaybackSurfaceContent& content, double seconds) {
    const auto outgoing = activeSlotPlayer();
    auto begun = transition_;
    const auto generation = begun.beginDissolve(content.identity());
    if (!generation)
        return;
    // The opacities the coordinator sets move linearly over the dissolve.
    withTransaction(Animation::linear(seconds), [&] { transition_ = begun; });
    pendingDissolveDuration_.reset();
    // Handles that are no longer active are dropped first, so the list does not grow with every
    // dissolve.
    std::erase_if(dissolveFinishes_, [](const WorkItem& work) { return !work.isActive(); });
    dissolveFinishes_.push_back(
        loop_.postAfter(seconds, guarded(lifetime_, [this, content, gen = *generation, outgoing] {
                            finishDissolve(content, gen, outgoing);
                        })));
}

// The outgoing player is left alone during the dissolve and paused only once the coordinator
// accepts this identity and generation. It is null when the replaced content had no player, such
// as a picture.
void SplitPlaybackRegionView::finishDissolve(const PlaybackSurfaceContent& content, std::int64_t generation,
                                             const std::shared_ptr<Player>& outgoing) {
    // Overtaken by a later change: that change retired what it replaced.
    if (!transition_.finishDissolve(content.identity(), generation, std::nullopt))
        return;
    setNeedsUpdate();
    if (outgoing)
        outgoing->pause();
}

std::vector<Node> SplitPlaybackRegionView::body(BuildContext& ctx) {
    std::vector<Node> nodes;
    nodes.push_back(Node{"background", ColorNode{.rect = ctx.bounds(), .color = black}});
    const auto& slots = transition_.slots;
    // Must precede slotNode, which asks for the keys under which the slot components are found.
    slotKeys_.update(slots);
    if (slots.firstSurface)
        nodes.push_back(slotNode(ctx, 0, *slots.firstSurface));
    if (slots.secondSurface)
        nodes.push_back(slotNode(ctx, 1, *slots.secondSurface));
    if (streamUnavailable_)
        nodes.push_back(streamUnavailableOverlay(ctx));
    return nodes;
}

Node SplitPlaybackRegionView::slotNode(BuildContext& ctx, int index, const PlaybackSurfaceContent& content) {
    auto& slot = ctx.child<SplitRegionSlot>(slotKeys_.key(index),
                                            [&] { return std::make_unique<SplitRegionSlot>(env_); });
    // Inputs go in before the mount below. The picture callback carries the identity of this
    // build's content, so pictureReady can drop a call that arrives after the region has moved on.
    slot.setInputs(
        content, inputs_.fit,
        guarded(lifetime_, [this](const std::shared_ptr<Player>& player) { onReadyForDisplay(player); }),
        guarded(lifetime_, [this, identity = content.identity()] { pictureReady(identity); }));
    Node node = ctx.mount(slot, ctx.bounds());
    GroupNode& group = *node.group();
    group.clip = Clip{.shape = ClipShape::rect};
    group.opacity = transition_.slotOpacity(index);
    group.zIndex = transition_.slotZIndex(index);
    return node;
}

Node SplitPlaybackRegionView::streamUnavailableOverlay(BuildContext& ctx) const {
    const Rect bounds = ctx.bounds();
    const FontSpec font{.size = streamUnavailableFontSize};
    const Size textSize = ctx.services().text.measure(streamUnavailableText, font);
    std::vector<Node> children;
    children.push_back(Node{"background", ColorNode{.rect = bounds, .color = black}});
    children.push_back(Node{"text", TextNode{.rect = centeredIn(textSize, bounds),
                                             .text = std::string(streamUnavailableText),
                                             .font = font,
                                             .color = white,
                                             .alignment = TextAlignment::center}});
    return Node{"streamUnavailable",
                GroupNode{.frame = bounds, .zIndex = 2, .children = std::move(children)}};
}

}  // namespace tarvello
