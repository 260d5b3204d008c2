#include "linux/LinuxSystemEvents.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "sim/TempFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// Runs the default GLib context until `done` or two seconds pass.
template <class Done>
bool iterateUntil(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    return done();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(LinuxSystemEvents, AReplacedZoneFileIsOneZoneChange) {
    TempFiles temp;
    const fs::path zoneFile = temp.root() / "localtime";
    writeFile(zoneFile, "old zone");
    LinuxSystemEvents events({zoneFile});
    int changes = 0;
    auto registration = events.onTimeZoneChange([&] { ++changes; });

    // The way zone tools switch the zone: a new file renamed over the old one.
    writeFile(temp.root() / "localtime.new", "new zone");
    fs::rename(temp.root() / "localtime.new", zoneFile);
    ASSERT_TRUE(iterateUntil([&] { return changes > 0; }));
    // The burst of file events settles into one change.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < settle)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(changes, 1);

    // A dropped registration hears nothing more.
    registration.cancel();
    writeFile(zoneFile, "third zone");
    EXPECT_FALSE(iterateUntil([&] { return changes > 1; }));
}

TEST(LinuxSystemEvents, DefaultZoneFilesFollowTZ) {
    const char* saved = std::getenv("TZ");
    std::string previous = saved ? saved : "";
    setenv("TZ", ":Europe/Berlin", 1);
    auto files = LinuxSystemEvents::defaultZoneFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], fs::path("/etc/localtime"));
    EXPECT_EQ(files[1], fs::path("/usr/share/zoneinfo/Europe/Berlin"));
    setenv("TZ", "../../etc/shadow", 1);  // never a file outside the zone folder
    EXPECT_EQ(LinuxSystemEvents::defaultZoneFiles().size(), 1u);
    if (saved) {
        setenv("TZ", previous.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
}

}  // namespace
}  // namespace tarvello
