/*
 * Checks that the resource folder shipped with the program has the colours and pictures the views
 * ask for by name, and that unknown names, bad entries and a broken colour file give an empty
 * result and not an error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "presentation/scene/FolderResources.h"
#include "sim/SimImageSource.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

TEST(FolderResources, TheProgramsResourcesHoldEveryNameTheViewsUse) {
    FolderResources resources(TARVELLO_RESOURCES_DIR);
    for (auto name : {colorName::gray7C, colorName::grayE5, colorName::defaultSecondary})
        EXPECT_TRUE(resources.color(name)) << name;
    EXPECT_EQ(resources.color(colorName::gray7C), colorFromHex("#7C7C7C"));

    SimImageSource images;
    for (auto name : {imageName::audioPages, imageName::confusedMagnifyingGlass}) {
        auto path = resources.imagePath(name);
        ASSERT_TRUE(path) << name;
        EXPECT_TRUE(images.image(*path)) << name << " is a PNG picture";
    }
    EXPECT_FALSE(resources.imagePath("unknown"));
    EXPECT_FALSE(resources.imagePath("../images/audio-pages")) << "names stay inside the folder";
}

TEST(FolderResources, ABrokenColourFileLeavesNoColoursAndSkipsBadEntries) {
    TempFiles files;
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(files.root() / "colors.json") << R"({"good": "#102030", "bad": "#12", "number": 7})";
    FolderResources resources(files.root());
    // Each pair of hex digits becomes a fraction of 255: 10, 20 and 30 are 16, 32 and 48. The bad
    // neighbours do not cost the good entry.
    EXPECT_EQ(resources.color("good"), (Color{16 / 255.0, 32 / 255.0, 48 / 255.0, 1}));
    EXPECT_FALSE(resources.color("bad"));
    EXPECT_FALSE(resources.color("number"));

    std::ofstream(files.root() / "colors.json", std::ios::trunc) << "{ not json";
    EXPECT_FALSE(FolderResources(files.root()).color("good"));
}

}  // namespace
}  // namespace tarvello
