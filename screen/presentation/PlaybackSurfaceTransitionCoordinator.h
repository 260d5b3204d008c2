// The state machine of every two-slot surface (the unified surface and each split region): which slot shows
// which content, which lies on top, how opaque each is, and in which phase a change of content stands. It
// draws, times and animates nothing; its owner keeps one as view state, applies an operation, stores the
// result, draws the slots from its fields and runs the dissolve animation and its delayed finish.
//
// Drawing contract: each slot with content is drawn, keyed by PlaybackSurfaceSlotKeys. While
// overlaySurfaceIndex is set, slot 0 is drawn at firstOpacity and slot 1 at secondOpacity, and the slot it
// names lies above the other; while it is absent both are fully opaque and neither is raised.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/PlaybackSurfaceContent.h"

namespace tarvello {

// A phase with the render identity of the incoming content (empty for idle).
struct PlaybackSurfaceTransitionPhase {
    enum class Kind {
        awaitingReadiness,     // dissolve prepared; starts once the incoming content is ready and asked for
        awaitingCutReadiness,  // cut prepared under the current picture; happens once the incoming is ready
        dissolving,            // the outgoing content on top fades out over the incoming one
        idle,                  // no change under way
    };

    Kind kind = Kind::idle;
    std::string identity{};

    static PlaybackSurfaceTransitionPhase idle() { return {}; }
    static PlaybackSurfaceTransitionPhase awaitingReadiness(std::string identity) {
        return {Kind::awaitingReadiness, std::move(identity)};
    }
    static PlaybackSurfaceTransitionPhase awaitingCutReadiness(std::string identity) {
        return {Kind::awaitingCutReadiness, std::move(identity)};
    }
    static PlaybackSurfaceTransitionPhase dissolving(std::string identity) {
        return {Kind::dissolving, std::move(identity)};
    }

    bool is(Kind k, const std::string& id) const { return kind == k && identity == id; }
    bool isIdle() const { return kind == Kind::idle; }
    bool operator==(const PlaybackSurfaceTransitionPhase&) const = default;

    // For log lines: the case name, with the identity in parentheses and double quotes when it has one,
    // e.g. dissolving("item-1:4").
    std::string description() const;
};

const char* toString(PlaybackSurfaceTransitionPhase::Kind kind);

struct PlaybackSurfaceSlots {
    std::optional<PlaybackSurfaceContent> firstSurface{};   // slot 0
    std::optional<PlaybackSurfaceContent> secondSurface{};  // slot 1
    int activeSurfaceIndex = 0;  // the slot on screen (the outgoing one while a change is under way)
    std::optional<std::string> dissolveTarget{};  // identity being dissolved in

    int inactiveSurfaceIndex() const { return activeSurfaceIndex == 0 ? 1 : 0; }
    std::optional<PlaybackSurfaceContent>& slot(int index) {
        return index == 0 ? firstSurface : secondSurface;
    }
    const std::optional<PlaybackSurfaceContent>& slot(int index) const {
        return index == 0 ? firstSurface : secondSurface;
    }
    std::optional<PlaybackSurfaceContent>& activeSurface() { return slot(activeSurfaceIndex); }
    const std::optional<PlaybackSurfaceContent>& activeSurface() const { return slot(activeSurfaceIndex); }
    std::optional<PlaybackSurfaceContent>& inactiveSurface() { return slot(inactiveSurfaceIndex()); }
    const std::optional<PlaybackSurfaceContent>& inactiveSurface() const {
        return slot(inactiveSurfaceIndex());
    }

    // An empty slot matches no identity.
    bool activeHolds(const std::string& identity) const;
    bool inactiveHolds(const std::string& identity) const;

    // When the inactive slot holds `identity`: it becomes the active slot and the dissolve target is
    // cleared; the former active content stays in its slot for the caller to empty.
    bool promote(const std::string& identity);
    // When `identity` is the dissolve target and the inactive slot holds it: it becomes active, the target
    // is cleared and the former active slot emptied. Returns the promoted content.
    std::optional<PlaybackSurfaceContent> promoteDissolveTarget(const std::string& identity);
    // Removes and returns the inactive content; with an identity, only when the inactive slot holds it.
    std::optional<PlaybackSurfaceContent> takeInactiveSurface(const std::optional<std::string>& identity);

    // The first of the two given contents, in order, whose identity is `identity`.
    static std::optional<PlaybackSurfaceContent> surfaceWithIdentity(
        const std::string& identity, const std::optional<PlaybackSurfaceContent>& first,
        const std::optional<PlaybackSurfaceContent>& second);

    bool operator==(const PlaybackSurfaceSlots&) const = default;
};

// What stopping a change did: the content that left the surface (its owner pauses its player) and the
// content that became the active one.
struct PlaybackSurfaceTransitionInterruption {
    std::optional<PlaybackSurfaceContent> retiredSurface{};
    std::optional<PlaybackSurfaceContent> promotedSurface{};

    bool operator==(const PlaybackSurfaceTransitionInterruption&) const = default;
};

struct PlaybackSurfaceTransitionCoordinator {
    PlaybackSurfaceSlots slots{};
    PlaybackSurfaceTransitionPhase phase{};
    // Counts changes of presentation; a delayed dissolve finish acts only while its generation is current.
    std::int64_t generation = 0;
    double firstOpacity = 1.0;                 // slot 0, while an overlay slot is set
    double secondOpacity = 0.0;                // slot 1, while an overlay slot is set
    std::optional<int> overlaySurfaceIndex{};  // the slot drawn above the other
    bool incomingSurfaceReady = false;         // the incoming content of awaitingReadiness is ready

    static PlaybackSurfaceTransitionCoordinator initial() { return {}; }

    // Stops the change under way (a dissolve is completed at once), then resets: a new generation, idle,
    // no overlay slot, the active slot opaque and the inactive one transparent.
    PlaybackSurfaceTransitionInterruption interrupt();
    // Puts the content into the inactive slot for a dissolve, the outgoing content on top.
    PlaybackSurfaceTransitionInterruption prepareIncoming(const PlaybackSurfaceContent& content, bool ready);
    // Replaces the active content at once and empties the inactive slot.
    PlaybackSurfaceTransitionInterruption showImmediately(const PlaybackSurfaceContent& content);
    // Puts the content into the inactive slot for a cut, hidden under the current picture.
    PlaybackSurfaceTransitionInterruption prepareCut(const PlaybackSurfaceContent& content);
    // The incoming content of a prepared dissolve reports ready.
    bool markIncomingReady(const std::string& identity);
    // Starts the prepared dissolve (call inside the dissolve's animation); the generation to hand to the
    // delayed finish, or nothing when the dissolve cannot start.
    std::optional<std::int64_t> beginDissolve(const std::string& identity);
    // Ends the dissolve begun with `generation`; the pending content, when given, is staged underneath.
    bool finishDissolve(const std::string& identity, std::int64_t generation,
                        const std::optional<PlaybackSurfaceContent>& pending);
    // Makes the inactive content with this identity the picture, from any phase.
    bool completeCut(const std::string& identity);
    // Pre-builds the next content in the inactive slot under the current picture; refused while a cut
    // waits or a dissolve is prepared or running.
    bool stageUnderneath(const PlaybackSurfaceContent& content);
    // The content with this identity is (or is becoming, in a dissolve) the picture.
    bool isPresenting(const std::string& identity) const;
    // Fills slot 0 of an empty surface (both slots empty) and makes it active; touches only the slots.
    void installIfEmpty(const PlaybackSurfaceContent& content);

    // The drawing contract, per slot (0 or 1): its opacity and its stacking order.
    double slotOpacity(int index) const;
    int slotZIndex(int index) const;

    bool operator==(const PlaybackSurfaceTransitionCoordinator&) const = default;

  private:
    void reset();
    void setOpacities(double active, double inactive);
};

// The keys under which an owner makes the two slots' views. Two contents can bear one render identity
// (the prepared next item staged under the picture of the same item), so a content entering a slot is
// keyed by its identity only while no view in place has that key, and by the identity and a number
// otherwise; it keeps its key for as long as it stays in its slot. A newcomer thus always gets a view, and
// a video layer, of its own and never takes over the one on screen.
class PlaybackSurfaceSlotKeys {
  public:
    // Follows the slots as the owner draws them now; call on every build before reading the keys.
    void update(const PlaybackSurfaceSlots& slots);
    // The key of slot 0 or 1 as of the last update; empty for an empty slot.
    std::string key(int index) const;

  private:
    struct Entry {
        std::string identity;
        std::optional<std::uint64_t> playerId;  // a new player is a new content, whatever its identity
        std::string key;
    };
    std::array<std::optional<Entry>, 2> entries_{};
    std::uint64_t lastNumber_ = 0;
};

}  // namespace tarvello
