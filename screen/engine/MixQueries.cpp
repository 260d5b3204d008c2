// What plays now inside a mix, the media lookup by an item's media key, the dissolve duration rule, the
// audio shuffle and the mix trace line.
#include <cmath>

#include "base/Log.h"
#include "base/ValueText.h"
#include "engine/AppStateParts.h"
#include "engine/MixTracks.h"
#include "engine/PlayerItems.h"

namespace tarvello {

namespace {

// No track gives "nil"; a track gives the long form, such as "Optional(screen.MixTrack.audio)",
// where mixTrackName gives the bare word.
std::string describeTrack(const std::optional<MixTrack>& track) {
    if (!track)
        return "nil";
    return std::string("Optional(screen.MixTrack.") + (*track == MixTrack::audio ? "audio" : "visual") + ")";
}

}  // namespace

const char* mixTrackName(MixTrack track) {
    return track == MixTrack::audio ? "audio" : "visual";
}

std::optional<PlaylistItem> firstVisualTrackChild(const std::vector<PlaylistItem>& items) {
    for (const auto& item : items)
        if (item.mixTrack == MixTrack::visual)
            return item;
    return std::nullopt;
}

std::optional<PlaylistItem> firstAudioTrackChild(const std::vector<PlaylistItem>& items) {
    for (const auto& item : items)
        if (item.mixTrack == MixTrack::audio)
            return item;
    return std::nullopt;
}

// An elapsed time of exactly 0 gives nothing, not the full total. Past the end the result stays at
// 0: total 10 and elapsed 12 give 0.0, and 10 and 4 give 6.0.
std::optional<double> remainingSeconds(double total, double elapsed) {
    if (!std::isfinite(total) || !std::isfinite(elapsed) || total <= 0 || elapsed <= 0)
        return std::nullopt;
    return std::max(total - elapsed, 0.0);
}

// Both an item without a media key and a key that mediaById does not hold give nothing, so callers
// can't tell the two apart.
std::optional<Media> AppState::mediaFor(const PlaylistItem& item) const {
    const auto& key = item.mediaKey();
    if (!key)
        return std::nullopt;
    auto found = mediaById.get().find(*key);
    if (found == mediaById.get().end())
        return std::nullopt;
    return found->second;
}

// The result follows the order of `ids` and repeats an item whose id is repeated. Unknown ids are
// dropped, so the result can be shorter and its indices need not match those of `ids`.
std::vector<PlaylistItem> AppState::itemsForIds(const std::vector<std::string>& ids) const {
    std::vector<PlaylistItem> result;
    for (const auto& id : ids) {
        auto found = itemsById.get().find(id);
        if (found != itemsById.get().end())
            result.push_back(found->second);
    }
    return result;
}

double AppState::dissolveDuration(const PlaylistItem* item) {
    if (!item || !item->transitionDuration)
        return 0.5;
    const double value = *item->transitionDuration;
    // Only half-second steps from 0.5 to 10 count, and doubling must give a whole number: 2.5
    // becomes 5 and is kept, 2.3 becomes 4.6 and is not. A value out of range falls back to 0.5
    // instead of being clamped, so 12 gives 0.5 and not 10.
    if (!std::isfinite(value) || value < 0.5 || value > 10 || std::floor(value * 2) != value * 2)
        return 0.5;
    return value;
}

std::vector<std::string> AppState::shuffledMixAudioOrder(std::vector<std::string> ids) {
    // Fisher-Yates over the injected random source, so that tests can pin the order.
    for (std::size_t i = ids.size(); i > 1; --i) {
        // `j` may equal i - 1, which leaves that id where it is; without this case some orders
        // could never come up. The loop stops before i = 1, so empty and single lists use no
        // random number.
        const std::size_t j = static_cast<std::size_t>(randomNumber() % i);
        std::swap(ids[i - 1], ids[j]);
    }
    // A new round must not open with the child that was heard last, or it would play twice in a
    // row.
    const auto& heardLast = mix_.lastAudioItemId();
    if (ids.size() >= 2 && heardLast && ids.front() == *heardLast) {
        for (std::size_t k = 1; k < ids.size(); ++k) {
            // Ids may repeat, so the swap looks for the first one that differs: with "a" heard
            // last, a, a, b becomes b, a, a. When all ids are equal the order stays.
            if (ids[k] != ids.front()) {
                std::swap(ids.front(), ids[k]);
                break;
            }
        }
    }
    return ids;
}

// The answer is worked out on each call from the selected item's setting and the children that
// mix_ holds now, so it can change as soon as mix_ is refreshed. Outside a mix there is no driver.
std::optional<MixTrack> AppState::mixDriverTrack() const {
    const auto& selected = selectedItem.get();
    if (!selected || !isMix(*selected))
        return std::nullopt;
    std::vector<PlaylistItem> children;
    for (const auto& [id, child] : mix_.children())
        children.push_back(child);
    return effectiveMixDriver(selected->mixDriver, children);
}

std::optional<PlaylistItem> AppState::mixItem(MixTrack track) const {
    return mix_.current(track);
}

// The visual track plays on the child wrapper and the audio track on the parent wrapper. Without a
// driver the result is null, unlike currentPlayerState, which then falls back to the parent.
std::shared_ptr<AVPlayerState> AppState::driverPlayerState() const {
    auto driver = mixDriverTrack();
    if (!driver)
        return nullptr;
    return *driver == MixTrack::visual ? childPlayerState.get() : parentPlayerState.get();
}

std::optional<PlaylistItem> AppState::currentDriverItem() const {
    auto driver = mixDriverTrack();
    if (!driver)
        return std::nullopt;
    return mixItem(*driver);
}

const std::shared_ptr<AVPlayerState>& AppState::currentPlayerState() const {
    // An empty driver compares unequal to visual, so a selection that is not a mix takes the
    // parent wrapper. The reference is to the published wrapper, not to a copy of the pointer.
    return mixDriverTrack() == MixTrack::visual ? childPlayerState.get() : parentPlayerState.get();
}

// For a mix this is the driver's current child, never the mix itself, and it is empty when the
// driver track has no child.
std::optional<PlaylistItem> AppState::currentPlayingItem() const {
    const auto& selected = selectedItem.get();
    if (selected && isMix(*selected))
        return currentDriverItem();
    return selected;
}

// The selection is not consulted: a player on either wrapper or a shown image is enough.
bool AppState::isMixActive() const {
    return parentPlayerState.get()->currentPlayer || childPlayerState.get()->currentPlayer ||
           currentImageURL.get().has_value();
}

bool AppState::isMixTrackLoaded(MixTrack track) const {
    if (track == MixTrack::audio)
        return parentPlayerState.get()->currentPlayer != nullptr;
    // An image has no player, so the visual track also counts as loaded while an image address is
    // set.
    return childPlayerState.get()->currentPlayer != nullptr || currentImageURL.get().has_value();
}

bool AppState::playlistWrapLandsOnSelf() const {
    const Playlist* playlist = selectedPlaylistRecord();
    if (!selectedIndex.get() || !playlist)
        return false;
    // Wrapping lands on the selected item only when no playable item follows it and it is the first.
    const auto next =
        nextPlayableIndex(*selectedIndex.get(), *playlist, itemsById.get(), &mediaById.get(), true);
    return next && *next == *selectedIndex.get();
}

// The published child selection follows the driver track, so this has to run after a change of
// driver, position or children.
void AppState::syncSelectedChildFromDriver() {
    auto driver = mixDriverTrack();
    if (!driver)
        return;
    const auto index = mix_.position(*driver);
    const auto child = mixItem(*driver);
    // The pointer refers to the local `child` and is valid only during this call; a track without
    // a current child passes null and no media.
    selection_.showMixChild(index, child ? &*child : nullptr, child ? mediaFor(*child) : std::nullopt);
}

// The fields are read at the moment of the call, so where it is placed among other steps decides
// which state the line shows. Both forms end with the uptime.
void AppState::mixTrace(const std::string& event) {
    const auto& selected = selectedItem.get();
    std::string line = "mix trace event=" + event;
    if (selected && isMix(*selected)) {
        auto visual = mixItem(MixTrack::visual);
        auto audio = mixItem(MixTrack::audio);
        line += " driver=" + describeTrack(mixDriverTrack()) + " visual=" + (visual ? visual->id : "none") +
                " visualIndex=" + describeOptional(mix_.position(MixTrack::visual)) +
                " audio=" + (audio ? audio->id : "none") +
                " audioIndex=" + describeOptional(mix_.position(MixTrack::audio)) +
                " pendingImageTimer=" + dissolve_.imageAwaitingCrossfade().value_or("none") +
                " imageTimer=" + imageDwell_.itemId().value_or("none") +
                " imageElapsed=" + fixed3(imageDwell_.elapsed()) +
                " imageTimerActive=" + describeBool(imageDwell_.isRunning()) +
                " userPaused=" + describeBool(userPaused.get()) +
                " transition=" + unifiedVisualTransitionItemId.get().value_or("none") +
                " transitionVersion=" + std::to_string(unifiedVisualTransitionVersion.get()) +
                " hasImage=" + describeBool(currentImageURL.get().has_value());
    } else {
        line += " selected=non-mix userPaused=" + describeBool(userPaused.get());
    }
    line += " uptime=" + fixed3(loop().uptime());
    playbackLine(loop(), line);
}

}  // namespace tarvello
