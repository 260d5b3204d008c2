// Where the presentation is, as the control page sees it, and where the page may start it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/Playlist.h"

namespace tarvello {

class AppState;

struct WebRemoteActiveItem {
    Playlist playlist{};
    std::int64_t index = 0;                    // of the top-level item in the playlist's itemIds
    PlaylistItem parent{};                     // that top-level item
    std::optional<std::int64_t> childIndex{};  // of the shown child in the parent's childItemIds
    PlaylistItem visibleItem{};                // the shown child, or the parent itself
};

struct WebRemoteSelection {
    std::int64_t index = 0;
    std::optional<std::int64_t> childIndex{};  // a child of a split or of an audio item with slides
    std::optional<std::string> mixItemId{};    // a child of a mix

    bool operator==(const WebRemoteSelection&) const = default;
};

// The child when the parent lists it and it belongs to the playlist and names the parent.
std::optional<PlaylistItem> webRemoteChildItem(const AppState& state, const std::string& childId,
                                               const PlaylistItem& parent, const std::string& playlistId);

// Whether the page shows the child as an entry of its own: a child on a mix's driving track of that track's
// kind, or a slide (image or video) over a cached audio file. Never a child without media or a stream.
bool isWebRemoteVisibleChild(const AppState& state, const PlaylistItem& child, const PlaylistItem& parent);

// Nothing unless the selection resolves to a known top-level item of the selected playlist (a selected child
// that no longer qualifies resolves to nothing).
std::optional<WebRemoteActiveItem> webRemoteActiveItem(const AppState& state);

// Where the entry of the playlist's remote item list with this id plays; nothing for an id the list does
// not hold or an item that cannot play.
std::optional<WebRemoteSelection> webRemoteSelection(const AppState& state, const std::string& itemId,
                                                     const Playlist& playlist);

// Rebuilds the stack as home, playlist, media player and starts the selection afresh, also when it is the
// one already playing.
void startWebRemoteSelection(AppState& state, const Playlist& playlist, const WebRemoteSelection& selection);

}  // namespace tarvello
