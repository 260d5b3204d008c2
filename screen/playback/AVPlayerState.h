// The wrapper of one player that a playback surface shows. The application state owns two of them for its
// whole life (top-level media and a mix's visual track).
#pragma once

#include <memory>

#include "platform/Player.h"
#include "state/AppStateRef.h"

namespace tarvello {

class AVPlayerState {
  public:
    // The state that owns this wrapper; empty until the owner sets it, and again once the owner is gone.
    AppStateRef appState;
    // The player that the views draw and that every operation acts on.
    std::shared_ptr<Player> currentPlayer;
};

}  // namespace tarvello
