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

}  // namespace
}  // namespace tarvello::testing
