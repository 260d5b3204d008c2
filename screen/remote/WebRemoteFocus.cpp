/*
 * Finds and moves the focus of the home list and of the selected playlist's thumbnail entries. The
 * state stores the focus as ids, not positions, so a read checks the stored id against the current
 * list and falls back when it is no longer there. A move turns the focused id into a position,
 * steps it and stores the id found at the new place. Reading never writes, so a fallback is stored
 * only once a move or a select does so.
 */
#include "remote/WebRemoteFocus.h"

#include <algorithm>
#include <vector>

#include "engine/AppState.h"
#include "remote/WebRemotePlaylistOrder.h"

namespace tarvello {
namespace {

// The step an arrow makes through a list, by orientation: the home list runs down the screen, the playlist
// entries across it; a turned screen turns the arrows with it.
int homeStep(ScreenOrientation orientation, WebRemoteAction arrow) {
    using A = WebRemoteAction;
    // A result of 0 means the arrow points across the list, and the caller then leaves the focus
    // alone. On a screen turned right, the left arrow gives 1, the next playlist.
    switch (orientation) {
        case ScreenOrientation::normal:
            return arrow == A::up ? -1 : arrow == A::down ? 1 : 0;
        case ScreenOrientation::left:
            return arrow == A::left ? -1 : arrow == A::right ? 1 : 0;
        case ScreenOrientation::right:
            return arrow == A::left ? 1 : arrow == A::right ? -1 : 0;
    }
    return 0;
}

int playlistStep(ScreenOrientation orientation, WebRemoteAction arrow) {
    using A = WebRemoteAction;
    // The arrows that move here are the ones that give 0 in homeStep for the same orientation. On
    // a screen turned left, up gives 1, the next entry.
    switch (orientation) {
        case ScreenOrientation::normal:
            return arrow == A::left ? -1 : arrow == A::right ? 1 : 0;
        case ScreenOrientation::left:
            return arrow == A::up ? 1 : arrow == A::down ? -1 : 0;
        case ScreenOrientation::right:
            return arrow == A::up ? -1 : arrow == A::down ? 1 : 0;
    }
    return 0;
}

// Needs a count above zero, as count - 1 would wrap otherwise; both callers return early on an
// empty list. With 5 entries, position 4 and step 1 give min(5, 4) = 4, and position 0 with step
// -1 stays 0, so the unsigned position never drops below zero.
std::size_t stepped(std::size_t position, int step, std::size_t count) {
    if (step < 0)
        return position == 0 ? 0 : position - 1;
    return std::min(position + static_cast<std::size_t>(step), count - 1);
}

std::vector<PlaylistThumbnailEntry> selectedPlaylistEntries(const AppState& state) {
    const Playlist* playlist = state.selectedPlaylistRecord();
    if (playlist == nullptr)
        return {};
    return thumbnailEntries(*playlist, state.itemsById.get(), &state.mediaById.get());
}

}  // namespace

std::optional<std::string> webRemoteFocusedHomePlaylistId(const AppState& state) {
    std::vector<const Playlist*> visible = webRemoteVisiblePlaylists(state);
    // A stored id can name a playlist that is no longer visible; such an id is passed over as if
    // nothing were stored.
    auto listed = [&](const std::optional<std::string>& id) {
        return id &&
               std::any_of(visible.begin(), visible.end(), [&](const Playlist* p) { return p->id == *id; });
    };
    if (listed(state.lastFocusedHomePlaylistId.get()))
        return state.lastFocusedHomePlaylistId.get();
    if (listed(state.selectedPlaylist.get()))
        return state.selectedPlaylist.get();
    if (!visible.empty())
        return visible.front()->id;
    return std::nullopt;
}

void moveWebRemoteHomeFocus(AppState& state, WebRemoteAction arrow) {
    std::vector<const Playlist*> visible = webRemoteVisiblePlaylists(state);
    int step = homeStep(state.screen->orientation, arrow);
    if (visible.empty() || step == 0)
        return;
    // Starts from the effective focus, not the stored field. With nothing stored or selected and
    // playlists A, B and C, the first step forward goes from A to B.
    std::optional<std::string> focused = webRemoteFocusedHomePlaylistId(state);
    auto current =
        std::find_if(visible.begin(), visible.end(), [&](const Playlist* p) { return p->id == focused; });
    std::size_t position = current == visible.end() ? 0 : static_cast<std::size_t>(current - visible.begin());
    state.lastFocusedHomePlaylistId = visible[stepped(position, step, visible.size())]->id;
}

std::optional<std::string> webRemoteFocusedPlaylistItemId(const AppState& state) {
    std::vector<PlaylistThumbnailEntry> entries = selectedPlaylistEntries(state);
    // Tried first because it names one leaf exactly, while the parent's id below fits each leaf of
    // a mix.
    if (const auto& mixItemId = state.lastFocusedPlaylistMixItemId.get()) {
        for (const PlaylistThumbnailEntry& entry : entries) {
            if (entry.item.id == *mixItemId)
                return entry.item.id;
        }
    }
    // Matches by parent and returns its first entry: for a mix M with leaves a and b, a stored M
    // without a usable leaf id gives a.
    if (const auto& itemId = state.lastFocusedPlaylistItemId.get()) {
        for (const PlaylistThumbnailEntry& entry : entries) {
            if (entry.parentItem.id == *itemId)
                return entry.item.id;
        }
    }
    // Reached when no remembered id matches an entry any more, or none was stored.
    if (const auto& selectedId = state.selectedItemId.get()) {
        auto parentEntry = std::find_if(entries.begin(), entries.end(), [&](const PlaylistThumbnailEntry& e) {
            return e.parentItem.id == *selectedId;
        });
        if (parentEntry != entries.end()) {
            const auto& childId = state.selectedChildItemId.get();
            // The child id counts only for a mix and only together with its parent. If that leaf
            // has no entry, the parent's first entry is used.
            if (isMix(parentEntry->parentItem) && childId) {
                for (const PlaylistThumbnailEntry& entry : entries) {
                    if (entry.parentItem.id == *selectedId && entry.item.id == *childId)
                        return entry.item.id;
                }
            }
            return parentEntry->item.id;
        }
    }
    if (entries.empty())
        return std::nullopt;
    return entries.front().item.id;
}

// Both fields must be written together. A mix leaf id left over from an earlier focus would win
// over the new item id in webRemoteFocusedPlaylistItemId, so it is cleared for an item that is not
// in a mix.
void rememberWebRemotePlaylistFocus(AppState& state, const PlaylistThumbnailEntry& entry) {
    state.lastFocusedPlaylistItemId = entry.parentItem.id;
    state.lastFocusedPlaylistMixItemId =
        isMix(entry.parentItem) ? std::optional<std::string>(entry.item.id) : std::nullopt;
}

void moveWebRemotePlaylistFocus(AppState& state, WebRemoteAction arrow) {
    std::vector<PlaylistThumbnailEntry> entries = selectedPlaylistEntries(state);
    int step = playlistStep(state.screen->orientation, arrow);
    if (entries.empty() || step == 0)
        return;
    std::optional<std::string> focused = webRemoteFocusedPlaylistItemId(state);
    // Compares leaf ids, not parent ids, so an arrow can step between two leaves of the same mix.
    auto current = std::find_if(entries.begin(), entries.end(),
                                [&](const PlaylistThumbnailEntry& e) { return e.item.id == focused; });
    std::size_t position = current == entries.end() ? 0 : static_cast<std::size_t>(current - entries.begin());
    rememberWebRemotePlaylistFocus(state, entries[stepped(position, step, entries.size())]);
}

// The selected playlist does not decide on home, where the focus may already have moved to another
// one.
std::optional<std::string> webRemoteFocusedPlaylistId(const AppState& state) {
    if (state.topCard() == Card::home)
        return webRemoteFocusedHomePlaylistId(state);
    if (const Playlist* playlist = state.selectedPlaylistRecord())
        return playlist->id;
    return std::nullopt;
}

}  // namespace tarvello
