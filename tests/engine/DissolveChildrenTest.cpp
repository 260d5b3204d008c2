// Dissolves of children: a mix's tracks at their dissolve boundary, a mix image dwelling from its crossfade's
// finish, and an audio item whose picture waits for the surface's crossfade.
#include <gtest/gtest.h>

#include "EngineInternals.h"
#include "PendingDissolve.h"
#include "SelectionHarness.h"
#include "base/Log.h"

namespace tarvello::testing {
namespace {

// Changes the item in place and returns the same reference. The tests drop the result, so the
// change has to reach the item through the reference that the content builder gave out.
PlaylistItem& withDissolve(PlaylistItem& item, MixTrack track) {
    item.mixTrack = track;
    item.transition = PlaybackTransition::dissolve;
    item.transitionDuration = 1.0;
    return item;
}

// The mix "m" is driven by its visual track with the children "vi1" and "vi2"; "au1" is its only
// audio child. From position 0, the boundary of "vi1" moves the visual track to position 1, while
// "au1" has no successor, so its track comes round to itself. The boundary of "vi2" is ignored
// because "vi1" is still current.
TEST(DissolveMixBoundary, ChildrenMoveTheirTrackOnEarly) {
    struct Case {
        const char* name;
        std::string child;      // whose boundary is reached
        bool secondVisualGone;  // the following visual child has no media
        const char* trace;      // expected mix trace, or none
    };
    for (const Case& c :
         {Case{"visual child", "vi1", false, "track-ended track=visual auto=true"},
          Case{"visual child, next not dissolvable", "vi1", true, nullptr},
          Case{"audio child wraps under a visual driver", "au1", false, "track-ended track=audio auto=true"},
          Case{"a child that is not the current one", "vi2", false, nullptr}}) {
        SCOPED_TRACE(c.name);
        Content content;
        auto& mix = content.kind("m", PlaylistItemType::mix);
        mix.mixDriver = MixTrack::visual;
        withDissolve(content.video("vi1", "m"), MixTrack::visual);
        withDissolve(content.video("vi2", "m"), MixTrack::visual);
        withDissolve(content.audio("au1", "m"), MixTrack::audio);
        content.video("after");
        PlaybackHarness ph;
        ph.scriptAll(content);
        auto state = ph.start(content);
        ph.h.loop.advance(1);
        ASSERT_EQ(inside(*state).mix().position(MixTrack::visual), std::optional<std::int64_t>(0));
        if (c.secondVisualGone) {
            auto media = state->mediaById.get();
            // The media goes only after the mix has started, so "vi1" plays normally and the gap
            // matters only when its successor is looked up.
            media.erase("m-vi2");
            state->mediaById = media;
        }
        ConsoleCapture console;
        inside(*state).dissolveBoundaryReached(state->itemsById.get().at(c.child));
        if (c.trace) {
            EXPECT_TRUE(console.contains(c.trace));
        } else {
            EXPECT_FALSE(console.contains("track-ended"));
            EXPECT_EQ(inside(*state).mix().position(MixTrack::visual), std::optional<std::int64_t>(0));
        }
        if (c.child == "vi1" && c.trace) {
            EXPECT_EQ(inside(*state).mix().position(MixTrack::visual), std::optional<std::int64_t>(1));
        }
    }
}

// While a dissolve brings in a picture, its id waits in imageAwaitingCrossfade() and its dwell
// timer stays off. The report of the finished crossfade with that id starts the dwell, so the
// picture gets its full 5 s after the blend.
TEST(DissolveMixImages, TheNextImageDwellsOnlyOnceItsCrossfadeHasFinished) {
    Content content;
    auto& mix = content.kind("m", PlaylistItemType::mix);
    mix.mixDriver = MixTrack::visual;
    withDissolve(content.image("vi1", 5, "m"), MixTrack::visual);
    withDissolve(content.image("vi2", 5, "m"), MixTrack::visual);
    content.video("after");
    PlaybackHarness ph;
    ph.scriptAll(content);
    auto state = ph.start(content);
    ConsoleCapture console;
    ph.h.loop.advance(5.1);
    ASSERT_EQ(inside(*state).mix().position(MixTrack::visual), std::optional<std::int64_t>(1));
    EXPECT_EQ(state->unifiedVisualTransitionItemId.get(), std::optional<std::string>("vi2"));
    EXPECT_EQ(inside(*state).dissolve().imageAwaitingCrossfade(), std::optional<std::string>("vi2"));
    EXPECT_FALSE(state->imageDwell().isRunning());

    // The surface reports the end of its crossfade one second later: the dwell starts then.
    ph.h.loop.advance(1);
    inside(*state).dissolveFinished("vi2");
    EXPECT_TRUE(console.contains("mix trace event=dissolve-finish-accepted item=vi2"));
    EXPECT_TRUE(console.contains("image timer released item=vi2 reason=visual-dissolve-finished uptime="));
    EXPECT_TRUE(state->imageDwell().isRunning());
    EXPECT_EQ(state->imageDwell().itemId(), std::optional<std::string>("vi2"));
    // The dwell begins 6.1 s after the start and lasts 5 s, so it is due at 11.1 s: not yet at
    // 11.0 s, past at 11.2 s. Counted from the change of picture, it would have run out by 10.1 s.
    ph.h.loop.advance(4.9);
    EXPECT_EQ(inside(*state).mix().position(MixTrack::visual), std::optional<std::int64_t>(1));
    ph.h.loop.advance(0.2);
    EXPECT_TRUE(console.contains("image timer fired item=vi2"))
        << state->selectedItemId.get().value_or("none");

    // A late second report of the same finish starts nothing.
    inside(*state).dissolveFinished("vi2");
    EXPECT_TRUE(console.contains("mix trace event=dissolve-finish-ignored item=vi2"));
}

TEST(DissolveVisualChild, AnAudioItemWithAPictureWaitsForTheSurfacesCrossfade) {
    Content content;
    auto& first = content.video("a");
    first.transition = PlaybackTransition::dissolve;
    first.transitionDuration = 1.0;
    content.audio("song");
    content.video("pic", "song");
    PlaybackHarness ph;
    ph.scriptAll(content);
    auto state = ph.start(content);  // starts at "a"
    ph.h.loop.advance(2);
    // Holds on to the old player, because the parent's currentPlayer is the song's player by the
    // end of the test.
    auto outgoing = state->parentPlayerState.get()->currentPlayer;
    std::vector<double> starts;
    Subscription watch = state->dissolveTransitionVersion.subscribe(
        [&](const std::int64_t&) { starts.push_back(ph.h.loop.uptime()); });

    // The transition is set on "a", the item being left, but the picture to blend in is the song's
    // child "pic". The transition therefore names the child, and the dissolve stays pending until
    // the surface begins.
    state->selectItem(1, {.automatic = true});
    EXPECT_EQ(state->unifiedVisualTransitionItemId.get(), std::optional<std::string>("pic"));
    EXPECT_TRUE(pendingWaitsForVisual(*state));
    ph.h.loop.advance(6);  // the song is ready long since; no time-out starts a dissolve that waits
    EXPECT_TRUE(pendingIncomingReady(*state));
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(outgoing->volume(), 1.0f);

    // The surface begins its crossfade.
    inside(*state).visualCrossfadeBegan();
    ASSERT_EQ(starts.size(), 1u);
    // 1.1 s is just past the 1 s transition: the old player has faded out and stopped, and the new
    // one is at full volume.
    ph.h.loop.advance(1.1);
    EXPECT_EQ(outgoing->volume(), 0.0f);
    EXPECT_EQ(outgoing->rate(), 0.0);
    EXPECT_EQ(state->parentPlayerState.get()->currentPlayer->volume(), 1.0f);
}

}  // namespace
}  // namespace tarvello::testing
