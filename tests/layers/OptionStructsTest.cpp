// Option structs are read by field name, never unpacked by position: a structured binding of one keeps
// compiling when its fields are reordered or a field is added, and then hands each name the wrong flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>

namespace tarvello::layers {
namespace {

bool unpacksOptionsByPosition(const std::string& line) {
    static const std::regex binding(R"(\bauto\s*&{0,2}\s*\[[^\]]*\]\s*=\s*(std::move\()?\w*[oO]ptions\b)");
    return std::regex_search(line, binding);
}

TEST(OptionStructs, TheCheckTellsAPositionalUnpackFromReadingByName) {
    struct Case {
        std::string_view line;
        bool positional;
    };
    for (const Case& c : {
             Case{"    const auto [wrap, skipChildren, automatic] = options;", true},
             Case{"    auto& [replace, autoPlay] = loadOptions;", true},
             Case{"    auto&& [a, b] = std::move(options);", true},
             Case{"    const bool wrap = options.wrap;", false},
             Case{"    for (const auto& [id, item] : itemsById) {", false},
             Case{"    auto [end, error] = std::from_chars(first, last, value);", false},
         }) {
        EXPECT_EQ(unpacksOptionsByPosition(std::string(c.line)), c.positional) << c.line;
    }
}

TEST(OptionStructs, NoSourceUnpacksThemByPosition) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TARVELLO_SOURCE_DIR "/screen")) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        std::ifstream file(entry.path());
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            if (unpacksOptionsByPosition(line))
                ADD_FAILURE() << entry.path().lexically_relative(TARVELLO_SOURCE_DIR "/screen").string()
                              << ":" << number << ": " << line;
        }
    }
}

}  // namespace
}  // namespace tarvello::layers
