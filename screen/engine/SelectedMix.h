// The selected mix: its children, the play order and position of each of its two tracks, and the audio
// child heard last (which a reshuffle does not repeat at once, also in the next mix).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Playlist.h"
#include "model/PlaylistRules.h"

namespace tarvello {

class SelectedMix {
  public:
    // The children by id.
    const std::map<std::string, PlaylistItem>& children() const { return children_; }
    const PlaylistItem* child(const std::string& id) const;
    // The track's children in playing order, and the position on it.
    const std::vector<std::string>& order(MixTrack track) const { return trackOf(track).order; }
    std::optional<std::int64_t> position(MixTrack track) const { return trackOf(track).position; }
    // The child at the track's position: none when the position is outside the order or the child unknown.
    std::optional<PlaylistItem> current(MixTrack track) const;
    const std::optional<std::string>& lastAudioItemId() const { return lastAudioItemId_; }

    // A mix starts from the first child of each track. A repeated child id keeps its first record.
    void start(const std::vector<PlaylistItem>& children, std::vector<std::string> audioOrder,
               std::vector<std::string> visualOrder);
    // New content: the children again, with each track's order and position as the update keeps them.
    void refresh(const std::vector<PlaylistItem>& children, MixTrackQueueUpdate audio,
                 MixTrackQueueUpdate visual);
    void moveTo(MixTrack track, std::optional<std::int64_t> position) { trackOf(track).position = position; }
    void reorder(MixTrack track, std::vector<std::string> order) { trackOf(track).order = std::move(order); }
    void noteAudioHeard(std::string itemId) { lastAudioItemId_ = std::move(itemId); }
    // No mix is selected any more; the audio child heard last is still remembered.
    void leave();

  private:
    struct Track {
        std::vector<std::string> order;
        std::optional<std::int64_t> position;
    };
    const Track& trackOf(MixTrack track) const { return track == MixTrack::audio ? audio_ : visual_; }
    Track& trackOf(MixTrack track) { return track == MixTrack::audio ? audio_ : visual_; }
    void keepChildren(const std::vector<PlaylistItem>& children);

    std::map<std::string, PlaylistItem> children_;
    Track audio_;
    Track visual_;
    std::optional<std::string> lastAudioItemId_;
};

}  // namespace tarvello
