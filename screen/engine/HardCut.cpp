// The early hard cut: when the prepared next item and its layer are ready, the prepared player becomes
// the current one just before the outgoing item ends, and the surface cuts to the slot staged beneath the
// picture. Also the surface's 5 s fallback for a cut whose new content never reports ready.
#include "engine/AppStateParts.h"
#include "engine/PlaybackSurfaceContent.h"
#include "engine/PlayerItems.h"
#include "model/PlaylistRules.h"

namespace tarvello {

namespace {

const char* text(bool value) {
    return value ? "true" : "false";
}

}  // namespace

bool AppState::performHardCut() {
    if (userPaused.get() || playbackBlockedByOutput() || !preparedNext_.readyToCut())
        return false;
    if (!preparedNextItemId.get() || !preparedNextMedia.get() || !preparedNextPlayer.get())
        return false;
    const std::string id = *preparedNextItemId.get();
    auto found = itemsById.get().find(id);
    if (found == itemsById.get().end())
        return false;
    const PlaylistItem item = found->second;
    const Media media = *preparedNextMedia.get();
    auto prepared = preparedNextPlayer.get();

    auto outgoing = parentPlayerState.get()->currentPlayer;
    parentPlayerState.get()->adoptPreparedPlayer(prepared, item, media);

    selection_.clearChild();
    recordPlay(item);

    std::optional<std::int64_t> index;
    if (const Playlist* playlist = selectedPlaylistRecord()) {
        const auto& ids = playlist->itemIds;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == id) {
                index = static_cast<std::int64_t>(i);
                break;
            }
        }
    }
    selection_.show(index, item, media);
    if (index) {
        auto entries = previewItems();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].playlistIndex == *index) {
                previewFocusedIndex = static_cast<std::int64_t>(i);
                break;
            }
        }
    }
    hudSeekVersion = hudSeekVersion.get() + 1;

    prepared->playImmediately(1.0);
    hardCutVersion = hardCutVersion.get() + 1;
    updateNowPlayingInfo();
    updateInfoOverlayForItem();

    // The outgoing player sounds on for a moment under the cut, so that the change is gapless to the ear
    // too; it is held until then.
    if (outgoing && outgoing != prepared) {
        preparedNext_.keepCutFollowUp(
            loop().postAfter(hardCutPauseOutgoingDelay, [outgoing] { outgoing->pause(); }));
    }
    preparedNext_.scheduleAfterCut(loop().postAfter(
        hardCutRestartPreparedDelay, weakly([](AppState& state) { state.restartPreparedNext(); })));

    playbackLine(loop(), "hard cut item=" + id + " preroll=" + text(preparedNext_.prerolled()));
    return true;
}

void AppState::scheduleCutReadinessFallback(const PlaybackSurfaceContent& content) {
    cancelCutReadinessFallback();
    if (content.splitSnapshot)
        return;  // a split shows its regions as they come; it has no single layer to wait for
    preparedNext_.armCutFallback(
        loop().postAfter(cutReadinessFallbackDelay, weakly([identity = content.identity()](AppState& state) {
                             if (state.cutReadinessFallbackRenderIdentity.get())
                                 return;
                             state.cutReadinessFallbackRenderIdentity = identity;
                         })));
}

void AppState::cancelCutReadinessFallback() {
    preparedNext_.cancelCutFallback();
    cutReadinessFallbackRenderIdentity = std::nullopt;
}

}  // namespace tarvello
