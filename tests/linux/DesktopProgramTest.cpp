// The desktop program end to end: the program built for loopback runs in a private Xvfb session against the
// fake service; the test pairs it, watches its windows and its log, types its shortcut and ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "ControlPagePixels.h"
#include "FakeInhibitors.h"
#include "FileTestSupport.h"
#include "GstTestSupport.h"
#include "XvfbSession.h"
#include "fixtures/FakeService.h"
#include "fixtures/SavedStateFixture.h"
#include "fixtures/TestCertificates.h"
#include "linux/MonitorIdentity.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* controlTitle = "Tarvello Screen";
constexpr const char* outputTitle = "Tarvello Screen Output";
// The status line on a bare X session: no desktop inhibitor, the X server's own blanking held.
constexpr const char* showingKeptAwake = "Output status: screen · Showing";
// Xvfb's one RandR output tells no maker; GDK gives its output name as both model and connector.
constexpr const char* xvfbOutput = "screen";

// Lets the program draw what it was last asked to.
void settle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

fs::path programPath() {
    return fs::path(TARVELLO_LOOPBACK_SCREEN);
}

struct DesktopRun {
    fs::path directory = makeTestDirectory("desktop-program");
    FakeService service;
    XvfbSession session{directory};
    std::unique_ptr<ChildProcess> program;

    fs::path log() const { return directory / "program.log"; }
    // The window titled `title` once it shows; nothing when it does not within 30 s.
    std::optional<Window> shownWindow(const std::string& title) const {
        std::optional<Window> window;
        waitFor([&] { return (window = session.findWindow(title)) && session.isViewable(*window); }, 30);
        return window && session.isViewable(*window) ? window : std::nullopt;
    }
    // Whether the program's control window reported its first status within a minute (a loaded machine
    // takes a while to start it).
    bool startedUp() const {
        return waitFor([&] { return readText(log()).find("Output status: ") != std::string::npos; }, 60);
    }
    bool logged(const std::string& line) const {
        const std::string text = readText(log());
        return text.find(line + "\n") != std::string::npos;
    }
    // The program in the session, with `changes` laid over its environment (an empty value unsets).
    std::unique_ptr<ChildProcess> launch(const fs::path& output,
                                         const std::map<std::string, std::string>& changes = {}) const {
        auto environment = session.programEnvironment(directory);
        for (const auto& [name, value] : changes)
            environment[name] = value;
        return std::make_unique<ChildProcess>(ChildProcess::Options{
            {programPath().string(), service.apiBaseUrl()}, environment, output, false, false});
    }
    void start(const std::map<std::string, std::string>& changes = {}) { program = launch(log(), changes); }
    fs::path config() const { return directory / "config" / "tarvello-screen"; }
    // A saved presentation of a paired screen; it starts playing its first playlist at launch when asked.
    void savePresentation(bool autoStart = true) const {
        PersistedData data = fixtures::sampleSavedState();
        if (autoStart)
            data.autoStartPlaylistId = data.playlistsById.begin()->first;
        writeText(config() / "data.json", encodePersistedData(data).value());
    }
    // A saved presentation that loops one video of scrolling colour bars from the start, its file in the
    // media cache already: it plays at launch without the service. False when the video cannot be made.
    bool saveLoopingVideo() const {
        const fs::path clip = media() / "file-bars.mp4";
        return makeClip(clip, 300, 320, 180, false, "", "smpte horizontal-speed=4") &&
               savePlaying(CacheableMedia{.id = "bars",
                                          .name = "Bars",
                                          .fileId = "file-bars",
                                          .fileType = "mp4",
                                          .mediaType = MediaType::video,
                                          .size = std::to_string(fs::file_size(clip)),
                                          .isCached = true,
                                          .durationSeconds = 10},
                           NextAction::loop);
    }
    // The same with one still picture that stays on screen.
    bool saveStillPicture() const {
        const fs::path picture = media() / "file-still.png";
        return runCommand(
                   "gst-launch-1.0 -q videotestsrc pattern=smpte num-buffers=1 ! "
                   "video/x-raw,width=320,height=180 ! videoconvert ! pngenc ! filesink location='" +
                   picture.string() + "'") &&
               savePlaying(CacheableMedia{.id = "bars",
                                          .name = "Still",
                                          .fileId = "file-still",
                                          .fileType = "png",
                                          .mediaType = MediaType::image,
                                          .size = std::to_string(fs::file_size(picture)),
                                          .isCached = true},
                           NextAction::pause);
    }
    fs::path media() const {
        const fs::path folder = directory / "cache" / "tarvello-screen" / "media";
        fs::create_directories(folder);
        return folder;
    }
    // A saved presentation of one item showing `shown`, playing from the start.
    bool savePlaying(const CacheableMedia& shown, NextAction next) const {
        PersistedData data = fixtures::sampleSavedState();
        data.screen.orientation = ScreenOrientation::normal;
        data.playlistsById.clear();
        data.itemsById.clear();
        data.mediaById.clear();
        data.events.clear();
        data.mediaById["bars"] = shown;
        data.itemsById["bars-item"] =
            PlaylistItem{.id = "bars-item", .playlistId = "bars-list", .sort = 0, .nextAction = next};
        data.itemsById["bars-item"].mediaId = "bars";
        data.playlistsById["bars-list"] = Playlist{.id = "bars-list",
                                                   .name = "Bars",
                                                   .startDate = Date::fromReference(725846400.0),
                                                   .endDate = std::nullopt,
                                                   .infoOverlayAlwaysOn = false,
                                                   .infoOverlayData = std::nullopt,
                                                   .itemIds = {"bars-item"}};
        data.autoStartPlaylistId = "bars-list";
        data.theme.screenSaverPlaylistId = std::nullopt;
        writeText(config() / "data.json", encodePersistedData(data).value());
        return true;
    }
    // The video of the first item of the saved presentation, in the media cache: it plays at launch.
    bool cacheFirstVideo() const {
        const fs::path media = directory / "cache" / "tarvello-screen" / "media";
        fs::create_directories(media);
        return makeClip(media / "file-a-video.mp4", 600, 320, 180, false, "", "red");
    }
    // The settings file as the program keeps it, with the Xvfb monitor chosen for the output.
    void chooseXvfbMonitor() const {
        const std::string id = monitorUuid("", xvfbOutput, xvfbOutput);
        writeText(config() / "settings.json", "{\"outputDisplayUUID\": \"" + id + "\"}");
    }
};

// How many of the sampled points of `area` are darker than `limit`, and how many were sampled.
std::pair<int, int> darkSamples(const XvfbSession& session, const WindowArea& area, int limit, int step) {
    int dark = 0;
    int all = 0;
    for (int y = area.y; y < area.y + area.height; y += step) {
        for (int x = area.x; x < area.x + area.width; x += step) {
            ++all;
            dark += session.pixelAt(x, y).brightness() < limit ? 1 : 0;
        }
    }
    return {dark, all};
}

TEST(DesktopProgram, PairsShowsTheOutputOnTheMonitorTogglesItAndEndsOnSigterm) {
    if (!fs::exists(programPath()))
        GTEST_SKIP() << "the loopback build of the program is missing";
    DesktopRun run;
    ASSERT_EQ(run.session.error(), "");
    run.service.revoke();
    run.chooseXvfbMonitor();
    run.start();

    // Unpaired: the control window shows the code that the service gave.
    ASSERT_TRUE(waitFor([&] { return run.logged("Showing a new pairing code"); }, 60)) << readText(run.log());
    const auto control = run.shownWindow(controlTitle);
    ASSERT_TRUE(control);
    const auto controlArea = run.session.areaOf(*control);
    ASSERT_TRUE(controlArea);
    EXPECT_GE(controlArea->width, 1000);
    EXPECT_GE(controlArea->height, 650);
    EXPECT_TRUE(
        run.logged("Output status: Output display disconnected — playback paused. Reconnect and choose "
                   "Show Output.") ||
        run.logged("Output status: screen · Hidden"));
    EXPECT_FALSE(run.session.findWindow(outputTitle) &&
                 run.session.isViewable(*run.session.findWindow(outputTitle)));
    // The code in large dark type across the middle of a light window.
    const WindowArea middle{controlArea->x + controlArea->width / 4, controlArea->y + controlArea->height / 3,
                            controlArea->width / 2, controlArea->height / 3};
    std::pair<int, int> codeSamples;
    EXPECT_TRUE(waitFor(
        [&] {
            codeSamples = darkSamples(run.session, middle, 96, 3);
            return codeSamples.first > codeSamples.second / 100;
        },
        10))
        << "no code drawn";
    EXPECT_LT(codeSamples.first, codeSamples.second / 2) << "not a light window";

    // Paired at the next poll: the output shows on the stored monitor, windowed in its work area since the
    // control window is on the same (only) monitor, and the X server is kept from blanking it.
    run.service.pair();
    ASSERT_TRUE(waitFor([&] { return run.logged(showingKeptAwake); }, 90)) << readText(run.log());
    const auto output = run.shownWindow(outputTitle);
    ASSERT_TRUE(output);
    settle();
    const auto outputArea = run.session.areaOf(*output);
    ASSERT_TRUE(outputArea);
    EXPECT_EQ(outputArea->x, 80);
    EXPECT_EQ(outputArea->y, 80);
    EXPECT_EQ(outputArea->width, XvfbSession::screenWidth - 160);
    EXPECT_EQ(outputArea->height, XvfbSession::screenHeight - 160);
    EXPECT_TRUE(waitFor(
        [&] {
            const auto [dark, sampled] = darkSamples(run.session, *outputArea, 8, 37);
            return dark == sampled;
        },
        10))
        << "the output shows only black";

    // Ctrl+Shift+O hides the output and shows it again.
    run.session.typeKey(*control, "o", true, true);
    ASSERT_TRUE(waitFor([&] { return !run.session.isViewable(*output); }, 10));
    EXPECT_TRUE(waitFor([&] { return run.logged("Output status: screen · Hidden"); }, 5));
    run.session.typeKey(*control, "o", true, true);
    EXPECT_TRUE(waitFor([&] { return run.session.isViewable(*output); }, 10));

    // The output's close button only hides it.
    run.session.requestClose(*output);
    EXPECT_TRUE(waitFor([&] { return !run.session.isViewable(*output); }, 10));
    EXPECT_TRUE(run.session.isViewable(*control));

    // A termination signal saves and ends without a question.
    run.program->sendSignal(SIGTERM);
    EXPECT_EQ(run.program->waitForExit(20), 0);
    EXPECT_TRUE(fs::exists(run.directory / "config" / "tarvello-screen" / "data.json"))
        << "the state was saved";
    // Whoever reads the log could pair the screen into an account of their own with the code.
    EXPECT_EQ(readText(run.log()).find("ABC123"), std::string::npos) << "the pairing code was logged";
}

TEST(DesktopProgram, ClosingWhilePresentingAsksAndQuitSavesTheRunningPresentation) {
    if (!fs::exists(programPath()))
        GTEST_SKIP() << "the loopback build of the program is missing";
    DesktopRun run;
    ASSERT_EQ(run.session.error(), "");
    // The saved content stays as it is: no sync reply is taken.
    run.service.setFault("/sync/", FakeFault::serverError);
    run.savePresentation();
    run.chooseXvfbMonitor();
    run.start();

    // Paired already: the first activation shows the output and resumes the presentation.
    ASSERT_TRUE(waitFor([&] { return run.logged(showingKeptAwake); }, 90)) << readText(run.log());
    const auto control = run.shownWindow(controlTitle);
    ASSERT_TRUE(control);
    settle();
    // The presentation is drawn into the output: its information overlay and the loading indicator of the
    // media not yet downloaded light up parts of the black stage.
    const auto output = run.shownWindow(outputTitle);
    ASSERT_TRUE(output);
    const auto outputArea = run.session.areaOf(*output);
    ASSERT_TRUE(outputArea);
    EXPECT_TRUE(waitFor(
        [&] {
            const auto [dark, sampled] = darkSamples(run.session, *outputArea, 96, 7);
            return dark < sampled;
        },
        10))
        << "the output stays black while a presentation plays";

    // The close button asks; Escape cancels and everything goes on.
    run.session.requestClose(*control);
    std::optional<Window> question;
    ASSERT_TRUE(waitFor([&] { return (question = run.session.findDialogOver(*control)).has_value(); }, 10));
    const auto questionArea = run.session.areaOf(*question);
    ASSERT_TRUE(questionArea);
    std::pair<int, int> questionSamples;
    EXPECT_TRUE(waitFor(
        [&] {
            questionSamples = darkSamples(run.session, *questionArea, 96, 2);
            return questionSamples.first > 0;
        },
        10))
        << "the question is drawn";
    EXPECT_LT(questionSamples.first, questionSamples.second / 2) << "on a light dialog";
    run.session.typeKey(*question, "Escape", false, false);
    ASSERT_TRUE(waitFor([&] { return !run.session.findDialogOver(*control); }, 10));
    EXPECT_EQ(run.program->waitForExit(1), std::nullopt) << "still running after Cancel";
    EXPECT_TRUE(run.session.isViewable(*control));

    // Asked again, Return chooses the default button, "Quit": paused, saved and ended.
    run.session.requestClose(*control);
    ASSERT_TRUE(waitFor([&] { return (question = run.session.findDialogOver(*control)).has_value(); }, 10));
    settle();
    run.session.typeKey(*question, "Return", false, false);
    EXPECT_EQ(run.program->waitForExit(20), 0);
    const auto saved =
        decodePersistedData(readText(run.directory / "config" / "tarvello-screen" / "data.json"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->autoStartPlaylistId.has_value()) << "saved with the media player on top";
}

// Without XDG_RUNTIME_DIR, WebKit would put its sandbox's socket under the cache folder, whose path here
// is too long for a socket address: the program makes a private runtime folder instead, and the control
// page loads.
TEST(DesktopProgram, RunsTheControlPageWithoutARuntimeFolderBesideALongCachePath) {
    if (!fs::exists(programPath()))
        GTEST_SKIP() << "the loopback build of the program is missing";
    DesktopRun run;
    ASSERT_EQ(run.session.error(), "");
    run.service.setFault("/sync/", FakeFault::serverError);
    run.savePresentation(false);
    std::string cache = (run.directory / "cache-").string();
    cache.resize(std::max<std::size_t>(cache.size(), 100), 'c');
    fs::create_directories(cache);
    run.start({{"XDG_RUNTIME_DIR", ""}, {"XDG_CACHE_HOME", cache}});

    // The output has no display to show on: the control window shows the control page.
    ASSERT_TRUE(run.startedUp()) << readText(run.log());
    const auto control = run.shownWindow(controlTitle);
    ASSERT_TRUE(control);
    const auto controlArea = run.session.areaOf(*control);
    ASSERT_TRUE(controlArea);
    EXPECT_TRUE(waitFor([&] { return playButtonOf(run.session, *controlArea).has_value(); }, 60))
        << readText(run.log());
    EXPECT_EQ(run.program->waitForExit(0), std::nullopt) << "the program ended\n" << readText(run.log());

    const std::regex made(
        "XDG_RUNTIME_DIR is not set: using the private runtime folder (/tmp/tarvello-\\w+)\n");
    const std::string text = readText(run.log());
    std::smatch found;
    ASSERT_TRUE(std::regex_search(text, found, made)) << text;
    const fs::path runtime = found[1].str();
    EXPECT_EQ(fs::status(runtime).permissions(), fs::perms::owner_all);

    run.program->sendSignal(SIGTERM);
    EXPECT_EQ(run.program->waitForExit(20), 0);
    EXPECT_FALSE(fs::exists(runtime)) << "the private runtime folder is left behind";
}

// One program runs per session: a second launch leaves every file alone (a save of the first one may be
// under way), asks the first one to show its control window and ends.
TEST(DesktopProgram, ASecondLaunchShowsTheRunningProgramAndTouchesNoFile) {
    if (!fs::exists(programPath()))
        GTEST_SKIP() << "the loopback build of the program is missing";
    DesktopRun run;
    ASSERT_EQ(run.session.error(), "");
    run.service.setFault("/sync/", FakeFault::serverError);
    run.savePresentation(false);
    run.start();
    // The first program has made its services once its window shows.
    ASSERT_TRUE(run.startedUp()) << readText(run.log());
    ASSERT_TRUE(run.shownWindow(controlTitle)) << readText(run.log());

    // A save of the first program, half written.
    const fs::path halfWritten = run.config() / "data.json.tmp-AbC123";
    writeText(halfWritten, "{\"screen\":");
    const fs::path secondLog = run.directory / "second.log";
    const auto second = run.launch(secondLog);
    EXPECT_EQ(second->waitForExit(30), 0) << readText(secondLog);
    EXPECT_TRUE(fs::exists(halfWritten)) << "the second launch removed the first one's save";
    EXPECT_TRUE(waitFor([&] { return run.logged("Started again: showing the control window"); }, 10))
        << readText(run.log());
    EXPECT_EQ(run.program->waitForExit(0), std::nullopt) << "the first program ended";

    run.program->sendSignal(SIGTERM);
    EXPECT_EQ(run.program->waitForExit(20), 0);
}

// A digest of what `area` of the screen shows now, sampled every few pixels.
std::uint64_t pictureDigest(const XvfbSession& session, const WindowArea& area) {
    const auto picture = session.capture(area);
    std::uint64_t digest = 1469598103934665603u;
    if (!picture)
        return digest;
    for (std::size_t i = 0; i < picture->pixels.size(); i += 7) {
        const Rgb& pixel = picture->pixels[i];
        for (int value : {pixel.red, pixel.green, pixel.blue})
            digest = (digest ^ static_cast<std::uint64_t>(value)) * 1099511628211u;
    }
    return digest;
}

// The control page's placeholder: its line in dark text across the middle of the page's place, and nothing
// of the page's accent colour anywhere.
bool showsPlaceholder(const XvfbSession& session, const WindowArea& control) {
    const auto page =
        session.capture(WindowArea{control.x, control.y + 140, control.width, control.height - 140});
    if (!page || !colourBlocks(*page, Rgb{0x0a, 0x66, 0xd8}, 12).empty())
        return false;
    const int middle = page->area.y + page->area.height / 2;
    for (int y = middle - 30; y < middle + 30; ++y) {
        for (int x = page->area.x + page->area.width / 4; x < page->area.x + 3 * page->area.width / 4; ++x) {
            if (page->at(x, y).brightness() < 96)
                return true;
        }
    }
    return false;
}

TEST(DesktopProgram, ControlPageComesBackAfterItsWebProcessIsKilledWhileAVideoPlaysOn) {
    if (!fs::exists(programPath()))
        GTEST_SKIP() << "the loopback build of the program is missing";
    if (const auto missing = missingClipTools(); !missing.empty())
        FAIL() << missing;
    DesktopRun run;
    ASSERT_EQ(run.session.error(), "");
    run.service.setFault("/sync/", FakeFault::serverError);
    ASSERT_TRUE(run.saveLoopingVideo()) << "the video could not be made";
    run.chooseXvfbMonitor();
    run.start();

    ASSERT_TRUE(waitFor([&] { return run.logged(showingKeptAwake); }, 90)) << readText(run.log());
    const auto control = run.shownWindow(controlTitle);
    const auto output = run.shownWindow(outputTitle);
    ASSERT_TRUE(control && output);
    const auto controlArea = run.session.areaOf(*control);
    const auto outputArea = run.session.areaOf(*output);
    ASSERT_TRUE(controlArea && outputArea);
    // The control window in front shows the page with the playing item; the output shows below it.
    run.session.raise(*control);
    ASSERT_TRUE(waitFor([&] { return currentItemRowOf(run.session, *controlArea).has_value(); }, 60))
        << "the control page does not show the playing item\n"
        << readText(run.log());
    const WindowArea video{outputArea->x + 100, controlArea->y + controlArea->height + 10,
                           outputArea->width - 200,
                           outputArea->y + outputArea->height - controlArea->y - controlArea->height - 30};
    ASSERT_GT(video.height, 40);

    const auto pages = descendantsNamed(run.program->pid(), "WebKitWebProcess");
    ASSERT_FALSE(pages.empty()) << "no web process below the program";
    for (pid_t page : pages)
        ::kill(page, SIGKILL);

    // Down, placeholder, reloaded, connected again: the output shows new frames all the while.
    std::set<std::uint64_t> frames;
    bool placeholder = false;
    const bool reconnected = waitFor(
        [&] {
            frames.insert(pictureDigest(run.session, video));
            placeholder = placeholder || showsPlaceholder(run.session, *controlArea);
            return run.logged("Control page connected again");
        },
        60);
    EXPECT_TRUE(run.logged("Control page stopped (its process crashed); reloading in 1 s"))
        << readText(run.log());
    ASSERT_TRUE(reconnected) << readText(run.log());
    EXPECT_TRUE(placeholder) << "no placeholder while the page was down";
    EXPECT_GE(frames.size(), 5u) << "the output stood still";
    EXPECT_TRUE(waitFor([&] { return currentItemRowOf(run.session, *controlArea).has_value(); }, 10))
        << "the page came back without the playing item";
    const std::uint64_t before = pictureDigest(run.session, video);
    EXPECT_TRUE(waitFor([&] { return pictureDigest(run.session, video) != before; }, 5))
        << "the output stopped";

    EXPECT_EQ(run.program->waitForExit(0), std::nullopt) << "the program ended";
    run.program->sendSignal(SIGTERM);
    EXPECT_EQ(run.program->waitForExit(20), 0);
}

// The X server's screen saver as another client sees it: set to start after one idle second, whether it
// starts within `seconds` (a loaded machine may take a while to give it back). Leaves the server's default
// time-out.
bool screenSaverStartsWhenIdle(const XvfbSession& session, double seconds = 2.5) {
    session.setScreenSaverTimeout(1);
    const bool started = waitFor([&] { return session.screenSaverActive(); }, seconds);
    session.setScreenSaverTimeout(-1);
    return started;
}

// A desktop whose inhibitors take every call and never answer: the output shows and plays at once all the
// same, the X server's own blanking is held while it shows and given back when it hides and at the end.
TEST(DesktopProgram, KeepsTheXServerFromBlankingWithoutWaitingForAHungDesktopService) {
    if (!fs::exists(programPath()))
        GTEST_SKIP() << "the loopback build of the program is missing";
    if (const auto missing = missingClipTools(); !missing.empty())
        FAIL() << missing;
    DesktopRun run;
    ASSERT_EQ(run.session.error(), "");
    FakeInhibitors hung(run.session.environment().at("DBUS_SESSION_BUS_ADDRESS"),
                        FakeInhibitors::Kind::silent);
    ASSERT_TRUE(hung.owned());
    run.service.setFault("/sync/", FakeFault::serverError);
    ASSERT_TRUE(run.saveLoopingVideo()) << "the video could not be made";
    run.chooseXvfbMonitor();
    const std::optional<bool> dpmsAtStart = run.session.dpmsEnabled();
    run.start();

    ASSERT_TRUE(waitFor([&] { return run.logged(showingKeptAwake); }, 90)) << readText(run.log());
    const auto control = run.shownWindow(controlTitle);
    const auto output = run.shownWindow(outputTitle);
    ASSERT_TRUE(control && output);
    const auto outputArea = run.session.areaOf(*output);
    ASSERT_TRUE(outputArea);
    EXPECT_FALSE(screenSaverStartsWhenIdle(run.session)) << "the screen saver starts while the output shows";
    if (dpmsAtStart) {
        EXPECT_EQ(run.session.dpmsEnabled(), false);
    }

    run.session.typeKey(*control, "o", true, true);
    ASSERT_TRUE(waitFor([&] { return run.logged("Output status: screen · Hidden"); }, 10));
    EXPECT_TRUE(screenSaverStartsWhenIdle(run.session, 15)) << "the screen saver stays suspended once hidden";
    EXPECT_EQ(run.session.dpmsEnabled(), dpmsAtStart);

    // Shown again: the video moves on within moments, while every inhibitor's call is still unanswered.
    const WindowArea video{outputArea->x + outputArea->width / 4, outputArea->y + outputArea->height / 4,
                           outputArea->width / 2, outputArea->height / 2};
    const auto shown = std::chrono::steady_clock::now();
    run.session.typeKey(*control, "o", true, true);
    std::set<std::uint64_t> frames;
    ASSERT_TRUE(waitFor(
        [&] {
            if (run.session.isViewable(*output))
                frames.insert(pictureDigest(run.session, video));
            return frames.size() >= 3;
        },
        20))
        << readText(run.log());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    // Asking the inhibitors in turn on the loop would stall it for seconds; a loaded machine takes a while.
    EXPECT_LT(waited, 4.0) << "the output's first frames waited for the desktop's inhibitors";
    // The moment a screen first shows a moving picture is logged, once.
    const std::string log = readText(run.log());
    const std::string firstFrame = "Output: first video frame drawn\n";
    EXPECT_NE(log.find(firstFrame), std::string::npos);
    EXPECT_EQ(log.find(firstFrame), log.rfind(firstFrame));
    EXPECT_FALSE(screenSaverStartsWhenIdle(run.session));
    const auto calls = hung.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "org.freedesktop.portal.Inhibit.Inhibit"), calls.end());

    run.program->sendSignal(SIGTERM);
    EXPECT_EQ(run.program->waitForExit(20), 0);
    EXPECT_EQ(run.session.dpmsEnabled(), dpmsAtStart) << "DPMS left off at the end";
}

// How often a thread of a process has left the processor, by choice or not: each time it woke up and ran.
long switchesOf(pid_t process, pid_t thread) {
    std::ifstream status("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/status");
    long total = 0;
    std::string line;
    while (std::getline(status, line)) {
        for (const char* field : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
            if (line.rfind(field, 0) == 0)
                total += std::stol(line.substr(std::string(field).size()));
        }
    }
    return total;
}

// A paired screen showing one still picture, the control page beside it: nothing moves, so nothing runs.
// Measured over ten seconds: the program's main thread wakes a few times a second at most, and no window of
// it is laid out again (which on X11 asks the server for geometry, position and the work area every frame).
TEST(DesktopProgram, AScreenShowingAStillPictureRestsAndAsksTheXServerNothing) {
    if (!fs::exists(programPath()))
        GTEST_SKIP() << "the loopback build of the program is missing";
    if (const auto missing = missingClipTools(); !missing.empty())
        FAIL() << missing;
    DesktopRun run;
    ASSERT_EQ(run.session.error(), "");
    run.service.setFault("/sync/", FakeFault::serverError);
    ASSERT_TRUE(run.saveStillPicture()) << "the picture could not be made";
    run.chooseXvfbMonitor();
    run.start();
    ASSERT_TRUE(waitFor([&] { return run.logged(showingKeptAwake); }, 90)) << readText(run.log());
    const auto control = run.shownWindow(controlTitle);
    ASSERT_TRUE(control && run.shownWindow(outputTitle));
    const auto controlArea = run.session.areaOf(*control);
    ASSERT_TRUE(controlArea);
    // Settled: the control page shows the playing item, and the start-up's work is done. A loaded machine
    // may take long to start the page's web process.
    run.session.raise(*control);
    ASSERT_TRUE(waitFor([&] { return currentItemRowOf(run.session, *controlArea).has_value(); }, 120))
        << readText(run.log());
    std::this_thread::sleep_for(std::chrono::seconds(5));

    constexpr int seconds = 10;
    const pid_t program = run.program->pid();
    XRequestRecorder requests(run.session.displayName());
    ASSERT_EQ(requests.error(), "");
    const long switchesBefore = switchesOf(program, program);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long wakeups = switchesOf(program, program) - switchesBefore;
    requests.stop();

    std::string byOpcode;
    for (const auto& [opcode, count] : requests.counts())
        byOpcode += " " + std::to_string(opcode) + ":" + std::to_string(count);
    std::cout << "at rest for " << seconds << " s: " << wakeups << " main-thread wake-ups, "
              << requests.total() << " X requests (by opcode:" << byOpcode << ")\n";
    EXPECT_LT(wakeups, 20 * seconds);
    EXPECT_FALSE(run.logged("Output: first video frame drawn")) << "no video was shown";
    // GetGeometry, GetProperty and TranslateCoordinates: what laying a window out asks on every frame.
    for (int opcode : {14, 20, 40}) {
        EXPECT_LT(requests.counts()[opcode], seconds) << "X request " << opcode;
    }

    EXPECT_EQ(run.program->waitForExit(0), std::nullopt) << "the program ended";
    run.program->sendSignal(SIGTERM);
    EXPECT_EQ(run.program->waitForExit(20), 0);
}

TEST(DesktopProgram, InterruptWhileAVideoPlaysSavesAndEndsCleanly) {
    if (!fs::exists(programPath()))
        GTEST_SKIP() << "the loopback build of the program is missing";
    if (const auto missing = missingClipTools(); !missing.empty())
        FAIL() << missing;
    DesktopRun run;
    ASSERT_EQ(run.session.error(), "");
    run.service.setFault("/sync/", FakeFault::serverError);
    run.savePresentation();
    ASSERT_TRUE(run.cacheFirstVideo()) << "the video could not be made";
    run.chooseXvfbMonitor();
    run.start();

    ASSERT_TRUE(waitFor([&] { return run.logged(showingKeptAwake); }, 90)) << readText(run.log());
    const auto output = run.shownWindow(outputTitle);
    ASSERT_TRUE(output);
    const auto outputArea = run.session.areaOf(*output);
    ASSERT_TRUE(outputArea);
    // The red video in the middle of the output (the screen stands on its side: a band down the middle).
    auto videoShows = [&] {
        const int x = outputArea->x + outputArea->width / 2;
        const int y = outputArea->y + outputArea->height / 2;
        for (const auto& [dx, dy] : {std::pair{0, 0}, {-40, 0}, {40, 0}, {0, -40}, {0, 40}}) {
            const Rgb pixel = run.session.pixelAt(x + dx, y + dy);
            if (pixel.red < 150 || pixel.green > 90 || pixel.blue > 90)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitFor(videoShows, 20)) << "the video does not play\n" << readText(run.log());

    // Ctrl+C: paused, saved and ended as by the quit command, with every window and player let go cleanly
    // (the program runs with GLib's criticals fatal).
    run.program->sendSignal(SIGINT);
    EXPECT_EQ(run.program->waitForExit(20), 0) << readText(run.log());
    const auto saved =
        decodePersistedData(readText(run.directory / "config" / "tarvello-screen" / "data.json"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->autoStartPlaylistId.has_value()) << "saved with the media player on top";
}

}  // namespace
}  // namespace tarvello::testing
