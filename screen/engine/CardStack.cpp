// The card stack of the control page and the start of a whole playlist.
#include <algorithm>

#include "engine/AppStateParts.h"

namespace tarvello {

// Ends what the current card was doing before the stack changes: setCards, pushCard and goBack
// call it first. The user's pause is dropped here, so it does not carry over to the next card.
void AppState::leaveScreen() {
    stopPlayback({.clear = true, .pause = true});
    userPaused = false;
    hideOverlays();
    resetScreenSaverTimer();
}

// Replaces the whole stack in one assignment. An empty list is turned away before leaveScreen, so
// playback goes on undisturbed. Landing on home also clears the selection.
void AppState::setCards(CardStack cards) {
    if (cards.empty())
        return;  // the stack is never empty
    leaveScreen();
    cardStack = std::move(cards);
    if (topCard() == Card::home)
        resetHomeSelection();
}

void AppState::pushCard(Card card) {
    leaveScreen();
    // The stack is changed in a copy and assigned whole, so the published value goes from the old
    // stack to the new one in one step.
    CardStack cards = cardStack.get();
    cards.push_back(card);
    cardStack = std::move(cards);
}

void AppState::goBack() {
    // An open preview overlay uses up the call: the first back closes it, and the next one removes
    // a card.
    if (showPreviewOverlay.get()) {
        hidePreviewOverlay();
        return;
    }
    if (cardStack.get().size() <= 1)
        return;
    leaveScreen();
    CardStack cards = cardStack.get();
    cards.pop_back();
    cardStack = std::move(cards);
    if (topCard() == Card::home)
        resetHomeSelection();
}

// Called once home is on top. The focus inside a playlist is forgotten, while
// lastFocusedHomePlaylistId, which focusedPlaylist reads first, is not assigned here.
void AppState::resetHomeSelection() {
    selection_.clear();
    lastFocusedPlaylistItemId = std::nullopt;
    lastFocusedPlaylistMixItemId = std::nullopt;
}

namespace {

// The focus wins over the selection, which counts only while nothing is focused.
std::optional<std::string> focusedPlaylist(const AppState& state) {
    return state.lastFocusedHomePlaylistId.get() ? state.lastFocusedHomePlaylistId.get()
                                                 : state.selectedPlaylist.get();
}

std::optional<std::string> focusedItem(const AppState& state) {
    return state.lastFocusedPlaylistItemId.get() ? state.lastFocusedPlaylistItemId.get()
                                                 : state.selectedItemId.get();
}

// Position of the focused item in the selected playlist, when it can be played from the playlist screen.
std::optional<std::int64_t> focusedItemPosition(const AppState& state) {
    if (state.topCard() != Card::playlist)
        return std::nullopt;
    const auto& playlistId = state.selectedPlaylist.get();
    if (!playlistId)
        return std::nullopt;
    auto playlist = state.playlistsById.get().find(*playlistId);
    if (playlist == state.playlistsById.get().end())
        return std::nullopt;
    auto item = focusedItem(state);
    if (!item)
        return std::nullopt;
    const auto& ids = playlist->second.itemIds;
    // The first match counts: in a list a, b, a the focused item a gives position 0. An id without
    // an item record gives none.
    auto found = std::find(ids.begin(), ids.end(), *item);
    if (found == ids.end() || !state.itemsById.get().contains(*found))
        return std::nullopt;
    return static_cast<std::int64_t>(found - ids.begin());
}

}  // namespace

bool AppState::canOpenFocusedPlaylist() const {
    if (topCard() != Card::home)
        return false;
    auto playlist = focusedPlaylist(*this);
    return playlist && playlistsById.get().contains(*playlist);
}

bool AppState::openFocusedPlaylist() {
    if (!canOpenFocusedPlaylist())
        return false;
    selection_.choosePlaylist(focusedPlaylist(*this));
    lastFocusedPlaylistItemId = std::nullopt;
    lastFocusedPlaylistMixItemId = std::nullopt;
    pushCard(Card::playlist);
    return true;
}

bool AppState::canPlayFocusedItem() const {
    return focusedItemPosition(*this).has_value();
}

bool AppState::playFocusedItem() {
    if (playbackBlockedByOutput())
        return false;
    // Taken before the push, because focusedItemPosition answers only while the playlist card is
    // on top.
    auto position = focusedItemPosition(*this);
    if (!position)
        return false;
    // The focus outlives the push: the mix child focused on the playlist screen is handed to the selection.
    auto mixChild = lastFocusedPlaylistMixItemId.get();
    pushCard(Card::mediaPlayer);
    selectItem(*position, {.childItemId = mixChild});
    return true;
}

void AppState::startPlaylist(const std::string& playlistId, bool includePlaylistCard) {
    if (playbackBlockedByOutput())
        return;
    auto playlist = playlistsById.get().find(playlistId);
    if (playlist == playlistsById.get().end() || playlist->second.itemIds.empty())
        return;
    // The player already shows this playlist, so a repeated start leaves it running instead of
    // going back to item 0.
    if (topCard() == Card::mediaPlayer && selectedPlaylist.get() == playlistId)
        return;

    if (includePlaylistCard) {
        setCards({Card::home, Card::playlist, Card::mediaPlayer});
    } else {
        setCards({Card::home, Card::mediaPlayer});
    }
    selection_.choosePlaylist(playlistId);
    selectItem(0);
}

void AppState::playPlaylistItem(const std::string& playlistId, std::int64_t index, SelectOptions options) {
    // The playlist is chosen after this call, as landing on home runs resetHomeSelection. The
    // cards are then pushed one by one, each push leaving the screen before it, and the item is
    // selected last, when no further leaveScreen can stop it.
    setCards({Card::home});
    selection_.choosePlaylist(playlistId);
    pushCard(Card::playlist);
    pushCard(Card::mediaPlayer);
    selection_.clear();
    selectItem(index, options);
}

}  // namespace tarvello
