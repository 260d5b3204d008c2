// What one slot of a two-slot surface shows. Every surface, the transition coordinator and the engine's
// cut-readiness fallback recognise one and the same picture only by its render identity: a new player,
// media record or image address under the same item id and version is the same content.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/SplitCompositeSnapshot.h"
#include "model/Media.h"
#include "platform/Player.h"

namespace tarvello {

struct PlaybackSurfaceContent {
    std::optional<std::string> id{};  // the item whose visual is shown
    std::int64_t version = 0;         // the visual playback version the content belongs to
    std::optional<Media> media{};
    std::optional<std::string> imageURL{};  // the still or feed image to draw
    std::shared_ptr<Player> player{};       // whose video layer or sound belongs to this content
    // Present for a split; the other fields then carry only id and version.
    std::shared_ptr<const SplitCompositeSnapshot> splitSnapshot{};

    // With a split snapshot, the snapshot's identity; otherwise "<id or none>:<version>".
    std::string identity() const;
    // A live HLS stream or a video file: drawn by a player layer.
    bool hasVideoLayer() const;
    // A still picture (an image file or a feed's picture), drawn once its pixels are decoded.
    bool hasPicture() const;
    // The surface must wait for the slot's readiness report before showing it: a video layer, a picture,
    // or a split with at least one region that has an item. Everything else counts as ready at once.
    bool requiresDisplayReadiness() const;
    // Starts the player at once at rate 1.0 when the content has a video layer, a player, the operator
    // has not paused and the output does not hold playback back.
    void playIfNeeded(bool userPaused, bool playbackBlockedByOutput) const;

    // Equal exactly when the render identities are equal.
    bool operator==(const PlaybackSurfaceContent& other) const { return identity() == other.identity(); }
};

}  // namespace tarvello
