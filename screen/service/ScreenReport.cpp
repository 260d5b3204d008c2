/*
 * Translates the card stack and the playback state into the words, status and id that describe the
 * screen to the service. The top card decides first, and the player card then needs a closer look
 * at the selection. The heartbeat status builds on the enrollment status and differs from it only
 * for split items in the player.
 */
#include "service/ScreenReport.h"

#include "engine/AppState.h"

namespace tarvello {

namespace {

bool isSplit(const std::optional<PlaylistItem>& item) {
    // With no item selected, the answer is false.
    return item && item->itemType == PlaylistItemType::split;
}

}  // namespace

std::string currentPathWord(const CardStack& cards) {
    if (cards.empty())
        return "Unknown";
    switch (cards.back()) {
        case Card::loading:
            return "Loading";
        case Card::activation:
            return "Activation";
        case Card::home:
            return "Home";
        case Card::playlist:
            return "Playlist";
        case Card::mediaPlayer:
            return "Media Player";
    }
    return "Unknown";
}

ScreenStatus enrollmentStatus(const AppState& state) {
    std::optional<Card> top = state.topCard();
    if (!top)
        return ScreenStatus::standby;
    switch (*top) {
        case Card::home:
            return ScreenStatus::home;
        case Card::playlist:
            return ScreenStatus::playlist;
        case Card::mediaPlayer:
            return state.showHUD.get() ? ScreenStatus::paused : ScreenStatus::playing;
        // Loading and activation count as standby, like an empty stack.
        default:
            return ScreenStatus::standby;
    }
}

ScreenStatus heartbeatStatus(const AppState& state) {
    std::optional<Card> top = state.topCard();
    // An empty stack also differs from mediaPlayer and so takes this path.
    if (top != Card::mediaPlayer)
        return enrollmentStatus(state);
    // A split item follows userPaused instead of the HUD: with the HUD shown but userPaused false,
    // this gives playing where enrollmentStatus gives paused.
    bool paused = isSplit(state.selectedItem.get()) ? state.userPaused.get() : state.showHUD.get();
    return paused ? ScreenStatus::paused : ScreenStatus::playing;
}

std::optional<std::string> heartbeatCurrentId(const AppState& state) {
    std::optional<Card> top = state.topCard();
    if (top == Card::playlist)
        return state.selectedPlaylist.get();
    if (top != Card::mediaPlayer)
        return std::nullopt;
    // A split item is reported by its own id, before any child selection is considered.
    if (isSplit(state.itemForSelectedId()))
        return state.selectedItemId.get();
    // A selected child takes precedence over the item that holds it.
    std::string id = state.selectedChildItemId.get().value_or(state.selectedItemId.get().value_or(""));
    auto found = state.itemsById->find(id);
    if (found == state.itemsById->end())
        return std::nullopt;
    const PlaylistItem& item = found->second;
    // The first id present wins, in the order media, external media, stream; the result is empty
    // if the item has none.
    if (item.mediaId)
        return item.mediaId;
    if (item.externalMediaId)
        return item.externalMediaId;
    return item.streamId;
}

}  // namespace tarvello
