/*
 * Runs the layer check on the real source tree and on small made-up input. One test feeds screen/
 * and sim/ to checkIncludeOrder and fails for whatever it returns. A second gives includeProblem
 * pairs of file and include text and compares each verdict with a table. The last writes a small
 * tree of its own and checks how violations are located and worded.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "layers/IncludeOrder.h"

namespace tarvello::layers {
namespace {

TEST(IncludeOrder, TheSourceTreeRunsOneWay) {
    auto violations = checkIncludeOrder(TARVELLO_SOURCE_DIR "/screen");
    // sim/ lies beside screen/, so its files are named from the source root: the layer map needs
    // the path sim/SimScene.cpp, not a bare SimScene.cpp.
    for (auto& violation : checkIncludeOrder(TARVELLO_SOURCE_DIR "/sim", TARVELLO_SOURCE_DIR))
        violations.push_back(violation);
    // Reports each violation as its own failure, so one run lists them all.
    for (const auto& violation : violations)
        ADD_FAILURE() << violation.text();
    EXPECT_TRUE(violations.empty());
}

TEST(IncludeOrder, EachFolderIncludesOnlyWhatLiesBelowIt) {
    struct Case {
        std::string_view file;
        std::string_view include;
        bool allowed;
    };
    // The last three rows turn on the map rather than on the order. AppState.h is refused from
    // engine/Transport.cpp when written without its folder, while the bare BuildInfo.h passes;
    // views/ is an unknown target; and widgets/ is an unknown home, so even base/Log.h, at the
    // bottom of the order, is refused there.
    for (const Case& c : {
             Case{"base/Task.h", "base/MainLoop.h", true},
             Case{"base/Task.h", "platform/Http.h", false},
             Case{"platform/Http.h", "base/MainLoop.h", true},
             Case{"platform/Http.h", "model/Media.h", false},
             Case{"platform/Http.h", "presentation/scene/Node.h", false},
             Case{"sim/SimScene.cpp", "presentation/scene/Node.h", true},
             Case{"sim/SimScene.cpp", "linux/Widget.h", false},
             Case{"linux/Widget.cpp", "sim/SimScene.h", false},
             Case{"platform/Info.cpp", "BuildInfo.h", true},
             Case{"linux/CurlHttp.h", "platform/Pinning.h", true},
             Case{"linux/CurlHttp.h", "service/Pinning.h", false},
             Case{"linux/GstPlayer.cpp", "model/Media.h", true},
             Case{"linux/Widget.cpp", "presentation/scene/Node.h", true},
             Case{"linux/Widget.cpp", "engine/PlaybackSurfaceContent.h", false},
             Case{"sim/SimPlayer.h", "linux/GstPlayer.h", false},
             Case{"presentation/scene/Node.h", "engine/AppState.h", false},
             Case{"model/MediaCacheFiles.h", "platform/Files.h", true},
             Case{"model/Playlist.h", "engine/AppState.h", false},
             Case{"engine/Selection.cpp", "engine/AppState.h", true},
             Case{"engine/AppState.h", "engine/AVPlayerState.h", true},
             Case{"engine/ImageFeeds.cpp", "service/Url.h", false},
             Case{"engine/AppState.cpp", "sim/SimMainLoop.h", false},
             Case{"service/API.h", "engine/AppStateRef.h", true},
             Case{"service/API.h", "shell/ScreenApp.h", false},
             Case{"remote/Routes.cpp", "shell/ControlWindow.h", true},
             Case{"shell/ScreenApp.cpp", "linux/GtkScene.h", false},
             Case{"main.cpp", "linux/GtkScene.h", true},
             Case{"main.cpp", "app/DesktopProgram.h", true},
             Case{"app/DesktopServices.cpp", "linux/CurlHttp.h", true},
             Case{"app/DesktopShell.h", "shell/ScreenApp.h", true},
             Case{"app/DesktopServices.cpp", "sim/SimMainLoop.h", false},
             Case{"shell/ScreenApp.cpp", "app/DesktopShell.h", false},
             Case{"linux/gtk/GtkControlWindow.cpp", "app/DesktopShell.h", false},
             Case{"engine/Transport.cpp", "AppState.h", false},
             Case{"engine/Transport.cpp", "views/Card.h", false},
             Case{"widgets/Card.h", "base/Log.h", false},
         }) {
        EXPECT_EQ(!includeProblem(c.file, c.include).has_value(), c.allowed) << c.file << " -> " << c.include;
    }
}

TEST(IncludeOrder, AViolationNamesTheFileTheLineAndTheInclude) {
    const char* tmp = std::getenv("TARVELLO_TEST_TMP");
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto root = std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) /
                      ("include-order-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "linux");
    std::filesystem::create_directories(root / "extras");
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the check reads it. Its second line is a lawful include; its third is the violation, with
    // blanks around the # to show that this spelling is found too.
    std::ofstream(root / "linux/Net.h") << "#pragma once\n#include \"base/Log.h\"\n"
                                        << "  #  include \"service/SystemFacts.h\"\n";
    std::ofstream(root / "extras/Loose.cpp") << "int x;\n";

    const auto violations = checkIncludeOrder(root);
    // Stops here on any other count, since the checks below index both entries.
    ASSERT_EQ(violations.size(), 2u);
    EXPECT_EQ(violations[0].text(), "extras/Loose.cpp: the file lies in no folder of the layer map");
    EXPECT_THAT(violations[1].text(),
                ::testing::StartsWith("linux/Net.h:3 includes \"service/SystemFacts.h\": "));
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tarvello::layers
