/*
 * Moves a two-slot playback surface from one content to the next, either by a dissolve or by a
 * cut. The new content goes into the inactive slot, underneath the active one, and waits there. A
 * dissolve runs prepareIncoming, markIncomingReady, beginDissolve and finishDissolve; a cut runs
 * prepareCut and completeCut. Starting anything new first interrupts what is under way and returns
 * the contents that were retired or promoted by it. A generation number ties a finish to the
 * dissolve that began it, and PlaybackSurfaceSlotKeys gives the views in the slots keys that do
 * not clash.
 */
#include "presentation/PlaybackSurfaceTransitionCoordinator.h"

#include <utility>

namespace tarvello {

const char* toString(PlaybackSurfaceTransitionPhase::Kind kind) {
    switch (kind) {
        case PlaybackSurfaceTransitionPhase::Kind::awaitingReadiness:
            return "awaitingReadiness";
        case PlaybackSurfaceTransitionPhase::Kind::awaitingCutReadiness:
            return "awaitingCutReadiness";
        case PlaybackSurfaceTransitionPhase::Kind::dissolving:
            return "dissolving";
        case PlaybackSurfaceTransitionPhase::Kind::idle:
            return "idle";
    }
    // Reached only by a value outside the enumeration.
    return "idle";
}

// Idle has no identity to show; the others read like dissolving("a").
std::string PlaybackSurfaceTransitionPhase::description() const {
    if (kind == Kind::idle)
        return toString(kind);
    return std::string(toString(kind)) + "(\"" + identity + "\")";
}

// ---- Slots ----

bool PlaybackSurfaceSlots::activeHolds(const std::string& identity) const {
    const auto& content = activeSurface();
    return content && content->identity() == identity;
}

bool PlaybackSurfaceSlots::inactiveHolds(const std::string& identity) const {
    const auto& content = inactiveSurface();
    return content && content->identity() == identity;
}

// Only switches which slot is active. The old content stays in what is now the inactive slot, and
// the caller has to clear it.
bool PlaybackSurfaceSlots::promote(const std::string& identity) {
    if (!inactiveHolds(identity))
        return false;
    dissolveTarget.reset();
    activeSurfaceIndex = inactiveSurfaceIndex();
    return true;
}

// Unlike promote(), this also requires the identity to be the dissolve target, and it empties the
// outgoing slot. On a mismatch nothing changes.
std::optional<PlaybackSurfaceContent> PlaybackSurfaceSlots::promoteDissolveTarget(
    const std::string& identity) {
    if (dissolveTarget != identity || !inactiveHolds(identity))
        return std::nullopt;
    // Copied before the index flips, because inactiveSurface() names the outgoing slot from the
    // next line on.
    std::optional<PlaybackSurfaceContent> promoted = inactiveSurface();
    activeSurfaceIndex = inactiveSurfaceIndex();
    dissolveTarget.reset();
    inactiveSurface().reset();
    return promoted;
}

// Without an identity it takes whatever is in the inactive slot, possibly nothing; with one, a
// mismatch leaves the slot as it was.
std::optional<PlaybackSurfaceContent> PlaybackSurfaceSlots::takeInactiveSurface(
    const std::optional<std::string>& identity) {
    if (identity && !inactiveHolds(*identity))
        return std::nullopt;
    return std::exchange(inactiveSurface(), std::nullopt);
}

std::optional<PlaybackSurfaceContent> PlaybackSurfaceSlots::surfaceWithIdentity(
    const std::string& identity, const std::optional<PlaybackSurfaceContent>& first,
    const std::optional<PlaybackSurfaceContent>& second) {
    if (first && first->identity() == identity)
        return first;
    if (second && second->identity() == identity)
        return second;
    return std::nullopt;
}

// ---- Coordinator ----

void PlaybackSurfaceTransitionCoordinator::setOpacities(double active, double inactive) {
    if (slots.activeSurfaceIndex == 0) {
        firstOpacity = active;
        secondOpacity = inactive;
    } else {
        firstOpacity = inactive;
        secondOpacity = active;
    }
}

// Leaves the slots alone and returns only the transition state to rest. The new generation makes a
// finishDissolve still to come from an earlier dissolve fail its check.
void PlaybackSurfaceTransitionCoordinator::reset() {
    ++generation;
    phase = PlaybackSurfaceTransitionPhase::idle();
    incomingSurfaceReady = false;
    overlaySurfaceIndex.reset();
    setOpacities(1.0, 0.0);
}

// Ends a transition by where it stands. While still waiting, the incoming content is dropped and
// the active one stays; once dissolving, the incoming content takes over and the outgoing one is
// retired. The slots are settled before reset(), which sets the opacities by the active index.
PlaybackSurfaceTransitionInterruption PlaybackSurfaceTransitionCoordinator::interrupt() {
    using Kind = PlaybackSurfaceTransitionPhase::Kind;
    PlaybackSurfaceTransitionInterruption result;
    switch (phase.kind) {
        case Kind::awaitingReadiness:
            if (slots.inactiveHolds(phase.identity))
                result.retiredSurface = slots.inactiveSurface();
            slots.dissolveTarget.reset();
            slots.inactiveSurface().reset();
            break;
        case Kind::awaitingCutReadiness:
            if (slots.inactiveHolds(phase.identity))
                result.retiredSurface = slots.inactiveSurface();
            slots.inactiveSurface().reset();
            break;
        case Kind::dissolving: {
            // The outgoing content leaves only when the incoming one can take its place; otherwise it is
            // still the picture, and pausing its player would freeze what is on screen.
            std::optional<PlaybackSurfaceContent> outgoing = slots.activeSurface();
            result.promotedSurface = slots.promoteDissolveTarget(phase.identity);
            if (result.promotedSurface)
                result.retiredSurface = std::move(outgoing);
            else
                slots.dissolveTarget.reset();  // nothing is being dissolved in any more
            break;
        }
        // Content staged underneath while idle stays in its slot and is not reported as retired.
        case Kind::idle:
            break;
    }
    reset();
    return result;
}

// Example: slot 0 holds "a" and is dissolving to "b" in slot 1 when "c" arrives. The interruption
// retires "a" and makes "b" active, so "c" goes into slot 0 under "b", and the result names both
// "a" and "b".
PlaybackSurfaceTransitionInterruption PlaybackSurfaceTransitionCoordinator::prepareIncoming(
    const PlaybackSurfaceContent& content, bool ready) {
    PlaybackSurfaceTransitionInterruption result = interrupt();
    ++generation;
    std::string identity = content.identity();
    slots.inactiveSurface() = content;
    slots.dissolveTarget = identity;
    phase = PlaybackSurfaceTransitionPhase::awaitingReadiness(identity);
    incomingSurfaceReady = ready;
    // The active slot lies on top at full opacity, so the incoming one can also be fully opaque
    // and draw its first frame without being seen.
    overlaySurfaceIndex = slots.activeSurfaceIndex;
    firstOpacity = 1.0;
    secondOpacity = 1.0;
    return result;
}

PlaybackSurfaceTransitionInterruption PlaybackSurfaceTransitionCoordinator::showImmediately(
    const PlaybackSurfaceContent& content) {
    PlaybackSurfaceTransitionInterruption result = interrupt();
    ++generation;
    phase = PlaybackSurfaceTransitionPhase::idle();
    incomingSurfaceReady = false;
    overlaySurfaceIndex.reset();
    slots.dissolveTarget.reset();
    // Interrupting a dissolve may have switched the active slot, so this writes to the slot that
    // is active now and replaces the content just promoted. The result still names that content.
    slots.activeSurface() = content;
    slots.inactiveSurface().reset();
    setOpacities(1.0, 0.0);
    return result;
}

// Like prepareIncoming, but no dissolve target is set, and the phase is one that markIncomingReady
// and beginDissolve refuse. Only completeCut brings this content to the front.
PlaybackSurfaceTransitionInterruption PlaybackSurfaceTransitionCoordinator::prepareCut(
    const PlaybackSurfaceContent& content) {
    PlaybackSurfaceTransitionInterruption result = interrupt();
    ++generation;
    slots.dissolveTarget.reset();
    slots.inactiveSurface() = content;
    phase = PlaybackSurfaceTransitionPhase::awaitingCutReadiness(content.identity());
    incomingSurfaceReady = false;
    overlaySurfaceIndex = slots.activeSurfaceIndex;
    firstOpacity = 1.0;
    secondOpacity = 1.0;
    return result;
}

// A late report for content that has since been replaced fails the identity check and changes
// nothing.
bool PlaybackSurfaceTransitionCoordinator::markIncomingReady(const std::string& identity) {
    if (!phase.is(PlaybackSurfaceTransitionPhase::Kind::awaitingReadiness, identity) ||
        !slots.inactiveHolds(identity))
        return false;
    incomingSurfaceReady = true;
    return true;
}

// Returns the generation that finishDissolve must be given back, or nothing if the content is not
// ready or no longer the one awaited.
std::optional<std::int64_t> PlaybackSurfaceTransitionCoordinator::beginDissolve(const std::string& identity) {
    if (!incomingSurfaceReady ||
        !phase.is(PlaybackSurfaceTransitionPhase::Kind::awaitingReadiness, identity) ||
        !slots.inactiveHolds(identity))
        return std::nullopt;
    ++generation;
    phase = PlaybackSurfaceTransitionPhase::dissolving(identity);
    overlaySurfaceIndex = slots.activeSurfaceIndex;
    // The outgoing slot stays on top and goes to 0 while the one below is already opaque, so the
    // picture underneath shows through without both being half transparent.
    setOpacities(0.0, 1.0);
    return generation;
}

bool PlaybackSurfaceTransitionCoordinator::finishDissolve(
    const std::string& identity, std::int64_t gen, const std::optional<PlaybackSurfaceContent>& pending) {
    // promote() changes the slots, so it comes last: it runs only when the generation, phase and
    // target all match, and a stale finish leaves everything as it was.
    if (gen != generation || !phase.is(PlaybackSurfaceTransitionPhase::Kind::dissolving, identity) ||
        slots.dissolveTarget != identity || !slots.promote(identity))
        return false;
    slots.dissolveTarget.reset();
    slots.inactiveSurface().reset();
    phase = PlaybackSurfaceTransitionPhase::idle();
    incomingSurfaceReady = false;
    overlaySurfaceIndex.reset();
    // The active index has flipped, so 1.0 now belongs to the content that was dissolved in.
    setOpacities(1.0, 0.0);
    // Has to follow the cleanup above, because staging is refused while a dissolve target is set.
    if (pending)
        stageUnderneath(*pending);
    return true;
}

// The phase is not checked, only the inactive slot's content, so content placed by stageUnderneath
// can be cut to directly as well.
bool PlaybackSurfaceTransitionCoordinator::completeCut(const std::string& identity) {
    if (!slots.inactiveHolds(identity))
        return false;
    ++generation;
    phase = PlaybackSurfaceTransitionPhase::idle();
    incomingSurfaceReady = false;
    overlaySurfaceIndex.reset();
    slots.promote(identity);
    slots.inactiveSurface().reset();
    setOpacities(1.0, 0.0);
    return true;
}

// Refused while the inactive slot belongs to a cut or a dissolve, whose incoming content it would
// overwrite. Otherwise it replaces whatever was staged before and leaves the phase and generation
// unchanged.
bool PlaybackSurfaceTransitionCoordinator::stageUnderneath(const PlaybackSurfaceContent& content) {
    if (phase.kind == PlaybackSurfaceTransitionPhase::Kind::awaitingCutReadiness || slots.dissolveTarget)
        return false;
    slots.inactiveSurface() = content;
    overlaySurfaceIndex = slots.activeSurfaceIndex;
    firstOpacity = 1.0;
    secondOpacity = 1.0;
    return true;
}

// During a dissolve both the outgoing and the incoming content count as presented; content still
// waiting underneath does not.
bool PlaybackSurfaceTransitionCoordinator::isPresenting(const std::string& identity) const {
    if (slots.activeHolds(identity))
        return true;
    return phase.is(PlaybackSurfaceTransitionPhase::Kind::dissolving, identity) &&
           slots.inactiveHolds(identity);
}

// Does nothing if either slot is filled, even when only the inactive one is.
void PlaybackSurfaceTransitionCoordinator::installIfEmpty(const PlaybackSurfaceContent& content) {
    if (slots.firstSurface || slots.secondSurface)
        return;
    slots.firstSurface = content;
    slots.activeSurfaceIndex = 0;
}

double PlaybackSurfaceTransitionCoordinator::slotOpacity(int index) const {
    // Without an overlay slot the stored opacities are ignored and both slots are opaque.
    if (!overlaySurfaceIndex)
        return 1.0;
    return index == 0 ? firstOpacity : secondOpacity;
}

int PlaybackSurfaceTransitionCoordinator::slotZIndex(int index) const {
    // With no overlay slot the comparison is false for both indices, so both are at level 0.
    return overlaySurfaceIndex == index ? 1 : 0;
}

// ---- Slot keys ----

void PlaybackSurfaceSlotKeys::update(const PlaybackSurfaceSlots& slots) {
    // The old entries are kept so that a key given up in this update is still seen as taken; its
    // view belongs to the last build.
    const auto before = entries_;
    std::array<bool, 2> entering{};
    for (int index : {0, 1}) {
        auto& entry = entries_[static_cast<std::size_t>(index)];
        const auto& content = slots.slot(index);
        if (!content) {
            entry.reset();
            continue;
        }
        std::optional<std::uint64_t> playerId;
        if (content->player)
            playerId = content->player->id();
        std::string identity = content->identity();
        // A slot keeps its key while identity and player are the same. The same content on another
        // player counts as new and gets a new key.
        if (entry && entry->identity == identity && entry->playerId == playerId)
            continue;
        entry = Entry{std::move(identity), playerId, {}};
        entering[static_cast<std::size_t>(index)] = true;
    }
    // A key is in use while a view made under it is in place: the views of the last build, and the ones
    // keyed just now.
    auto inUse = [&](const std::string& key) {
        for (const auto& entry : before)
            if (entry && entry->key == key)
                return true;
        for (const auto& entry : entries_)
            if (entry && entry->key == key)
                return true;
        return false;
    };
    // Slot 0 is keyed first, so slot 1 sees its new key. If "a" stays in slot 0 and also enters
    // slot 1, the second is keyed "a#1" when the counter stood at 0. The counter only goes up
    // here, so a number is not handed out twice.
    for (std::size_t index : {0u, 1u}) {
        if (!entering[index])
            continue;
        auto& entry = *entries_[index];
        entry.key =
            inUse(entry.identity) ? entry.identity + "#" + std::to_string(++lastNumber_) : entry.identity;
    }
}

// An empty slot gives an empty key, and any index other than 0 reads the second slot.
std::string PlaybackSurfaceSlotKeys::key(int index) const {
    const auto& entry = entries_[index == 0 ? 0 : 1];
    return entry ? entry->key : std::string();
}

}  // namespace tarvello
