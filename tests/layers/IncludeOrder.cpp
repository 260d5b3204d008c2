/*
 * Enforces which source folders may include which others. checkIncludeOrder walks a directory
 * tree, names each source file relative to a root and passes its quoted includes to
 * includeProblem. That function maps both the file and the include to a folder through
 * layerFolderOf and looks the pair up in the table of layerMap. An empty optional from
 * includeProblem means the include is allowed; otherwise it holds the reason, which ends up in an
 * IncludeViolation.
 */
#include "layers/IncludeOrder.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <tuple>

namespace tarvello::layers {

namespace {

using Folders = std::vector<std::string_view>;

// What each folder may include; the order itself, written once.
const std::map<std::string_view, Folders>& layerMap() {
    // Shared by engine and presentation, which may therefore include each other.
    static const Folders engine = {"base",   "platform",     "model",
                                   "engine", "presentation", "presentation/scene"};
    // Takes the list by value, so extending it leaves engine itself unchanged.
    static const auto with = [](Folders folders, std::initializer_list<std::string_view> more) {
        folders.insert(folders.end(), more);
        return folders;
    };
    // A folder must list itself to include its own headers. Nothing but sim lists sim, so no other
    // folder can include from it.
    static const std::map<std::string_view, Folders> map = {
        {"base", {"base"}},
        {"platform", {"base", "platform"}},
        {"sim", {"base", "platform", "sim", "model", "presentation/scene"}},
        {"linux", {"base", "platform", "linux", "model", "presentation/scene"}},
        {"model", {"base", "platform", "model"}},
        {"presentation/scene", {"base", "platform", "model", "presentation/scene"}},
        {"engine", engine},
        {"presentation", engine},
        {"service", with(engine, {"service"})},
        {"shell", with(engine, {"service", "shell", "remote"})},
        {"remote", with(engine, {"service", "shell", "remote"})},
        {"app", with(engine, {"service", "shell", "remote", "linux", "app"})},
        {"main.cpp", with(engine, {"service", "shell", "remote", "linux", "app"})},
    };
    return map;
}

// Made by the build, not part of the tree; they include nothing of it.
const Folders generatedHeaders = {"BuildInfo.h"};

std::string joined(const Folders& folders) {
    std::string text;
    for (auto folder : folders)
        text += (text.empty() ? "" : ", ") + std::string(folder);
    return text;
}

}  // namespace

// The result is always a key of layerMap, or nothing.
std::optional<std::string> layerFolderOf(std::string_view path) {
    if (path == "main.cpp")
        return std::string(path);
    auto slash = path.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    // The two-part name is tried first: "presentation/scene/A.h" must give "presentation/scene",
    // not "presentation", because sim may include the former but not the latter. "engine/x/A.h"
    // finds no "engine/x" and falls back to "engine".
    auto second = path.find('/', slash + 1);
    if (second != std::string_view::npos && layerMap().contains(path.substr(0, second)))
        return std::string(path.substr(0, second));
    // The key main.cpp stands for a file, so a folder of that name must not match it.
    if (layerMap().contains(path.substr(0, slash)) && path.substr(0, slash) != "main.cpp")
        return std::string(path.substr(0, slash));
    return std::nullopt;
}

std::optional<std::string> includeProblem(std::string_view file, std::string_view include) {
    auto from = layerFolderOf(file);
    if (!from)
        return "the file lies in no folder of the layer map";
    // Even a header in the same folder needs its folder named.
    if (include.find('/') == std::string_view::npos) {
        if (std::find(generatedHeaders.begin(), generatedHeaders.end(), include) != generatedHeaders.end())
            return std::nullopt;
        return "not a path from screen/ (name the folder, as in \"base/Log.h\")";
    }
    auto to = layerFolderOf(include);
    if (!to)
        return "names no folder of the layer map";
    // at() cannot throw here, since layerFolderOf returns keys of this map.
    const Folders& allowed = layerMap().at(*from);
    if (std::find(allowed.begin(), allowed.end(), *to) != allowed.end())
        return std::nullopt;
    // The list comes from the table, but the arrow summary is fixed text and has to be kept in
    // step with it by hand.
    return *from + " may include only " + joined(allowed) +
           " (base <- platform <- model <- engine, presentation <- service <- shell, remote <- "
           "linux <- app, main.cpp)";
}

std::string IncludeViolation::text() const {
    if (include.empty())
        return file + ": " + reason;
    return file + ":" + std::to_string(line) + " includes \"" + include + "\": " + reason;
}

std::vector<IncludeViolation> checkIncludeOrder(const std::filesystem::path& dir,
                                                const std::filesystem::path& namesFrom) {
    // Includes in angle brackets do not match and go unchecked. The match is purely textual, so
    // lines inside an inactive #if count too.
    static const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<IncludeViolation> violations;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        // generic_string gives forward slashes on every platform, which layerFolderOf splits on.
        const std::string file =
            entry.path().lexically_relative(namesFrom.empty() ? dir : namesFrom).generic_string();
        if (!layerFolderOf(file)) {
            // Reported once for the file, even if it includes nothing, instead of once per
            // include.
            violations.push_back({file, 0, "", "the file lies in no folder of the layer map"});
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        for (int number = 1; std::getline(in, line); ++number) {
            if (!std::regex_search(line, match, includeLine))
                continue;
            if (auto reason = includeProblem(file, match[1].str()))
                violations.push_back({file, number, match[1].str(), *reason});
        }
    }
    // Directory iteration has no fixed order; sorting makes the report repeatable.
    std::sort(violations.begin(), violations.end(), [](const auto& a, const auto& b) {
        return std::tie(a.file, a.line) < std::tie(b.file, b.line);
    });
    return violations;
}

}  // namespace tarvello::layers
