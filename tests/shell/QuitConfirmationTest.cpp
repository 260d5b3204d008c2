/*
 * Checks when quitting asks for confirmation and that ending the program pauses first, then saves,
 * then terminates once. The harness starts a real playback of two videos and passes the
 * confirmation object a callback that counts terminations instead of ending the process. Counts of
 * settings writes, noted at the pause and at the termination, make the order of the steps visible.
 * The tests then feed in requests, answers and a quit without asking, in different orders.
 */
#include "../engine/SelectionHarness.h"
#include "engine/AppState.h"
#include "shell/QuitConfirmation.h"
#include "shell/ShellTexts.h"

namespace tarvello::testing {
namespace {

// Member order matters: members are destroyed in reverse, so the confirmation object and the
// subscription go before the state they refer to, and the state goes before the playback harness
// that made it.
struct QuitHarness {
    PlaybackHarness playback;
    std::unique_ptr<AppState> state;
    int terminations = 0;
    // Settings writes seen when the pause happened and when the program was ended.
    std::optional<int> writesAtPause;
    std::optional<int> writesAtTermination;
    Subscription pauseWatch;
    std::unique_ptr<QuitConfirmation> quit;

    // A presentation of two videos, running.
    QuitHarness() {
        Content content;
        content.video("v1");
        content.video("v2");
        playback.scriptAll(content);
        state = playback.start(content);
        playback.h.loop.advance(0.5);
        pauseWatch = state->userPaused.subscribe([this](bool paused) {
            // Keeps the count from the first pause only, so a repeated pause cannot move the mark
            // and hide a wrong order.
            if (paused && !writesAtPause)
                writesAtPause = savesWritten();
        });
        quit = std::make_unique<QuitConfirmation>(*state, [this] {
            ++terminations;
            writesAtTermination = savesWritten();
        });
    }
    int savesWritten() const { return static_cast<int>(playback.h.savedState.history().size()); }
    bool plays() const {
        // No current player counts as not playing, so the check is safe to call before or after
        // playback.
        const auto& player = state->parentPlayerState.get()->currentPlayer;
        return player && player->timeControlStatus() == TimeControlStatus::playing;
    }
    // Empty both when nothing has been saved and when the saved settings name no playlist.
    std::optional<std::string> savedAutoStart() const {
        auto saved = playback.h.saved();
        return saved ? saved->autoStartPlaylistId : std::nullopt;
    }
};

struct DecisionCase {
    const char* name;
    CardStack cards;
    bool userPaused;
    QuitDecision decision;
};

TEST(QuitConfirmation, AsksOnlyWhileAPresentationRunsUnpaused) {
    const auto ask = QuitDecision::ask;
    const auto proceed = QuitDecision::proceed;
    // The last card is the top one. In the third case the media player is in the stack but below
    // the playlist, and quitting goes ahead without a question.
    const std::vector<DecisionCase> cases = {
        {"media player on top, playing", {Card::home, Card::playlist, Card::mediaPlayer}, false, ask},
        {"media player on top, paused by the user",
         {Card::home, Card::playlist, Card::mediaPlayer},
         true,
         proceed},
        {"playlist on top", {Card::home, Card::mediaPlayer, Card::playlist}, false, proceed},
        {"home", {Card::home}, false, proceed},
        {"empty stack", {}, false, proceed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QuitHarness h;
        h.state->cardStack = c.cards;
        h.state->userPaused = c.userPaused;
        EXPECT_EQ(quitDecision(*h.state), c.decision);
    }
    EXPECT_EQ(shell_texts::quitQuestion, "Stop presentation and quit?");
    // The position of a button is the answer passed to confirmationAnswered: 0 quits and 1
    // cancels. Reordering the texts alone would swap their meaning.
    EXPECT_EQ(shell_texts::quitButtons[0], "Quit");
    EXPECT_EQ(shell_texts::quitButtons[1], "Cancel");
}

TEST(QuitConfirmation, CancelOrDismissKeepsEverythingRunning) {
    // An empty answer stands for a question closed without choosing a button, and has to act like
    // Cancel.
    for (std::optional<std::size_t> answer : {std::optional<std::size_t>(1), std::optional<std::size_t>()}) {
        SCOPED_TRACE(answer ? "Cancel" : "dismissed");
        QuitHarness h;
        const int writes = h.savesWritten();
        ASSERT_EQ(h.quit->requestQuit(), QuitConfirmation::Outcome::askConfirmation);
        EXPECT_EQ(h.quit->requestQuit(), QuitConfirmation::Outcome::ignored) << "second request while asking";
        h.quit->confirmationAnswered(answer);
        h.playback.h.loop.advance(0.5);
        EXPECT_EQ(h.terminations, 0);
        EXPECT_TRUE(h.plays());
        EXPECT_FALSE(h.state->userPaused.get());
        // Called before counting so that a save still waiting would show up as an extra write.
        h.state->finishSaving();
        EXPECT_EQ(h.savesWritten(), writes);
        // The next request asks again.
        EXPECT_EQ(h.quit->requestQuit(), QuitConfirmation::Outcome::askConfirmation);
    }
}

TEST(QuitConfirmation, QuitPausesThenSavesThenEndsOnce) {
    QuitHarness h;
    ASSERT_EQ(h.quit->requestQuit(), QuitConfirmation::Outcome::askConfirmation);
    h.quit->confirmationAnswered(0);
    EXPECT_EQ(h.terminations, 1);
    EXPECT_FALSE(h.plays());
    EXPECT_TRUE(h.state->userPaused.get());
    EXPECT_EQ(h.savedAutoStart(), "p") << "saved with the media player on top";
    // Both marks must be set before they are dereferenced. The strict comparison below then
    // requires at least one write after the pause and before the termination.
    ASSERT_TRUE(h.writesAtPause && h.writesAtTermination);
    EXPECT_LT(*h.writesAtPause, *h.writesAtTermination) << "paused before saving";

    // Once quitting has begun, neither a new request nor a forced quit may run the sequence again.
    EXPECT_EQ(h.quit->requestQuit(), QuitConfirmation::Outcome::ignored);
    h.quit->quitWithoutAsking();
    EXPECT_EQ(h.terminations, 1);
}

TEST(QuitConfirmation, QuitsWithoutAskingWhenNothingRunsOrOnATerminationSignal) {
    QuitHarness paused;
    paused.state->pausePlayback(true);
    EXPECT_EQ(paused.quit->requestQuit(), QuitConfirmation::Outcome::quitting);
    EXPECT_EQ(paused.terminations, 1);
    EXPECT_EQ(paused.savedAutoStart(), "p");

    QuitHarness signalled;
    ASSERT_EQ(signalled.quit->requestQuit(), QuitConfirmation::Outcome::askConfirmation);
    signalled.quit->quitWithoutAsking();  // arrives while the question is open
    EXPECT_EQ(signalled.terminations, 1);
    EXPECT_TRUE(signalled.state->userPaused.get());
    EXPECT_EQ(signalled.savedAutoStart(), "p");
    // An answer to the question that was still open arrives after the program was ended, and must
    // not end it a second time.
    signalled.quit->confirmationAnswered(0);
    EXPECT_EQ(signalled.terminations, 1);
}

}  // namespace
}  // namespace tarvello::testing
