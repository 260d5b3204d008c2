// Saving and restoring the whole content state.
#include "engine/AppStateParts.h"

namespace tarvello {

AppState::RestoredState AppState::restoreSavedState(const SavedStateStore& store, const Settings& settings) {
    RestoredState restored{PersistedData::empty(), false};
    // Older versions kept the saved state as a string in the settings. It counts only until the first save
    // has put the state in its own place, which then holds the newer state.
    std::optional<std::string> settingsCopy = settings.value(dataKey);
    restored.settingsHoldCopy = settingsCopy.has_value();
    Result<std::optional<std::string>> document = store.load();
    if (!document)
        return restored;
    const std::optional<std::string>& bytes = document->has_value() ? *document : settingsCopy;
    if (!bytes)
        return restored;
    if (Result<PersistedData> decoded = decodePersistedData(*bytes))
        restored.data = std::move(decoded).value();
    return restored;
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

    savedStateWriter_.save(std::move(data));
    if (settingsHoldSavedStateCopy_) {
        // Once, after an update from an older version: the copy in the settings goes only when the state is
        // in its own place, so waiting for this one write keeps a crash from losing both.
        if (savedStateWriter_.finish() && persistenceDefaults.remove(dataKey))
            settingsHoldSavedStateCopy_ = false;
    }
}

CallbackAwaiter<bool> AppState::saved() {
    return savedStateWriter_.saved();
}

void AppState::finishSaving() {
    (void)savedStateWriter_.finish();
}

}  // namespace tarvello
