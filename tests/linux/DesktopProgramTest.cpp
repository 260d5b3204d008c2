// The desktop program end to end: the program built for loopback runs in a private Xvfb session against the
// fake service; the test pairs it, watches its windows and its log, types its shortcut and ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "FileTestSupport.h"
#include "GstTestSupport.h"
#include "XvfbSession.h"
#include "fixtures/FakeService.h"
#include "fixtures/SavedStateFixture.h"
#include "fixtures/TestCertificates.h"
#include "platform/linux/MonitorIdentity.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* controlTitle = "Tarvello Screen";
constexpr const char* outputTitle = "Tarvello Screen Output";
// The status line on a bare session, where nothing keeps the display awake.
constexpr const char* showingWithoutSleepPrevention =
    "Output status: screen · Showing — automatic sleep prevention failed. Keep this Mac awake.";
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
    // The window titled `title` once it shows; nothing when it does not within 10 s.
    std::optional<Window> shownWindow(const std::string& title) const {
        std::optional<Window> window;
        waitFor([&] { return (window = session.findWindow(title)) && session.isViewable(*window); }, 10);
        return window && session.isViewable(*window) ? window : std::nullopt;
    }
    bool logged(const std::string& line) const {
        const std::string text = readText(log());
        return text.find(line + "\n") != std::string::npos;
    }
    void start() {
        const auto environment = session.programEnvironment(directory);
        program = std::make_unique<ChildProcess>(ChildProcess::Options{
            {programPath().string(), service.apiBaseUrl()}, environment, log(), false, false});
    }
    // A saved presentation that starts playing its first playlist at launch.
    void savePresentation() const {
        PersistedData data = fixtures::sampleSavedState();
        data.autoStartPlaylistId = data.playlistsById.begin()->first;
        writeText(directory / "config" / "tarvello-screen" / "data.json", encodePersistedData(data).value());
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
        writeText(directory / "config" / "tarvello-screen" / "settings.json",
                  "{\"outputDisplayUUID\": \"" + id + "\"}");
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
    ASSERT_TRUE(waitFor([&] { return run.logged("Pairing code: ABC123"); }, 60)) << readText(run.log());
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
    // control window is on the same (only) monitor, and keeping the display awake fails on a bare session.
    run.service.pair();
    ASSERT_TRUE(waitFor([&] { return run.logged(showingWithoutSleepPrevention); }, 90))
        << readText(run.log());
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
    ASSERT_TRUE(waitFor([&] { return run.logged(showingWithoutSleepPrevention); }, 90))
        << readText(run.log());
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

    ASSERT_TRUE(waitFor([&] { return run.logged(showingWithoutSleepPrevention); }, 90))
        << readText(run.log());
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
