#include <gtest/gtest.h>

#include <fstream>

#include "base/Signal.h"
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

// The simulated slow decoder the scenario tests rely on: a held picture has its size and no pixels until
// the decodes end, then its pixels, or it turns out to be no picture until its file changes, as the real
// source does.
TEST(SimImageSource, HeldDecodesEndWithPixelsOrAsNoPictureUntilTheFileChanges) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "decodes");
        TempFiles files;
        SimImageSource images;
        int changes = 0;
        Subscription changed = images.picturesChanged().subscribe([&] { ++changes; });
        const auto earlier = files.root() / "earlier.png";
        const auto held = files.root() / "held.png";
        write(earlier, SimImageSource::pngHeader(4, 4));
        write(held, SimImageSource::pngHeader(40, 30));
        auto shown = images.image(earlier);  // on screen while the next one decodes

        images.holdDecodes();
        auto picture = images.image(held);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width(), 40);
        EXPECT_FALSE(picture->hasPixels());
        EXPECT_TRUE(images.image(earlier)->hasPixels()) << "decoded before the hold";

        images.finishDecodes(fails);
        EXPECT_EQ(changes, 1);
        if (!fails) {
            EXPECT_TRUE(picture->hasPixels());
            EXPECT_EQ(images.image(held), picture);
            continue;
        }
        EXPECT_FALSE(images.image(held));
        write(held, SimImageSource::pngHeader(40, 30) + "mended");
        auto mended = images.image(held);
        ASSERT_TRUE(mended);
        EXPECT_TRUE(mended->hasPixels()) << "no longer held";
    }
}

}  // namespace
}  // namespace tarvello
