// Every request to quit (the quit command, the control window's close button) goes through here: while a
// presentation runs and is not paused by the user, the operator confirms first. Quitting pauses everything
// that plays, saves the state and then ends the program, in that order.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

namespace tarvello {

class AppState;

enum class QuitDecision { ask, proceed };

// Ask while the media player is on top and playback is not paused by the user.
QuitDecision quitDecision(const AppState& state);

class QuitConfirmation {
  public:
    enum class Outcome {
        askConfirmation,  // show the question with its two buttons, then call `confirmationAnswered`
        quitting,         // paused, saved and ended
        ignored,          // the question is already open, or the program is already ending
    };

    // `terminate` ends the program. The state must outlive this object.
    QuitConfirmation(AppState& state, std::function<void()> terminate);

    Outcome requestQuit();
    // The index of the button chosen, in the order of `shell_texts::quitButtons`; nothing when the question
    // was dismissed. Anything but the first button ("Quit") cancels: nothing is paused or saved.
    void confirmationAnswered(std::optional<std::size_t> button);
    // Termination signals: nothing is lost when the session ends, so no question.
    void quitWithoutAsking();

    bool isAsking() const { return asking_; }

  private:
    void quit();

    AppState& state_;
    std::function<void()> terminate_;
    bool asking_ = false;
    bool quitting_ = false;
};

}  // namespace tarvello
