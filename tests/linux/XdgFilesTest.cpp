/*
 * Checks the cache folders against the real file system: how they are made, where the environment
 * puts them, and what is reported about their volume. Folders are made only below a temporary
 * root; the environment test just compares paths.
 */
#include "linux/XdgFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "sim/TempFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

TEST(XdgFiles, CreatesPrivateCacheFolders) {
    TempFiles temp;
    const XdgFiles files(temp.root() / "cache" / "tarvello-screen", temp.root());
    EXPECT_FALSE(fs::exists(files.cachesDirectory()));
    EXPECT_TRUE(files.ensureDirectories());
    EXPECT_TRUE(fs::is_directory(files.mediaDirectory()));
    EXPECT_TRUE(fs::is_directory(files.temporaryDirectory()));
    struct stat info {};
    ASSERT_EQ(::stat(files.cachesDirectory().c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: full access for the owner, none
    // for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(files.ensureDirectories());  // again: nothing to do

    // Folders cannot be made under /proc, even by root, so this fails on any account. The paths
    // are still computed.
    const XdgFiles blocked("/proc/self/not-allowed/tarvello-screen", temp.root());
    EXPECT_FALSE(blocked.ensureDirectories());
    EXPECT_EQ(blocked.mediaDirectory(), fs::path("/proc/self/not-allowed/tarvello-screen/media"));
}

TEST(XdgFiles, FollowsTheEnvironment) {
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    setenv("XDG_CACHE_HOME", "/var/tmp/xdg-cache", 1);
    EXPECT_EQ(XdgFiles().cachesDirectory(), fs::path("/var/tmp/xdg-cache/tarvello-screen"));
    setenv("XDG_CACHE_HOME", "relative/cache", 1);  // not absolute: ignored
    EXPECT_EQ(XdgFiles().cachesDirectory(), XdgFiles().homeDirectory() / ".cache" / "tarvello-screen");
    EXPECT_FALSE(XdgFiles().homeDirectory().empty());
    if (saved) {
        setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    } else {
        // A variable that was unset is removed again, not left behind as an empty one.
        unsetenv("XDG_CACHE_HOME");
    }
}

TEST(XdgFiles, MeasuresTheVolume) {
    TempFiles temp;
    const XdgFiles files(temp.cachesDirectory(), temp.homeDirectory());
    const auto capacity = files.volumeCapacity(temp.root());
    ASSERT_TRUE(capacity);
    EXPECT_GT(capacity->totalBytes, 0);
    EXPECT_GE(capacity->freeBytes, 0);
    EXPECT_LE(capacity->freeBytes, capacity->totalBytes);
    EXPECT_FALSE(files.volumeCapacity(temp.root() / "missing"));
}

}  // namespace
}  // namespace tarvello
