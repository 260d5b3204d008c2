// A full sync of a generated account against the fake service on loopback (libcurl, real files): 2,000
// media records with small files, every one downloaded into an empty cache, 500 scheduled events, and 1,000
// or 10,000 items. Prints the wall time of the run, the peak resident memory and the time the three replies
// take to decode.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>

#include "base/Log.h"
#include "engine/AppState.h"
#include "fixtures/FakeService.h"
#include "fixtures/PumpedMainLoop.h"
#include "linux/CurlHttp.h"
#include "linux/FileSavedStateStore.h"
#include "service/ServiceLinkImpl.h"
#include "sim/MemorySettings.h"
#include "sim/ScriptedNetworkPath.h"
#include "sim/SimSystemEvents.h"
#include "sim/TempFiles.h"

using namespace tarvello;
using namespace tarvello::testing;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int mediaCount = 2000;
constexpr int eventCount = 500;
// Items are dealt out over the playlists in turn: 1,000 items make 10 in each, 10,000 make 100.
constexpr int playlistCount = 100;
namespace fs = std::filesystem;

// Counts the entries of one folder without going into subfolders. A folder that is missing or
// cannot be opened gives 0 instead of an exception, which run() then sees as missing downloads.
int cachedFiles(const fs::path& directory) {
    std::error_code error;
    int count = 0;
    for (auto it = fs::directory_iterator(directory, error); !error && it != fs::directory_iterator();
         it.increment(error))
        ++count;
    return count;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Fills the fake service with the replies of one account. The ids are derived from the loop
// counters, so every reference between the replies points at a record that exists.
void generate(FakeService& service, int itemCount) {
    json data = {{"account",
                  {{"id", "acc"},
                   {"name", "Bench"},
                   {"logoVersion", 0},
                   {"homeBgVersion", 0},
                   {"playlistBgVersion", 0},
                   {"controlStyle", "tap"}}},
                 {"screen", {{"name", "Bench"}, {"version", 2}, {"orientation", "normal"}}},
                 {"playlists", json::array()},
                 {"events", json::array()}};
    for (int p = 0; p < playlistCount; ++p)
        data["playlists"].push_back({{"id", "p" + std::to_string(p)},
                                     {"name", "Playlist " + std::to_string(p)},
                                     {"updatedAt", "2024-05-01T10:00:00.000+0000"}});
    // 500 events over 100 playlists give each playlist five: e7, e107, e207, e307 and e407 all
    // start p7.
    for (int e = 0; e < eventCount; ++e)
        data["events"].push_back({{"id", "e" + std::to_string(e)},
                                  {"day", "MONDAY"},
                                  {"time", "2024-05-01T08:30:00.000+0000"},
                                  {"playlistId", "p" + std::to_string(e % playlistCount)}});
    json items = json::array();
    // The remainders tie an item to its records: i2345 goes to playlist p45 (2345 % 100) and media
    // m345 (2345 % 2000). With 1,000 items only the first 1,000 media records are referred to,
    // with 10,000 each one is used five times.
    for (int i = 0; i < itemCount; ++i)
        items.push_back({{"id", "i" + std::to_string(i)},
                         {"playlistId", "p" + std::to_string(i % playlistCount)},
                         {"sort", i},
                         {"nextAction", "next"},
                         {"mediaId", "m" + std::to_string(i % mediaCount)}});
    json media = json::array();
    // Each record has a URL of its own, so no two records share a media download; the size asked
    // for in the URL matches the "size" field.
    for (int m = 0; m < mediaCount; ++m)
        media.push_back({{"id", "m" + std::to_string(m)},
                         {"name", "Media " + std::to_string(m)},
                         {"fileId", "file-" + std::to_string(m)},
                         {"fileType", "mp3"},
                         {"mediaType", "audio"},
                         {"size", "64"},
                         {"thumbnailCount", 0},
                         {"thumbnailUrl", service.origin() + "/files/t.png?size=16"},
                         {"mediaUrl", service.origin() + "/files/" + std::to_string(m) + ".mp3?size=64"}});
    service.setSyncData(data);
    service.setItems(items);
    service.setMedia(media);
}

// The three replies parsed and decoded as the client does, timed on their own.
double decodeSeconds(const FakeService& service, int itemCount) {
    (void)service;
    // The text is put together before the clock starts, so that only parsing and decoding are
    // timed.
    std::string items = "{\"items\":[";
    for (int i = 0; i < itemCount; ++i) {
        items += (i ? "," : "") + std::string("{\"id\":\"i") + std::to_string(i) + "\",\"playlistId\":\"p" +
                 std::to_string(i % playlistCount) + "\",\"sort\":" + std::to_string(i) +
                 ",\"nextAction\":\"next\",\"mediaId\":\"m" + std::to_string(i % mediaCount) + "\"}";
    }
    items += "]}";
    auto start = Clock::now();
    Result<SyncItemResults> decoded =
        decodeFromJson<SyncItemResults>(json::parse(items), serviceDecodeOptions());
    double seconds = secondsSince(start);
    // The time counts only when the decoded list has the expected length; otherwise -1 is returned
    // and appears in the printed line. It does not change the exit status.
    return decoded && decoded->items.size() == static_cast<std::size_t>(itemCount) ? seconds : -1;
}

// Makes one client with its own service, folders and state, syncs it once and prints one line.
// Most of the objects keep references to earlier ones, so the order of the declarations is also
// what keeps them alive long enough.
int run(int itemCount) {
    FakeService service;
    generate(service, itemCount);
    PumpedMainLoop loop;
    CurlHttp http(loop, CurlHttpOptions{});
    MemorySettings settings;
    TempFiles files;
    FileSavedStateStore savedState(files.root() / "config");
    SimSystemEvents systemEvents;
    ScriptedNetworkPath path(loop);
    NetworkMonitor monitor(path);
    Info info;
    info.bundleIdentifier = "app.tarvello";
    API api(ApiDependencies{loop, http, http, settings, info,
                            EndpointConfiguration{service.apiBaseUrl(), "", false},
                            "https://app.example.test/", SystemFacts{}, &monitor});
    MediaCache cache(files);
    ConsoleCapture quiet;
    // The link and the state are on the heap so that they can be taken down by hand at the end,
    // before the locals they refer to.
    auto link = std::make_unique<ServiceLinkImpl>(
        ServiceLinkPorts{loop, files, settings, api, monitor, cache, [] { return std::uint64_t{0}; }, {}});
    auto state = std::make_unique<AppState>(
        AppStatePorts{loop, settings, savedState, files, systemEvents, *link, nullptr, {}, {}});
    // No pairing takes place here, so the flag is set directly, before the sync is spawned.
    state->activated = true;
    // Taken before the spawn, so that whatever the sync does before it first waits is counted too.
    auto start = Clock::now();
    spawn(loop, link->sync.sync(*state));
    bool ended = false;
    // The flag only ever turns on: once a false has been delivered, a later true does not clear
    // it.
    auto watch = link->sync.isSyncing.subscribe([&](bool syncing) { ended = ended || !syncing; });
    // Only the last lines are kept, for a failed run; taking them costs only what is new.
    std::deque<std::string> recent;
    loop.runUntil(
        [&] {
            for (std::string& line : quiet.take()) {
                recent.push_back(std::move(line));
                if (recent.size() > 200)
                    recent.pop_front();
            }
            return ended;
        },
        600);
    std::size_t mediaSynced = state->mediaById->size();
    int downloaded = cachedFiles(files.mediaDirectory());
    // Three things have to hold: the sync ended, its status is back at Waiting, and the media
    // folder holds as many files as there are records. With 2,000 records, 1,999 files make the
    // run fail.
    bool done = ended && link->sync.status.get() == SyncManagerStatus::Waiting &&
                downloaded == static_cast<int>(mediaSynced);
    if (!done) {
        for (const auto& line : recent)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    // Read after the files were counted, so the walk through the folder is part of the wall time,
    // while the decoding below is not.
    double wall = secondsSince(start);
    double decode = decodeSeconds(service, itemCount);
    // The sync was given the state by reference, so the link goes while the state still exists.
    link.reset();
    state.reset();
    rusage usage{};
    // ru_maxrss is the highest value the process ever reached, in KiB on Linux. The two resets
    // above do not lower it, and the decoding is included.
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "items=%d media_records=%zu events=%d downloads=%d ok=%s wall=%.3fs peak_rss=%ldKiB "
        "json_decode_items=%.3fs\n",
        itemCount, mediaSynced, eventCount, downloaded, done ? "yes" : "no", wall, usage.ru_maxrss, decode);
    return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument, or with text that is not a number, this is 0 and both standard sizes
    // run.
    int itemsArg = argc > 1 ? std::atoi(argv[1]) : 0;
    int status = 0;
    // An argument takes the first place and turns the second off: none gives 1000 and 10000, while
    // 500 gives 500 and 0, and the 0 is skipped.
    for (int items : {itemsArg > 0 ? itemsArg : 1000, itemsArg > 0 ? 0 : 10000}) {
        if (items == 0)
            continue;
        // A child inherits whatever is still in the stdout buffer and would print it a second time
        // when it exits.
        std::fflush(stdout);
        pid_t child = fork();  // one process per size, so that the peak memory is each run's own
        // The child leaves through main, which flushes its line and makes the result of run() its
        // exit status.
        if (child == 0)
            return run(items);
        int childStatus = 0;
        // Waiting here keeps the runs one after the other, so they do not compete for the
        // processor and distort the wall time.
        waitpid(child, &childStatus, 0);
        // One failed run is enough to make the whole status non-zero, and a child ended by a
        // signal counts as failed.
        status |= WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : 1;
    }
    return status;
}
