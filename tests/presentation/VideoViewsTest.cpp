/*
 * Checks the two views that put a player's picture on screen: when the layer view calls back that
 * its layer is ready, and which player the video view shows and whose end it passes on. Readiness
 * reports are queued on the main loop, so the tests change the player or destroy the view between
 * the queuing and the delivery. The video view is mounted through a small host component whose
 * body is a function set by the test, and it is rebuilt when the host is refreshed.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SurfaceHarness.h"
#include "engine/AppState.h"
#include "presentation/AVPlayerView.h"
#include "presentation/ThemeColors.h"
#include "presentation/VideoMediaPlayer.h"

namespace tarvello::testing {
namespace {

// A root whose nodes the test builds.
class Host : public Component {
  public:
    // Must be set before the host is given to the scene, because body() calls it without a check
    // and an empty std::function throws.
    std::function<std::vector<Node>(BuildContext&)> build;
    std::vector<Node> body(BuildContext& ctx) override { return build(ctx); }
    // Asks for a new pass by hand. The tests change plain captured variables, which nothing
    // observes, so without this the views would keep their old inputs.
    void refresh() { setNeedsUpdate(); }
};

struct VideoViewFixture : ::testing::Test {
    SurfaceHarness s;
    int readyA = 0;
    int readyB = 0;
    std::function<void()> countA = [this] { ++readyA; };
    std::function<void()> countB = [this] { ++readyB; };

    // Starts on a 60-second image, so the playlist does not move on by itself during a test and no
    // video plays on the parent player until a test selects one.
    void SetUp() override {
        Content c;
        c.image("i1", 60);
        c.video("v1");
        c.video("v2");
        s.v.start(c);
    }
    // A player of its own on v1's file (ready for display 0.15 s after it gets its item).
    std::shared_ptr<Player> player() {
        return s.v.playback.backend->makePlayer(PlayerItem{fileAddress("m-v1", "mp4"), std::nullopt, true});
    }
};

TEST_F(VideoViewFixture, ReportsReadinessPerObservationWithTheCallbackItBeganWith) {
    AVPlayerView view(*s.v.env);
    auto a = player();
    view.update(a, countA, VideoGravity::aspectFit);
    EXPECT_EQ(s.linesWith("layer created"), 1);
    EXPECT_EQ(s.linesWith("layer assigned"), 1);
    s.advance(0.2);
    EXPECT_EQ(readyA, 1);
    EXPECT_EQ(s.linesWith("layer ready"), 1);

    // The same player again: nothing printed, the observation and its callback kept.
    view.update(a, countB, VideoGravity::aspectFill);
    EXPECT_EQ(s.linesWith("layer assigned"), 1);
    // The new item takes the layer through a second readiness notification on the same
    // observation. The count goes to countA although countB was passed last, since an update with
    // the same player does not replace the callback.
    a->replaceCurrentItem(PlayerItem{fileAddress("m-v2", "mp4"), std::nullopt, true});
    s.advance(0.2);
    EXPECT_EQ(readyA, 2) << "a later notification that reads ready reports again";
    EXPECT_EQ(readyB, 0);

    // An already ready layer reports at once, through the loop, when a new observation starts.
    view.update(nullptr, countA, VideoGravity::aspectFit);
    EXPECT_EQ(s.linesWith("layer assigned layer="), 2);
    EXPECT_TRUE(s.console.lines().back().ends_with("player=none"));
    view.update(a, countB, VideoGravity::aspectFit);
    EXPECT_EQ(readyB, 0);
    s.loop().runUntilIdle();
    EXPECT_EQ(readyB, 1);
}

TEST_F(VideoViewFixture, DropsAReportQueuedForAReplacedPlayerOrARemovedView) {
    auto view = std::make_unique<AVPlayerView>(*s.v.env);
    auto layer = view->layer();
    auto b = player();  // its first frame comes just before A's
    auto a = player();
    view->update(a, countA, VideoGravity::aspectFit);
    // Runs after the view's own observer has queued its report.
    std::function<void()> interfere = [&] { view->update(b, countB, VideoGravity::aspectFit); };
    // Registered after the view's own observer and so called after it: the view's report is
    // already queued, but not delivered, when the player is swapped.
    PlayerObservation watch = layer->observeReadyForDisplay([&](bool ready) {
        if (ready && interfere)
            std::exchange(interfere, nullptr)();
    });
    s.advance(0.2);
    EXPECT_EQ(readyA, 0) << "A's report found B observed";
    EXPECT_EQ(readyB, 1) << "B (already ready) reports through the callback given with it";
    EXPECT_EQ(s.linesWith("layer ready"), 1);

    auto c = player();
    view->update(c, countA, VideoGravity::aspectFit);
    interfere = [&] { view.reset(); };
    s.advance(0.2);
    EXPECT_EQ(readyA, 0) << "the view went away with the report queued";
    EXPECT_EQ(s.linesWith("layer ready"), 1);
}

TEST_F(VideoViewFixture, TheVideoFollowsThePlayerStateAndHandsOnlyItsOwnEndToIt) {
    auto parent = s.state().parentPlayerState.get();
    ASSERT_EQ(s.state().selectedItemId.get(), "i1");
    s.select(1, false);  // v1 on the parent player state
    s.loop().runUntilIdle();
    SimMediaScript shortClip;
    shortClip.duration = 2.0;
    // The script is set before the player is made, so that its item loads as a two-second clip.
    s.v.playback.backend->setScript("file:///short.mp4", shortClip);
    auto foreign = s.v.playback.backend->makePlayer(PlayerItem{"file:///short.mp4", std::nullopt, true});
    foreign->play();
    const double selected = s.now();
    std::shared_ptr<Player> given;

    auto host = std::make_unique<Host>();
    // The reference is taken before the host is moved into the scene, which owns it from then on;
    // refresh() is called through it later.
    Host& root = *host;
    host->build = [&](BuildContext& ctx) {
        auto& video = ctx.child<VideoMediaPlayer>(
            "videoPlayer", [&] { return std::make_unique<VideoMediaPlayer>(*s.v.env); });
        video.setInputs(parent, given, nullptr);
        return std::vector<Node>{ctx.mount(video, ctx.bounds())};
    };
    s.v.show(std::move(host));
    EXPECT_EQ(s.v.node("video").player(), parent->currentPlayer) << "no player given: the state's";
    EXPECT_EQ(s.v.node("background").as<ColorNode>()->color, black);

    given = foreign;
    root.refresh();
    s.loop().runUntilIdle();
    EXPECT_EQ(s.v.node("video").player(), foreign);
    s.advance(2.2);
    EXPECT_EQ(s.linesWith("end notification"), 1) << "the foreign end is printed";
    EXPECT_EQ(s.state().selectedItemId.get(), "v1") << "and changes nothing";

    given = nullptr;
    root.refresh();
    s.loop().runUntilIdle();
    // The parent's v1 kept playing while the foreign player was shown, so its end still falls
    // about ten seconds after the selection.
    s.advanceTo(selected + 10.1);
    EXPECT_EQ(s.linesWith("end notification"), 2);
    EXPECT_EQ(s.state().selectedItemId.get(), "v2") << "its own end moves the playlist on";
}

}  // namespace
}  // namespace tarvello::testing
