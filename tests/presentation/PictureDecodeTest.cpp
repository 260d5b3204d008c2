// Pictures whose pixels take time to decode, on the media player screen and in split regions: the picture
// on screen stays until the new one's pixels are in or its file turned out to be no picture, within the
// readiness time-outs a video's first frame has.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../engine/EngineInternals.h"
#include "SplitHarness.h"

namespace tarvello::testing {
namespace {

// The items of the unified surface's slots, bottom to top.
std::vector<std::string> slotItems(SplitHarness& h) {
    std::vector<std::string> items;
    for (const auto& slot : drawnSlots(h.v))
        items.push_back(slot.item());
    return items;
}

// Slots run bottom to top and the incoming picture is placed underneath, so during a change this
// is the outgoing picture's opacity. With no slot it gives 0, which fails a check for 1.0 instead
// of reading the back of an empty list.
double topOpacity(SplitHarness& h) {
    auto slots = drawnSlots(h.v);
    return slots.empty() ? 0 : slots.back().opacity;
}

// Whether a picture with its pixels is drawn under `node` (one without draws nothing, as does a file that is
// no picture).
bool drawsPixels(const Node& node) {
    // An image node settles the answer for its branch; a group is searched child by child, to any
    // depth, and one picture with pixels is enough. Any other content gives false.
    if (const auto* image = std::get_if<ImageNode>(&node.content))
        return image->image && image->image->hasPixels();
    const GroupNode* group = node.group();
    return group && std::any_of(group->children.begin(), group->children.end(), drawsPixels);
}

bool topDrawsPicture(SplitHarness& h) {
    auto slots = drawnSlots(h.v);
    // Looks the top slot up again by its key to reach its node; with no slots, the answer is
    // false.
    auto slot = slots.empty() ? std::nullopt : h.v.probe().find(slots.back().key);
    return slot && drawsPixels(*slot->node);
}

// Two pictures of 30 s; the first dissolves into the second over two seconds when asked.
Content twoPictures(bool dissolve) {
    Content c;
    auto& first = c.image("p1", 30);
    if (dissolve)
        dissolves(first, 2.0);
    c.image("p2", 30);
    return c;
}

TEST(PictureDecode, TheOutgoingPictureStaysUntilTheIncomingDecodeEndsThenACutOrDissolveGoesOn) {
    struct Case {
        const char* name;
        bool dissolve;
        bool decodeFails;
    };
    for (const Case& c : {Case{"cut", false, false}, Case{"cut onto a broken file", false, true},
                          Case{"dissolve", true, false}, Case{"dissolve onto a broken file", true, true}}) {
        SCOPED_TRACE(c.name);
        SplitHarness h;
        h.start(twoPictures(c.dissolve));
        h.showScreen();
        ASSERT_EQ(slotItems(h), std::vector<std::string>{"p1"});
        ASSERT_TRUE(topDrawsPicture(h));

        // Held only after p1 is seen with its pixels: a hold leaves pictures decoded earlier
        // alone, so p2 is the one that waits.
        h.v.images.holdDecodes();
        h.state().selectItem(1, {.automatic = c.dissolve});
        // Three seconds is longer than the two-second dissolve, so a dissolve counted from the
        // selection would be over by now. It must also stay below the readiness time-out, after
        // which the change goes on without pixels.
        h.advance(3);
        EXPECT_EQ(slotItems(h), (std::vector<std::string>{"p2", "p1"})) << h.v.probe().dump(h.now());
        EXPECT_EQ(topOpacity(h), 1.0) << "the outgoing picture stays whole";

        h.v.images.finishDecodes(c.decodeFails);
        h.loop().runUntilIdle();
        if (c.dissolve) {
            // Halfway through the two seconds the outgoing picture on top is at 1 - 1/2 = 0.5;
            // after the second advance its slot is gone.
            h.advance(1);
            EXPECT_NEAR(topOpacity(h), 0.5, 1e-9) << "the dissolve runs from the decode's end";
            h.advance(1);
        }
        EXPECT_EQ(slotItems(h), std::vector<std::string>{"p2"}) << h.v.probe().dump(h.now());
        // A broken file still takes the place of the old picture and stays selected; it just draws
        // nothing.
        EXPECT_EQ(topDrawsPicture(h), !c.decodeFails);
        EXPECT_EQ(h.state().selectedItemId.get(), "p2");
    }
}

TEST(PictureDecode, PixelsThatNeverComeAreWaitedForAsLongAsAFirstFrame) {
    // One way of changing pictures: `fill` builds the playlist, `change` brings the engine to the
    // moment the change begins, and the rest is what the surface should show before and after the
    // time-out.
    struct Case {
        const char* name;
        std::function<void(Content&)> fill;
        // Makes the change onto the picture whose decode never ends.
        std::function<void(SplitHarness&)> change;
        std::string outgoing;
        std::string incoming;
        double duration;  // of its dissolve; 0 for a cut
    };
    const Case cases[] = {
        {"cut", [](Content& c) { c = twoPictures(false); },
         [](SplitHarness& h) { h.state().selectItem(1, {}); }, "p1", "p2", 0},
        {"dissolve", [](Content& c) { c = twoPictures(true); },
         [](SplitHarness& h) { h.state().selectItem(1, {.automatic = true}); }, "p1", "p2", 2},
        {"dissolve onto an audio item's picture",
         [](Content& c) {
             dissolves(c.image("p1", 30), 1.0);
             c.audio("song");
             c.image("cover", 30, "song");
         },
         [](SplitHarness& h) { h.state().selectItem(1, {.automatic = true}); }, "p1", "cover", 1},
        {"dissolve between a mix's pictures",
         [](Content& c) {
             c.kind("m", PlaylistItemType::mix).mixDriver = MixTrack::visual;
             for (const char* id : {"vi1", "vi2"}) {
                 auto& child = dissolves(c.image(id, 5, "m"), 1.0);
                 child.mixTrack = MixTrack::visual;
             }
         },
         [](SplitHarness& h) {
             // The mix moves on by itself, so time runs in steps of 0.01 s until its transition
             // names vi2. The moment noted afterwards is thus up to 0.01 s late. The 60 s limit
             // ends the loop if the transition never comes, and the slot checks then fail.
             while (h.state().unifiedVisualTransitionItemId.get() != "vi2" && h.now() < 60)
                 h.advance(0.01);
         },
         "vi1", "vi2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitHarness h;
        Content content;
        c.fill(content);
        h.start(content);
        h.showScreen();
        ASSERT_EQ(slotItems(h), std::vector<std::string>{c.outgoing});

        h.v.images.holdDecodes();
        c.change(h);
        const double changed = h.now();
        // Stops 0.02 s short of the time-out, which leaves room for the 0.01 s by which the mix
        // case may have noted its start late.
        h.advance(EngineInternals::dissolveReadinessTimeout - 0.02);
        EXPECT_EQ(slotItems(h), (std::vector<std::string>{c.incoming, c.outgoing}));
        EXPECT_EQ(topOpacity(h), 1.0);

        // Advances by what is left, counted from the change: the clock stands at the time-out less
        // 0.02 s, so a cut needs 0.03 s more and a two-second dissolve 2.03 s. The dissolve's
        // length is added because it starts when the wait is given up.
        h.loop().advance(changed + EngineInternals::dissolveReadinessTimeout + c.duration + 0.01 - h.now());
        EXPECT_EQ(slotItems(h), std::vector<std::string>{c.incoming}) << h.v.probe().dump(h.now());
        EXPECT_FALSE(topDrawsPicture(h)) << "drawn as nothing until its pixels come";
    }
}

TEST(PictureDecode, APictureAlreadyDecodedIsShownAtOnce) {
    for (bool dissolve : {false, true}) {
        SCOPED_TRACE(dissolve ? "dissolve" : "cut");
        SplitHarness h;
        Content c = twoPictures(dissolve);
        // The second item shows the first one's file, decoded while it is on screen.
        c.item("p2").mediaId = "m-p1";
        h.start(c);
        h.showScreen();

        // With decodes held, reading the file afresh would give a picture without pixels and keep
        // p1 on top. The change can go on at once because p2 shares the picture that p1 still
        // holds.
        h.v.images.holdDecodes();
        h.state().selectItem(1, {.automatic = dissolve});
        h.loop().runUntilIdle();
        if (dissolve) {
            h.advance(1);
            EXPECT_NEAR(topOpacity(h), 0.5, 1e-9);
            h.advance(1);
        }
        EXPECT_EQ(slotItems(h), std::vector<std::string>{"p2"});
        EXPECT_TRUE(topDrawsPicture(h));
    }
}

TEST(PictureDecode, ARegionKeepsItsPictureUntilTheNextOnesDecodeEnds) {
    struct Case {
        const char* name;
        bool dissolve;
        bool decodeFails;
    };
    for (const Case& c : {Case{"cut", false, false}, Case{"cut onto a broken file", false, true},
                          Case{"dissolve", true, false}, Case{"dissolve onto a broken file", true, true}}) {
        SCOPED_TRACE(c.name);
        SplitHarness h;
        // The presented opacity of the left region's slot of that key; -1 when it is not drawn.
        auto opacity = [&h](const std::string& key) {
            auto slot = h.slot("left", key);
            return slot ? slot->opacity(h.now()) : -1.0;
        };
        Content content;
        split(content, "s", SplitLayout::two);
        auto& first = region(content.image("a", 4, "s"), "left");
        if (c.dissolve)
            dissolves(first, 1.0);
        region(content.image("b", 4, "s"), "left");
        h.start(content);
        h.showHost();
        ASSERT_EQ(h.shown("left"), "a:0");

        h.v.images.holdDecodes();
        // The first item lasts 4 s, so at 5 s the region has moved on to b. Its slot already lies
        // underneath, while a stays whole on top in the cut and the dissolve cases alike.
        h.advance(5);
        EXPECT_EQ(h.slotKeys("left"), (std::vector<std::string>{"b:1", "a:0"}));
        EXPECT_EQ(opacity("a:0"), 1.0);

        h.v.images.finishDecodes(c.decodeFails);
        h.loop().runUntilIdle();
        if (c.dissolve) {
            // Half of the one-second dissolve, counted from the decode's end and not from the 4 s
            // at which the item's time was up.
            h.advance(0.5);
            EXPECT_NEAR(opacity("a:0"), 0.5, 1e-9);
            h.advance(0.5);
        }
        EXPECT_EQ(h.slotKeys("left"), std::vector<std::string>{"b:1"});
        const auto incoming = h.slot("left", "b:1");
        EXPECT_EQ(incoming && drawsPixels(*incoming->node), !c.decodeFails);
    }
}

TEST(PictureDecode, ASplitIsReadyOnlyOnceItsRegionsPicturesAreDecoded) {
    SplitHarness h;
    Content content;
    split(content, "s", SplitLayout::two);
    region(content.image("a", 0, "s"), "left");
    region(content.image("b", 0, "s"), "right");
    // Held before the start, unlike in the tests above, so that the regions' very first pictures
    // are without pixels when the split appears.
    h.v.images.holdDecodes();
    h.start(content);
    auto& host = h.showHost();
    h.advance(1);
    EXPECT_EQ(h.shown("left"), "a:0") << "the first item of a region is in place at once";
    EXPECT_EQ(host.readyReports(), 0);

    h.v.images.finishDecodes();
    h.loop().runUntilIdle();
    // Both decodes end together and give one report for the whole split, not one for each region.
    EXPECT_EQ(host.readyReports(), 1);
}

}  // namespace
}  // namespace tarvello::testing
