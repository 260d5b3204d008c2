// Twenty-four hours of a screen compressed into seconds: the application state with the service link and the
// media player screen's views on the virtual clock, simulated players cycling a mixed playlist (videos, a
// picture with a dissolve, a mix of an audio track and a picture, a split of a picture region and a video
// region), a status report every 30 s and a content change, hence a full sync, every hour. Prints, as the
// largest over the third hour (once warm) and over the last one, resident memory, heap in use, live players,
// armed timers and work, and subscriptions to the application state: each should be the same. Resident memory
// keeps the pages of the heap's high-water mark; heap in use is the truthful figure for live data. The
// doubles' own records (calls, released players, saved documents) are dropped every simulated minute: they
// are not the screen's memory, and kept for a day they grew resident memory by megabytes.
//
//   bench_day_compressed [hours (default 24, at least 4)]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "ResidentMemory.h"
#include "base/Url.h"
#include "engine/AppState.h"
#include "fixtures/SyncReplies.h"
#include "model/MediaCacheFiles.h"
#include "presentation/MediaPlayerScreen.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Scene.h"
#include "service/ServiceLinkImpl.h"
#include "sim/MemorySavedStateStore.h"
#include "sim/MemorySettings.h"
#include "sim/ScriptedHttp.h"
#include "sim/ScriptedNetworkPath.h"
#include "sim/SimImageSource.h"
#include "sim/SimMainLoop.h"
#include "sim/SimPlayer.h"
#include "sim/SimResources.h"
#include "sim/SimSystemEvents.h"
#include "sim/SimTextMeasurer.h"
#include "sim/TempFiles.h"

using namespace tarvello;
using nlohmann::json;

namespace {

const std::string apiBase = "https://api.example.test/api";

struct MediaFile {
    const char* id;
    const char* type;  // "video", "image", "audio"
    const char* extension;
    double seconds;  // the simulated player's duration of a video or audio file
};

constexpr MediaFile mediaFiles[] = {
    {"v1", "video", "mp4", 20}, {"v2", "video", "mp4", 15}, {"i1", "image", "png", 0},
    {"i2", "image", "png", 0},  {"a1", "audio", "m4a", 45},
};

json mediaRecords() {
    json records = json::array();
    for (const auto& file : mediaFiles) {
        records.push_back({{"id", file.id},
                           {"name", file.id},
                           {"fileId", std::string("file-") + file.id},
                           {"fileType", file.extension},
                           {"mediaType", file.type},
                           {"size", std::string(file.type) == "image"
                                        ? std::to_string(SimImageSource::pngHeader(1920, 1080).size())
                                        : "64"},
                           {"thumbnailCount", 1},
                           {"thumbnailUrl", std::string("https://cdn.test/thumb/") + file.id},
                           {"mediaUrl", std::string("https://cdn.test/media/") + file.id}});
    }
    return records;
}

json items() {
    auto item = [](const std::string& id, int sort, json extra) {
        json value = {{"id", id}, {"playlistId", "p1"}, {"sort", sort}, {"nextAction", "next"}};
        value.update(extra);
        return value;
    };
    return json::array({
        item("v1", 0, {{"mediaId", "v1"}}),
        item("i1", 1,
             {{"mediaId", "i1"}, {"duration", 10}, {"transition", "dissolve"}, {"transitionDuration", 1}}),
        item("mix", 2, {{"itemType", "mix"}, {"mixDriver", "audio"}}),
        item("mix-audio", 0, {{"parentItemId", "mix"}, {"mixTrack", "audio"}, {"mediaId", "a1"}}),
        item("mix-visual", 1,
             {{"parentItemId", "mix"}, {"mixTrack", "visual"}, {"mediaId", "i2"}, {"duration", 45}}),
        item("v2", 3, {{"mediaId", "v2"}, {"transition", "dissolve"}, {"transitionDuration", 1.5}}),
        // Two regions, each with its own view, player or dwell timer, ended by the split's own duration.
        item("split", 4,
             {{"itemType", "split"},
              {"splitLayout", "two"},
              {"duration", 30},
              {"splitFits", {{"left", "fill"}, {"right", "fit"}}}}),
        item("split-left", 0,
             {{"parentItemId", "split"}, {"splitRegion", "left"}, {"mediaId", "i1"}, {"duration", 10}}),
        item("split-right", 1, {{"parentItemId", "split"}, {"splitRegion", "right"}, {"mediaId", "v2"}}),
    });
}

// The service double: every reply a paired screen needs, the status replies asking for the playlist.
void serveVersion(ScriptedHttp& http, int version) {
    http.scriptJson(apiBase + "/sync/check",
                    json{{"needsUpdate", false}, {"version", version}, {"remotePlay", "p1"}}.dump());
    http.scriptJson(
        apiBase + "/sync/",
        testing::syncReply(version, {{{"id", "p1"}, {"name", "Day"}, {"updatedAt", "2024-01-01T00:00:00Z"}}},
                           json::array())
            .dump());
}

// Subscriptions to the state's fields that the engine and the views observe.
std::size_t subscriptions(const AppState& state) {
    return state.objectWillChange().subscriberCount() + state.cardStack.subscriberCount() +
           state.itemsById.subscriberCount() + state.mediaById.subscriberCount() +
           state.selectedItem.subscriberCount() + state.selectedMedia.subscriberCount() +
           state.parentPlayerState.subscriberCount() + state.childPlayerState.subscriberCount() +
           state.selectedSplitSnapshot.subscriberCount() + state.userPaused.subscriberCount() +
           state.theme.subscriberCount();
}

}  // namespace

int main(int argc, char** argv) {
    const int hours = argc > 1 ? std::atoi(argv[1]) : 24;
    if (hours < 4) {
        std::fprintf(stderr, "usage: bench_day_compressed [hours, at least 4]\n");
        return 2;
    }
    // The engine's own lines would be most of the run's time; the figures go to standard error.
    if (!std::getenv("DAY_ECHO") && !std::freopen("/dev/null", "w", stdout))
        return 1;

    SimMainLoop loop;
    MemorySettings settings;
    MemorySavedStateStore savedState;
    TempFiles files;
    SimSystemEvents systemEvents;
    ScriptedHttp http(loop);
    ScriptedNetworkPath path(loop);
    NetworkMonitor monitor(path);
    MediaCache cache(files);
    Info info;
    info.bundleIdentifier = "app.tarvello";
    API api(ApiDependencies{loop, http, http, settings, info,
                            EndpointConfiguration{apiBase, "https://activate.test", false},
                            "https://app.example.test/", SystemFacts{"12.0.0", "kiosk", "PC"}, &monitor});
    auto link = std::make_unique<ServiceLinkImpl>(ServiceLinkPorts{loop, files, settings, api, monitor, cache,
                                                                   [] { return std::uint64_t{0}; },
                                                                   [] { return Calendar("UTC"); }});
    auto players = SimPlayerBackend::create(loop);

    const json media = mediaRecords();
    http.scriptJson(apiBase + "/activation/check",
                    json{{"activated", true}, {"screenId", "screen-1"}, {"name", "Lobby"}}.dump());
    http.scriptJson(apiBase + "/sync/items", json{{"items", items()}}.dump());
    http.scriptJson(apiBase + "/sync/media", json{{"media", media}, {"externalMedia", json::array()}}.dump());
    for (const char* call : {"/sync/mediaStatus", "/sync/finished", "/sync/failed"})
        http.scriptJson(apiBase + call, "{}");
    for (const auto& file : mediaFiles) {
        ScriptedHttp::DownloadScript download;
        download.content =
            std::string(file.type) == "image" ? SimImageSource::pngHeader(1920, 1080) : std::string(64, 'x');
        http.scriptDownload(std::string("https://cdn.test/media/") + file.id, download);
        download.content = "thumb";
        http.scriptDownload(std::string("https://cdn.test/thumb/") + file.id, download);
        SimMediaScript script;
        script.duration = file.seconds > 0 ? std::optional<double>(file.seconds) : std::nullopt;
        script.hasVideo = std::string(file.type) == "video";
        const auto address = fileUrl(files.cachesDirectory() / "media" /
                                     (std::string("file-") + file.id + "." + file.extension));
        players->setScript(address, script);
    }
    serveVersion(http, 1);

    auto state = std::make_unique<AppState>(
        AppStatePorts{loop, settings, savedState, files, systemEvents, *link, players.get(),
                      [] { return Calendar("UTC"); }, [] { return std::uint64_t{4}; }});
    // The output's views, drawn as the program draws them: they end items and start the next.
    SimTextMeasurer text;
    SimImageSource images;
    SimResources resources;
    const auto graphic = files.root() / "audio-pages.png";
    std::ofstream(graphic, std::ios::binary) << SimImageSource::pngHeader(240, 200);
    resources.images = {{"audio-pages", graphic}, {"confusedMagnifyingGlass", graphic}};
    Published<ConnectionStatus> connection{nullptr, ConnectionStatus::connected};
    auto environment = std::make_unique<ViewEnvironment>(*state, connection, "en_US");
    auto scene = std::make_unique<Scene>(SceneServices{loop, text, images, resources}, Size{1920, 1080});
    scene->setRoot("root", std::make_unique<MediaPlayerScreen>(*environment));

    // The largest of each figure over an hour, sampled every second: what is alive at one moment depends on
    // the item playing then (a dissolve holds two players), the largest over many cycles of the playlist
    // does not.
    struct Figures {
        double megabytes = 0;
        double heapMegabytes = 0;
        std::size_t players = 0;
        std::size_t pending = 0;
        std::size_t subscriptions = 0;

        void include(const Figures& sample) {
            megabytes = std::max(megabytes, sample.megabytes);
            heapMegabytes = std::max(heapMegabytes, sample.heapMegabytes);
            players = std::max(players, sample.players);
            pending = std::max(pending, sample.pending);
            subscriptions = std::max(subscriptions, sample.subscriptions);
        }
    };
    auto measure = [&] {
        return Figures{bench::residentMegabytes(), bench::heapMegabytesInUse(), players->livePlayers().size(),
                       loop.pendingCount(), subscriptions(*state)};
    };
    auto hour = [&](int number, Figures* peak) {
        serveVersion(http, number + 1);
        for (int minute = 0; minute < 60; ++minute) {
            for (int second = 0; second < 60 && peak; ++second) {
                loop.advance(1);
                peak->include(measure());
            }
            if (!peak)
                loop.advance(60);
            // The doubles' own records (calls, released players, saved documents) are not the screen's
            // memory.
            http.clearRecords();
            players->clearCalls();
            players->forgetReleasedPlayers();
            savedState.clearHistory();
        }
    };

    // The first hours warm up (the first syncs, the first runs through each item) and the heap in use grows
    // by some tens of kilobytes; from the third hour on it stays level.
    constexpr int warmHour = 3;
    hour(1, nullptr);
    long started = 0;
    Subscription selections =
        state->selectedItemId.subscribe([&](const std::optional<std::string>& id) { started += id ? 1 : 0; });
    Figures warm;
    Figures last;
    for (int number = 2; number <= hours; ++number)
        hour(number, number == warmHour ? &warm : number == hours ? &last : nullptr);

    selections.cancel();
    std::fprintf(stderr, "simulated hours: %d (after the first: %ld items started, %d syncs)\n", hours,
                 started, hours - 1);
    std::fprintf(stderr, "%-28s %10s %10s\n", "largest in", "hour 3", "last hour");
    std::fprintf(stderr, "%-28s %10.1f %10.1f\n", "resident memory (MB)", warm.megabytes, last.megabytes);
    std::fprintf(stderr, "%-28s %10.2f %10.2f\n", "heap in use (MB)", warm.heapMegabytes, last.heapMegabytes);
    std::fprintf(stderr, "%-28s %10zu %10zu\n", "live players", warm.players, last.players);
    std::fprintf(stderr, "%-28s %10zu %10zu\n", "armed timers and queued work", warm.pending, last.pending);
    std::fprintf(stderr, "%-28s %10zu %10zu\n", "state subscriptions", warm.subscriptions,
                 last.subscriptions);

    scene.reset();  // the views hold the state
    environment.reset();
    link.reset();  // its tasks hold the state
    state.reset();
    return 0;
}
