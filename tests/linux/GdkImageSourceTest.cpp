// Pictures on GDK: the size read from the file's header on the main loop, the pixels decoded off it.
#include "linux/GdkImageSource.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "GstTestSupport.h"
#include "TestDisplay.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

// The checksum that ends each PNG chunk: CRC-32 computed bit by bit, lowest bit first, starting
// from all ones and inverted at the end.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // The factor 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so
        // the polynomial is mixed in only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A chunk is its length, type, data and checksum. The length counts the data alone, while the
// checksum covers type and data.
std::string chunk(const std::string& type, const std::string& data) {
    return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A valid PNG of `width` x `height` black pixels at one bit each: a few kilobytes that decode to four bytes
// a pixel.
std::filesystem::path blackPng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height) {
    // Each row is one filter byte and its pixels packed eight to a byte, rounded up. At 6000 x
    // 6000 that is 1 + 750 = 751 bytes a row and 4,506,000 in all, against 144,000,000 once
    // decoded to four bytes a pixel.
    const std::string rows(static_cast<std::size_t>(1 + (width + 7) / 8) * height, '\0');
    GZlibCompressor* compressor = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
    // The output must fit in one conversion. Zeros compress very well, so a hundredth of the input
    // plus 4096 bytes is enough: 49,156 for the 6000 x 6000 picture.
    std::string compressed(rows.size() / 100 + 4096, '\0');
    gsize read = 0;
    gsize written = 0;
    g_converter_convert(G_CONVERTER(compressor), rows.data(), rows.size(), compressed.data(),
                        compressed.size(), G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
    g_object_unref(compressor);
    compressed.resize(written);
    // The explicit length of 5 keeps the zero bytes, at which a plain literal would end.
    const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x01\x00\x00\x00\x00", 5);
    std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header)
                                          << chunk("IDAT", compressed) << chunk("IEND", "");
    return path;
}

// Throws std::bad_cast if the source returned another kind of image. The reference is valid only
// while the image is held.
const GdkTextureImage& texturedImage(const std::shared_ptr<const DecodedImage>& image) {
    return dynamic_cast<const GdkTextureImage&>(*image);
}

// The order of the members matters: the image source needs the loop before it, and the
// subscription, declared last, ends first, while the counter and the source it uses still exist.
struct GdkImageSourceTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(testing::TestDisplay::start(), ""); }

    TempFiles folder;
    testing::LocalGlibLoop loop;
    GdkImageSource images{loop};
    int arrivals = 0;
    Subscription arrived = images.picturesChanged().subscribe([this] { ++arrivals; });
};

// A small file may declare more pixels than decoding could hold: its header alone refuses it.
TEST_F(GdkImageSourceTest, APictureOfMorePixelsThanTheLimitIsRefusedFromItsHeader) {
    const auto huge = blackPng(folder.root() / "huge.png", 6000, 6000);
    ASSERT_LT(std::filesystem::file_size(huge), 100000u);
    EXPECT_FALSE(images.image(huge));
    EXPECT_FALSE(images.image(huge)) << "and again, without decoding anything";
    // Gives a decode started by mistake the time to report itself before the count is checked.
    loop.runFor(0.2);
    EXPECT_EQ(arrivals, 0);
}

TEST_F(GdkImageSourceTest, TheSizeComesAtOnceAndThePixelsOnALaterTurn) {
    const auto path = testing::solidPng(folder.root() / "blue.png", 40, 20, 0xff0000ff);
    auto image = images.image(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 40);
    EXPECT_EQ(image->height(), 20);
    EXPECT_FALSE(texturedImage(image).texture()) << "decoded off the main loop, not in the call";
    EXPECT_FALSE(image->hasPixels());
    ASSERT_TRUE(loop.runUntil([&] { return arrivals == 1; }));
    ASSERT_TRUE(texturedImage(image).texture());
    EXPECT_TRUE(image->hasPixels());
    EXPECT_EQ(gdk_texture_get_width(texturedImage(image).texture()), 40);
    EXPECT_EQ(images.image(path), image) << "the same picture while it is held";

    // A replaced file (a feed refresh) keeps its earlier pixels until the new ones are in.
    std::filesystem::remove(path);
    testing::solidPng(path, 30, 30, 0xffff0000);
    // Asking again is what notices the new file. The image held is the same object, and its size
    // changes from 40 to 30 only together with the pixels, at the second arrival.
    EXPECT_EQ(images.image(path), image);
    EXPECT_EQ(image->width(), 40);
    EXPECT_TRUE(image->hasPixels()) << "the earlier ones";
    GdkTexture* earlier = texturedImage(image).texture();
    ASSERT_TRUE(loop.runUntil([&] { return arrivals == 2; }));
    EXPECT_EQ(images.image(path), image);
    EXPECT_EQ(image->width(), 30);
    EXPECT_NE(texturedImage(image).texture(), earlier);

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // picture is asked for.
    std::ofstream(folder.root() / "text.png") << "not a picture";
    EXPECT_FALSE(images.image(folder.root() / "text.png"));
    EXPECT_FALSE(images.image(folder.root() / "missing.png"));
}

}  // namespace
}  // namespace tarvello
