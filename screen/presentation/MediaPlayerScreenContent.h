// The value side of the media player screen: which content the screen hands to its unified surface, and
// which of the two player states supplies the picture. Pure functions of the application state's
// published fields, evaluated on every redraw; the inputs name the field each one is read from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/PlaybackSurfaceContent.h"
#include "engine/SplitCompositeSnapshot.h"
#include "model/Media.h"
#include "model/Playlist.h"
#include "model/PlaylistRules.h"
#include "platform/Player.h"

namespace tarvello {

// Pointers are views into the application state for the length of one call; null means absent.
struct MediaPlayerScreenInputs {
    std::shared_ptr<const SplitCompositeSnapshot> selectedSplitSnapshot{};  // AppState.selectedSplitSnapshot
    std::optional<std::string> selectedItemId{};                            // AppState.selectedItemId
    const PlaylistItem* selectedItem = nullptr;                             // AppState.selectedItem
    const Media* selectedMedia = nullptr;                                   // AppState.selectedMedia
    const PlaylistItem* currentVisualItem = nullptr;                        // AppState.currentVisualItem()
    const MediaById* mediaById = nullptr;                                   // AppState.mediaById
    std::optional<std::string> currentImageURL{};                           // AppState.currentImageURL
    std::int64_t visualPlaybackVersion = 0;                                 // AppState.visualPlaybackVersion
    std::shared_ptr<Player> parentPlayer{};  // AppState.parentPlayerState's current player
    std::shared_ptr<Player> childPlayer{};   // AppState.childPlayerState's current player
};

// What the screen shows: the selected split's snapshot (when it is the selected item's), else the current
// visual child of a mix or of an audio file with a visual, else the selected item's own media.
PlaybackSurfaceContent mediaPlayerScreenContent(const MediaPlayerScreenInputs& in);

// The content of the current item, ignoring any split snapshot.
PlaybackSurfaceContent mediaPlayerScreenCurrentItemContent(const MediaPlayerScreenInputs& in);

// The selection's picture plays on the child player state: a mix, or an audio file that has a visual item.
// (AppState.selectedItem, AppState.selectedMedia, AppState.currentVisualItem() present)
bool selectionUsesChildVisual(const PlaylistItem* selectedItem, const Media* selectedMedia,
                              bool hasCurrentVisualItem);
inline bool selectionUsesChildVisual(const MediaPlayerScreenInputs& in) {
    return selectionUsesChildVisual(in.selectedItem, in.selectedMedia, in.currentVisualItem != nullptr);
}

// A mix, or an audio file: the parent player's sound is hosted and its end watched by the surface.
bool selectionIsMixOrAudio(const PlaylistItem* selectedItem, const Media* selectedMedia);
inline bool selectionIsMixOrAudio(const MediaPlayerScreenInputs& in) {
    return selectionIsMixOrAudio(in.selectedItem, in.selectedMedia);
}

// The information overlay is drawn over the presentation: asked for (showInfoOverlay), always on for the
// playlist or forced by the item, and there is overlay data to show.
bool mediaPlayerScreenShowsInfoOverlay(bool showInfoOverlay, bool infoOverlayAlwaysOn, bool infoOverlayForced,
                                       bool hasInfoOverlayData);

}  // namespace tarvello
