// Saving and restoring the whole content state under the settings key "data".
#include "state/AppState.h"

namespace tarvello {

PersistedData AppState::restoreSavedState(const Settings& settings) {
    auto bytes = settings.value(dataKey);
    if (!bytes)
        return PersistedData::empty();
    auto decoded = decodePersistedData(*bytes);
    if (!decoded)
        return PersistedData::empty();
    return std::move(decoded).value();
}

void AppState::persist() {
    PersistedData data;
    data.screen = screen.get();
    data.account = account.get();
    data.playlistsById = playlistsById.get();
    data.itemsById = itemsById.get();
    data.mediaById = mediaById.get();
    data.events = events;
    data.theme = theme.get();
    // Only a presentation on screen that the operator (or a schedule) started is started again at launch; a
    // screen-saver presentation or a merely selected playlist is not.
    if (topCard() == Card::mediaPlayer && !isRunningScreenSaver)
        data.autoStartPlaylistId = selectedPlaylist.get();

    auto encoded = encodePersistedData(data);
    if (!encoded)
        return;
    // The settings store replaces its file atomically: a failed write leaves the previous state in place.
    (void)persistenceDefaults.setValue(dataKey, std::move(encoded).value());
}

}  // namespace tarvello
