// The parts that keep published fields: each command leaves the fields consistent with the part's own state.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Dissolve.h"
#include "engine/PreparedNext.h"
#include "engine/Selection.h"
#include "sim/SimMainLoop.h"
#include "sim/SimPlayer.h"

namespace tarvello {
namespace {

using Id = std::optional<std::string>;

// Drives Dissolve, PreparedNext and Selection through sequences of commands and compares the
// fields they publish with expected values. Each fixture declares its fields before the part,
// because members are initialized in declaration order and the part is built from those fields.
// The two step tables run on a single part, so a row starts from the state the row before it left,
// and moving or removing a row changes what the later ones must expect.
struct DissolveFields : ObservableObject {
    PublishedBy<Dissolve, Id> pending{this};
    PublishedBy<Dissolve, Id> active{this};
    Dissolve dissolve{{pending, active}};
};

TEST(PublishedParts, TheDissolvePublishesThePendingAndTheActiveItemOfItsPhase) {
    struct Step {
        const char* name;
        std::function<void(Dissolve&)> act;
        Id pending, active;
    };
    // The two ids differ only between start and the next command: arm() sets both to the new item,
    // start() empties pending alone, and reset() and runOut() empty both. Arming b while a is
    // still running must replace a in both fields at once.
    const Step steps[] = {
        {"armed", [](Dissolve& d) { d.arm({.itemId = "a"}); }, "a", "a"},
        {"started", [](Dissolve& d) { (void)d.start({}); }, std::nullopt, "a"},
        {"armed over the running one", [](Dissolve& d) { d.arm({.itemId = "b"}); }, "b", "b"},
        {"reset while pending", [](Dissolve& d) { (void)d.reset(); }, std::nullopt, std::nullopt},
        {"armed again", [](Dissolve& d) { d.arm({.itemId = "c"}); }, "c", "c"},
        {"started again", [](Dissolve& d) { (void)d.start({}); }, std::nullopt, "c"},
        {"run out", [](Dissolve& d) { d.runOut(); }, std::nullopt, std::nullopt},
    };
    // Kept for the whole table: "reset while pending", for example, needs b armed and not yet
    // started by the row before.
    DissolveFields f;
    for (const auto& step : steps) {
        // The rows share the same assertions, so the name is what tells which row failed.
        SCOPED_TRACE(step.name);
        step.act(f.dissolve);
        EXPECT_EQ(f.pending.get(), step.pending);
        EXPECT_EQ(f.active.get(), step.active);
        // Also compares with the part's own getter, so a command that changes the state without
        // publishing it cannot pass unnoticed.
        EXPECT_EQ(f.active.get(), f.dissolve.activeItemId());
    }
}

TEST(PublishedParts, ThePreparedNextItemIsPublishedAndTakenWholeWithItsReadinessForgotten) {
    struct Fields : ObservableObject {
        PublishedBy<PreparedNext, Id> itemId{this};
        PublishedBy<PreparedNext, std::optional<Media>> media{this};
        PublishedBy<PreparedNext, std::shared_ptr<Player>> player{this};
        PreparedNext prepared{{itemId, media, player}};
    } f;
    SimMainLoop loop;
    auto backend = SimPlayerBackend::create(loop);
    std::shared_ptr<Player> player = backend->makePlayer(PlayerItem{"file:///next.mp4", std::nullopt, false});
    Media media(CacheableMedia{.id = "m", .fileId = "f", .fileType = "mp4", .mediaType = MediaType::video});

    // Both kinds of readiness are marked before publishing, so the readyToCut() check afterwards
    // shows that marks made for an earlier player do not count for the new one.
    f.prepared.markLayerReady();
    f.prepared.setItemReady(true);
    f.prepared.publish("next", media, player);
    EXPECT_EQ(f.itemId.get(), "next");
    EXPECT_EQ(f.media.get(), media);
    EXPECT_EQ(f.player.get(), player);
    EXPECT_FALSE(f.prepared.readyToCut()) << "a new prepared player starts unready";

    // Marked again so that the layerReady() check at the end tests what take() forgets, not what
    // publish() had already forgotten.
    f.prepared.markLayerReady();
    // The shared pointers are compared, so take() must hand back the very player that was
    // published, not an equal one.
    EXPECT_EQ(f.prepared.take(), player);
    EXPECT_FALSE(f.itemId.get());
    EXPECT_FALSE(f.media.get());
    EXPECT_FALSE(f.player.get());
    EXPECT_FALSE(f.prepared.layerReady());
}

struct SelectionFields : ObservableObject {
    Selection::Field<Id> playlist{this};
    Selection::Field<std::optional<std::int64_t>> index{this};
    Selection::Field<std::optional<std::int64_t>> childIndex{this};
    Selection::Field<Id> itemId{this};
    Selection::Field<Id> childItemId{this};
    Selection::Field<std::optional<PlaylistItem>> item{this};
    Selection::Field<std::optional<Media>> media{this};
    // The fields are passed by position and several share a type: swapping index with childIndex,
    // or itemId with childItemId, would still compile and publish to the wrong field.
    Selection selection{{playlist, index, childIndex, itemId, childItemId, item, media}};
};

TEST(PublishedParts, TheSelectionKeepsAnItemIdWithItsRecordAndAChildWithItsPosition) {
    const PlaylistItem song{.id = "song", .playlistId = "p"};
    const PlaylistItem mix{.id = "mix", .playlistId = "p"};
    const PlaylistItem child{.id = "child", .playlistId = "p"};
    const Media audio(
        CacheableMedia{.id = "a", .fileId = "a", .fileType = "mp3", .mediaType = MediaType::audio});
    const Media picture(
        CacheableMedia{.id = "i", .fileId = "i", .fileType = "jpg", .mediaType = MediaType::image});

    // A member left out of a row is expected to be empty, not ignored. The row {.playlist = "p",
    // .index = 0} after forgetItem() therefore also requires that the item id, the child and the
    // media are gone while the position stays.
    struct Expected {
        Id playlist{};
        std::optional<std::int64_t> index{}, childIndex{};
        Id itemId{}, childItemId{};
        std::optional<Media> media{};
    };
    struct Step {
        const char* name;
        std::function<void(Selection&)> act;
        Expected expected;
    };
    // Most rows show what a command must leave alone: moveTo(3) changes index 2 to 3 and keeps the
    // song, its child and the audio, and clear() drops position 6 with the item but not the
    // playlist.
    const Step steps[] = {
        {"playlist chosen", [](Selection& s) { s.choosePlaylist("p"); }, {.playlist = "p"}},
        {"item shown",
         [&](Selection& s) { s.show(2, song, audio); },
         {.playlist = "p", .index = 2, .itemId = "song", .media = audio}},
        {"its child shown",
         [](Selection& s) { s.showChild(1, "child"); },
         {.playlist = "p",
          .index = 2,
          .childIndex = 1,
          .itemId = "song",
          .childItemId = "child",
          .media = audio}},
        {"moved in the list",
         [](Selection& s) { s.moveTo(3); },
         {.playlist = "p",
          .index = 3,
          .childIndex = 1,
          .itemId = "song",
          .childItemId = "child",
          .media = audio}},
        {"a mix shown, its driver's child with its own media",
         [&](Selection& s) {
             // The song's child, at position 1, is still selected from the rows before, so it is
             // cleared before the mix is shown.
             s.clearChild();
             s.show(0, mix, std::nullopt);
             // The mix was shown without media, so the picture expected here can only come from
             // its driver's child. The child is a pointer because there may be none: the next row
             // passes nullptr with position 5 and expects neither a child position nor media.
             s.showMixChild(4, &child, picture);
         },
         {.playlist = "p",
          .index = 0,
          .childIndex = 4,
          .itemId = "mix",
          .childItemId = "child",
          .media = picture}},
        {"the mix's driver has no child",
         [](Selection& s) { s.showMixChild(5, nullptr, std::nullopt); },
         {.playlist = "p", .index = 0, .itemId = "mix"}},
        {"the item forgotten", [](Selection& s) { s.forgetItem(); }, {.playlist = "p", .index = 0}},
        {"refreshed after a sync",
         [&](Selection& s) {
             // forgetItem() left no item to refresh, so the song is shown again at 1 first.
             // refresh() then gets only the record and position 6, and the audio must survive it.
             s.show(1, song, audio);
             s.refresh(song, 6);
         },
         {.playlist = "p", .index = 6, .itemId = "song", .media = audio}},
        {"cleared: the playlist stays", [](Selection& s) { s.clear(); }, {.playlist = "p"}},
    };
    SelectionFields f;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(f.selection);
        const auto& e = step.expected;
        EXPECT_EQ(f.playlist.get(), e.playlist);
        EXPECT_EQ(f.index.get(), e.index);
        EXPECT_EQ(f.childIndex.get(), e.childIndex);
        EXPECT_EQ(f.itemId.get(), e.itemId);
        EXPECT_EQ(f.childItemId.get(), e.childItemId);
        EXPECT_EQ(f.media.get(), e.media);
        // The record always belongs to the id.
        EXPECT_EQ(f.item.get() ? std::optional(f.item.get()->id) : std::nullopt, f.itemId.get());
    }
}

}  // namespace
}  // namespace tarvello
