/*
 * Judges readiness by the activation flag and the card stack: loading blocks only on top,
 * activation at any depth, and an empty stack does not block.
 */
#include "remote/WebRemoteReadiness.h"
#include "engine/AppState.h"

#include <algorithm>

namespace tarvello {

bool isWebRemoteReady(const AppState& state) {
    const CardStack& cards = state.cardStack.get();
    if (!state.activated.get())
        return false;
    if (!cards.empty() && cards.back() == Card::loading)
        return false;
    return std::find(cards.begin(), cards.end(), Card::activation) == cards.end();
}

}  // namespace tarvello
