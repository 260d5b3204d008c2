#include <gtest/gtest.h>

#include <fstream>

#include "sim/SimImageSource.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(CachedImageSource, ReadsAFileOnceWhileItsPictureIsInUseAndAgainWhenTheFileChanges) {
    TempFiles files;
    SimImageSource images;
    const auto path = files.root() / "picture.png";
    write(path, SimImageSource::pngHeader(40, 30));

    auto first = images.image(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 40);
    EXPECT_EQ(images.image(path), first);
    EXPECT_EQ(images.decodeCount(), 1);

    // A replaced file (other size on disk) is read again, also while the old picture is still held.
    write(path, SimImageSource::pngHeader(400, 300) + "more pixels");
    auto second = images.image(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->width(), 400);
    EXPECT_EQ(images.decodeCount(), 2);

    // Nothing holds a picture that nobody draws any more.
    std::weak_ptr<const DecodedImage> released = second;
    first.reset();
    second.reset();
    EXPECT_TRUE(released.expired());
    EXPECT_TRUE(images.image(path));
    EXPECT_EQ(images.decodeCount(), 3);
}

TEST(CachedImageSource, FailuresAreNotRememberedSoTheNextRequestTriesAgain) {
    TempFiles files;
    SimImageSource images;
    const auto path = files.root() / "late.png";
    EXPECT_FALSE(images.image(path)) << "missing";

    write(path, "not a picture at all");
    EXPECT_FALSE(images.image(path));
    EXPECT_FALSE(images.image(path));
    EXPECT_EQ(images.decodeCount(), 2) << "an undecodable file is read at each request";

    write(path, SimImageSource::pngHeader(8, 8));
    auto image = images.image(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), 8);
}

}  // namespace
}  // namespace tarvello
