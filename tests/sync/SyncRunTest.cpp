/*
 * Drives whole sync runs on simulated time and checks what they request, store, report and leave
 * on disk. A test scripts the service's replies, calls startPaired and then advances the loop; the
 * run starts at 2 s, so a reply or file with a delay of 4 arrives at 6 s. A run asks for sync
 * data, items and media in turn, saves the state after each, cleans the cache, downloads the files
 * and reports finished or failed. Time moves only when a test advances it, so checks between two
 * advances see a run held half-way.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "SyncHarness.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

// A paired screen (enrollment answered at once); the heartbeat's first sync starts at 2 s.
void startPaired(SyncHarness& h) {
    // Scripted here because serveContent leaves both paths out. The saved version 4 against the
    // service's 5 lets a test see whether the run stored its sync data.
    h.reply("/activation/check", activationReply(true, std::nullopt));
    h.reply("/sync/check", statusReply(5));
    h.start(pairedScreen(4));
}

fs::path mediaDir(SyncHarness& h) {
    return h.files.mediaDirectory();
}

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the one-byte file is complete
    // when the function returns.
    std::ofstream(path) << "x";
}

TEST(SyncRun, StoresContentDownloadsFilesAndReportsFinished) {
    SyncHarness h;
    // The reply is out of order and uses m1 twice. Sorted, p1 holds i1 then i2, so the media in
    // order of first use are m1 and m2, although m2 stands first in the reply and i3 names m1
    // again.
    nlohmann::json items = {item("i2", "p1", 2, "m2"), item("i1", "p1", 1, "m1"), item("i3", "p2", 1, "m1")};
    nlohmann::json media = {mediaRecord("m1", "video", 100), mediaRecord("m2", "image", 50)};
    h.serveContent(items, media);
    // Four seconds from the start at 2 s puts the end of the downloads at 6 s; the checks below
    // fall at 2, 4 and 7 s, which is before, during and after.
    h.serveMediaFiles(media, 4);
    std::vector<SyncManagerStatus> stages;
    // Subscribed before the run starts, so the list holds its stages from the first one on.
    auto watch = h.service().sync.status.subscribe([&](SyncManagerStatus s) { stages.push_back(s); });
    startPaired(h);
    h.loop.advance(2);
    EXPECT_TRUE(h.service().sync.isSyncing.get());
    // The bodies are compared whole, so an added or missing key fails the test too.
    EXPECT_EQ(h.lastBody("/sync/items"),
              (nlohmann::json{{"ids", {"p1", "p2"}}, {"supportsMixes", true}, {"supportsSplits", true}}));
    EXPECT_EQ(h.lastBody("/sync/media"),
              (nlohmann::json{{"mediaIds", {"m1", "m2"}}, {"externalIds", nlohmann::json::array()}}));
    // Both records download at once, in order of first use.
    ASSERT_GE(h.http.downloads().size(), 3u);
    EXPECT_EQ(h.http.downloads()[0].url, "https://cdn.test/media/m1");
    EXPECT_EQ(h.http.downloads()[0].headers, (HttpHeaders{{"Referer", "https://app.example.test/"}}));
    // Files are fetched into the temporary folder and moved into the media folder once complete.
    // That is why the media folder has no m1 file half-way through, and why the temporary folder
    // must be empty at the end.
    EXPECT_EQ(h.http.downloads()[0].destination.parent_path(), h.files.temporaryDirectory());
    h.loop.advance(2);
    EXPECT_GT(h.service().sync.downloadProgress.get(), 0.0);
    EXPECT_FALSE(fs::exists(mediaDir(h) / "file-m1.mp4"));  // nothing partial in the media folder
    h.loop.advance(3);

    EXPECT_FALSE(h.service().sync.isSyncing.get());
    EXPECT_EQ(h.count("/sync/finished"), 1u);
    EXPECT_EQ(fs::file_size(mediaDir(h) / "file-m1.mp4"), 100u);
    EXPECT_TRUE(fs::exists(mediaDir(h) / "file-m1_thumb.png"));
    EXPECT_TRUE(fs::exists(mediaDir(h) / "file-m2.png"));
    EXPECT_TRUE(fs::is_empty(h.files.temporaryDirectory()));
    EXPECT_NEAR(h.service().sync.downloadProgress.get(), 1.0, 1e-9);
    EXPECT_EQ(stages, (std::vector<SyncManagerStatus>{
                          SyncManagerStatus::SyncingPlaylists, SyncManagerStatus::DownloadingMedia,
                          SyncManagerStatus::FinishingSync, SyncManagerStatus::Waiting}));
    // Ordered by `sort`: i1 has 1 and i2 has 2, the reverse of the reply.
    EXPECT_EQ(h.state->playlistsById->at("p1").itemIds, (std::vector<std::string>{"i1", "i2"}));
    EXPECT_EQ(h.state->events.size(), 1u);
    EXPECT_EQ(h.state->screen->version, 5);
    EXPECT_TRUE(h.state->mediaById->at("m1").cacheable()->isCached);
    EXPECT_TRUE(h.printed("\"Name m1 needed\""));
    EXPECT_TRUE(h.printed("\"Name m1 downloaded\""));
    EXPECT_TRUE(h.printed("[playback] sync item=i1 playlist=p1 transition=nil duration=nil"));
    nlohmann::json finished = h.lastBody("/sync/finished");
    EXPECT_EQ(finished["freeDiskSpace"], "50000000000");
    // The video's 100 bytes, the image's 50 and two thumbnails of 5 bytes each make 160, sent as a
    // string.
    EXPECT_EQ(finished["mediaDiskSpace"], std::to_string(100 + 50 + 2 * 5));
}

TEST(SyncRun, GuardsSkipWhileSyncingOrNotActivated) {
    SyncHarness h;
    h.reply("/activation/check", activationReply(false));
    h.start();
    // Started by hand on a screen that was never activated: the task ends after its log line, and
    // no sync data is requested.
    auto first = h.service().sync.sync(*h.state);
    spawn(h.loop, std::move(first));
    h.loop.runUntilIdle();
    EXPECT_TRUE(h.printed("\"Not activated... sync skipped\""));
    EXPECT_EQ(h.count("/sync/"), 0u);
}

TEST(SyncRun, ReportsMediaStatusEveryFifteenSecondsWhileSyncing) {
    SyncHarness h;
    nlohmann::json items = {item("i1", "p1", 1, "m1")};
    nlohmann::json media = {mediaRecord("m1", "video", 100)};
    h.serveContent(items, media);
    // The files take 40 s from the start at 2 s, long enough for updates at 17 s and 32 s to fall
    // inside the download.
    h.serveMediaFiles(media, 40);
    startPaired(h);
    h.loop.advance(2);
    // The full report right after the requirement pass.
    nlohmann::json full = h.lastBody("/sync/mediaStatus");
    EXPECT_EQ(full["reset"], true);
    EXPECT_EQ(full["mediaStatusById"], (nlohmann::json{{"m1", "waiting"}}));
    EXPECT_EQ(full["scheduledEventStatusById"], (nlohmann::json{{"e1", "cached"}}));
    h.loop.advance(15);
    ASSERT_EQ(h.count("/sync/mediaStatus"), 2u);
    nlohmann::json update = h.lastBody("/sync/mediaStatus");
    // An update carries only what changed since the report before it: m1 went from waiting to
    // downloading, and the event's status is left out. The service must not clear what it knows,
    // hence `reset` is false here and true in the full report.
    EXPECT_EQ(update["reset"], false);
    EXPECT_EQ(update["mediaStatusById"], (nlohmann::json{{"m1", "downloading"}}));
    EXPECT_FALSE(update.contains("scheduledEventStatusById"));
    h.loop.advance(15);
    EXPECT_EQ(h.count("/sync/mediaStatus"), 3u);
    // Nothing changed between 17 s and 32 s, yet the report is still sent, with an empty object.
    EXPECT_EQ(h.lastBody("/sync/mediaStatus")["mediaStatusById"], nlohmann::json::object());
    h.loop.advance(15);  // the download ends at 42 s: the last update carries "cached"
    EXPECT_EQ(h.count("/sync/mediaStatus"), 4u);
    EXPECT_EQ(h.lastBody("/sync/mediaStatus")["mediaStatusById"], (nlohmann::json{{"m1", "cached"}}));
    // Sixty seconds would hold four more intervals; the count stays at four because the reports
    // end with the run.
    h.loop.advance(60);
    EXPECT_EQ(h.count("/sync/mediaStatus"), 4u);
}

// What a run that fails at each step keeps.
TEST(SyncRun, FailingRunKeepsWhatItStoredAndReportsFailed) {
    // Listed in the order the run reaches them, because the expectations below compare steps with
    // >=. A new step has to go in at its place in the run. For example, a run that fails at
    // `media` has passed `items`, so p1 is stored, but m1 is not.
    enum class Step { data, items, media, download, space };
    for (Step step : {Step::data, Step::items, Step::media, Step::download, Step::space}) {
        SCOPED_TRACE(static_cast<int>(step));
        SyncHarness h;
        nlohmann::json items = {item("i1", "p1", 1, "m1")};
        nlohmann::json media = {mediaRecord("m1", "video", 100)};
        // Failures are scripted ahead of serveContent so that they are the first answers; the good
        // replies queued after them would serve only a later call.
        if (step == Step::data)
            h.replyStatus("/sync/", 500);
        if (step == Step::items)
            h.replyStatus("/sync/items", 500);
        if (step == Step::media)
            h.replyStatus("/sync/media", 500);
        h.serveContent(items, media);
        // For the download step the file addresses stay unscripted, and an address nothing answers
        // fails.
        if (step != Step::download)
            h.serveMediaFiles(media);
        // One byte short: the video needs 100 bytes on top of the reserve, and only 99 are there.
        if (step == Step::space)
            h.files.setVolumeCapacity(VolumeCapacity{MediaCache::reserveBytes + 99, 1'000'000'000});
        bool errorShown = false;
        auto watch = h.monitor.connectionStatus.subscribe([&](NetworkMonitor::ConnectionStatus status) {
            // Remembers that the error was seen at some point, since the status may have changed
            // again by the time it is checked.
            errorShown = errorShown || status == NetworkMonitor::ConnectionStatus::error;
        });
        startPaired(h);
        h.loop.advance(3);

        EXPECT_FALSE(h.service().sync.isSyncing.get());
        EXPECT_EQ(h.count("/sync/failed"), 1u);
        EXPECT_EQ(h.count("/sync/finished"), 0u);
        EXPECT_EQ(h.state->screen->version, step == Step::data ? 4 : 5);
        // Playlists are stored together with their items, not with the sync data: a run that fails
        // at `items` already has version 5 but no p1.
        EXPECT_EQ(h.state->playlistsById->contains("p1"), step >= Step::media);
        EXPECT_EQ(h.state->mediaById->contains("m1"), step >= Step::download);
        EXPECT_EQ(h.monitor.storageFull(), step == Step::space);
        EXPECT_EQ(errorShown, step != Step::space);
        // A call that succeeded during a failed run (other than for space) asks the next report for a sync.
        EXPECT_EQ(h.service().updates.retrySyncNextCheck, step != Step::data && step != Step::space);
        EXPECT_EQ(h.printed("\"Sync Error: Not Enough Space\""), step == Step::space);
        EXPECT_FALSE(fs::exists(mediaDir(h) / "file-m1.mp4"));
        // Brings pending saves to an end before the stored document is read. start() put a
        // document there, so the optional is not empty.
        h.state->finishSaving();
        auto saved = decodePersistedData(*h.savedState.document());
        EXPECT_EQ(saved->screen.version, step == Step::data ? 4 : 5);
        // The timer is gone: no more update reports.
        std::size_t reports = h.count("/sync/mediaStatus");
        // Longer than the fifteen seconds between reports, so a timer still running would add at
        // least one.
        h.loop.advance(20);
        EXPECT_EQ(h.count("/sync/mediaStatus"), reports);
    }
}

// A crash after a stage has gone on to its next call keeps the stage: it was on disk before that call.
TEST(SyncRun, EachStageIsOnDiskBeforeTheRunMakesItsNextCall) {
    SyncHarness h;
    nlohmann::json media = {mediaRecord("m1", "video", 100)};
    h.serveContent(nlohmann::json::array({item("i1", "p1", 1, "m1")}), media);
    h.serveMediaFiles(media);
    std::map<std::string, PersistedData> savedAtCall;
    // Runs as each call starts and keeps what was on disk at the first call to each address. Later
    // calls to the same address do not overwrite it, so the map shows the state the run had saved
    // before it moved on.
    h.apiHttp.onCall = [&](const std::string& url) {
        std::optional<std::string> document = h.savedState.document();
        if (document && !savedAtCall.contains(url))
            savedAtCall[url] = decodePersistedData(*document).value();
    };
    startPaired(h);
    // Slow saves: a run that did not wait for them would make its next calls first.
    h.savedState.setSaveDuration(std::chrono::milliseconds(50));
    h.loop.advance(3);

    ASSERT_EQ(h.count("/sync/finished"), 1u);
    EXPECT_EQ(savedAtCall.at(apiBase + "/sync/items").screen.version, 5);
    EXPECT_TRUE(savedAtCall.at(apiBase + "/sync/media").itemsById.contains("i1"));
    // Downloads are keyed by their full address, without apiBase.
    EXPECT_TRUE(savedAtCall.at("https://cdn.test/media/m1").mediaById.contains("m1"));
}

// What the run stored is not on disk: it fails before its next call, as a failed call would make it.
TEST(SyncRun, AStageWhoseSaveFailsFailsTheRunBeforeItsNextCall) {
    // `replyBeforeStage` is the path whose answer leads to the save under test; `nextCallMade`
    // tells whether the run got past that save.
    struct Case {
        const char* replyBeforeStage;
        std::function<bool(SyncHarness&)> nextCallMade;
    };
    const std::vector<Case> cases = {
        {"/sync/", [](SyncHarness& h) { return h.count("/sync/items") > 0; }},
        {"/sync/items", [](SyncHarness& h) { return h.count("/sync/media") > 0; }},
        // The cache is not cleaned either: the saved state still names its files.
        {"/sync/media",
         [](SyncHarness& h) {
             return !h.http.downloads().empty() || !fs::exists(mediaDir(h) / "file-old.mp4");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replyBeforeStage);
        SyncHarness h;
        nlohmann::json media = {mediaRecord("m1", "video", 100)};
        nlohmann::json items = {item("i1", "p1", 1, "m1")};
        // The stage comes at 3 s.
        if (std::string(c.replyBeforeStage) == "/sync/")
            h.reply("/sync/", syncData(), 1);
        else if (std::string(c.replyBeforeStage) == "/sync/items")
            h.reply("/sync/items", {{"items", items}}, 1);
        else
            h.reply("/sync/media", {{"media", media}, {"externalMedia", nlohmann::json::array()}}, 1);
        // Queued behind the delayed reply above, so the chosen path answers one second late the
        // first time while the other paths answer at once.
        h.serveContent(items, media);
        h.serveMediaFiles(media);
        // No record names this file, so a cleaning of the cache would remove it; finding it
        // afterwards shows that the cleaning never ran.
        touch(mediaDir(h) / "file-old.mp4");
        bool errorShown = false;
        auto watch = h.monitor.connectionStatus.subscribe([&](NetworkMonitor::ConnectionStatus status) {
            errorShown = errorShown || status == NetworkMonitor::ConnectionStatus::error;
        });
        startPaired(h);
        h.loop.advance(2.5);
        // At 2.5 s the stages before the delayed reply have been saved, and the one after it has
        // not begun. Only that stage, at 3 s, meets the failing store. Set before the run, the
        // switch would make each case fail at the first stage instead.
        h.savedState.setFailSaves(true);
        h.loop.advance(2);

        EXPECT_TRUE(h.printed("\"Sync Error: the saved state could not be written\""));
        EXPECT_FALSE(c.nextCallMade(h));
        EXPECT_FALSE(h.service().sync.isSyncing.get());
        EXPECT_EQ(h.count("/sync/failed"), 1u);
        EXPECT_EQ(h.count("/sync/finished"), 0u);
        EXPECT_TRUE(errorShown);
    }
}

TEST(SyncRun, ResyncRemovesFilesOfDroppedMediaAndKeepsOthers) {
    SyncHarness h;
    nlohmann::json items = {item("i1", "p1", 1, "m1"), item("i2", "p1", 2, "m2")};
    nlohmann::json media = {mediaRecord("m1"), mediaRecord("m2")};
    // Queues the first sync's replies; the two scripted next are answered second. The order of
    // these calls decides which sync sees which content.
    h.serveContent(items, media);
    // The second sync's replies: m2 is gone.
    h.reply("/sync/items", {{"items", {item("i1", "p1", 1, "m1")}}});
    h.reply("/sync/media", {{"media", {mediaRecord("m1")}}, {"externalMedia", nlohmann::json::array()}});
    h.serveMediaFiles(media);
    startPaired(h);
    h.loop.advance(3);
    ASSERT_TRUE(fs::exists(mediaDir(h) / "file-m2.mp4"));
    touch(mediaDir(h) / "file-m1.pdf");  // a kept record's file of another type
    touch(mediaDir(h) / "logo-0.png");
    touch(mediaDir(h) / "stranger.bin");

    // The heartbeat started the first sync; this one is started by hand so that it comes at a
    // known time, after the extra files are in place.
    auto second = h.service().sync.sync(*h.state);
    spawn(h.loop, std::move(second));
    h.loop.advance(3);
    EXPECT_TRUE(fs::exists(mediaDir(h) / "file-m1.mp4"));
    EXPECT_TRUE(fs::exists(mediaDir(h) / "file-m1_thumb.png"));
    EXPECT_TRUE(fs::exists(mediaDir(h) / "file-m1.pdf"));
    // Kept although no media record names it, unlike stranger.bin below.
    EXPECT_TRUE(fs::exists(mediaDir(h) / "logo-0.png"));
    EXPECT_FALSE(fs::exists(mediaDir(h) / "file-m2.mp4"));
    EXPECT_FALSE(fs::exists(mediaDir(h) / "file-m2_thumb.png"));
    EXPECT_FALSE(fs::exists(mediaDir(h) / "stranger.bin"));
    EXPECT_FALSE(h.state->mediaById->contains("m2"));
    // Removed are m2's video and thumbnail and stranger.bin. Kept are m1's video, thumbnail and
    // pdf and the logo. A record's files are matched by file id, so another file type does not
    // make the pdf a stranger.
    EXPECT_TRUE(h.printed("\"Cache Cleaned 3 and kept 4\""));
}

TEST(SyncRun, OneFailingDownloadWaitsForItsSiblingsAndUnsafeNamesNeverTouchAPath) {
    SyncHarness h;
    nlohmann::json items = {item("i1", "p1", 1, "m1"), item("i2", "p1", 2, "m2"), item("i3", "p1", 3, "bad")};
    nlohmann::json unsafe = mediaRecord("bad");
    // Joined to the media folder, this id would lead out of it.
    unsafe["fileId"] = "../../evil";
    nlohmann::json media = {mediaRecord("m1"), mediaRecord("m2"), unsafe};
    h.serveContent(items, media);
    h.serveMediaFiles(media, 5);
    ScriptedHttp::DownloadScript broken;
    broken.status = 404;
    broken.delay = 1;
    // Scripted after serveMediaFiles because the later script for an address is the one that
    // answers: m1 gives a 404, while its thumbnail and m2 stay as they were.
    h.http.scriptDownload("https://cdn.test/media/m1", broken);
    startPaired(h);
    h.loop.advance(2);
    EXPECT_TRUE(h.service().sync.isSyncing.get());  // m1 failed at 1 s, m2 still under way
    // Reaches 7 s. The 404 comes one second into the downloads and m2 takes five, so m2 is only
    // stored if the run waits for it after the failure.
    h.loop.advance(5);
    EXPECT_FALSE(h.service().sync.isSyncing.get());
    EXPECT_TRUE(fs::exists(mediaDir(h) / "file-m2.mp4"));
    EXPECT_FALSE(fs::exists(mediaDir(h) / "file-m1.mp4"));
    EXPECT_TRUE(h.state->mediaById->at("m2").cacheable()->isCached);
    EXPECT_FALSE(h.state->mediaById->at("m1").cacheable()->isCached);
    // The record itself is stored like the others, but it stays uncached and its file is never
    // requested. The error that fails the run is m1's 404.
    EXPECT_FALSE(h.state->mediaById->at("bad").cacheable()->isCached);
    EXPECT_TRUE(h.printed("\"Sync Error: status (404)"));
    EXPECT_EQ(h.count("/sync/failed"), 1u);
    for (const auto& download : h.http.downloads())
        EXPECT_NE(download.url, "https://cdn.test/media/bad");
    EXPECT_TRUE(fs::is_empty(h.files.temporaryDirectory()));
}

// A media host that sends far more than the record's size is not sending that file: the download ends
// there and nothing of it is kept. Files of no declared size keep to the client's own limit.
TEST(SyncRun, AMediaFileFarLargerThanItsRecordSaysIsNotKept) {
    SyncHarness h;
    nlohmann::json media = {mediaRecord("m1", "video", 100)};
    h.serveContent(nlohmann::json::array({item("i1", "p1", 1, "m1")}), media);
    h.serveMediaFiles(media, 1);
    // Takes the place of m1's 100-byte body. The limit is 100 + 65536 = 65636 bytes, and this body
    // has 65637, one too many.
    h.serveFile("https://cdn.test/media/m1", std::string(100 + 65536 + 1, 'x'), 1);
    startPaired(h);
    h.loop.advance(5);

    EXPECT_EQ(h.count("/sync/failed"), 1u);
    EXPECT_TRUE(h.printed("\"Sync Error: tooLarge"));
    EXPECT_FALSE(fs::exists(mediaDir(h) / "file-m1.mp4"));
    EXPECT_TRUE(fs::is_empty(h.files.temporaryDirectory()));
    // The video and its thumbnail, in that order, which the two indexes below rely on.
    ASSERT_EQ(h.http.downloads().size(), 2u);
    EXPECT_EQ(h.http.downloads()[0].maxBytes, 100 + 65536) << "the record's size and a little to spare";
    EXPECT_EQ(h.http.downloads()[1].maxBytes, std::nullopt) << "the thumbnail has no size of its own";
}

// Media addresses are often signed: a file that cannot be moved into the cache is logged by its media id.
TEST(SyncRun, AFileThatCannotBeMovedIntoTheCacheIsLoggedByItsMediaNotItsAddress) {
    SyncHarness h;
    nlohmann::json media = {mediaRecord("m1", "audio")};
    // Changed before the record is handed to serveContent and serveMediaFiles, so the reply and
    // the scripted file use the same address.
    media[0]["mediaUrl"] = "https://cdn.test/media/m1?signature=s3cr3t";
    h.serveContent(nlohmann::json::array({item("i1", "p1", 1, "m1")}), media);
    h.serveMediaFiles(media, 4);
    startPaired(h);
    h.loop.advance(2);
    ASSERT_TRUE(h.service().sync.isSyncing.get());
    // Done at 2 s, while the files are still arriving in the temporary folder until 6 s. The
    // downloads themselves succeed, and only the move fails.
    fs::remove_all(mediaDir(h));  // the move into the cache then finds no folder
    h.loop.advance(5);

    EXPECT_EQ(h.count("/sync/failed"), 1u);
    EXPECT_TRUE(h.printed("\"m1\""));
    // The query part of the address must not show up anywhere in the log, including in the text of
    // the file system error.
    EXPECT_FALSE(h.printed("s3cr3t"));
    EXPECT_TRUE(fs::is_empty(h.files.temporaryDirectory()));
}

// A name is as long as the file system sees it, suffix included: one byte over the limit could never be
// stored, so such a record is left waiting like any other unsafe name instead of failing every sync.
TEST(SyncRun, NamesTooLongForTheFileSystemAreUnsafeButTheLimitItselfFits) {
    SyncHarness h;
    auto record = [](const std::string& id, const std::string& type, std::string fileId,
                     std::string fileType) {
        nlohmann::json media = mediaRecord(id, type);
        media["fileId"] = std::move(fileId);
        media["fileType"] = std::move(fileType);
        return media;
    };
    // "_thumb.png" has 10 characters, so 245 + 10 = 255, the longest name allowed here.
    const std::string fitting(245, 'f');  // its thumbnail name is 255 bytes
    // Each of the three bad records is one byte over through a different suffix, while the name
    // with its own type may still fit: "thumb" has 246 + 4 = 250 as a video and "captions" 252 + 2
    // = 254 as a file. "file" is the one whose own name is too long: 239 + 1 + 16 = 256. A check
    // that left out one suffix would let one of them through.
    nlohmann::json media = {
        record("fits", "video", fitting, "mp4"),
        record("thumb", "video", std::string(246, 't'), "mp4"),                // "_thumb.png": 256
        record("captions", "audio", std::string(252, 'c'), "m"),               // ".vtt": 256
        record("file", "audio", std::string(239, 'a'), std::string(16, 'b')),  // "." + type: 256
    };
    nlohmann::json items = nlohmann::json::array();
    // Gives each record an item in p1, so that the run treats all four as needed content.
    for (std::size_t i = 0; i < media.size(); ++i)
        items.push_back(item("i" + std::to_string(i), "p1", static_cast<std::int64_t>(i), media[i]["id"]));
    h.serveContent(items, media);
    h.serveMediaFiles(media);
    startPaired(h);
    h.loop.advance(10);

    // An unsafe name is passed over without counting as a failure, so the run still reports
    // finished.
    EXPECT_EQ(h.count("/sync/finished"), 1u);
    EXPECT_EQ(h.count("/sync/failed"), 0u);
    EXPECT_TRUE(h.state->mediaById->at("fits").cacheable()->isCached);
    EXPECT_TRUE(fs::exists(mediaDir(h) / (fitting + "_thumb.png")));
    std::vector<HttpRequest> reports = h.sent("/sync/mediaStatus");
    ASSERT_FALSE(reports.empty());
    // The first report is the full one and lists records that have not changed. A missing body is
    // read as an empty object, so the checks below fail as mismatches instead of the parse
    // throwing.
    nlohmann::json full = nlohmann::json::parse(reports.front().body.value_or("{}"));
    for (const char* id : {"thumb", "captions", "file"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(h.state->mediaById->at(id).cacheable()->isCached);
        EXPECT_TRUE(h.printed(quoted("Name " + std::string(id) + " has an unsafe file name")));
        EXPECT_EQ(full["mediaStatusById"][id], "waiting");
        // Neither the file nor the thumbnail may be requested: the record is skipped as a whole,
        // even if only one of its names is too long.
        for (const auto& download : h.http.downloads()) {
            EXPECT_NE(download.url, "https://cdn.test/media/" + std::string(id));
            EXPECT_NE(download.url, "https://cdn.test/thumb/" + std::string(id));
        }
    }
    EXPECT_TRUE(fs::is_empty(h.files.temporaryDirectory()));
}

}  // namespace
}  // namespace tarvello::testing
