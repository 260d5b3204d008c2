// Moving through a playlist and pausing and resuming it.
#include <gtest/gtest.h>

#include "SelectionHarness.h"
#include "engine/ImageDwell.h"

namespace tarvello::testing {
namespace {

// Items: 0 "a" (video), 1 "x" (no media: unplayable), 2 "b" (audio with two image children), 3 "c".
Content movingContent() {
    Content c;
    c.video("a");
    c.add("x", std::nullopt).mediaId = "missing";
    c.audio("b");
    c.image("b-0", 5, "b");
    c.image("b-1", 5, "b");
    c.video("c");
    return c;
}

struct MoveCase {
    const char* name;
    std::int64_t from;
    std::optional<std::int64_t> fromChild;
    const char* move;                 // "next-engine", "next-operator", "previous"
    std::optional<std::string> item;  // none: the presentation went back one card
    std::optional<std::int64_t> child;
};

TEST(Transport, MovesByTheTable) {
    const MoveCase cases[] = {
        {"next skips the unplayable item", 0, std::nullopt, "next-operator", "b", 0},
        {"previous skips it too", 2, std::nullopt, "previous", "a", std::nullopt},
        {"next child", 2, 0, "next-engine", "b", 1},
        {"engine wraps the children", 2, 1, "next-engine", "b", 0},
        {"operator leaves after the last child", 2, 1, "next-operator", "c", std::nullopt},
        {"previous child", 2, 1, "previous", "b", 0},
        {"previous from child 0 leaves the item", 2, 0, "previous", "a", std::nullopt},
        {"engine wraps at the end", 3, std::nullopt, "next-engine", "a", std::nullopt},
        {"operator goes back at the end", 3, std::nullopt, "next-operator", std::nullopt, std::nullopt},
        {"previous never wraps", 0, std::nullopt, "previous", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackHarness ph;
        const Content content = movingContent();
        ph.scriptAll(content);
        auto state = ph.start(content);
        state->selectItem(c.from, {.childIndex = c.fromChild});
        const std::string move = c.move;
        if (move == "next-engine") {
            state->nextItem({.wrap = true, .automatic = true});
        } else if (move == "next-operator") {
            state->nextItem();
        } else {
            state->previousItem(false);
        }
        if (!c.item) {
            EXPECT_EQ(state->cards(), (CardStack{Card::home, Card::playlist}));
            continue;
        }
        EXPECT_EQ(state->cards().back(), Card::mediaPlayer);
        EXPECT_EQ(state->selectedItemId.get(), *c.item);
        EXPECT_EQ(state->selectedChildIndex.get(), c.child);
    }
}

TEST(Transport, AVanishedItemStopsNextButNotPrevious) {
    PlaybackHarness ph;
    const Content content = movingContent();
    auto state = ph.start(content);
    state->selectItem(3);
    auto items = state->itemsById.get();
    items.erase("c");
    state->itemsById = items;
    state->nextItem();
    EXPECT_EQ(state->selectedIndex.get(), 3);
    state->previousItem(false);
    EXPECT_EQ(state->selectedItemId.get(), "b");
}

TEST(Transport, ToggleAndPauseFollowWhatPlays) {
    PlaybackHarness ph;
    Content content;
    content.image("still", 10);
    // The out-point now really ends the clip: with next action pause it stays, paused, on its last frame.
    auto& clip = content.video("clip");
    clip.outPoint = 4000;
    clip.nextAction = NextAction::pause;
    ph.scriptAll(content);
    auto state = ph.start(content);

    // A running dwell counts as playing: toggle pauses, keeping the time shown.
    ph.h.loop.advance(3);
    state->togglePlayPause();
    EXPECT_TRUE(state->userPaused.get());
    EXPECT_TRUE(state->showHUD.get());
    EXPECT_FALSE(state->imageDwell().isRunning());
    EXPECT_NEAR(state->imageDwell().elapsed(), 3.0, 1e-6);

    // With the HUD hidden the still image pauses again instead of resuming.
    state->showHUD = false;
    state->togglePlayPause();
    EXPECT_TRUE(state->showHUD.get());
    EXPECT_FALSE(state->imageDwell().isRunning());
    // With the HUD shown it resumes, and the dwell runs only for what was left.
    state->togglePlayPause();
    EXPECT_FALSE(state->userPaused.get());
    EXPECT_TRUE(state->imageDwell().isRunning());
    ph.h.loop.advance(7.1);
    EXPECT_EQ(state->selectedItemId.get(), "clip");

    // A paused player that has reached its out-point is not restarted by a resume.
    auto& parent = *state->parentPlayerState.get();
    ph.h.loop.advance(4.2);
    parent.currentPlayer->pause();
    state->showHUD = true;
    state->resumePlayback();
    ph.h.loop.advance(0.1);
    EXPECT_EQ(parent.currentPlayer->timeControlStatus(), TimeControlStatus::paused);

    // Pause without force while nothing plays and the HUD is up changes nothing.
    state->userPaused = false;
    state->pausePlayback(false);
    EXPECT_FALSE(state->userPaused.get());

    // A resume while the output is blocked becomes a forced pause.
    state->setPlaybackBlockedByOutput(true);
    state->resumePlayback();
    EXPECT_TRUE(state->userPaused.get());
}

}  // namespace
}  // namespace tarvello::testing
