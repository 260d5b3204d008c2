/*
 * Covers three helpers for tests: an in-memory settings store whose writes can be made to fail, a
 * saved-state store that keeps a history beside the current document, and a temporary directory
 * tree that is deleted with its owner. Each test takes its objects through a sequence of states,
 * so the later expectations depend on the calls before them.
 */
#include <gtest/gtest.h>

#include "sim/MemorySavedStateStore.h"
#include "sim/MemorySettings.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

TEST(MemorySettings, StoresValuesAndFailsWritesOnRequest) {
    MemorySettings settings;
    EXPECT_TRUE(settings.setValue("deviceId", "D"));
    EXPECT_EQ(settings.value("deviceId"), "D");
    settings.setFailWrites(true);
    EXPECT_FALSE(settings.setValue("deviceId", "E"));
    EXPECT_FALSE(settings.remove("deviceId"));
    EXPECT_EQ(settings.value("deviceId"), "D");
    settings.setFailWrites(false);
    EXPECT_TRUE(settings.remove("deviceId"));
    EXPECT_FALSE(settings.value("deviceId"));
    // Only writes that succeed count, removals included: the first set and the last remove.
    EXPECT_EQ(settings.writeCount(), 2);

    EXPECT_EQ(settings.managedConfiguration(), nlohmann::json::object());
    settings.setManagedConfiguration({{"activationKey", "K"}});
    EXPECT_EQ(settings.managedConfiguration()["activationKey"], "K");
    // Anything but an object is read back as an empty object, so callers can look up keys without
    // checking the type.
    settings.setManagedConfiguration(nlohmann::json::array());
    EXPECT_EQ(settings.managedConfiguration(), nlohmann::json::object());
}

TEST(MemorySavedStateStore, ClearingTheHistoryKeepsTheDocumentInPlace) {
    MemorySavedStateStore store;
    EXPECT_TRUE(store.save("first"));
    EXPECT_TRUE(store.save("second"));
    // Empties the history but not the current document; the next save starts the history afresh.
    store.clearHistory();
    EXPECT_TRUE(store.history().empty());
    EXPECT_EQ(store.load().value(), "second");
    EXPECT_TRUE(store.save("third"));
    EXPECT_EQ(store.history(), std::vector<std::string>{"third"});
}

TEST(TempFiles, GivesAFreshTreeAndAChosenCapacity) {
    // Kept outside the block so that the path can be checked after its owner is gone.
    std::filesystem::path root;
    {
        TempFiles files;
        TempFiles other;
        root = files.root();
        EXPECT_NE(root, other.root());
        EXPECT_TRUE(std::filesystem::is_directory(files.mediaDirectory()));
        EXPECT_TRUE(std::filesystem::is_directory(files.temporaryDirectory()));
        EXPECT_TRUE(std::filesystem::is_directory(files.homeDirectory()));
        EXPECT_EQ(files.mediaDirectory().parent_path(), files.cachesDirectory());

        files.setVolumeCapacity(VolumeCapacity{10, 20});
        EXPECT_EQ(files.volumeCapacity(files.mediaDirectory())->freeBytes, 10);
        files.setVolumeCapacity(std::nullopt);
        EXPECT_FALSE(files.volumeCapacity(files.mediaDirectory()));
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace tarvello
