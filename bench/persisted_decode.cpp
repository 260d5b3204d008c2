// A large saved state (about 5 MB) at launch and at each save. Prints the decoding alone, launch to restored
// state from the files on disk (goal: under 100 ms), and one save as the main loop pays for it (goal: under
// 30 ms) with the encoding and writing that follow on the worker. The layout of older versions, the state
// as a string inside the settings file, is measured beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "fixtures/SavedStateFixture.h"
#include "model/PersistedData.h"
#include "linux/FileSavedStateStore.h"
#include "linux/JsonFileSettings.h"
#include "sim/SimMainLoop.h"
#include "sim/SimSystemEvents.h"
#include "sim/TempFiles.h"
#include "state/AppState.h"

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
    print("launch to restored, state inside the settings file",
          measure([&] { return launchToRestored(older, items); }));
    print("launch to restored, state in its own file",
          measure([&] { return launchToRestored(current, items); }));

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
