// Placeholder of the item selection until the playback coordinator lands: records the call and sets the
// selection.
#include <sstream>

#include "state/AppState.h"

namespace tarvello {

namespace {
std::string text(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "nil";
}
std::string text(const std::optional<std::string>& value) {
    return value ? *value : "nil";
}
const char* text(bool value) {
    return value ? "true" : "false";
}
}  // namespace

void AppState::selectItem(std::int64_t index, std::optional<std::int64_t> childIndex,
                          std::optional<std::string> childItemId, bool automatic, bool forceRestart,
                          bool countPlay) {
    std::ostringstream call;
    call << "selectItem(" << index << ", " << text(childIndex) << ", " << text(childItemId) << ", "
         << text(automatic) << ", " << text(forceRestart) << ", " << text(countPlay) << ")";
    placeholderCalls.push_back(call.str());

    const auto& playlistId = selectedPlaylist.get();
    if (!playlistId)
        return;
    auto playlist = playlistsById.get().find(*playlistId);
    if (playlist == playlistsById.get().end() || index < 0 ||
        index >= static_cast<std::int64_t>(playlist->second.itemIds.size())) {
        return;
    }
    const std::string id = playlist->second.itemIds[static_cast<std::size_t>(index)];
    auto item = itemsById.get().find(id);
    if (item == itemsById.get().end())
        return;
    const PlaylistItem selected = item->second;
    selectedIndex = index;
    selectedItemId = id;
    selectedItem = selected;
    if (countPlay)
        recordPlay(selected);
}

void AppState::stopPlayback(bool clear, bool pause) {
    placeholderCalls.push_back(std::string("stopPlayback(") + text(clear) + ", " + text(pause) + ")");
}

void AppState::recordPlay(const PlaylistItem& item) {
    if (item.mediaId) {
        auto counts = mediaPlayCountById.get();
        counts[*item.mediaId] += 1;
        mediaPlayCountById = std::move(counts);
    }
    if (item.externalMediaId) {
        auto counts = externalMediaPlayCountById.get();
        counts[*item.externalMediaId] += 1;
        externalMediaPlayCountById = std::move(counts);
    }
}

}  // namespace tarvello
