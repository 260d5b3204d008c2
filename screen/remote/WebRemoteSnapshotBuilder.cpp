/*
 * Reads the application state into one snapshot. makeWebRemoteSnapshot settles the status first
 * and stops early when the remote is not ready. Otherwise it resolves the active item if the media
 * player card is on top, and lists that item's playlist or else the focused one. The index,
 * current item, next item and progress follow from the active item; without one, only a focused
 * item is looked for. Status and the playing flag use the same evaluation of playback, so the two
 * agree once the remote is ready.
 */
#include "remote/WebRemoteSnapshotBuilder.h"

#include <algorithm>
#include <cmath>

#include "engine/AVPlayerState.h"
#include "engine/AppState.h"
#include "remote/WebRemoteFocus.h"
#include "remote/WebRemoteItemConversion.h"
#include "remote/WebRemoteItemList.h"
#include "remote/WebRemotePlaylistOrder.h"

namespace tarvello {
namespace {

WebRemoteStatus statusOf(std::optional<Card> top, bool ready, bool playing) {
    if (!top)
        return WebRemoteStatus::standby;
    switch (*top) {
        case Card::home:
            return WebRemoteStatus::home;
        case Card::playlist:
            return WebRemoteStatus::playlist;
        case Card::mediaPlayer:
            // Before the remote is ready a media player on top reports paused, even when playing
            // is true.
            return ready && playing ? WebRemoteStatus::playing : WebRemoteStatus::paused;
        case Card::loading:
        case Card::activation:
            return WebRemoteStatus::standby;
    }
    return WebRemoteStatus::standby;
}

bool isPlayerPlaying(const std::shared_ptr<AVPlayerState>& playerState) {
    return playerState && playerState->currentPlayer &&
           playerState->currentPlayer->timeControlStatus() == TimeControlStatus::playing;
}

bool hasPlayer(const std::shared_ptr<AVPlayerState>& playerState) {
    return playerState && playerState->currentPlayer;
}

// An in or out point in seconds; below 1 ms it does not count.
double pointSeconds(const std::optional<std::int64_t>& milliseconds) {
    return milliseconds && *milliseconds >= 1 ? static_cast<double>(*milliseconds) / 1000.0 : 0.0;
}

// The item must have a duration; webRemoteProgress checks that before it calls this.
std::optional<WebRemoteProgress> dwellProgress(const AppState& state, const PlaylistItem& item) {
    return webRemoteDwellProgress(state.imageDwell(), state.loop().uptime(),
                                  static_cast<double>(*item.duration));
}

std::optional<WebRemoteProgress> playerProgress(const AppState& state, const PlaylistItem& item) {
    const std::shared_ptr<AVPlayerState>& playerState = state.currentPlayerState();
    if (!playerState || !playerState->currentPlayer || !playerState->currentPlayer->currentItem())
        return std::nullopt;
    const Player& player = *playerState->currentPlayer;
    const MediaDuration duration = player.duration();
    // NaN has to be caught by isfinite, as the comparison with zero alone would let it through.
    if (!duration || !std::isfinite(*duration) || *duration <= 0)
        return std::nullopt;
    const double now = player.currentTime();
    if (!std::isfinite(now))
        return std::nullopt;
    const double in = pointSeconds(item.inPoint);
    const double out = pointSeconds(item.outPoint);
    // For a file of 60 s with in 10 and out 40 the total is 30. An out point of 90 is cut to 60,
    // giving 50. An out point that is not after the in point is ignored, so in 10 and out 5 also
    // run to the end and give 50.
    const double end = in < out ? std::min(*duration, out) : *duration;
    const double total = end - in;
    // An in point at or past the file's end leaves nothing to show progress over.
    if (total <= 0)
        return std::nullopt;
    // A position before the in point counts as 0 and one past the end as the total. With in 10 and
    // out 40, position 25 gives 15 of 30 and position 45 gives 30 of 30.
    const double elapsed = std::max(now - in, 0.0);
    return WebRemoteProgress{std::min(elapsed, total), total};
}

// The first entry of the list with the id, or the end.
std::vector<PlaylistItem>::const_iterator findEntry(const std::vector<PlaylistItem>& list,
                                                    const std::string& id) {
    return std::find_if(list.begin(), list.end(), [&](const PlaylistItem& entry) { return entry.id == id; });
}

}  // namespace

bool webRemoteIsPlaying(const AppState& state) {
    const auto& selected = state.selectedItem.get();
    // A split item follows the user's pause alone; the state of the players is not consulted for
    // it.
    if (selected && isSplit(*selected))
        return !state.userPaused.get();
    // As soon as either player exists the players decide, and one of them playing is enough. The
    // user's pause is not looked at here.
    if (hasPlayer(state.parentPlayerState.get()) || hasPlayer(state.childPlayerState.get()))
        return isPlayerPlaying(state.parentPlayerState.get()) ||
               isPlayerPlaying(state.childPlayerState.get());
    // No player exists at this point. Without selected media, or with showHUD set, the answer is
    // false whatever the user's pause says.
    if (!state.selectedMedia.get() || state.showHUD.get())
        return false;
    return !state.userPaused.get();
}

std::optional<WebRemoteProgress> webRemoteProgress(const AppState& state, const WebRemoteActiveItem& active) {
    const PlaylistItem& item = active.visibleItem;
    // The dwell must belong to this very item. One that belongs to another item, or an item
    // without a positive duration, falls through to the player.
    if (state.imageDwell().itemId() == item.id && item.duration && *item.duration > 0)
        return dwellProgress(state, item);
    return playerProgress(state, item);
}

std::optional<std::string> webRemoteFocusedItemId(const AppState& state) {
    if (state.topCard() == Card::playlist)
        return webRemoteFocusedPlaylistItemId(state);
    return std::nullopt;
}

std::vector<const Playlist*> webRemotePlaylists(const AppState& state) {
    std::vector<const Playlist*> playlists = webRemoteVisiblePlaylists(state);
    const auto& known = state.playlistsById.get();
    auto addMissing = [&](const std::optional<std::string>& id) {
        // The selected playlist may already be visible, and both calls below may bring the same
        // id, so each id is searched for first to keep the list free of duplicates.
        if (!id ||
            std::any_of(playlists.begin(), playlists.end(), [&](const Playlist* p) { return p->id == *id; }))
            return;
        // An id with no entry in the map is dropped. The pointer leads into the map, so the result
        // must be used before that entry is removed.
        if (auto found = known.find(*id); found != known.end())
            playlists.push_back(&found->second);
    };
    addMissing(state.selectedPlaylist.get());
    const auto& selectedItem = state.selectedItem.get();
    addMissing(selectedItem ? std::optional<std::string>(selectedItem->playlistId) : std::nullopt);
    // Sorting comes last because addMissing appends at the end, whatever the name.
    sortPlaylistsByName(playlists);
    return playlists;
}

WebRemoteSnapshot makeWebRemoteSnapshot(const AppState& state, WebRemoteCatalog& catalog,
                                        const WebRemoteAnalyticsSettings& analytics, bool ready) {
    const std::optional<Card> top = state.topCard();
    const bool onMediaPlayer = top == Card::mediaPlayer;
    // Playback counts only with the media player card on top; under another card the flag stays
    // false even if a player is still running.
    const bool playing = onMediaPlayer && webRemoteIsPlaying(state);

    WebRemoteSnapshot snapshot;
    // The screen must exist, also when ready is false, because its id and name are read before the
    // early return.
    snapshot.screenId = state.screen->id;
    snapshot.screenName = state.screen->name.value_or("Screen");
    snapshot.status = statusOf(top, ready, playing);
    if (!ready)
        return snapshot;

    const std::optional<WebRemoteActiveItem> active =
        onMediaPlayer ? webRemoteActiveItem(state) : std::nullopt;
    snapshot.playing = playing;
    snapshot.selectedPlaylistId =
        active ? std::optional<std::string>(active->playlist.id) : webRemoteFocusedPlaylistId(state);

    const auto& playlists = state.playlistsById.get();
    // Stays empty when no playlist is selected or its id is unknown; the index is then left unset.
    std::vector<PlaylistItem> list;
    if (snapshot.selectedPlaylistId) {
        if (auto found = playlists.find(*snapshot.selectedPlaylistId); found != playlists.end())
            list = webRemoteItemList(state, found->second);
    }
    snapshot.items = makeWebRemoteItems(state, catalog, list);

    if (active) {
        const std::string& visibleId = active->visibleItem.id;
        // The index counts from zero in the listed playlist. When the visible item is not in that
        // list the index is left unset, while current is filled in all the same.
        if (auto entry = findEntry(list, visibleId); entry != list.end())
            snapshot.index = static_cast<std::int64_t>(entry - list.begin());
        snapshot.current = makeWebRemoteItem(state, catalog, active->visibleItem);
        snapshot.progress = webRemoteProgress(state, *active);
        // The active playlist is the one listed unless the selection resolved elsewhere; list it afresh
        // only then.
        const std::vector<PlaylistItem> activeList = active->playlist.id == snapshot.selectedPlaylistId
                                                         ? list
                                                         : webRemoteItemList(state, active->playlist);
        auto entry = findEntry(activeList, visibleId);
        // The end check must come first, since stepping past the end is undefined. In a list A, B,
        // C with B visible the next item is C; with C visible there is none and the label below
        // reads "Playlist ends".
        if (entry != activeList.end() && std::next(entry) != activeList.end())
            snapshot.next = makeWebRemoteItem(state, catalog, *std::next(entry));
        // With an active item the focus is the visible item itself. The other branch leaves
        // activePlaylistId unset, which is how the two cases differ for the reader.
        snapshot.focusedItemId = visibleId;
        snapshot.activePlaylistId = active->playlist.id;
    } else {
        snapshot.focusedItemId = webRemoteFocusedItemId(state);
    }
    snapshot.nextLabel = snapshot.next ? snapshot.next->name : "Playlist ends";

    for (const Playlist* playlist : webRemotePlaylists(state)) {
        snapshot.playlists.push_back(WebRemotePlaylist{
            playlist->id, playlist->name, static_cast<std::int64_t>(webRemoteItemCount(state, *playlist))});
    }
    snapshot.analyticsMixpanelToken = analytics.mixpanelToken;
    snapshot.analyticsPosthogKey = analytics.posthogKey;
    snapshot.analyticsPosthogHost = analytics.posthogHost;
    if (const auto& account = state.account.get())
        snapshot.accountId = account->id;
    return snapshot;
}

WebRemoteProgress webRemoteDwellProgress(const ImageDwell& dwell, double uptime, double total) {
    // Adds the time since startedAt, if there is one, to the time already gathered. With 4 s
    // gathered, a start at 100 and a total of 10, uptime 103 gives 7, and uptime 120 gives 24, cut
    // to 10. Both times must come from the same clock; an uptime before the start adds nothing.
    double elapsed = dwell.elapsed();
    if (const auto& startedAt = dwell.startedAt())
        elapsed += std::max(0.0, uptime - *startedAt);
    return WebRemoteProgress{std::min(std::max(elapsed, 0.0), total), total};
}

}  // namespace tarvello
