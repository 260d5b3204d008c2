// Named colours and pictures held in memory, for tests and headless runs.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "presentation/scene/Resources.h"

namespace tarvello {

// Looks names up in two public maps that a test fills directly; a name missing from its map gives
// an empty optional. Results are copies, so changing a map later leaves those already returned as
// they were.
class SimResources : public Resources {
  public:
    std::optional<Color> color(std::string_view name) const override {
        auto found = colors.find(name);
        return found == colors.end() ? std::nullopt : std::optional<Color>(found->second);
    }
    std::optional<std::filesystem::path> imagePath(std::string_view name) const override {
        auto found = images.find(name);
        return found == images.end() ? std::nullopt : std::optional<std::filesystem::path>(found->second);
    }

    // With `std::less<>` the maps can be searched by string_view, without building a std::string.
    std::map<std::string, Color, std::less<>> colors;
    std::map<std::string, std::filesystem::path, std::less<>> images;
};

}  // namespace tarvello
