// The shipped program end to end: the real tarvello-screen binary in a private Xvfb session, pointed at the
// fake service over TLS by deployment settings (its own certificate authority as trust store, its root key
// pinned), as an installation with its own service would be. The test pairs it, watches it sync and
// download, hides and shows the output, watches it play what a scheduled event starts, moves playback on
// with the control page's next button, stops it, and starts it again with the service gone. Each step
// leaves screenshots of both windows under the build folder (screenshots/end-to-end/); the checks read
// sampled pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "ControlPagePixels.h"
#include "FileTestSupport.h"
#include "GstTestSupport.h"
#include "XvfbSession.h"
#include "fixtures/ContentCatalogue.h"
#include "fixtures/FakeService.h"
#include "fixtures/TestCertificates.h"
#include "linux/MonitorIdentity.h"
#include "linux/RootKeyDigest.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::system_clock;

constexpr const char* controlTitle = "Tarvello Screen";
constexpr const char* outputTitle = "Tarvello Screen Output";
// No desktop inhibitor on the private session: the X server's own blanking is what is held.
constexpr const char* showingLine = "Output status: screen · Showing";
constexpr const char* xvfbOutput = "screen";

// The colours the content is made of, so that a glance at the output tells which item shows.
enum class Shade { red, green, blue };

bool looksLike(const Rgb& pixel, Shade shade) {
    const int wanted = shade == Shade::red ? pixel.red : shade == Shade::green ? pixel.green : pixel.blue;
    const int others = pixel.red + pixel.green + pixel.blue - wanted;
    return wanted > 150 && others < 2 * 90;
}

// Content: a red video dissolving to a blue picture, then a hard cut to a split of a green and a blue
// picture that holds until the next button moves on to a whole green picture; started by a scheduled
// event, the only thing that starts playback here.
json catalogue(Clock::time_point eventAt) {
    auto media = [](const std::string& id, const std::string& file, const std::string& type,
                    const std::string& kind) {
        return json{{"id", id},
                    {"name", id},
                    {"fileId", "file-" + id},
                    {"fileType", type},
                    {"mediaType", kind},
                    {"size", "0"},
                    {"thumbnailCount", 1},
                    {"thumbnailUrl", "{origin}/content/blue.png"},
                    {"mediaUrl", "{origin}/content/" + file}};
    };
    auto item = [](const std::string& id, int sort, const std::string& mediaId) {
        return json{{"id", id},
                    {"playlistId", "playlist-main"},
                    {"sort", sort},
                    {"nextAction", "next"},
                    {"mediaId", mediaId}};
    };
    json video = item("item-video", 0, "media-red");
    video["transition"] = "dissolve";
    video["transitionDuration"] = 1.0;
    json picture = item("item-picture", 1, "media-blue");
    picture["duration"] = 4;
    json split = item("item-split", 2, "");
    split.erase("mediaId");
    split["itemType"] = "split";
    split["splitLayout"] = "two";
    split["duration"] = 600;
    split["splitFits"] = {{"left", "fill"}, {"right", "fill"}};
    json left = item("item-split-left", 0, "media-green");
    left["parentItemId"] = "item-split";
    left["splitRegion"] = "left";
    json right = item("item-split-right", 1, "media-blue");
    right["parentItemId"] = "item-split";
    right["splitRegion"] = "right";
    json finale = item("item-finale", 3, "media-green");
    finale["duration"] = 600;
    return {{"sync",
             {{"account",
               {{"id", "account-1"},
                {"name", "End to end"},
                {"logoVersion", 0},
                {"homeBgVersion", 0},
                {"playlistBgVersion", 0},
                {"controlStyle", "tap"},
                {"logoUrl", nullptr}}},
              {"screen", {{"name", "Lobby"}, {"version", 1}, {"orientation", "normal"}}},
              {"playlists", json::array({{{"id", "playlist-main"},
                                          {"name", "Main"},
                                          {"updatedAt", "2026-01-01T09:00:00.000+0000"},
                                          {"infoOverlayAlwaysOn", false}}})},
              {"events", json::array({oneOffEvent("event-1", "playlist-main", eventAt)})},
              {"theme", {{"hideLogo", true}}}}},
            {"items", json::array({video, picture, split, left, right, finale})},
            {"media", json::array({media("media-red", "red.mp4", "mp4", "video"),
                                   media("media-blue", "blue.png", "png", "image"),
                                   media("media-green", "green.png", "png", "image")})}};
}

bool makePicture(const fs::path& file, const std::string& pattern) {
    return fs::exists(file) ||
           runCommand("gst-launch-1.0 -q videotestsrc pattern=" + pattern +
                      " num-buffers=1 ! video/x-raw,width=320,height=180 ! videoconvert ! pngenc ! filesink "
                      "location='" +
                      file.string() + "'");
}

struct ScreenRun {
    fs::path directory = makeTestDirectory("screen-end-to-end");
    fs::path content = directory / "content";
    fs::path screenshots = fs::path(TARVELLO_SCREENSHOTS_DIR) / "end-to-end";
    TestCertificate root = makeRootCertificate("End-to-end root", KeyKind::rsa);
    TestCertificate leaf = makeLeafCertificate({"localhost"}, root);
    std::unique_ptr<FakeService> service;
    XvfbSession session{directory};
    std::unique_ptr<ChildProcess> program;
    int runs = 0;

    fs::path config() const { return directory / "config" / "tarvello-screen"; }
    fs::path log() const { return directory / ("program-" + std::to_string(runs) + ".log"); }
    bool logged(const std::string& line) const {
        return readText(log()).find(line + "\n") != std::string::npos;
    }
    // The output's status as the program last printed it.
    std::string lastStatus() const {
        const std::string text = readText(log());
        const std::string prefix = "Output status: ";
        const auto start = text.rfind(prefix);
        if (start == std::string::npos)
            return "";
        const auto end = text.find('\n', start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    // Media, service and the deployment settings that point the program at it. False when the media
    // cannot be made.
    bool prepare(Clock::time_point eventAt) {
        fs::create_directories(content);
        // The free space that downloads must fit in is measured on the home folder's volume.
        fs::create_directories(directory / "home");
        fs::remove_all(screenshots);
        fs::create_directories(screenshots);
        if (!makeClip(content / "red.mp4", 90, 320, 180, false, "", "red") ||
            !makePicture(content / "blue.png", "blue") || !makePicture(content / "green.png", "green"))
            return false;
        writeText(content / "catalogue.json", catalogue(eventAt).dump());
        service = std::make_unique<FakeService>(
            TlsIdentity{leaf.certificatePem() + root.certificatePem(), leaf.keyPem()}, content);
        serveCatalogue(*service, readContentCatalogue(content / "catalogue.json",
                                                      service->origin("localhost"), content, Clock::now()));
        writeText(directory / "trust.pem", root.certificatePem());
        const std::string origin = service->origin("localhost");
        writeText(config() / "deployment.json",
                  json{{"apiBaseURL", origin + "/api"},
                       {"activationURL", origin + "/activate"},
                       {"webAppURL", origin + "/"},
                       {"trustStore", (directory / "trust.pem").string()},
                       {"pinnedHosts", {"localhost"}},
                       {"pinnedRootKeySHA256", {rootKeyDigest(root.certificate.get()).value_or("")}}}
                      .dump());
        writeText(config() / "settings.json",
                  json{{"outputDisplayUUID", monitorUuid("", xvfbOutput, xvfbOutput)}}.dump());
        return true;
    }

    void start() {
        ++runs;
        const auto environment = session.programEnvironment(directory);
        program = std::make_unique<ChildProcess>(
            ChildProcess::Options{{TARVELLO_SCREEN}, environment, log(), false, false});
    }

    std::optional<WindowArea> shownArea(const std::string& title) const {
        std::optional<Window> window;
        if (!waitFor([&] { return (window = session.findWindow(title)) && session.isViewable(*window); }, 10))
            return std::nullopt;
        return session.areaOf(*window);
    }

    // Both windows as they show now, named after the step.
    void screenshot(const std::string& step) const {
        for (const auto& [title, suffix] :
             {std::pair{controlTitle, "control"}, std::pair{outputTitle, "output"}}) {
            const auto window = session.findWindow(title);
            const auto area = window && session.isViewable(*window) ? session.areaOf(*window) : std::nullopt;
            if (area)
                session.saveScreenshot(*area, screenshots / (step + "-" + suffix + ".png"));
        }
    }

    // Whether most sampled points of the output window (or of one half of it) are of `shade`, within
    // `seconds`.
    enum class Part { whole, leftHalf, rightHalf };
    bool outputShows(Shade shade, double seconds, Part part = Part::whole) const {
        auto area = shownArea(outputTitle);
        if (!area)
            return false;
        if (part != Part::whole) {
            area->width /= 2;
            if (part == Part::rightHalf)
                area->x += area->width;
        }
        return waitFor(
            [&] {
                int matching = 0;
                int all = 0;
                for (int y = area->y + area->height / 8; y < area->y + area->height; y += area->height / 8) {
                    for (int x = area->x + area->width / 8; x < area->x + area->width; x += area->width / 8) {
                        ++all;
                        matching += looksLike(session.pixelAt(x, y), shade) ? 1 : 0;
                    }
                }
                return matching * 3 > all * 2;
            },
            seconds);
    }
};

// The first whole minute at least `lead` from now: scheduled events start at whole minutes.
Clock::time_point wholeMinuteAfter(std::chrono::seconds lead) {
    return std::chrono::ceil<std::chrono::minutes>(Clock::now() + lead);
}

TEST(ScreenEndToEnd, PairsSyncsPlaysAtAnEventDissolvesAndResumesOfflineFromTheCache) {
    if (const auto missing = missingClipTools(); !missing.empty())
        FAIL() << missing;
    ScreenRun run;
    ASSERT_EQ(run.session.error(), "");
    // Late enough for pairing (at the second enrollment poll, 30 s in) and the sync before it.
    auto eventAt = wholeMinuteAfter(std::chrono::seconds(42));
    ASSERT_TRUE(run.prepare(eventAt)) << "the content could not be made";
    run.service->revoke();
    run.start();

    // The pairing code in the control window.
    ASSERT_TRUE(waitFor([&] { return run.logged("Showing a new pairing code"); }, 60)) << readText(run.log());
    ASSERT_TRUE(run.shownArea(controlTitle));
    run.screenshot("01-pairing-code");

    // Paired at the next poll: the output shows on the stored monitor, the content syncs over TLS and the
    // files download into the cache.
    run.service->pair();
    ASSERT_TRUE(waitFor([&] { return run.logged(showingLine); }, 90)) << readText(run.log());
    ASSERT_TRUE(waitFor([&] { return run.logged("\"Finished Sync\""); }, 30)) << readText(run.log());
    for (const char* file : {"file-media-red.mp4", "file-media-blue.png", "file-media-green.png"})
        EXPECT_TRUE(fs::exists(run.directory / "cache" / "tarvello-screen" / "media" / file)) << file;
    run.screenshot("02-synced");

    if (Clock::now() + std::chrono::seconds(5) > eventAt) {
        // A loaded machine synced too late for that minute: the event moves to a later one, which the
        // next status report's sync brings.
        eventAt = wholeMinuteAfter(std::chrono::seconds(45));
        writeText(run.content / "catalogue.json", catalogue(eventAt).dump());
        serveCatalogue(*run.service,
                       readContentCatalogue(run.content / "catalogue.json", run.service->origin("localhost"),
                                            run.content, Clock::now()));
        run.service->bumpVersion();
    }

    // The scheduled event starts the playlist at its minute: the red video plays, dissolves to the blue
    // picture, which cuts to the split: green on the left, blue on the right.
    const double untilEvent = std::chrono::duration<double>(eventAt - Clock::now()).count();
    EXPECT_TRUE(run.outputShows(Shade::red, untilEvent + 20)) << "the event did not start the video\n"
                                                              << readText(run.log());
    run.screenshot("03-event-video");
    EXPECT_TRUE(run.outputShows(Shade::blue, 15)) << "no dissolve to the picture";
    run.screenshot("04-picture");
    EXPECT_TRUE(run.outputShows(Shade::green, 15, ScreenRun::Part::leftHalf)) << "no split after the picture";
    EXPECT_TRUE(run.outputShows(Shade::blue, 1, ScreenRun::Part::rightHalf)) << "the split's right region";
    run.screenshot("05-split");

    // "Hide Output" (the control window's shortcut for the output command) uncovers the control window:
    // it shows the control page with the screen's controls. "Show Output" brings the output back. This
    // comes while the split holds, not before the event: on a loaded machine the page may take long enough
    // for the event's minute to pass while the output is hidden.
    const auto control = run.session.findWindow(controlTitle);
    const auto output = run.session.findWindow(outputTitle);
    ASSERT_TRUE(control && output);
    run.session.typeKey(*control, "o", true, true);
    ASSERT_TRUE(waitFor([&] { return !run.session.isViewable(*output); }, 10)) << "the output stayed";
    EXPECT_TRUE(waitFor([&] { return run.lastStatus() == "Output status: screen · Hidden"; }, 5))
        << run.lastStatus();
    const auto controlArea = run.shownArea(controlTitle);
    ASSERT_TRUE(controlArea);
    std::optional<WindowArea> playButton;
    waitFor([&] { return (playButton = playButtonOf(run.session, *controlArea)).has_value(); }, 30);
    run.screenshot("06-control-page");
    ASSERT_TRUE(playButton) << "the control window does not show the control page";
    run.session.typeKey(*control, "o", true, true);
    ASSERT_TRUE(waitFor([&] { return run.session.isViewable(*output); }, 10))
        << "no output after Show Output";
    EXPECT_TRUE(waitFor([&] { return run.lastStatus() == showingLine; }, 5)) << run.lastStatus();
    run.screenshot("07-show-output");

    // The split would hold for minutes: the control page's next button (beside the play button) moves
    // playback on to the whole green picture. The output window lies over the control window here, so
    // the control window comes to the front for the click, as clicking on it would bring it.
    const int gap = 9;  // the page's space between transport buttons
    run.session.raise(*control);
    run.session.click(playButton->x + playButton->width + gap + playButton->width / 2,
                      playButton->y + playButton->height / 2);
    run.session.raise(*output);
    EXPECT_TRUE(run.outputShows(Shade::green, 10)) << "the next button did not move playback on\n"
                                                   << readText(run.log());
    run.screenshot("08-next");

    // SIGTERM saves and ends.
    run.program->sendSignal(SIGTERM);
    ASSERT_EQ(run.program->waitForExit(20), 0);
    ASSERT_TRUE(fs::exists(run.config() / "data.json"));

    // With the service gone, a restart resumes the saved presentation from the cache, from its start.
    run.service.reset();
    run.start();
    ASSERT_TRUE(waitFor([&] { return run.logged(showingLine); }, 90)) << readText(run.log());
    EXPECT_TRUE(run.outputShows(Shade::red, 20)) << "nothing played offline\n" << readText(run.log());
    run.screenshot("09-offline-restart");

    run.program->sendSignal(SIGTERM);
    EXPECT_EQ(run.program->waitForExit(20), 0);
}

}  // namespace
}  // namespace tarvello::testing
