// The parts of the application state, for the engine's own files: AppState.h only names them, so that the
// many files that read the state do not compile them.
#pragma once

#include "engine/AVPlayerState.h"
#include "engine/AppState.h"
#include "engine/CoordinatorEntries.h"
#include "engine/Dissolve.h"
#include "engine/ImageDwell.h"
#include "engine/Overlays.h"
#include "engine/PreparedNext.h"
#include "engine/SavedStateWriter.h"
#include "engine/SelectedMix.h"
#include "engine/Selection.h"
#include "engine/ServiceCommands.h"
#include "engine/ServiceLink.h"
#include "engine/VolumeFades.h"
#include "model/InfoOverlay.h"
#include "model/PlaylistRules.h"
#include "platform/FileDownloader.h"
#include "platform/Files.h"
#include "platform/NowPlaying.h"
#include "platform/SavedStateStore.h"
#include "platform/Settings.h"
#include "platform/SystemLog.h"

namespace tarvello {

// In the order they were members of the state: the saved-state writer last, so that it is the first to go
// (its end waits for the saves still being written).
struct AppState::Parts {
    Parts(AppState& state, AppStatePorts& ports)
        : selection({state.selectedPlaylist, state.selectedIndex, state.selectedChildIndex,
                     state.selectedItemId, state.selectedChildItemId, state.selectedItem,
                     state.selectedMedia}),
          dissolve({state.pendingDissolveItemId, state.activeDissolveItemId}),
          preparedNext({state.preparedNextItemId, state.preparedNextMedia, state.preparedNextPlayer}),
          fades(ports.loop),
          savedStateWriter(ports.savedState, ports.loop) {}

    CoordinatorEntries coordinatorEntries;
    Selection selection;
    Dissolve dissolve;
    PreparedNext preparedNext;
    SelectedMix mix;
    Overlays overlays;
    ImageDwell imageDwell;
    VolumeFades fades;
    SavedStateWriter savedStateWriter;
};

}  // namespace tarvello
