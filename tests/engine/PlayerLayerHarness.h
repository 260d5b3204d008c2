// An application state on the simulated loop and player, with a recorded system log and now-playing
// information and a scripted feed downloader, for the playback tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../engine/AppStateHarness.h"
#include "base/Url.h"
#include "engine/PlayerItems.h"
#include "model/MediaCacheFiles.h"
#include "platform/FileDownloader.h"
#include "sim/RecordingNowPlaying.h"
#include "sim/RecordingSystemLog.h"
#include "sim/SimPlayer.h"
#include "sim/TempFiles.h"

// In a namespace of its own: the selection tests have a harness of the same name.
namespace tarvello::testing::layer {

// Answers each download after `latency` seconds of loop time: writes the file (`contents`, or a text naming
// the address), or fails when the address is listed in `failing`.
class ScriptedDownloader final : public FileDownloader {
  public:
    explicit ScriptedDownloader(MainLoop& loop) : loop_(loop) {}

    Task<Result<void>> downloadFile(std::string url, std::filesystem::path path) override {
        requests.push_back(url);
        co_await sleepFor(loop_, latency);
        if (failing.count(url))
            co_return makeError("connection refused");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << (contents.empty() ? "image from " + url : contents);
        co_return Result<void>();
    }

    std::vector<std::string> requests;
    std::set<std::string> failing;
    double latency = 0.5;
    std::string contents;

  private:
    MainLoop& loop_;
};

struct PlayerLayerHarness {
    SimMainLoop loop;
    MemorySettings settings;
    MemorySavedStateStore savedState;
    TempFiles files;
    SimSystemEvents systemEvents;
    FakeServiceLink serviceLink{loop};
    std::shared_ptr<SimPlayerBackend> players = SimPlayerBackend::create(loop);
    RecordingSystemLog systemLog;
    RecordingNowPlaying nowPlaying;
    ScriptedDownloader downloader{loop};

    AppStatePorts ports() {
        AppStatePorts ports{loop,
                            settings,
                            savedState,
                            files,
                            systemEvents,
                            serviceLink,
                            players.get(),
                            [] { return Calendar("UTC"); },
                            [] { return std::uint64_t{4}; }};
        ports.systemLog = &systemLog;
        ports.nowPlaying = &nowPlaying;
        ports.fileDownloader = &downloader;
        return ports;
    }

    // A paired screen with `data`'s content, started and idle.
    std::unique_ptr<AppState> start(PersistedData data) {
        data.screen.id = "screen-1";
        data.account = account();
        auto bytes = encodePersistedData(data);
        EXPECT_TRUE(bytes.ok());
        EXPECT_TRUE(savedState.save(bytes.value()));
        auto state = std::make_unique<AppState>(ports());
        loop.runUntilIdle();
        return state;
    }

    // The address the player gets for a cached media file, scripted to play as `script`.
    std::string script(const Media& media, SimMediaScript script = {}) {
        const auto* file = media.cacheable();
        std::string url = fileUrl(mediaFileURL(files, file->fileId, file->fileType).value());
        players->setScript(url, script);
        return url;
    }

    // Sets the file's modification time `secondsAgo` before the loop's wall clock.
    void setAge(const std::filesystem::path& file, double secondsAgo) {
        using namespace std::chrono;
        auto wanted = sys_time<nanoseconds>(
            duration_cast<nanoseconds>(duration<double>(loop.now().unixTime() - secondsAgo)));
        std::filesystem::last_write_time(
            file, time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(wanted)));
    }
};

inline PlaylistItem item(std::string id) {
    PlaylistItem result;
    result.id = std::move(id);
    result.playlistId = "p";
    result.mediaId = "m-" + result.id;
    return result;
}

inline Media video(std::string id) {
    CacheableMedia media;
    media.id = id;
    media.name = "Clip " + id;
    media.fileId = "f" + id;
    media.fileType = "mp4";
    media.isCached = true;
    return Media(media);
}

}  // namespace tarvello::testing::layer
