/*
 * Tests what the state does when an item's dissolve boundary is reported: it selects the next item
 * early, restarts the item itself, or leaves the selection alone. Both tests start a playlist,
 * script its videos, select an item and let it play for a second, then report the boundary by
 * hand. The outcome is read from the selected item, the active dissolve and, where the item may
 * stay the same, the current player.
 */
#include <gtest/gtest.h>

#include "DissolveScenario.h"
#include "EngineInternals.h"

namespace tarvello::testing {
namespace {

class DissolveBoundaryTest : public DissolveScenario {
  protected:
    // Media that was never counted has no entry, so it reads as 0 here instead of failing the
    // lookup.
    std::int64_t plays(const std::string& mediaId) const {
        auto found = state->mediaPlayCountById.get().find(mediaId);
        return found == state->mediaPlayCountById.get().end() ? 0 : found->second;
    }
};

TEST_F(DissolveBoundaryTest, TopLevelItemSelectsTheNextPlayableItemEarly) {
    enum class Next { video, image, mix, split };
    struct Case {
        const char* name;
        bool transition;
        NextAction action;
        Next next;
        std::optional<std::string> selectedAfter;
        bool restarted;  // the item itself, restarted without a new play count
    };
    for (const Case& c :
         {Case{"next video", true, NextAction::next, Next::video, "b", false},
          Case{"next image", true, NextAction::next, Next::image, "b", false},
          Case{"next is a mix: left to the ordinary end", true, NextAction::next, Next::mix, "a", false},
          Case{"next is a split: no media", true, NextAction::next, Next::split, "a", false},
          Case{"pause action", true, NextAction::pause, Next::video, "a", false},
          Case{"no transition", false, NextAction::next, Next::video, "a", false},
          Case{"loop reselects itself", true, NextAction::loop, Next::video, "a", true}}) {
        SCOPED_TRACE(c.name);
        PlaylistItem first = item("a");
        // Only the outgoing item is given the transition; "b" gets none, even in the cases that
        // expect a dissolve into it.
        if (c.transition)
            first = dissolving(first, 1.0);
        first.nextAction = c.action;
        PlaylistItem second = item("b");
        Media secondMedia = c.next == Next::image ? image("m-b") : video("m-b");
        PlaylistItem child = item("c");
        child.parentItemId = "b";
        child.mixTrack = MixTrack::visual;
        if (c.next == Next::mix || c.next == Next::split) {
            second.itemType = c.next == Next::mix ? PlaylistItemType::mix : PlaylistItemType::split;
            second.splitLayout = SplitLayout::two;
            second.childItemIds = std::vector<std::string>{"c"};
            child.splitRegion = "left";
        }
        start({{first, video("m-a")}, {second, secondMedia}, {child, video("m-c")}});
        // The child is no top-level item of the playlist.
        auto playlists = state->playlistsById.get();
        playlists["p"].itemIds = {"a", "b"};
        state->playlistsById = playlists;
        if (c.next == Next::mix || c.next == Next::split) {
            // start() stores media for every item, "b" included, so the entry is removed to leave
            // the mix or split without media of its own.
            auto media = state->mediaById.get();
            media.erase("m-b");
            state->mediaById = media;
        }
        // Only cacheable videos get a script. The count check comes first because mediaOf() looks
        // up with at(), which throws for the erased "m-b".
        for (std::size_t i = 0; i < items.size(); ++i)
            if (state->mediaById.get().count(*items[i].mediaKey()) && mediaOf(i).cacheable() &&
                mediaOf(i).cacheable()->mediaType == MediaType::video)
                h.script(mediaOf(i));
        select(0);
        h.loop.advance(1);
        // The player is kept to tell a restart from no change: in both, the selected item is still
        // "a".
        auto before = parentPlayer();
        ASSERT_EQ(plays("m-a"), 1);

        inside(*state).dissolveBoundaryReached(state->itemsById.get().at("a"));
        EXPECT_EQ(state->selectedItemId.get(), c.selectedAfter);
        if (c.selectedAfter == std::optional<std::string>("b")) {
            EXPECT_EQ(state->unifiedVisualTransitionItemId.get(), std::optional<std::string>("b"));
            EXPECT_EQ(state->activeDissolveItemId.get(), std::optional<std::string>("b"));
        } else if (c.restarted) {
            EXPECT_NE(parentPlayer(), before);  // a fresh player dissolves in over the old one
            EXPECT_EQ(state->activeDissolveItemId.get(), std::optional<std::string>("a"));
            EXPECT_EQ(plays("m-a"), 1);
        } else {
            EXPECT_EQ(parentPlayer(), before);
            EXPECT_FALSE(state->activeDissolveItemId.get());
        }
        // start() builds the next state before its assignment drops the old one, so this reset
        // keeps two states from living on the same harness.
        state.reset();
    }
}

TEST_F(DissolveBoundaryTest, LastItemWrapsToTheFirstPlayable) {
    start({{item("x"), video("m-x")}, {dissolving(item("a"), 1.0), video("m-a")}});
    h.script(mediaOf(0));
    h.script(mediaOf(1));
    select(1);
    h.loop.advance(1);
    // Only the selected item acts at its boundary.
    inside(*state).dissolveBoundaryReached(items[0]);
    EXPECT_EQ(state->selectedItemId.get(), std::optional<std::string>("a"));
    inside(*state).dissolveBoundaryReached(items[1]);
    // Index 1 is the last of two, so the next item is found by going round to index 0.
    EXPECT_EQ(state->selectedItemId.get(), std::optional<std::string>("x"));
    EXPECT_EQ(state->selectedIndex.get(), std::optional<std::int64_t>(0));
    EXPECT_EQ(state->activeDissolveItemId.get(), std::optional<std::string>("x"));
}

}  // namespace
}  // namespace tarvello::testing
