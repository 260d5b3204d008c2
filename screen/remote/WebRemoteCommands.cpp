/*
 * Carries out the control page's commands on the app state. A message is decoded first, then a
 * CommandRun refuses what blocked output forbids and dispatches by action, and for arrows and
 * select also by the card on top. Each path ends in an error response or in a snapshot taken after
 * the change, so the page gets the new state as the answer to its command. The handlers check
 * everything they can before they change the state.
 */
#include "remote/WebRemoteCommands.h"

#include <algorithm>
#include <vector>

#include "engine/AppState.h"
#include "remote/WebRemoteActiveItem.h"
#include "remote/WebRemoteCommand.h"
#include "remote/WebRemoteFocus.h"
#include "remote/WebRemoteMediaPlayerControl.h"
#include "remote/WebRemotePlaylistOrder.h"
#include "remote/WebRemoteReadiness.h"
#include "remote/WebRemoteSnapshotBuilder.h"

namespace tarvello {
namespace {

// Refusal texts shared by the handlers. They go out with 409, when the state does not allow the
// command, except itemNotFoundText, which goes with 404.
constexpr std::string_view chooseOutputText = "Choose Show Output before starting playback";
constexpr std::string_view notActiveText = "Playback is not active";
constexpr std::string_view navigationText = "Navigation is not available";
constexpr std::string_view itemNotFoundText = "Playlist item not found";
constexpr std::string_view noPlaylistText = "No playlist is available";
constexpr std::string_view noItemText = "No playlist item is available";

// Leaves out select, which leads to playback on some cards only; run judges that case by the card
// on top.
bool isPlaybackAction(WebRemoteAction action) {
    return action == WebRemoteAction::next || action == WebRemoteAction::previous ||
           action == WebRemoteAction::playPause || action == WebRemoteAction::jump ||
           action == WebRemoteAction::startPlaylist;
}

// Serves a single command. It holds references only, so the state, the catalog and the settings
// must outlive it.
class CommandRun {
  public:
    CommandRun(AppState& state, WebRemoteCatalog& catalog, const WebRemoteAnalyticsSettings& analytics)
        : state_(state), catalog_(catalog), analytics_(analytics) {}

    WebRemoteResponse run(const WebRemoteCommand& command) {
        const std::optional<Card> top = state_.topCard();
        // With the output blocked, select is refused on the playlist and media player cards, where
        // it would play an item or act as a centre click. On home it only opens a playlist, so it
        // passes, as do the arrows and back.
        if (state_.playbackBlockedByOutput()) {
            if (isPlaybackAction(command.action) || (command.action == WebRemoteAction::select &&
                                                     (top == Card::playlist || top == Card::mediaPlayer)))
                return WebRemoteResponse::error(409, chooseOutputText);
        }
        switch (command.action) {
            case WebRemoteAction::next:
            case WebRemoteAction::previous:
            case WebRemoteAction::playPause:
                return step(command.action);
            case WebRemoteAction::jump:
                return jump(command);
            case WebRemoteAction::startPlaylist:
                return startPlaylist(command);
            case WebRemoteAction::back:
                // An empty top differs from all three cards, so back is refused with no card at
                // all, just as on loading and activation.
                if (top != Card::home && top != Card::playlist && top != Card::mediaPlayer)
                    return WebRemoteResponse::error(409, navigationText);
                state_.goBack();
                return reply();
            // Only the four arrows and select get here, which navigate relies on.
            default:
                return navigate(command.action);
        }
    }

  private:
    // Both conditions count: the media player card can be on top while no item is active, and
    // playback commands are refused then too.
    bool mediaPlayerActive() const {
        return state_.topCard() == Card::mediaPlayer && webRemoteActiveItem(state_);
    }

    WebRemoteResponse reply() const { return webRemoteStateResponse(state_, catalog_, analytics_); }

    WebRemoteResponse step(WebRemoteAction action) {
        if (!mediaPlayerActive())
            return WebRemoteResponse::error(409, notActiveText);
        if (action == WebRemoteAction::next)
            state_.nextItem();
        else if (action == WebRemoteAction::previous)
            state_.previousItem(false);
        else
            state_.togglePlayPause();
        return reply();
    }

    // Looks for the item in the selected playlist only; going to another playlist takes
    // startPlaylist. The checks run from the state (409) over the message (400) to the content
    // (404), and having no selected playlist gives the same 404 as an unknown item.
    WebRemoteResponse jump(const WebRemoteCommand& command) {
        if (!mediaPlayerActive())
            return WebRemoteResponse::error(409, notActiveText);
        if (!command.itemId)
            return WebRemoteResponse::error(400, "A jump command requires itemId");
        const Playlist* playlist = state_.selectedPlaylistRecord();
        std::optional<WebRemoteSelection> selection =
            playlist ? webRemoteSelection(state_, *command.itemId, *playlist) : std::nullopt;
        if (!selection)
            return WebRemoteResponse::error(404, itemNotFoundText);
        // The id has been resolved to a position by now, so an item that cannot be found never
        // disturbs what is playing.
        state_.selectItem(selection->index,
                          {.childIndex = selection->childIndex, .childItemId = selection->mixItemId});
        return reply();
    }

    // Unlike jump, this needs no active player. An unknown playlist and an unknown item give the
    // same 404 text, so the page cannot tell them apart.
    WebRemoteResponse startPlaylist(const WebRemoteCommand& command) {
        if (!command.playlistId || !command.itemId)
            return WebRemoteResponse::error(400, "A startPlaylist command requires playlistId and itemId");
        // Searching the visible playlists, not all records, keeps a playlist that is not among
        // them from being started by its id.
        std::vector<const Playlist*> visible = webRemoteVisiblePlaylists(state_);
        auto found = std::find_if(visible.begin(), visible.end(),
                                  [&](const Playlist* p) { return p->id == *command.playlistId; });
        if (found == visible.end())
            return WebRemoteResponse::error(404, itemNotFoundText);
        // A copy: starting rebuilds the selection, which must not depend on the map staying as it is.
        const Playlist playlist = **found;
        // Resolved before the start, so a wrong item id leaves the current playback as it was.
        std::optional<WebRemoteSelection> selection = webRemoteSelection(state_, *command.itemId, playlist);
        if (!selection)
            return WebRemoteResponse::error(404, itemNotFoundText);
        startWebRemoteSelection(state_, playlist, *selection);
        return reply();
    }

    WebRemoteResponse navigate(WebRemoteAction action) {
        // No card on top is treated as loading, which leads to the 409 at the end.
        switch (state_.topCard().value_or(Card::loading)) {
            case Card::home:
                return isArrow(action) ? homeArrow(action) : homeSelect();
            case Card::playlist:
                return isArrow(action) ? playlistArrow(action) : playlistSelect();
            case Card::mediaPlayer:
                // The card alone is not enough here either: without an active item, arrows and
                // select are refused before they reach the player.
                if (!webRemoteActiveItem(state_))
                    return WebRemoteResponse::error(409, notActiveText);
                if (isArrow(action))
                    handleWebRemoteMediaPlayerArrow(state_, action);
                else
                    state_.handleCenterClick();
                return reply();
            case Card::loading:
            case Card::activation:
                break;
        }
        return WebRemoteResponse::error(409, navigationText);
    }

    WebRemoteResponse homeArrow(WebRemoteAction action) {
        moveWebRemoteHomeFocus(state_, action);
        return reply();
    }

    WebRemoteResponse homeSelect() {
        // The focus may be a fallback, such as the first visible playlist, that is not stored
        // anywhere yet. openFocusedPlaylist takes no id, so the focus is written to the state
        // first; otherwise the two could disagree on which playlist is meant.
        std::optional<std::string> focused = webRemoteFocusedHomePlaylistId(state_);
        if (!focused)
            return WebRemoteResponse::error(409, noPlaylistText);
        state_.lastFocusedHomePlaylistId = focused;
        if (!state_.openFocusedPlaylist())
            return WebRemoteResponse::error(409, noPlaylistText);
        return reply();
    }

    // An arrow that moves nothing, for instance at the end of the list, is still answered with the
    // state and not with an error.
    WebRemoteResponse playlistArrow(WebRemoteAction action) {
        moveWebRemotePlaylistFocus(state_, action);
        return reply();
    }

    WebRemoteResponse playlistSelect() {
        std::optional<std::string> focused = webRemoteFocusedPlaylistItemId(state_);
        const Playlist* playlist = state_.selectedPlaylistRecord();
        if (!focused || playlist == nullptr)
            return WebRemoteResponse::error(409, noItemText);
        // The focus is only a leaf's id, while storing it also takes the parent item, so the
        // entries are built again to find the whole entry.
        std::vector<PlaylistThumbnailEntry> entries =
            thumbnailEntries(*playlist, state_.itemsById.get(), &state_.mediaById.get());
        auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const PlaylistThumbnailEntry& e) { return e.item.id == *focused; });
        if (entry == entries.end())
            return WebRemoteResponse::error(409, noItemText);
        // Must come before playFocusedItem, which takes no argument and so has to learn the choice
        // from the state.
        rememberWebRemotePlaylistFocus(state_, *entry);
        if (!state_.playFocusedItem())
            return WebRemoteResponse::error(409, noItemText);
        return reply();
    }

    AppState& state_;
    WebRemoteCatalog& catalog_;
    const WebRemoteAnalyticsSettings& analytics_;
};

}  // namespace

WebRemoteResponse webRemoteStateResponse(const AppState& state, WebRemoteCatalog& catalog,
                                         const WebRemoteAnalyticsSettings& analytics) {
    // Readiness is passed into the snapshot; a state that is not ready still gets a reply here,
    // not a refusal.
    return WebRemoteResponse::encoded(
        encodeToJson(makeWebRemoteSnapshot(state, catalog, analytics, isWebRemoteReady(state))));
}

WebRemoteResponse handleWebRemoteCommand(AppState& state, WebRemoteCatalog& catalog,
                                         const WebRemoteAnalyticsSettings& analytics,
                                         std::string_view message) {
    // Whatever the reason decoding failed, the answer is the same 400, and no CommandRun is made,
    // so the state stays untouched.
    Result<WebRemoteCommand> command = decodeFromText<WebRemoteCommand>(message);
    if (!command)
        return WebRemoteResponse::error(400, "Invalid command");
    return CommandRun(state, catalog, analytics).run(*command);
}

}  // namespace tarvello
