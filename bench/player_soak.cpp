// Memory over many played items, the way a screen plays for months: 1080p items one after the other,
// each player made, prerolled and started while the previous one still plays, then the previous one
// released. Prints the resident memory after 50 items and after the last one, both sampled with the
// item's player alive and playing (the same state), then once more with no player; it should stay flat. The
// allocator is set up as the program sets it up, unless --glibc-defaults asks for a comparison.
//
//   bench_player_soak [--glibc-defaults] [items (default 500)] [seconds each item plays (default 0.1)]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ResidentMemory.h"
#include "linux/GstPlayer.h"
#include "linux/GstTestSupport.h"
#include "linux/MemoryRetention.h"

using namespace tarvello;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    bool glibcDefaults = !arguments.empty() && arguments.front() == "--glibc-defaults";
    if (glibcDefaults)
        arguments.erase(arguments.begin());
    else
        limitFreedMemoryRetention();
    int items = arguments.size() > 0 ? std::atoi(arguments[0].c_str()) : 500;
    double playSeconds = arguments.size() > 1 ? std::atof(arguments[1].c_str()) : 0.1;
    if (items < 1 || playSeconds <= 0) {
        std::fprintf(stderr, "usage: %s [--glibc-defaults] [items] [seconds each item plays]\n", argv[0]);
        return 2;
    }
    if (auto missing = testing::missingClipTools(); !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 1;
    }
    auto dir = fs::temp_directory_path() / "tarvello-bench-soak";
    fs::create_directories(dir);
    std::printf("generating media in %s ...\n", dir.c_str());
    std::vector<fs::path> clips;
    for (const char* pattern : {"smpte", "ball", "snow", "circular"}) {
        clips.push_back(dir / (std::string(pattern) + ".mp4"));
        if (!testing::makeClip(clips.back(), 45, 1920, 1080, true, "", pattern)) {
            std::fprintf(stderr, "could not generate %s\n", clips.back().c_str());
            return 1;
        }
    }

    testing::LocalGlibLoop loop;
    GstPlayerFactory factory(loop, GstPlayerOptions{dir, "fake"});
    std::printf("resident at start: %.0f MB\n", bench::residentMegabytes());

    std::shared_ptr<Player> playing;
    double afterFifty = 0;
    for (int item = 1; item <= items; ++item) {
        auto next = factory.makePlayer(
            PlayerItem{"file://" + clips[item % clips.size()].string(), std::nullopt, true});
        if (!loop.runUntil([&] { return next->itemStatus() != PlayerStatus::unknown; }, 10) ||
            next->itemStatus() != PlayerStatus::readyToPlay) {
            std::fprintf(stderr, "item %d did not become ready: %s\n", item,
                         next->itemError().value_or("").c_str());
            return 1;
        }
        next->playImmediately(1.0);
        playing = std::move(next);  // the previous player is released here
        loop.runFor(playSeconds);
        if (item == 50) {
            afterFifty = bench::residentMegabytes();
            std::printf("resident after 50 items: %.0f MB\n", afterFifty);
        }
    }
    // Sampled like the figure after 50 items: one player alive.
    double atEnd = bench::residentMegabytes();
    std::printf("resident after %d items: %.0f MB", items, atEnd);
    if (items > 50)
        std::printf(" (%+.2f MB per item after the first 50; goal: flat)",
                    (atEnd - afterFifty) / (items - 50));
    std::printf("\n");
    playing.reset();
    loop.runFor(0.1);
    std::printf("resident with no player left: %.0f MB\n", bench::residentMegabytes());
    return 0;
}
