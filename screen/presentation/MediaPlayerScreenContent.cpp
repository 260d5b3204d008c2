/*
 * Decides which content the media player screen shows and which player supplies its picture, using
 * nothing but the values passed in. The split snapshot is tried first, then the visual child of a
 * mix or audio file, then the selected item's own media. The small predicates at the top are
 * shared by the content choice and the player choice.
 */
#include "presentation/MediaPlayerScreenContent.h"

namespace tarvello {

namespace {

// Media without a cacheable part never counts as audio, so the type is read only after both null
// checks.
bool isAudioFile(const Media* media) {
    return media != nullptr && media->cacheable() != nullptr &&
           media->cacheable()->mediaType == MediaType::audio;
}

bool selectedIsMix(const PlaylistItem* selectedItem) {
    return selectedItem != nullptr && isMix(*selectedItem);
}

}  // namespace

PlaybackSurfaceContent mediaPlayerScreenCurrentItemContent(const MediaPlayerScreenInputs& in) {
    // This condition has to match selectionUsesChildVisual: that one picks the player state and
    // this one the content, and a difference would pair one item's content with the other player.
    if (selectedIsMix(in.selectedItem) ||
        (isAudioFile(in.selectedMedia) && in.currentVisualItem != nullptr)) {
        const PlaylistItem* visual = in.currentVisualItem;
        // The content takes the visual child's id, not the selected item's, so moving to the next
        // child changes the id while the selection stays the same.
        if (visual != nullptr && visual->mediaKey()) {
            PlaybackSurfaceContent content{.id = visual->id, .version = in.visualPlaybackVersion};
            if (in.mediaById != nullptr) {
                // A key with no entry leaves the media absent, but the id, image address and child
                // player are still filled in.
                if (const Media* media = mediaFor(*visual, *in.mediaById))
                    content.media = *media;
            }
            content.imageURL = in.currentImageURL;
            content.player = in.childPlayer;
            return content;
        }
        // A mix with no visual item, or a visual item without a media key, gives content with
        // neither media nor player, under the selected item's id.
        return PlaybackSurfaceContent{.id = in.selectedItemId, .version = in.visualPlaybackVersion};
    }
    PlaybackSurfaceContent content{.id = in.selectedItemId, .version = in.visualPlaybackVersion};
    if (in.selectedMedia != nullptr)
        content.media = *in.selectedMedia;
    content.imageURL = in.currentImageURL;
    content.player = in.parentPlayer;
    return content;
}

PlaybackSurfaceContent mediaPlayerScreenContent(const MediaPlayerScreenInputs& in) {
    const auto& snapshot = in.selectedSplitSnapshot;
    // A snapshot for item "a" is ignored once "b" is selected, or when nothing is selected, so a
    // split left over from an earlier selection is not shown.
    if (snapshot && in.selectedItemId && *in.selectedItemId == snapshot->item().id) {
        return PlaybackSurfaceContent{
            .id = snapshot->item().id, .version = snapshot->playbackVersion(), .splitSnapshot = snapshot};
    }
    return mediaPlayerScreenCurrentItemContent(in);
}

// Wider than selectionUsesChildVisual: an audio file with no visual item is true here and false
// there.
bool selectionIsMixOrAudio(const PlaylistItem* selectedItem, const Media* selectedMedia) {
    return selectedIsMix(selectedItem) || isAudioFile(selectedMedia);
}

bool selectionUsesChildVisual(const PlaylistItem* selectedItem, const Media* selectedMedia,
                              bool hasCurrentVisualItem) {
    if (selectedIsMix(selectedItem))
        return true;
    return isAudioFile(selectedMedia) && hasCurrentVisualItem;
}

bool mediaPlayerScreenShowsInfoOverlay(bool showInfoOverlay, bool infoOverlayAlwaysOn, bool infoOverlayForced,
                                       bool hasInfoOverlayData) {
    return (showInfoOverlay || infoOverlayAlwaysOn || infoOverlayForced) && hasInfoOverlayData;
}

}  // namespace tarvello
