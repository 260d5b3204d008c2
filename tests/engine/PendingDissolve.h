// What the playback tests read of the pending dissolve: each is false while no dissolve is pending.
#pragma once

#include "engine/AppState.h"

namespace tarvello::testing {

inline bool pendingIncomingReady(const AppState& state) {
    const auto* pending = state.dissolve().pending();
    return pending && pending->incomingPlayerReady;
}

inline bool pendingLayerReady(const AppState& state) {
    const auto* pending = state.dissolve().pending();
    return pending && pending->layerReady;
}

inline bool pendingWaitsForVisual(const AppState& state) {
    const auto* pending = state.dissolve().pending();
    return pending && pending->waitsForVisual;
}

}  // namespace tarvello::testing
