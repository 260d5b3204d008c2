// The one-way layer order of screen/ and sim/, checked on the #include "..." lines of every source file:
//   base <- platform (ports) <- model <- engine, presentation <- service <- shell, remote <-
//   linux <- app, main.cpp
// Folders of one level may include each other. The port implementations (screen/linux, and sim/ beside
// screen/) include base, the ports, model and, for drawing, the scene nodes (presentation/scene), which
// themselves stay below the engine. Nothing but the wiring of the program (app/ and main.cpp) includes
// linux/, and no product code includes sim/.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello::layers {

// The folder of the layer map that a path under screen/ belongs to ("sim", "presentation/scene",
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
    std::string text() const;  // "linux/X.h:8 includes \"service/Y.h\": ..."
};

// Every #include "..." of the .h and .cpp files below `dir` that runs against the order, and every file in
// a folder the map does not know. Files are named from `namesFrom` (`dir` itself when empty): screen/'s
// files from screen/, sim/'s from the folder above it.
std::vector<IncludeViolation> checkIncludeOrder(const std::filesystem::path& dir,
                                                const std::filesystem::path& namesFrom = {});

}  // namespace tarvello::layers
