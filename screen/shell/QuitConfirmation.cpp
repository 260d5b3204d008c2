/*
 * Turns quit requests into a single shutdown, with a question first if a presentation is playing.
 * One flag marks an open question; the other is set when the shutdown starts and is never cleared.
 */
#include "shell/QuitConfirmation.h"
#include "engine/AppState.h"

namespace tarvello {

QuitDecision quitDecision(const AppState& state) {
    const auto& cards = state.cardStack.get();
    const bool presenting = !cards.empty() && cards.back() == Card::mediaPlayer && !state.userPaused.get();
    return presenting ? QuitDecision::ask : QuitDecision::proceed;
}

QuitConfirmation::QuitConfirmation(AppState& state, std::function<void()> terminate)
    : state_(state), terminate_(std::move(terminate)) {}

QuitConfirmation::Outcome QuitConfirmation::requestQuit() {
    if (asking_ || quitting_)
        return Outcome::ignored;
    if (quitDecision(state_) == QuitDecision::ask) {
        asking_ = true;
        return Outcome::askConfirmation;
    }
    quit();
    return Outcome::quitting;
}

void QuitConfirmation::confirmationAnswered(std::optional<std::size_t> button) {
    if (!asking_)
        return;
    asking_ = false;
    // An empty answer is unequal to 0, so a dismissed question quits nothing and a later request
    // can ask again.
    if (button == std::size_t{0})
        quit();
}

void QuitConfirmation::quitWithoutAsking() {
    if (quitting_)
        return;
    asking_ = false;
    quit();
}

void QuitConfirmation::quit() {
    // Set before the steps below, so that a request arriving during them is ignored.
    quitting_ = true;
    state_.pausePlayback(true);
    state_.persist();
    // Saves are written on a worker: the file must be in place before the program ends.
    state_.finishSaving();
    if (terminate_)
        terminate_();
}

}  // namespace tarvello
