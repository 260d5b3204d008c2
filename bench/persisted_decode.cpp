// A large saved state (about 5 MB) at launch and at each save. Prints the decoding alone, the restore call
// alone (the files on disk opened, read and decoded), the real program's launch to its first line with the
// large state and with a small one on a private X server (what the large state adds, goal: under 100 ms),
// and one save as the main loop pays for it (goal: under 30 ms) with the encoding and writing that follow on
// the worker. The layout of older versions, the state as a string inside the settings file, is measured
// beside it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "engine/AppState.h"
#include "fixtures/SavedStateFixture.h"
#include "linux/ChildProcess.h"
#include "linux/FileSavedStateStore.h"
#include "linux/JsonFileSettings.h"
#include "model/PersistedData.h"
#include "sim/SimMainLoop.h"
#include "sim/SimSystemEvents.h"
#include "sim/TempFiles.h"
// Last: Xlib's macros clash with names above.
#include "linux/XvfbSession.h"

using namespace tarvello;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int runs = 9;

struct Figures {
    double median = 0;
    double min = 0;
    double max = 0;
};

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `once` `runs` times; `once` returns its own milliseconds.
Figures measure(const std::function<double()>& once) {
    std::vector<double> millis;
    for (int run = 0; run < runs; ++run)
        millis.push_back(once());
    std::sort(millis.begin(), millis.end());
    return {millis[runs / 2], millis.front(), millis.back()};
}

void print(const char* what, const Figures& figures) {
    std::printf("  %-52s median %6.1f ms (min %6.1f, max %6.1f)\n", what, figures.median, figures.min,
                figures.max);
}

class NoServiceLink final : public ServiceLink {
  public:
    void startActivation(AppState&) override {}
    bool cleanLegacyCache() override { return true; }
};

// Launch as far as the restored state: the settings and the saved state opened and read, and decoded.
double launchToRestored(const JsonFileSettings::Paths& paths, std::size_t expectedItems) {
    auto start = Clock::now();
    JsonFileSettings settings(paths);
    FileSavedStateStore store(paths.directory);
    AppState::RestoredState restored = AppState::restoreSavedState(store, settings);
    double millis = millisSince(start);
    if (restored.data.itemsById.size() != expectedItems) {
        std::fprintf(stderr, "restore failed\n");
        std::exit(1);
    }
    return millis;
}

// The program launched on `session` with `state` as its saved state, from the start of the process to its
// first line of output.
double launchToFirstLine(const testing::XvfbSession& session, const std::filesystem::path& directory,
                         const std::string& state) {
    std::filesystem::remove_all(directory);
    const auto config = directory / "config" / "tarvello-screen";
    std::filesystem::create_directories(config);
    {
        std::ofstream file(config / "data.json", std::ios::binary);
        file << state;
    }
    const auto log = directory / "program.log";
    auto start = Clock::now();
    testing::ChildProcess program({{TARVELLO_LOOPBACK_SCREEN, "http://127.0.0.1:9/api"},
                                   session.programEnvironment(directory),
                                   log,
                                   false,
                                   false});
    double millis = -1;
    while (millisSince(start) < 30000) {
        std::ifstream file(log);
        std::string line;
        if (std::getline(file, line) && !file.eof()) {
            millis = millisSince(start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    program.sendSignal(SIGTERM);
    if (!program.waitForExit(20))
        program.sendSignal(SIGKILL);
    if (millis < 0) {
        std::fprintf(stderr, "the program wrote no line (see %s)\n", log.c_str());
        std::exit(1);
    }
    return millis;
}

}  // namespace

int main() {
    const std::size_t targetBytes = 5 * 1024 * 1024;
    const PersistedData large = fixtures::largeSavedState(targetBytes);
    Result<std::string> bytes = encodePersistedData(large);
    if (!bytes) {
        std::fprintf(stderr, "encoding failed: %s\n", bytes.error().message.c_str());
        return 1;
    }
    const std::size_t items = large.itemsById.size();
    std::printf("persisted_decode: %.2f MB, %zu items, %d runs each\n",
                static_cast<double>(bytes->size()) / (1024.0 * 1024.0), items, runs);

    print("decode", measure([&] {
              auto start = Clock::now();
              Result<PersistedData> data = decodePersistedData(*bytes);
              double millis = millisSince(start);
              if (!data || data->itemsById.size() != items)
                  std::exit(1);
              return millis;
          }));

    TempFiles temp;
    const JsonFileSettings::Paths older{temp.root() / "older", temp.root() / "managed.json"};
    const JsonFileSettings::Paths current{temp.root() / "current", temp.root() / "managed.json"};
    {
        JsonFileSettings settings(older);
        if (!settings.setValue("deviceId", "D-1") || !settings.setValue(AppState::dataKey, *bytes))
            return 1;
        JsonFileSettings currentSettings(current);
        if (!currentSettings.setValue("deviceId", "D-1") ||
            !FileSavedStateStore(current.directory).save(*bytes))
            return 1;
    }
    print("restore call, state inside the settings file",
          measure([&] { return launchToRestored(older, items); }));
    print("restore call, state in its own file", measure([&] { return launchToRestored(current, items); }));

    // The program itself, launched with the large state and with a small one: what the large one adds.
    {
        testing::XvfbSession session(temp.root() / "session");
        if (!session.error().empty()) {
            std::fprintf(stderr, "%s\n", session.error().c_str());
            return 1;
        }
        Result<std::string> small = encodePersistedData(fixtures::sampleSavedState());
        if (!small)
            return 1;
        const auto programDirectory = temp.root() / "program";
        const Figures withLarge =
            measure([&] { return launchToFirstLine(session, programDirectory, *bytes); });
        const Figures withSmall =
            measure([&] { return launchToFirstLine(session, programDirectory, *small); });
        print("program launch to its first line, large state", withLarge);
        print("program launch to its first line, small state", withSmall);
        std::printf("  %-52s median %6.1f ms (goal: under 100 ms)\n", "what the large state adds",
                    withLarge.median - withSmall.median);
    }

    // The save of older versions, all on the main loop: encoded, then written inside the settings file.
    {
        JsonFileSettings settings(older);
        print("save inside the settings file, on the main loop", measure([&] {
                  auto start = Clock::now();
                  Result<std::string> encoded = encodePersistedData(large);
                  if (!encoded || !settings.setValue(AppState::dataKey, *encoded))
                      std::exit(1);
                  return millisSince(start);
              }));
    }

    // The save now: the main loop copies the state, the worker encodes and writes it.
    SimMainLoop loop;
    JsonFileSettings settings(current);
    FileSavedStateStore store(current.directory);
    SimSystemEvents systemEvents;
    NoServiceLink link;
    ConsoleCapture quiet;  // the auto-start's playback lines
    AppState state(AppStatePorts{loop, settings, store, temp, systemEvents, link, nullptr, {}, {}});
    std::vector<double> background;
    print("save in its own file, on the main loop", measure([&] {
              auto start = Clock::now();
              state.persist();
              double millis = millisSince(start);
              auto written = Clock::now();
              state.finishSaving();
              background.push_back(millisSince(written));
              return millis;
          }));
    std::sort(background.begin(), background.end());
    std::printf("  %-52s median %6.1f ms (min %6.1f, max %6.1f)\n",
                "  then encoded and written on the worker", background[runs / 2], background.front(),
                background.back());
    return 0;
}
