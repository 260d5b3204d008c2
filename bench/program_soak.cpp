// The real program playing for a long time, the way a screen runs for months: offline, its output window on
// a private X server (software GL), a saved presentation that loops a playlist of 1080p videos and pictures,
// with dissolves and cuts, from the media cache. Prints the resident memory of the program (its UI process)
// each minute and, at the end, its slope over the last 30 minutes (over the last half in a shorter run).
// Goals: flat (under 0.1 MiB a minute), under 250 MB.
//
//   bench_program_soak [minutes (default 60)]
//   bench_program_soak --short        5 minutes, a sample every 30 s: too short to call flat, it shows that
//                                     the run works and the order of the figures
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/SavedStateFixture.h"
#include "linux/ChildProcess.h"
#include "linux/GstTestSupport.h"
#include "linux/MonitorIdentity.h"
#include "linux/TestDisplay.h"
#include "model/PersistedData.h"
#include "sim/TempFiles.h"
// Last: Xlib's macros clash with names above.
#include "linux/XvfbSession.h"

using namespace tarvello;
namespace fs = std::filesystem;

namespace {

// Resident memory of a process in MiB; none once it has ended.
std::optional<double> residentOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return std::nullopt;
}

// Least-squares slope of (minute, MiB) points.
double slope(const std::vector<std::pair<double, double>>& points) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    return d > 0 ? (n * sxy - sx * sy) / d : 0;
}

bool writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

// A presentation that loops videos and pictures from the cache: a dissolve into every other item.
bool savePresentation(const fs::path& directory) {
    const fs::path media = directory / "cache" / "tarvello-screen" / "media";
    fs::create_directories(media);
    PersistedData data = fixtures::sampleSavedState();
    data.screen.orientation = ScreenOrientation::normal;
    data.playlistsById.clear();
    data.itemsById.clear();
    data.mediaById.clear();
    data.events.clear();
    data.theme.screenSaverPlaylistId = std::nullopt;
    Playlist playlist{.id = "soak",
                      .name = "Soak",
                      .startDate = Date::fromReference(725846400.0),
                      .endDate = std::nullopt,
                      .infoOverlayAlwaysOn = false,
                      .infoOverlayData = std::nullopt,
                      .itemIds = {}};
    struct Entry {
        const char* id;
        MediaType type;
        const char* pattern;  // a video's pattern, or a picture's colour (0xAARRGGBB as text)
    };
    const Entry entries[] = {{"bars", MediaType::video, "smpte"},
                             {"blue", MediaType::image, "ff2040c0"},
                             {"ball", MediaType::video, "ball"},
                             {"snow", MediaType::video, "snow"},
                             {"amber", MediaType::image, "ffe0a020"}};
    std::int64_t sort = 0;
    for (const Entry& entry : entries) {
        const bool video = entry.type == MediaType::video;
        const fs::path file = media / (std::string("file-") + entry.id + (video ? ".mp4" : ".png"));
        if (video ? !testing::makeClip(file, 150, 1920, 1080, false, "", entry.pattern)
                  : testing::solidPng(file, 1920, 1080, std::stoul(entry.pattern, nullptr, 16)).empty())
            return false;
        data.mediaById[entry.id] = CacheableMedia{.id = entry.id,
                                                  .name = entry.id,
                                                  .fileId = std::string("file-") + entry.id,
                                                  .fileType = video ? "mp4" : "png",
                                                  .mediaType = entry.type,
                                                  .size = std::to_string(fs::file_size(file)),
                                                  .isCached = true,
                                                  .durationSeconds = 5};
        PlaylistItem item{.id = std::string(entry.id) + "-item", .playlistId = "soak", .sort = sort};
        item.mediaId = entry.id;
        if (!video)
            item.duration = 5;
        if (sort % 2 == 1) {
            item.transition = PlaybackTransition::dissolve;
            item.transitionDuration = 1.0;
        }
        ++sort;
        playlist.itemIds.push_back(item.id);
        data.itemsById[item.id] = item;
    }
    data.playlistsById["soak"] = playlist;
    data.autoStartPlaylistId = "soak";
    auto encoded = encodePersistedData(data);
    if (!encoded)
        return false;
    const fs::path config = directory / "config" / "tarvello-screen";
    return writeFile(config / "data.json", *encoded) &&
           writeFile(config / "settings.json",
                     "{\"outputDisplayUUID\": \"" + monitorUuid("", "screen", "screen") + "\"}");
}

}  // namespace

int main(int argc, char** argv) {
    const bool shortRun = argc > 1 && std::string(argv[1]) == "--short";
    const double minutes = shortRun ? 5 : argc > 1 ? std::atof(argv[1]) : 60;
    const double sampleMinutes = shortRun ? 0.5 : 1;
    if (minutes <= 0) {
        std::fprintf(stderr, "usage: %s [minutes | --short]\n", argv[0]);
        return 2;
    }
    if (auto missing = testing::missingClipTools(); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 1;
    }
    TempFiles temp;
    const fs::path directory = temp.root() / "program";
    std::printf("generating media ...\n");
    std::fflush(stdout);
    if (!savePresentation(directory)) {
        std::fprintf(stderr, "could not make the presentation\n");
        return 1;
    }
    testing::XvfbSession session(temp.root() / "session");
    if (!session.error().empty()) {
        std::fprintf(stderr, "%s\n", session.error().c_str());
        return 1;
    }
    const fs::path log = directory / "program.log";
    testing::ChildProcess program(
        {{TARVELLO_LOOPBACK_SCREEN, "http://127.0.0.1:9/api"}, session.programEnvironment(directory), log});
    const auto logText = [&] {
        std::ifstream file(log);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    };
    // Items started so far, from the program's playback lines.
    const auto itemsStarted = [&] {
        const std::string text = logText();
        std::size_t count = 0;
        for (auto at = text.find("] select item="); at != std::string::npos;
             at = text.find("] select item=", at + 1))
            ++count;
        return count;
    };
    if (!testing::waitFor(
            [&] { return logText().find("Output status: screen · Showing") != std::string::npos; }, 120)) {
        std::fprintf(stderr, "the program did not show its output:\n%s\n", logText().c_str());
        return 1;
    }
    std::printf("minute  resident MiB (program %d, log %s)\n", program.pid(), log.c_str());
    std::vector<std::pair<double, double>> samples;
    const auto start = std::chrono::steady_clock::now();
    for (double at = sampleMinutes; at <= minutes + 1e-9; at += sampleMinutes) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(at * 60));
        const auto resident = residentOf(program.pid());
        if (!resident) {
            std::fprintf(stderr, "the program ended (see %s)\n", log.c_str());
            return 1;
        }
        samples.emplace_back(at, *resident);
        std::printf("%6.1f  %8.1f  (%zu items started)\n", at, *resident, itemsStarted());
        std::fflush(stdout);
    }
    const double window = shortRun || minutes < 60 ? minutes / 2 : 30;
    std::vector<std::pair<double, double>> last;
    for (const auto& sample : samples) {
        if (sample.first > minutes - window - 1e-9)
            last.push_back(sample);
    }
    std::printf(
        "slope over the last %.1f minutes: %+.3f MiB a minute (goal: under 0.1); last %.1f MiB (goal: "
        "under 250)\n",
        window, slope(last), samples.empty() ? 0.0 : samples.back().second);
    program.sendSignal(SIGTERM);
    if (!program.waitForExit(20))
        program.sendSignal(SIGKILL);
    return 0;
}
