#include <gtest/gtest.h>

#include <algorithm>

#include "SurfaceHarness.h"

namespace tarvello::testing {
namespace {

// What the engine has selected for the picture: a mix's (or an audio file's) visual child, else the
// selected item.
std::string selectedVisual(const AppState& state) {
    if (auto visual = state.currentVisualItem())
        return visual->id;
    return state.selectedItemId.get().value_or("");
}

TEST(PlayThrough, ThePictureFollowsTheSoundThroughAMixedPlaylist) {
    SurfaceHarness s;
    Content c;
    dissolves(c.video("v1"), 1.0);
    c.image("i2", 5);
    c.video("v3");
    c.audio("a4");
    c.kind("m5", PlaylistItemType::mix);
    c.audio("m5-au", "m5").mixTrack = MixTrack::audio;
    c.image("m5-pic", 5, "m5").mixTrack = MixTrack::visual;
    twoRegionSplit(c, "s6");
    s.start(c);

    std::vector<std::string> shown;  // the items on top, in order of first appearance
    double mismatchSince = -1;
    double longestMismatch = 0;
    for (int tick = 0; tick < 600; ++tick) {
        s.advance(0.1);
        const std::string expected = selectedVisual(s.state());
        const std::string top = s.topItem();
        if (shown.empty() || shown.back() != top)
            shown.push_back(top);
        if (top == expected) {
            mismatchSince = -1;
            continue;
        }
        // Only while the selected picture waits under the old one (a dissolve or a readiness wait).
        const auto drawn = s.drawnItems();
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), expected), drawn.end())
            << "at " << s.now() << " the engine selected " << expected << " but the surface shows\n"
            << s.dump();
        if (mismatchSince < 0)
            mismatchSince = s.now();
        longestMismatch = std::max(longestMismatch, s.now() - mismatchSince);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"v1", "i2", "v3", "a4", "m5-pic", "s6"}));
    EXPECT_LE(longestMismatch, 1.05) << "no wait longer than the 1 s dissolve";
}

// One video looping on its own: every loop is a hard cut to a prepared player, the picture on top always
// has a frame, and the player on top keeps its layer (a new layer would start black).
TEST(PlayThrough, ASingleVideoLoopsByHardCutsWithAFrameAlwaysOnTop) {
    SurfaceHarness s;
    Content c;
    c.video("v1");
    s.start(c);

    std::vector<double> frameless;  // sampled times whose top slot had no frame to paint
    std::vector<double> relayered;  // sampled times whose top player had moved to another layer
    bool framedOnce = false;
    DrawnSlot before;
    for (int tick = 1; tick <= 6500; ++tick) {
        s.loop().advance(0.01);
        const auto drawn = s.slots();
        const DrawnSlot top = drawn.empty() ? DrawnSlot{} : drawn.back();
        framedOnce = framedOnce || top.framed();
        if (framedOnce && !top.framed())
            frameless.push_back(s.now());
        if (top.player && top.player == before.player && top.layer != before.layer)
            relayered.push_back(s.now());
        before = top;
    }
    EXPECT_TRUE(frameless.empty()) << frameless.size() << " frameless samples, the first at "
                                   << frameless.front() << " s";
    EXPECT_TRUE(relayered.empty()) << "the player on top took a new layer at " << relayered.front() << " s";
    EXPECT_EQ(s.linesWith("hard cut item=v1"), 6) << "one at the end of every loop";
}

}  // namespace
}  // namespace tarvello::testing
