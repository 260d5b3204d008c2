/*
 * Serves colours from a table filled once in the constructor, and looks for a picture's file at
 * each request, after its name is checked.
 */
#include "presentation/scene/FolderResources.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tarvello {

namespace {

// A plain file name, so that no name reaches outside the folder.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

FolderResources::FolderResources(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::ifstream file(folder_ / "colors.json");
    // With exceptions turned off, a missing or malformed file gives a discarded value, which is
    // not an object, so the table stays empty.
    auto json = nlohmann::json::parse(file, nullptr, false);
    if (!json.is_object())
        return;
    for (const auto& [name, value] : json.items()) {
        if (!value.is_string())
            continue;
        // An entry that gives no colour is skipped and the rest still load.
        if (auto color = colorFromHex(value.get<std::string>()))
            colors_.emplace(name, *color);
    }
}

std::optional<Color> FolderResources::color(std::string_view name) const {
    auto found = colors_.find(name);
    if (found == colors_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::filesystem::path> FolderResources::imagePath(std::string_view name) const {
    if (!isPlainName(name))
        return std::nullopt;
    auto path = folder_ / "images" / (std::string(name) + ".png");
    // With the error code, a failed file check answers false instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

}  // namespace tarvello
