// Resources read from a folder: "colors.json" (an object of colour name to "#RRGGBB" or "#RRGGBBAA") and
// the pictures "images/<name>.png". The colours are read once, when it is built; a missing or broken
// colour file leaves no colours (every view then uses its fallback).
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "presentation/scene/Resources.h"

namespace tarvello {

class FolderResources : public Resources {
  public:
    explicit FolderResources(std::filesystem::path folder);

    std::optional<Color> color(std::string_view name) const override;
    std::optional<std::filesystem::path> imagePath(std::string_view name) const override;

  private:
    std::filesystem::path folder_;
    std::map<std::string, Color, std::less<>> colors_;
};

}  // namespace tarvello
