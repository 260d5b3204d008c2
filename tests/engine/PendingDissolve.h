// What the playback tests read of the pending dissolve: each is false while no dissolve is pending.
#pragma once

#include "EngineInternals.h"
#include "engine/AppState.h"

namespace tarvello::testing {

inline bool pendingIncomingReady(AppState& state) {
    const auto* pending = inside(state).dissolve().pending();
    return pending && pending->incomingPlayerReady;
}

inline bool pendingLayerReady(AppState& state) {
    const auto* pending = inside(state).dissolve().pending();
    return pending && pending->layerReady;
}

inline bool pendingWaitsForVisual(AppState& state) {
    const auto* pending = inside(state).dissolve().pending();
    return pending && pending->waitsForVisual;
}

}  // namespace tarvello::testing
