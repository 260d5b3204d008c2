// What one selection asks for and what it leaves, resolved before the selection changes anything; shared
// by the steps of `AppState::selectItem`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/AppState.h"
#include "engine/PlaybackOptions.h"
#include "model/Media.h"
#include "model/Playlist.h"

namespace tarvello {

// The optional's value, or null: the dissolve rules take an absent item or media as a null pointer.
template <typename T>
const T* valueOrNull(const std::optional<T>& value) {
    return value ? &*value : nullptr;
}

struct AppState::SelectionRequest {
    std::int64_t index = 0;
    SelectOptions options;
    // A copy: the playlist may change under the steps that follow.
    Playlist playlist;
    PlaylistItem item;
    // The selection before this one.
    std::optional<std::int64_t> currentIndex{};
    std::optional<PlaylistItem> previous{};
    // Another item (or the same one restarted), or another child of the same item.
    bool itemChange = false;
    bool childChange = false;

    // What is being left: the item on screen (a child, a mix's visual child, or the item itself) and the
    // item heard, their media, and the item whose transition decides a dissolve.
    std::optional<PlaylistItem> outgoingVisual{};
    std::optional<PlaylistItem> outgoingAudio{};
    std::optional<Media> outgoingMedia{};
    std::optional<Media> outgoingAudioMedia{};
    std::optional<PlaylistItem> transitionSource{};

    bool sameIndex() const { return currentIndex && *currentIndex == index; }
};

}  // namespace tarvello
