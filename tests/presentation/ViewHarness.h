// The presentation's views on the simulated ports: an application state playing saved content on the
// simulated player, a scene of 1920 x 1080 points, exact text sizes, pictures as PNG headers in a temporary
// folder, and the named resources.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "../engine/SelectionHarness.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Scene.h"
#include "presentation/scene/SceneProbe.h"
#include "sim/SimImageSource.h"
#include "sim/SimResources.h"
#include "sim/SimTextMeasurer.h"
#include "sim/TempFiles.h"

namespace tarvello::testing {

inline constexpr Color gray7C{0x7C / 255.0, 0x7C / 255.0, 0x7C / 255.0, 1};
inline constexpr Color grayE5{0xE5 / 255.0, 0xE5 / 255.0, 0xE5 / 255.0, 1};
inline constexpr Color defaultSecondary{0.2, 0.3, 0.4, 1};

// An angle as a tilt between -180 and 180 degrees.
inline double tilt(double degrees) {
    return std::remainder(degrees, 360.0);
}

struct ViewHarness {
    static constexpr Size screen{1920, 1080};

    PlaybackHarness playback;
    TempFiles folder;
    SimTextMeasurer text;
    SimImageSource images;
    SimResources resources;
    Published<ConnectionStatus> connection{nullptr, ConnectionStatus::connected};
    std::unique_ptr<AppState> state;
    std::unique_ptr<ViewEnvironment> env;
    std::unique_ptr<Scene> scene;

    ViewHarness() {
        resources.colors = {{"gray7C", gray7C}, {"grayE5", grayE5}, {"defaultSecondary", defaultSecondary}};
        resources.images = {{"audio-pages", picture("audio-pages.png", 240, 200)},
                            {"confusedMagnifyingGlass", picture("glass.png", 160, 120)}};
    }

    SimMainLoop& loop() { return playback.h.loop; }
    double now() { return loop().uptime(); }

    // Starts the state on `content` (its playlist auto-starts at its first item) and an empty scene.
    void start(const Content& content) {
        playback.scriptAll(content);
        state = playback.start(content);
        env = std::make_unique<ViewEnvironment>(*state, connection, "en_US");
        scene = std::make_unique<Scene>(SceneServices{loop(), text, images, resources}, screen);
    }

    // Shows `view` as the scene's root (keyed "root") and lets the pass run.
    template <class View>
    View& show(std::unique_ptr<View> view) {
        View& shown = *view;
        scene->setRoot("root", std::move(view));
        loop().runUntilIdle();
        return shown;
    }

    SceneProbe probe() const { return SceneProbe(scene->tree()); }
    // The node with that key anywhere; fails the test when there is none.
    ProbedNode node(std::string_view key) const {
        auto found = probe().find(key);
        EXPECT_TRUE(found) << "no node " << key << " in\n" << probe().dump(0);
        return found ? *found : ProbedNode{&scene->tree(), {}};
    }

    // The keys of the root component's nodes, bottom to top.
    std::vector<std::string> drawnKeys() const {
        std::vector<std::string> keys;
        for (const Node& node : scene->tree().group()->children)
            keys.push_back(node.key);
        return keys;
    }

    // A picture file of that size in the temporary folder.
    std::filesystem::path picture(const std::string& name, int width, int height) {
        auto path = folder.root() / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << SimImageSource::pngHeader(width, height);
        return path;
    }
};

}  // namespace tarvello::testing
