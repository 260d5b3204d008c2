// Mix playback: the driver, the two tracks, the shuffle and the mix trace.
#include <gtest/gtest.h>

#include "EngineInternals.h"
#include "SelectionHarness.h"
#include "base/Log.h"

namespace tarvello::testing {
namespace {

PlaylistItem& onTrack(PlaylistItem& item, MixTrack track) {
    item.mixTrack = track;
    return item;
}

// A mix "m" (first in the playlist) with `audio` audio children and `visual` still images of 5 s.
Content mixContent(int audio, int visual, std::optional<MixTrack> driver = std::nullopt) {
    Content c;
    auto& mix = c.kind("m", PlaylistItemType::mix);
    mix.mixDriver = driver;
    for (int i = 1; i <= audio; ++i)
        onTrack(c.audio("au" + std::to_string(i), "m"), MixTrack::audio);
    for (int i = 1; i <= visual; ++i)
        onTrack(c.image("vi" + std::to_string(i), 5, "m"), MixTrack::visual);
    c.video("after");
    return c;
}

TEST(MixPlayback, TheDriverFollowsTheChildren) {
    struct Case {
        const char* name;
        int audio, visual;
        std::optional<MixTrack> requested;
        std::optional<MixTrack> driver;
    };
    const Case cases[] = {
        {"visual by default", 1, 1, std::nullopt, MixTrack::visual},
        {"audio when asked", 1, 1, MixTrack::audio, MixTrack::audio},
        {"visual asked, only audio children", 2, 0, MixTrack::visual, MixTrack::audio},
        {"audio asked, only visual children", 0, 2, MixTrack::audio, MixTrack::visual},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackHarness ph;
        const Content content = mixContent(c.audio, c.visual, c.requested);
        ph.scriptAll(content);
        auto state = ph.start(content);
        EXPECT_EQ(inside(*state).mixDriverTrack(), c.driver);
        EXPECT_EQ(state->currentPlayerState(), c.driver == MixTrack::visual ? state->childPlayerState.get()
                                                                            : state->parentPlayerState.get());
        ASSERT_TRUE(state->currentDriverItem());
        EXPECT_EQ(state->selectedChildItemId.get(), state->currentDriverItem()->id);
    }
}

TEST(MixPlayback, ANonDriverAudioTrackCyclesWhateverItsNextActions) {
    PlaybackHarness ph;
    Content content = mixContent(3, 1);
    content.item("au2").nextAction = NextAction::pause;
    ph.scriptAll(content);
    auto state = ph.start(content);
    std::vector<std::string> heard;
    for (int i = 0; i < 5; ++i) {
        heard.push_back(inside(*state).mixItem(MixTrack::audio)->id);
        inside(*state).mixTrackEnded(MixTrack::audio, true);
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"au1", "au2", "au3", "au1", "au2"}));
    EXPECT_EQ(state->selectedItemId.get(), "m");
    EXPECT_EQ(plays(*state, "m-au1"), 2);
}

TEST(MixPlayback, AShuffleNeverRepeatsTheLastChildFirst) {
    PlaybackHarness ph;
    Content content = mixContent(3, 1);
    content.item("m").shuffleAudio = true;
    ph.scriptAll(content);
    // Fisher-Yates draws j = value % i for i = 3, 2. Start: 0, 0 turn [au1 au2 au3] into [au2 au3 au1].
    // The reshuffle at the wrap: 0, 1 give [au1 au3 au2], which would repeat au1, heard last.
    ph.randomValues = {0, 0, 0, 1};
    auto state = ph.start(content);
    EXPECT_EQ(inside(*state).mix().order(MixTrack::audio), (std::vector<std::string>{"au2", "au3", "au1"}));
    for (int i = 0; i < 3; ++i)
        inside(*state).mixTrackEnded(MixTrack::audio, true);
    EXPECT_EQ(inside(*state).mix().order(MixTrack::audio), (std::vector<std::string>{"au3", "au1", "au2"}));
    EXPECT_EQ(inside(*state).mixItem(MixTrack::audio)->id, "au3");
    EXPECT_EQ(inside(*state).mix().lastAudioItemId(), "au3");
}

TEST(MixPlayback, AFadeInEndsWithTheChildItWasFor) {
    // au1 cross-fades into au2 on a new player; au2 ends before its fade-in is through, and au3 (no
    // cross-fade) reuses that player at its own volume.
    PlaybackHarness ph;
    Content content = mixContent(3, 1);
    content.item("au1").transition = PlaybackTransition::dissolve;
    content.item("au1").transitionDuration = 2.0;
    content.item("au3").volume = 30;
    ph.scriptAll(content);
    auto state = ph.start(content);
    auto& parent = *state->parentPlayerState.get();
    ph.h.loop.advance(0.5);
    inside(*state).mixTrackEnded(MixTrack::audio, true);
    ph.h.loop.advance(0.5);
    auto player = parent.currentPlayer;
    ASSERT_NE(inside(*state).volumeFades().count(), 0u) << "au2 is fading in";

    inside(*state).mixTrackEnded(MixTrack::audio, true);
    ASSERT_EQ(inside(*state).mixItem(MixTrack::audio)->id, "au3");
    ASSERT_EQ(parent.currentPlayer, player);
    ph.h.loop.advance(3);
    EXPECT_FLOAT_EQ(player->volume(), 0.3f);
    EXPECT_EQ(inside(*state).volumeFades().count(), 0u);
}

TEST(MixPlayback, ACrossFadeIntoAChildThatCannotLoadRetiresTheOutgoingForGood) {
    PlaybackHarness ph;
    Content content = mixContent(2, 1);
    content.item("vi1").duration = 60;
    content.item("au1").transition = PlaybackTransition::dissolve;
    content.data.mediaById.at("m-au2").cacheable()->fileId = "../au2";  // no cache file name: no load
    ph.scriptAll(content);
    auto state = ph.start(content);
    ph.h.loop.advance(0.5);
    auto outgoing = state->parentPlayerState.get()->currentPlayer;
    inside(*state).mixTrackEnded(MixTrack::audio, true);
    ph.h.loop.advance(1);
    ASSERT_EQ(outgoing->rate(), 0.0);

    ph.h.loop.advance(2 * AVPlayerState::watchdogInterval);
    EXPECT_EQ(outgoing->rate(), 0.0);
    EXPECT_NE(state->parentPlayerState.get()->currentPlayer, outgoing);
}

TEST(MixPlayback, TheDriverEndHandsOverOrWraps) {
    // An audio driver at its last child moves the playlist on, even when the mix is its only item.
    {
        PlaybackHarness ph;
        Content content = mixContent(1, 1, MixTrack::audio);
        content.playlist.itemIds = {"m"};
        ph.scriptAll(content);
        auto state = ph.start(content);
        const auto counted = plays(*state, "m-au1");
        inside(*state).mixTrackEnded(MixTrack::audio, true);
        // The only playable item is the mix itself: it is selected again from scratch.
        EXPECT_EQ(state->selectedItemId.get(), "m");
        EXPECT_EQ(plays(*state, "m-au1"), counted + 1);
    }
    // A visual driver wraps onto its first child when the playlist would wrap onto the mix.
    {
        PlaybackHarness ph;
        Content content = mixContent(1, 2);
        content.playlist.itemIds = {"m"};
        ph.scriptAll(content);
        auto state = ph.start(content);
        ph.h.loop.advance(5.1);
        EXPECT_EQ(state->selectedChildItemId.get(), "vi2");
        const auto hud = state->hudSeekVersion.get();
        ph.h.loop.advance(5.1);
        EXPECT_EQ(state->selectedChildItemId.get(), "vi1");
        EXPECT_EQ(state->hudSeekVersion.get(), hud) << "wrapped inside the mix, no new selection";
    }
    // Otherwise the visual driver's end moves to the next playlist item.
    {
        PlaybackHarness ph;
        const Content content = mixContent(1, 1);
        ph.scriptAll(content);
        auto state = ph.start(content);
        ph.h.loop.advance(5.1);
        EXPECT_EQ(state->selectedItemId.get(), "after");
        EXPECT_TRUE(inside(*state).mix().children().empty());
    }
}

TEST(MixPlayback, EndsThatDoNotCountAreIgnored) {
    PlaybackHarness ph;
    const Content content = mixContent(0, 2);
    ph.scriptAll(content);
    auto state = ph.start(content);
    ConsoleCapture console;
    // The image's dwell runs: a stray player end on the visual track is ignored.
    inside(*state).mixTrackEnded(MixTrack::visual, true);
    // No audio children: the audio track's end is ignored.
    inside(*state).mixTrackEnded(MixTrack::audio, false);
    EXPECT_EQ(state->selectedChildItemId.get(), "vi1");
    EXPECT_TRUE(console.contains("event=track-ended-ignored track=visual reason=image-dwell auto=true "));
    EXPECT_TRUE(console.contains("event=track-ended-ignored track=audio reason=no-active-items auto=false "));
}

TEST(MixPlayback, SelectingTheRunningMixJumpsOrRebuilds) {
    PlaybackHarness ph;
    const Content content = mixContent(2, 3);
    ph.scriptAll(content);
    auto state = ph.start(content);
    const auto audioPlayer = state->parentPlayerState.get()->currentPlayer;

    // A child on the driver track: only the driver moves; the audio plays on.
    state->selectItem(0, {.childItemId = "vi3"});
    EXPECT_EQ(state->selectedChildItemId.get(), "vi3");
    EXPECT_EQ(inside(*state).mix().position(MixTrack::visual), 2);
    EXPECT_EQ(state->parentPlayerState.get()->currentPlayer, audioPlayer);

    // A child that is not on the driver track: the mix is rebuilt from its first children.
    inside(*state).mixTrackEnded(MixTrack::audio, true);
    ASSERT_EQ(inside(*state).mix().position(MixTrack::audio), 1);
    state->selectItem(0, {.childItemId = "au1"});
    EXPECT_EQ(inside(*state).mix().position(MixTrack::visual), 0);
    EXPECT_EQ(inside(*state).mix().position(MixTrack::audio), 0);
    EXPECT_EQ(state->selectedChildItemId.get(), "vi1");
}

TEST(MixPlayback, TransportMovesTheDriverBackAndForth) {
    PlaybackHarness ph;
    const Content content = mixContent(1, 3);
    ph.scriptAll(content);
    auto state = ph.start(content);
    state->nextItem();
    EXPECT_EQ(state->selectedChildItemId.get(), "vi2");
    state->previousItem(false);
    EXPECT_EQ(state->selectedChildItemId.get(), "vi1");
    // At the first child the step back leaves the mix (here: out of the presentation).
    state->previousItem(false);
    EXPECT_EQ(state->cards(), (CardStack{Card::home, Card::playlist}));
}

TEST(MixPlayback, ARefreshKeepsWhatPlaysAndReloadsAChangedTrack) {
    PlaybackHarness ph;
    const Content content = mixContent(2, 1);
    ph.scriptAll(content);
    auto state = ph.start(content);
    auto& cards = state->cardStack;
    ASSERT_EQ(cards.get().back(), Card::mediaPlayer);
    const auto audioPlayer = state->parentPlayerState.get()->currentPlayer;
    const auto counted = plays(*state, "m-au2");

    // A sync that changes nothing the mix plays keeps its players.
    state->reconcilePlaybackAfterSync();
    EXPECT_EQ(state->parentPlayerState.get()->currentPlayer, audioPlayer);

    // The current audio child vanishes: the track moves on and loads without counting a play.
    auto items = state->itemsById.get();
    auto ids = *items["m"].childItemIds;
    ids.erase(std::find(ids.begin(), ids.end(), "au1"));
    items["m"].childItemIds = ids;
    state->itemsById = items;
    state->reconcilePlaybackAfterSync();
    EXPECT_EQ(inside(*state).mixItem(MixTrack::audio)->id, "au2");
    EXPECT_EQ(playingUrl(*state->parentPlayerState.get()), fileAddress("m-au2", "mp3"));
    EXPECT_EQ(plays(*state, "m-au2"), counted);
}

TEST(MixPlayback, WritesTheMixTraceLines) {
    PlaybackHarness ph;
    const Content content = mixContent(0, 1);
    ph.scriptAll(content);
    auto state = ph.start(content);
    ConsoleCapture console;
    inside(*state).mixTrace("probe");
    state->selectItem(1);
    inside(*state).mixTrace("after");
    const auto lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[playback 0ms] mix trace event=probe driver=Optional(screen.MixTrack.visual) "
                        "visual=vi1 visualIndex=Optional(0) audio=none audioIndex=nil pendingImageTimer=none "
                        "imageTimer=vi1 imageElapsed=0.000 imageTimerActive=true userPaused=false "
                        "transition=none transitionVersion=0 hasImage=true uptime=0.000"),
              lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "[playback 0ms] mix trace event=after selected=non-mix userPaused=false uptime=0.000"),
        lines.end());
}

}  // namespace
}  // namespace tarvello::testing
