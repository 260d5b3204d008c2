// The dissolve boundary: one dissolve duration before a playing item's end the next item is selected
// early, so that the crossfade ends together with the outgoing media.
#include "engine/AppStateParts.h"
#include "model/PlaylistRules.h"

namespace tarvello {

namespace {

bool isDissolvableMedia(const std::optional<Media>& media) {
    return media && media->isDissolvable();
}

bool isPlayedByPlayer(const std::optional<Media>& media) {
    return media && media->isPlayerMedia();
}

// The child after the current one on the track, back to the first past the end when `wraps`.
std::optional<PlaylistItem> followingMixChild(const SelectedMix& mix, MixTrack track, bool wraps) {
    const auto& order = mix.order(track);
    auto following = static_cast<std::size_t>(*mix.position(track) + 1);
    if (following >= order.size()) {
        if (!wraps || order.empty())
            return std::nullopt;
        following = 0;
    }
    if (const auto* child = mix.child(order[following]))
        return *child;
    return std::nullopt;
}

}  // namespace

void AppState::dissolveBoundaryReached(const PlaylistItem& item) {
    if (!item.transition)
        return;
    const auto& selected = selectedItem.get();

    if (item.mixTrack == MixTrack::visual) {
        if (!isDissolvableMedia(mediaFor(item)) || !selected || !isMix(*selected) ||
            mixDriverTrack() != MixTrack::visual) {
            return;
        }
        auto current = mixItem(MixTrack::visual);
        if (!current || current->id != item.id || !mix_.position(MixTrack::visual))
            return;
        if (item.nextAction == NextAction::pause)
            return;
        if (item.nextAction == NextAction::next) {
            auto child = followingMixChild(mix_, MixTrack::visual, playlistWrapLandsOnSelf());
            if (!child || !isDissolvableMedia(mediaFor(*child)))
                return;
        }
        mixTrackEnded(MixTrack::visual, true);
        return;
    }

    if (item.mixTrack == MixTrack::audio) {
        if (!isPlayedByPlayer(mediaFor(item)) || !selected || !isMix(*selected))
            return;
        auto current = mixItem(MixTrack::audio);
        if (!current || current->id != item.id || !mix_.position(MixTrack::audio))
            return;
        if (item.nextAction == NextAction::pause)
            return;
        if (item.nextAction == NextAction::next) {
            // A mix driven by its sound ends with its last audio child; otherwise the sound wraps.
            auto child = followingMixChild(mix_, MixTrack::audio, mixDriverTrack() != MixTrack::audio);
            if (!child || !isPlayedByPlayer(mediaFor(*child)))
                return;
        }
        mixTrackEnded(MixTrack::audio, true);
        return;
    }

    const Playlist* playlist = selectedPlaylistRecord();
    if (!isPlayedByPlayer(mediaFor(item)) || !selected || selected->id != item.id || !selectedIndex.get() ||
        !playlist) {
        return;
    }
    const std::int64_t index = *selectedIndex.get();
    switch (item.nextAction) {
        case NextAction::pause:
            return;
        case NextAction::loop:
            selectItem(index, {.automatic = true, .forceRestart = true, .recordPlay = false});
            return;
        case NextAction::next:
            break;
    }
    const auto following = nextPlayableIndex(index, *playlist, itemsById.get(), &mediaById.get(), true);
    if (!following)
        return;
    const std::int64_t target = *following;
    const auto& ids = playlist->itemIds;
    if (target < 0 || target >= static_cast<std::int64_t>(ids.size()))
        return;
    auto next = itemsById.get().find(ids[static_cast<std::size_t>(target)]);
    if (next == itemsById.get().end())
        return;
    // A mix starts at the ordinary end of the item; a split has no media and so never starts early.
    if (isMix(next->second) || !isDissolvableMedia(mediaFor(next->second)))
        return;
    selectItem(target, {.automatic = true});
}

}  // namespace tarvello
