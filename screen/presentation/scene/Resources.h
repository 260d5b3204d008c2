// The application's named colours and images (the resources/ folder). A view asks by name and has its own
// fallback for a name that is missing.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "model/Color.h"

namespace tarvello {

class Resources {
  public:
    virtual ~Resources() = default;

    virtual std::optional<Color> color(std::string_view name) const = 0;
    // The file of the named picture, when there is one.
    virtual std::optional<std::filesystem::path> imagePath(std::string_view name) const = 0;
};

// Colour names the views use.
namespace colorName {
inline constexpr std::string_view gray7C = "gray7C";
inline constexpr std::string_view grayE5 = "grayE5";
inline constexpr std::string_view defaultSecondary = "defaultSecondary";
}  // namespace colorName

// Picture names the views use.
namespace imageName {
inline constexpr std::string_view audioPages = "audio-pages";
inline constexpr std::string_view confusedMagnifyingGlass = "confusedMagnifyingGlass";
}  // namespace imageName

}  // namespace tarvello
