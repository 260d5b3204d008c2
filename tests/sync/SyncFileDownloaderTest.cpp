// The feed refresh's downloads go through the sync's checked download and come back as values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SyncHarness.h"
#include "service/SyncFileDownloader.h"

namespace tarvello {
namespace {

using testing::SyncHarness;

// Runs one download on simulated time. The outer optional stays empty if the task has not finished
// within five simulated seconds, so a download that hangs can be told from one that gives back a
// failure.
std::optional<Result<void>> fetch(SyncHarness& harness, SyncFileDownloader& downloader,
                                  const std::string& url, const std::filesystem::path& path) {
    std::optional<Result<void>> outcome;
    // The coroutine reads its captures through this lambda object, so the lambda needs a name and
    // must outlive the task; spawning from a temporary would leave the captures dangling.
    auto run = [&]() -> Task<void> { outcome = co_await downloader.downloadFile(url, path); };
    TaskScope scope(harness.loop);
    scope.spawn(run());
    harness.loop.advance(5);
    return outcome;
}

TEST(SyncFileDownloader, GivesTheFileOrTheFailureAsAValue) {
    SyncHarness harness;
    SyncFileDownloader downloader(harness.service().sync);
    const auto path = harness.files.mediaDirectory() / "feed.png";
    std::filesystem::create_directories(path.parent_path());

    harness.serveFile("https://feeds.test/ok.png", "picture");
    auto fetched = fetch(harness, downloader, "https://feeds.test/ok.png", path);
    // Asserted first because an unfinished fetch gives an empty optional, which the next line
    // would dereference.
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->ok());
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "picture");

    // An address nothing answers fails and leaves the earlier file in place.
    auto failed = fetch(harness, downloader, "https://feeds.test/missing.png", path);
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->ok());
    EXPECT_FALSE(failed->error().message.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tarvello
