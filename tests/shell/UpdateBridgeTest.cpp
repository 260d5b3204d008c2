/*
 * Checks the version texts shown to users through three tables of cases, then runs the update
 * controller against a simulated updater. The tables feed versionWithPrerelease, aboutPanelVersion
 * and MacUpdateVersionDisplay, and the display must agree with versionWithPrerelease on the
 * running version. In the controller test a change made on the updater reaches canCheckForUpdates
 * as work on the simulated loop, so the loop is drained before the mirrored value is read again.
 */
#include <gtest/gtest.h>

#include "shell/MacUpdateController.h"
#include "shell/VersionTexts.h"
#include "sim/SimMainLoop.h"
#include "sim/SimUpdater.h"

namespace tarvello {
namespace {

struct PrereleaseCase {
    std::string version;
    std::optional<std::string> prerelease;
    std::string expected;
};

TEST(UpdateBridge, VersionWithPrereleaseAddsTheSuffixOnce) {
    // An empty version still takes the suffix, while an empty or missing suffix leaves the version
    // as it is.
    const std::vector<PrereleaseCase> cases = {
        {"1.4", "beta2", "1.4-beta2"},
        {"1.4-beta2", "beta2", "1.4-beta2"},
        {"1.4beta2", "beta2", "1.4beta2-beta2"},  // ends with the name but not with "-" and the name
        {"1.4-beta1", "beta2", "1.4-beta1-beta2"},
        {"1.4", "", "1.4"},
        {"1.4", std::nullopt, "1.4"},
        {"", "rc1", "-rc1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + " / " + c.prerelease.value_or("(none)"));
        EXPECT_EQ(versionWithPrerelease(c.version, c.prerelease), c.expected);
    }
}

struct AboutCase {
    const char* name;
    // Held as JSON so that a row can give a key a value of the wrong type, such as the number 2.
    nlohmann::json dictionary;
    std::optional<std::string> expected;
};

TEST(UpdateBridge, AboutPanelShowsTheVersionAndBuildNumberInEveryBuild) {
    // The build number is added only when it differs from the version. Without a version it takes
    // the version's place and gets no suffix: "812" with "beta2" reads "Version 812".
    const std::vector<AboutCase> cases = {
        {"a release",
         {{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "812"}},
         "Version 1.4 (812)"},
        {"a prerelease",
         {{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "812"}, {"TarvelloPrerelease", "beta2"}},
         "Version 1.4-beta2 (812)"},
        {"already suffixed",
         {{"CFBundleShortVersionString", "1.4-beta2"}, {"TarvelloPrerelease", "beta2"}},
         "Version 1.4-beta2"},
        {"empty prerelease",
         {{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "812"}, {"TarvelloPrerelease", ""}},
         "Version 1.4 (812)"},
        {"prerelease not text",
         {{"CFBundleShortVersionString", "1.4"}, {"TarvelloPrerelease", 2}},
         "Version 1.4"},
        {"build number as the version",
         {{"CFBundleShortVersionString", "7"}, {"CFBundleVersion", "7"}},
         "Version 7"},
        {"only a build number", {{"CFBundleVersion", "812"}, {"TarvelloPrerelease", "beta2"}}, "Version 812"},
        {"neither", {{"TarvelloPrerelease", "beta2"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Info info;
        info.dictionary = c.dictionary;
        EXPECT_EQ(aboutPanelVersion(info), c.expected);
    }
}

struct OfferedCase {
    const char* name;
    std::optional<std::string> prerelease;
    std::string appVersion;
    std::string appBuild;
    OfferedUpdate update;
    // The running version comes first, the offered one second.
    UpdateVersionTexts expected;
};

TEST(UpdateBridge, OfferedUpdateTextsAddBuildNumbersOnlyWhenTheVersionsReadAlike) {
    // The running version is compared with its suffix on: "2.0" with "beta2" equals the offered
    // "2.0-beta2", so both sides gain their build numbers, but it differs from an offered "2.0",
    // so that row gains none.
    const std::vector<OfferedCase> cases = {
        {"same prerelease version",
         "beta2",
         "2.0",
         "41",
         {"2.0-beta2", "42"},
         {"2.0-beta2 (41)", "2.0-beta2 (42)"}},
        {"newer version", std::nullopt, "2.0", "41", {"2.1", "42"}, {"2.0", "2.1"}},
        {"rebuild of a release", std::nullopt, "2.0", "41", {"2.0", "42"}, {"2.0 (41)", "2.0 (42)"}},
        {"release of the running prerelease", "beta2", "2.0", "41", {"2.0", "42"}, {"2.0-beta2", "2.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MacUpdateVersionDisplay display(c.prerelease);
        EXPECT_EQ(display.offeredUpdateTexts(c.update, c.appVersion, c.appBuild), c.expected);
        EXPECT_EQ(display.runningVersionText(c.appVersion),
                  versionWithPrerelease(c.appVersion, c.prerelease));
    }
}

TEST(UpdateBridge, ControllerStartsTheUpdaterAndMirrorsWhetherACheckCanRun) {
    SimMainLoop loop;
    SimUpdater updater(loop);
    Info info;
    info.dictionary = {{"TarvelloPrerelease", 7}};  // not text: no prerelease
    updater.setCanCheck(true);
    auto updates = std::make_unique<MacUpdateController>(info, updater);
    // The start and the handover of the version display are done when the constructor returns,
    // with no loop turn needed.
    EXPECT_EQ(updater.starts, 1);
    EXPECT_EQ(updater.versionDisplay, updates->versionDisplay());
    EXPECT_EQ(updater.versionDisplay->runningVersionText("2.0"), "2.0");
    EXPECT_FALSE(updates->canCheckForUpdates.get()) << "false until the updater says otherwise";

    loop.runUntilIdle();
    EXPECT_TRUE(updates->canCheckForUpdates.get());
    updater.setCanCheck(false);
    loop.runUntilIdle();
    EXPECT_FALSE(updates->canCheckForUpdates.get());

    updates->checkForUpdates();
    EXPECT_EQ(updater.checks, 1);

    // A value on its way when the controller goes away reaches nobody.
    updater.setCanCheck(true);
    // Must come before the drain, so that the change to true is still queued when its receiver
    // goes.
    updates.reset();
    loop.runUntilIdle();
}

}  // namespace
}  // namespace tarvello
