// Whether the remote may act on the screen: it is activated and past its first screens.
#pragma once

namespace tarvello {

class AppState;

// True when the screen counts as activated, the top card is not loading, and no activation card is stacked.
bool isWebRemoteReady(const AppState& state);

}  // namespace tarvello
