// The service link end to end: libcurl against the fake service, real files in a temporary cache, the
// application state on a pumped main loop. Enrollment polls and status reports come every half second
// instead of every 30 s, so the whole story takes seconds. Kills mid-sync run the sync in a process of its
// own, on the real saved-state file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "base/Log.h"
#include "engine/AppState.h"
#include "fixtures/FakeService.h"
#include "fixtures/PumpedMainLoop.h"
#include "linux/CurlHttp.h"
#include "linux/FileSavedStateStore.h"
#include "service/ServiceLinkImpl.h"
#include "sim/MemorySavedStateStore.h"
#include "sim/MemorySettings.h"
#include "sim/ScriptedNetworkPath.h"
#include "sim/SimSystemEvents.h"
#include "sim/TempFiles.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json mediaRecord(const FakeService& service, const std::string& id, std::size_t size,
                 const std::string& mode = "") {
    std::string query = "?size=" + std::to_string(size) + (mode.empty() ? "" : "&mode=" + mode);
    return {{"id", id},
            {"name", "Name " + id},
            {"fileId", "file-" + id},
            {"fileType", "mp4"},
            {"mediaType", "video"},
            {"size", std::to_string(size)},
            {"thumbnailCount", 1},
            {"thumbnailUrl", service.origin() + "/files/" + id + "_thumb.png?size=64"},
            {"mediaUrl", service.origin() + "/files/" + id + ".mp4" + query}};
}

json item(const std::string& id, const std::string& mediaId, int sort) {
    return {{"id", id},
            {"playlistId", "playlist-1"},
            {"sort", sort},
            {"nextAction", "next"},
            {"mediaId", mediaId}};
}

struct EndToEnd {
    FakeService service;
    PumpedMainLoop loop;
    CurlHttp http{loop, CurlHttpOptions{}};
    MemorySettings settings;
    MemorySavedStateStore savedState;
    TempFiles files;
    SimSystemEvents systemEvents;
    ScriptedNetworkPath path{loop};
    NetworkMonitor monitor{path};
    std::unique_ptr<API> api;
    MediaCache cache{files};
    std::unique_ptr<AppState> state;
    std::unique_ptr<ServiceLinkImpl> link;
    ConsoleCapture console;

    EndToEnd() {
        Info info;
        info.bundleIdentifier = "app.tarvello";
        api = std::make_unique<API>(ApiDependencies{loop, http, http, settings, info,
                                                    EndpointConfiguration{service.apiBaseUrl(), "", false},
                                                    "https://app.example.test/", SystemFacts{}, &monitor});
        link = std::make_unique<ServiceLinkImpl>(
            ServiceLinkPorts{
                loop, files, settings, *api, monitor, cache, [] { return std::uint64_t{0}; }, {}},
            ServiceLinkIntervals{.enrollmentPoll = 0.5, .statusReport = 0.5});
    }
    ~EndToEnd() {
        link.reset();
        state.reset();
    }
    void start() {
        state = std::make_unique<AppState>(
            AppStatePorts{loop, settings, savedState, files, systemEvents, *link, nullptr, {}, {}});
    }
    std::size_t count(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : service.requests())
            n += request.path == path ? 1 : 0;
        return n;
    }
    fs::path media(const std::string& name) const { return files.mediaDirectory() / name; }
};

TEST(SyncEndToEnd, PairSyncResyncRevokeAndFail) {
    EndToEnd e;
    e.service.revoke();
    e.service.setMedia(
        json::array({mediaRecord(e.service, "m1", 200000), mediaRecord(e.service, "m2", 3000)}));
    e.service.setItems(json::array({item("i1", "m1", 1), item("i2", "m2", 2)}));
    e.start();

    // Unpaired: the pairing code is stored and shown.
    ASSERT_TRUE(e.loop.runUntil([&] { return e.state->screen->activationCode.has_value(); }, 10));
    EXPECT_EQ(e.state->screen->activationCode, "ABC123");
    EXPECT_EQ(e.state->cards(), CardStack{Card::activation});
    e.state->finishSaving();
    auto saved = decodePersistedData(*e.savedState.document());
    EXPECT_EQ(saved->screen.activationCode, "ABC123");

    // Paired: the next poll activates, the heartbeat starts and syncs.
    e.service.pair();
    ASSERT_TRUE(e.loop.runUntil([&] { return e.count("/api/sync/finished") == 1; }, 45));
    EXPECT_EQ(e.state->cards(), CardStack{Card::home});
    EXPECT_TRUE(e.link->updates.isRunning());
    EXPECT_EQ(fs::file_size(e.media("file-m1.mp4")), 200000u);
    EXPECT_EQ(FakeService::fileContent(3000).size(), fs::file_size(e.media("file-m2.mp4")));
    EXPECT_TRUE(fs::exists(e.media("file-m1_thumb.png")));
    EXPECT_TRUE(fs::is_empty(e.files.temporaryDirectory()));
    EXPECT_TRUE(e.state->mediaById->at("m1").cacheable()->isCached);

    // A new version without m2: the heartbeat's next report starts a resync that removes its files.
    e.service.setItems(json::array({item("i1", "m1", 1)}));
    e.service.bumpVersion();
    ASSERT_TRUE(e.loop.runUntil([&] { return e.count("/api/sync/finished") == 2; }, 40));
    EXPECT_TRUE(fs::exists(e.media("file-m1.mp4")));
    EXPECT_FALSE(fs::exists(e.media("file-m2.mp4")));
    EXPECT_FALSE(e.state->mediaById->contains("m2"));

    // A sync that fails mid-way (a cut-off download) keeps what it stored and reports the failure.
    e.service.setMedia(json::array(
        {mediaRecord(e.service, "m1", 200000), mediaRecord(e.service, "m3", 100000, "truncate")}));
    e.service.setItems(json::array({item("i1", "m1", 1), item("i3", "m3", 2)}));
    e.service.bumpVersion();
    ASSERT_TRUE(e.loop.runUntil([&] { return e.count("/api/sync/failed") == 1; }, 40));
    EXPECT_TRUE(e.state->itemsById->contains("i3"));
    EXPECT_FALSE(e.state->mediaById->at("m3").cacheable()->isCached);
    EXPECT_FALSE(fs::exists(e.media("file-m3.mp4")));
    EXPECT_TRUE(fs::exists(e.media("file-m1.mp4")));
    EXPECT_TRUE(e.console.contains("\"Sync Error: "));

    // Revoked: the report is refused, the screen waits on loading and enrollment puts it back to pairing.
    e.service.revoke();
    ASSERT_TRUE(e.loop.runUntil([&] { return e.state->cards() == CardStack{Card::loading}; }, 40));
    EXPECT_FALSE(e.link->updates.isRunning());
    ASSERT_TRUE(e.loop.runUntil([&] { return e.state->cards() == CardStack{Card::activation}; }, 10));
    EXPECT_TRUE(e.link->activation.isPolling());
    EXPECT_FALSE(e.state->activated.get());
}

// A sync killed right after the line that follows one of its stages finds that stage in the saved file: each
// stage is written, flushed and renamed into place before the run goes on.
TEST(SyncEndToEnd, ASyncKilledAfterAStagesLineKeepsTheStage) {
    FakeService service;
    struct Case {
        std::string line;
        std::function<bool(const PersistedData&)> kept;
    };
    const std::vector<Case> cases = {
        {quoted("API POST: /sync/items: 200"),
         [](const PersistedData& saved) { return saved.account && saved.account->id == "account-1"; }},
        {quoted("API POST: /sync/media: 200"),
         [](const PersistedData& saved) { return saved.itemsById.contains("item-1"); }},
        {"\"Cache Directory ",
         [](const PersistedData& saved) { return saved.mediaById.contains("media-1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempFiles temp;
        const fs::path folder = temp.root() / "screen";
        ChildProcess child({{TARVELLO_SYNC_ONCE, service.apiBaseUrl(), folder.string()},
                            {},
                            temp.root() / "child.log",
                            true});
        ASSERT_TRUE(child.started());
        for (;;) {
            std::optional<std::string> line = child.readLine(30);
            ASSERT_TRUE(line) << "the sync ended before the line";
            if (line->starts_with(c.line))
                break;
        }
        child.sendSignal(SIGKILL);
        ASSERT_EQ(child.waitForExit(10), -1);

        Result<std::optional<std::string>> document = FileSavedStateStore(folder / "config").load();
        ASSERT_TRUE(document.ok() && document->has_value());
        Result<PersistedData> saved = decodePersistedData(**document);
        ASSERT_TRUE(saved.ok());
        EXPECT_TRUE(c.kept(*saved));
    }
}

}  // namespace
}  // namespace tarvello::testing
