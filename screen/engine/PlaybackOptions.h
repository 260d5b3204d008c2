// How the coordinator's operations are asked to select, step, load and start; each is given with designated
// initialisers, leaving out what keeps its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/Playlist.h"

namespace tarvello {

// How playback stops: `pause` pauses the player first, `clear` also forgets it (and the address and item).
struct StopOptions {
    bool clear = false;
    bool pause = false;
};

// How `selectItem` selects; the defaults are the operator's choice of an item, counted as a play.
struct SelectOptions {
    // The child to show (of an audio item), or to start the mix's driver track at.
    std::optional<std::int64_t> childIndex{};
    std::optional<std::string> childItemId{};
    // Playback moved on by itself (an item's end, a boundary, a timer), not the operator.
    bool automatic = false;
    // The selected index counts as a change of item (a looping item dissolving onto itself).
    bool forceRestart = false;
    bool recordPlay = true;
};

// How `nextItem` steps.
struct StepOptions {
    // Past the last item back to the first (and from the last child back to the first).
    bool wrap = false;
    // To the next item, not to the next child or the mix's next driver child.
    bool skipChildren = false;
    bool automatic = false;
};

// How `advanceMixTrack` steps a mix track.
struct MixStepOptions {
    // Past the track's last child back to its first, without leaving the mix.
    bool wrap = false;
    bool automatic = false;
};

// How a track of a mix takes over from what played before it.
struct MixHandover {
    std::optional<PlaylistItem> outgoing{};
    bool dissolve = false;
    std::optional<double> dissolveDuration{};
};

// How `startMix` starts a mix.
struct MixStartOptions {
    // The child the driver track starts at (its first when none or unknown).
    std::optional<std::string> childItemId{};
    MixHandover visual{};
    MixHandover audio{};
};

// How `loadMixTrack` loads the current child of a track.
struct MixTrackLoadOptions {
    // The child the track leaves.
    std::optional<PlaylistItem> outgoing{};
    // Whether it dissolves; none: when the outgoing child has a transition (and the media allow it).
    std::optional<bool> dissolve{};
    // The dissolve's duration; none: the outgoing child's.
    std::optional<double> dissolveDuration{};
    // Audio track: the new child waits, silent, for the visual track's dissolve to start.
    bool waitsForVisual = false;
    bool autoPlay = true;
    bool recordPlay = true;
};

// How `loadOnPlayerState` loads: on the child wrapper instead of the parent, and as the wrapper loads.
struct LoadOptions {
    bool onChild = false;
    bool replace = false;
    bool autoPlay = false;
    bool pausePrevious = false;
};

}  // namespace tarvello
