// The one-way layer order of screen/, checked on the #include "..." lines of every source file:
//   base <- platform (ports) <- model <- state, playback, presentation <- service <- shell, remote <-
//   app, main.cpp
// Folders of one level may include each other. The port implementations (platform/sim, platform/linux) sit
// beside the order: they include base, the ports, model and, for drawing, the scene nodes
// (presentation/scene), which themselves stay below the engine. Nothing but the wiring of the program (app/
// and main.cpp) includes platform/linux, and no product code includes platform/sim.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::layers {

// The folder of the layer map that a path under screen/ belongs to ("platform/sim", "presentation/scene",
// "service", "main.cpp"); nothing for a path outside every folder of the map.
std::optional<std::string> layerFolderOf(std::string_view pathUnderScreen);

// Why `file` (a path under screen/) may not include `include` (as written between the quotes); nothing
// when the include runs with the order.
std::optional<std::string> includeProblem(std::string_view file, std::string_view include);

struct IncludeViolation {
    std::string file;  // under screen/
    int line = 0;
    std::string include;
    std::string reason;
    std::string text() const;  // "platform/linux/X.h:8 includes \"service/Y.h\": ..."
};

// Every #include "..." of the .h and .cpp files below `screenDir` that runs against the order, and every
// file in a folder the map does not know.
std::vector<IncludeViolation> checkIncludeOrder(const std::filesystem::path& screenDir);

}  // namespace tarvello::layers
