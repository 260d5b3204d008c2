/*
 * Checks which item the engine reports as the current visual one. Each case builds its own
 * content, starts a fresh playback harness on it, optionally acts on the running state, and then
 * compares the id of the reported item with the expected one, where no id means that nothing
 * visual is shown.
 */
#include <gtest/gtest.h>

#include <functional>

#include "../engine/EngineInternals.h"
#include "../engine/SelectionHarness.h"

namespace tarvello::testing {
namespace {

// Returns the same item it was given, so a builder call can be wrapped in place and the stored
// item is changed.
PlaylistItem& onTrack(PlaylistItem& item, MixTrack track) {
    item.mixTrack = track;
    return item;
}

// A mix of one sound and two pictures.
void twoPictureMix(Content& c) {
    c.kind("m", PlaylistItemType::mix);
    onTrack(c.audio("au", "m"), MixTrack::audio);
    onTrack(c.image("v1", 5, "m"), MixTrack::visual);
    onTrack(c.image("v2", 5, "m"), MixTrack::visual);
}

TEST(CurrentVisualItem, IsTheMixsVisualChildOrTheSelectedChildButNeverTheSelectedItem) {
    struct Case {
        const char* name;
        std::function<void(Content&)> build;
        std::function<void(AppState&)> act;
        std::optional<std::string> visual;
    } cases[] = {
        {"a mix shows its first visual child", twoPictureMix, [](AppState&) {}, "v1"},
        {"and its second once the first ended", twoPictureMix,
         [](AppState& state) {
             // Moves only the visual track on from v1, so v2 becomes the visible child.
             inside(state).advanceMixTrack(MixTrack::visual, {.wrap = true, .automatic = true});
         },
         "v2"},
        {"a mix without visual children shows none",
         [](Content& c) {
             c.kind("m", PlaylistItemType::mix);
             onTrack(c.audio("au1", "m"), MixTrack::audio);
             onTrack(c.audio("au2", "m"), MixTrack::audio);
         },
         [](AppState&) {}, std::nullopt},
        {"a plain item without a child shows none", [](Content& c) { c.video("v"); }, [](AppState&) {},
         std::nullopt},
        {"an audio item shows its video child",
         [](Content& c) {
             // The audio item is selected, but the answer is its child, not the audio item itself.
             c.audio("a");
             c.video("child", "a");
         },
         [](AppState&) {}, "child"},
        {"nothing selected", [](Content& c) { c.video("v"); },
         [](AppState& state) { inside(state).stopPlayback({.clear = true, .pause = true}); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackHarness ph;
        Content content;
        c.build(content);
        ph.scriptAll(content);
        auto state = ph.start(content);
        c.act(*state);
        auto visual = state->currentVisualItem();
        // Reduces the result to an optional id, so a null item compares equal to nullopt and is
        // not dereferenced.
        EXPECT_EQ(visual ? std::optional<std::string>(visual->id) : std::nullopt, c.visual);
    }
}

}  // namespace
}  // namespace tarvello::testing
