/*
 * Shows an activity indicator in the simulated view and inspects the nodes it draws: a full faint
 * circle and a shorter stroke on the same frame. Rotation is then sampled at chosen times, without
 * running the loop, because the arc node answers for a time passed to it.
 */
#include <gtest/gtest.h>

#include "ViewHarness.h"
#include "presentation/ActivityIndicator.h"
#include "presentation/ThemeColors.h"

namespace tarvello {
namespace {

using testing::ViewHarness;

TEST(ActivityIndicator, AFaintTrackAndAFifthOfItTurningOnceASecondFromItsAppearance) {
    ViewHarness v;
    testing::Content content;
    content.image("i1", 10);
    v.start(content);
    const Color grey = ActivityIndicator::standardColor;

    // The second pass starts at a different clock time, so a rotation tied to the clock instead of
    // the appearance would fail.
    for (double delay : {2.3, 0.7}) {
        v.loop().advance(delay);
        const double shown = v.now();
        v.show(std::make_unique<ActivityIndicator>(75.0, 6.0, grey));

        auto track = v.probe().at("root/track");
        auto stroke = v.probe().at("root/arc/stroke");
        ASSERT_TRUE(track && stroke);
        EXPECT_EQ(track->frame, (Rect{0, 0, 75, 75}));
        EXPECT_EQ(stroke->frame, track->frame) << "both on the same circle";
        EXPECT_EQ(track->as<ArcNode>()->lineWidth, 6);
        EXPECT_EQ(track->as<ArcNode>()->color, withOpacity(grey, 0.5));
        EXPECT_EQ(track->as<ArcNode>()->endFraction, 1);
        EXPECT_EQ(stroke->as<ArcNode>()->lineWidth, 3);
        EXPECT_EQ(stroke->as<ArcNode>()->color, grey);
        EXPECT_EQ(stroke->as<ArcNode>()->endFraction, 0.2);

        // A fresh indicator starts still at its own appearance.
        auto arc = *v.probe().at("root/arc");
        struct Reading {
            double after;
            double degrees;
        } readings[] = {{0, 0}, {0.25, 90}, {0.5, 180}, {0.75, 270}, {1.0, 0}, {1.25, 90}, {10.5, 180}};
        // One turn takes a second: after 10.5 s ten whole turns drop out and the remaining half
        // gives 180 degrees.
        for (const auto& reading : readings)
            EXPECT_NEAR(arc.rotation(shown + reading.after), reading.degrees, 1e-9) << reading.after;
        EXPECT_TRUE(v.scene->isAnimating(shown + 1000));
    }
}

}  // namespace
}  // namespace tarvello
