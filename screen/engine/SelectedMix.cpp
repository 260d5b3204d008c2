/*
 * Keeps a mix as one map of child records plus, for each track, a list of ids and a position, so
 * the tracks can move apart while sharing the records. Starting and refreshing replace all of it
 * together, and leaving empties it. Reading the current child joins the parts again: position to
 * id, then id to record.
 */
#include "engine/SelectedMix.h"

namespace tarvello {

namespace {

std::optional<std::int64_t> firstPosition(const std::vector<std::string>& order) {
    return order.empty() ? std::nullopt : std::optional<std::int64_t>(0);
}

std::optional<std::int64_t> asPosition(const std::optional<std::size_t>& index) {
    if (!index)
        return std::nullopt;
    return static_cast<std::int64_t>(*index);
}

}  // namespace

// The pointer leads into the map and holds only until start, refresh or leave clears it.
const PlaylistItem* SelectedMix::child(const std::string& id) const {
    auto found = children_.find(id);
    return found == children_.end() ? nullptr : &found->second;
}

std::optional<PlaylistItem> SelectedMix::current(MixTrack track) const {
    const Track& on = trackOf(track);
    // Checked on each read, because moveTo and reorder change position and order separately: with
    // three ids, position 3 gives none.
    if (!on.position || *on.position < 0 || *on.position >= static_cast<std::int64_t>(on.order.size()))
        return std::nullopt;
    if (const auto* found = child(on.order[static_cast<std::size_t>(*on.position)]))
        return *found;
    return std::nullopt;
}

void SelectedMix::keepChildren(const std::vector<PlaylistItem>& children) {
    children_.clear();
    for (const auto& item : children)
        children_.emplace(item.id, item);  // a repeated id keeps its first record
}

void SelectedMix::start(const std::vector<PlaylistItem>& children, std::vector<std::string> audioOrder,
                        std::vector<std::string> visualOrder) {
    keepChildren(children);
    audio_.order = std::move(audioOrder);
    visual_.order = std::move(visualOrder);
    audio_.position = firstPosition(audio_.order);
    visual_.position = firstPosition(visual_.order);
}

void SelectedMix::refresh(const std::vector<PlaylistItem>& children, MixTrackQueueUpdate audio,
                          MixTrackQueueUpdate visual) {
    keepChildren(children);
    audio_.order = std::move(audio.order);
    visual_.order = std::move(visual.order);
    audio_.position = asPosition(audio.index);
    visual_.position = asPosition(visual.index);
}

void SelectedMix::leave() {
    children_.clear();
    audio_ = {};
    visual_ = {};
}

}  // namespace tarvello
