// The background writer of the saved state: whatever moment a crash comes, the store holds a whole saved
// state, the old one or a newer one, never an older one after a newer one; a save asked for at quit is
// written before the writer goes, and one that is awaited resumes its awaiter only once it is in place.
#include "engine/SavedStateWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include "sim/MemorySavedStateStore.h"
#include "sim/SimMainLoop.h"

namespace tarvello {
namespace {

PersistedData version(std::int64_t number) {
    PersistedData data;
    data.screen.version = number;
    return data;
}

std::int64_t versionOf(const std::string& document) {
    return decodePersistedData(document).value().screen.version;
}

std::vector<std::int64_t> versionsWritten(const MemorySavedStateStore& store) {
    std::vector<std::int64_t> versions;
    for (const auto& document : store.history())
        versions.push_back(versionOf(document));
    return versions;
}

TEST(SavedStateWriter, WritesInOrderAndOfTheSavesThatWaitedOnlyTheNewest) {
    SimMainLoop loop;
    MemorySavedStateStore store;
    SavedStateWriter writer(store, loop);
    store.holdSaves(true);
    writer.save(version(1));
    store.waitForHeldSave();
    // Asking does not wait for the write in progress; until it is in place the store holds nothing new.
    writer.save(version(2));
    writer.save(version(3));
    writer.save(version(4));
    EXPECT_FALSE(store.document());
    store.holdSaves(false);
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(versionsWritten(store), (std::vector<std::int64_t>{1, 4}));
}

TEST(SavedStateWriter, ASaveThatFailsKeepsThePreviousSavedState) {
    PersistedData unencodable = version(2);
    PlaylistItem item;
    item.id = "i";
    item.playlistId = "p";
    item.transitionDuration = std::nan("");
    unencodable.itemsById["i"] = item;
    struct Case {
        const char* name;
        PersistedData data;
        bool storeFails;
    };
    const std::vector<Case> cases = {
        {"the store cannot write", version(2), true},
        {"the state cannot be encoded", unencodable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimMainLoop loop;
        MemorySavedStateStore store;
        SavedStateWriter writer(store, loop);
        writer.save(version(1));
        ASSERT_TRUE(writer.finish());
        store.setFailSaves(c.storeFails);
        writer.save(c.data);
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(versionOf(*store.document()), 1);
        // The next save that can be written is.
        store.setFailSaves(false);
        writer.save(version(3));
        EXPECT_TRUE(writer.finish());
        EXPECT_EQ(versionOf(*store.document()), 3);
    }
}

TEST(SavedStateWriter, ASaveAskedForAtQuitIsWrittenBeforeTheWriterGoes) {
    SimMainLoop loop;
    MemorySavedStateStore store;
    auto writer = std::make_unique<SavedStateWriter>(store, loop);
    store.holdSaves(true);
    writer->save(version(1));
    writer->save(version(2));
    std::thread release([&] {
        store.waitForHeldSave();
        store.holdSaves(false);
    });
    writer.reset();
    release.join();
    EXPECT_EQ(versionsWritten(store).back(), 2);
}

// What an awaiter of saved() finds when it resumes.
struct Resumed {
    std::optional<bool> written;
    std::int64_t versionInPlace = 0;
};

Task<void> awaitSaved(SavedStateWriter& writer, const MemorySavedStateStore& store, Resumed& resumed) {
    resumed.written = co_await writer.saved();
    resumed.versionInPlace = store.document() ? versionOf(*store.document()) : 0;
}

TEST(SavedStateWriter, AnAwaitedSaveResumesOnTheLoopOnlyOnceItOrANewerOneIsInPlace) {
    SimMainLoop loop;
    MemorySavedStateStore store;
    SavedStateWriter writer(store, loop);
    Resumed nothingAsked;
    spawn(loop, awaitSaved(writer, store, nothingAsked));
    loop.runUntilIdle();
    EXPECT_EQ(nothingAsked.written, true);

    // Asked for while an older save is being written: the end of that write does not count.
    store.holdSaves(true);
    writer.save(version(1));
    store.waitForHeldSave();
    writer.save(version(2));
    Resumed waited;
    spawn(loop, awaitSaved(writer, store, waited));
    loop.post([&] {
        EXPECT_FALSE(waited.written);
        writer.save(version(3));
        store.holdSaves(false);
    });
    loop.runUntilIdle();
    EXPECT_EQ(waited.written, true);
    EXPECT_EQ(waited.versionInPlace, 3);

    store.setFailSaves(true);
    writer.save(version(4));
    Resumed failed;
    spawn(loop, awaitSaved(writer, store, failed));
    loop.runUntilIdle();
    EXPECT_EQ(failed.written, false);
    EXPECT_EQ(failed.versionInPlace, 3);
}

}  // namespace
}  // namespace tarvello
