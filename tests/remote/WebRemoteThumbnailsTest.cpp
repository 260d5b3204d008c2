/*
 * Checks which cached thumbnails are served to a remote page and how the image type is told from a
 * file's first bytes. The fixture registers a media with a thumbnail path and two items, one using
 * that media and one of type mix. A test starts the harness, puts something at the path and asks
 * for it by item id; the answer is the picture with its content type, a 404 or, before activation,
 * a 409. The file is looked up anew for each request, so a test can replace it between two of
 * them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RemoteHarness.h"
#include "engine/AppState.h"
#include "remote/WebRemoteItemConversion.h"
#include "remote/WebRemoteThumbnails.h"

namespace tarvello::testing {
namespace {

const std::string jpegStart("\xFF\xD8\xFF\xE0", 4);

// An ISO base media "ftyp" box with the major brand and the compatible brands.
std::string ftyp(const std::string& major, const std::vector<std::string>& compatible) {
    // The box is 16 bytes plus 4 for each compatible brand: size, "ftyp", major brand and minor
    // version take 4 each. Two brands give 24. The size is written with its highest byte first.
    std::uint32_t size = 16 + 4 * static_cast<std::uint32_t>(compatible.size());
    std::string box{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                    static_cast<char>(size >> 8), static_cast<char>(size)};
    box += "ftyp" + major + std::string(4, '\0');
    for (const std::string& brand : compatible)
        box += brand;
    // Begins a following box that the size does not count, so reading brands beyond the declared
    // size would run into it.
    return box + "mdat";
}

class WebRemoteThumbnails : public ::testing::Test {
  protected:
    void SetUp() override {
        h.add(media);
        h.add(playlistItem("item", "pictured"));
        PlaylistItem mix = playlistItem("mix");
        // This item is given no media, so there is no thumbnail to find for it.
        mix.itemType = PlaylistItemType::mix;
        h.add(mix);
    }
    WebRemoteResponse request(const std::string& id) {
        return webRemoteThumbnailResponse(*h.state, h.files, id);
    }
    // Only the path; nothing exists there until a test creates it.
    std::filesystem::path thumbnail() const { return h.thumbnailOf(media); }

    RemoteHarness h;
    CacheableMedia media = fileMedia("pictured", MediaType::video, 10);
};

TEST_F(WebRemoteThumbnails, ServesUpToEightMebibytesAndRefusesOneByteMore) {
    h.start();
    // The signature counts towards the limit, so the filler is shortened by its length and the
    // file is exactly the largest allowed.
    std::string atLimit = pngSignature + std::string(webRemoteThumbnailMaxBytes - pngSignature.size(), 'x');
    RemoteHarness::write(thumbnail(), atLimit);
    WebRemoteResponse served = request("item");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.contentType, "image/png");
    EXPECT_EQ(served.body.size(), static_cast<std::size_t>(webRemoteThumbnailMaxBytes));
    EXPECT_EQ(served.body, atLimit);

    // Still begins like a PNG, so the refusal comes from the one extra byte.
    RemoteHarness::write(thumbnail(), atLimit + "x");
    EXPECT_EQ(request("item"), WebRemoteResponse::error(404, "Thumbnail not found"));
}

TEST_F(WebRemoteThumbnails, AHugeFileIsRefusedWithoutReadingItWhole) {
    h.start();
    RemoteHarness::write(thumbnail(), pngSignature);
    // Sparse: reading it whole would take a terabyte of memory.
    std::error_code error;
    // 1 << 40 is one tebibyte. The signature stays at the front, which leaves the size as the
    // reason for the 404.
    std::filesystem::resize_file(thumbnail(), std::uintmax_t{1} << 40, error);
    if (error)
        GTEST_SKIP() << "no sparse files here: " << error.message();
    EXPECT_EQ(request("item").status, 404);
}

TEST_F(WebRemoteThumbnails, NeitherALinkOutOfTheCacheNorAFifoIsServed) {
    h.start();
    auto outside = h.files.root() / "home" / "secret.png";
    // The target would pass as a PNG, so it is where the link leads that gets it refused.
    RemoteHarness::write(outside, pngSignature + "secret");
    std::filesystem::create_symlink(outside, thumbnail());
    EXPECT_EQ(request("item").status, 404);
    // The item's description leaves out the path as well, so a page is not offered a picture that
    // would be refused.
    EXPECT_EQ(makeWebRemoteItem(*h.state, h.catalog, h.item("item")).thumbnailPath, std::nullopt);

    // mkfifo fails if the name exists, so the link has to go first.
    std::filesystem::remove(thumbnail());
    ASSERT_EQ(::mkfifo(thumbnail().c_str(), 0600), 0);
    // A plain open of a FIFO for reading blocks until someone opens it for writing, which would
    // hang this test.
    EXPECT_EQ(request("item").status, 404) << "and without waiting for a writer";
}

TEST_F(WebRemoteThumbnails, TheTypeComesFromTheBytesNotTheName) {
    h.start();
    // The path is the one that served a PNG in the first test; other bytes under the same name
    // change the reported type.
    RemoteHarness::write(thumbnail(), jpegStart + "jpeg data");
    WebRemoteResponse served = request("item");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.contentType, "image/jpeg");

    RemoteHarness::write(thumbnail(), "GIF89a gif data");
    EXPECT_EQ(request("item"), WebRemoteResponse::error(404, "Thumbnail not found"));
}

TEST(WebRemoteImageType, RecognisesFiveImageTypes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string_view> expected;
    };
    // The explicit length of 16 keeps the zero bytes, where a C string would end. A generic major
    // brand such as mif1 counts as HEIC unless avif is among the compatible brands. The refused
    // cases include inputs that are cut short: 7 bytes of the PNG signature and 15 bytes of a box
    // that declares 16.
    const std::vector<Case> cases = {
        {"png", pngSignature + "IHDR", "image/png"},
        {"jpeg", jpegStart, "image/jpeg"},
        {"webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"heic", ftyp("heic", {"mif1", "heic"}), "image/heic"},
        {"heif", ftyp("mif1", {"mif1"}), "image/heic"},
        {"avif", ftyp("avif", {"mif1", "miaf"}), "image/avif"},
        {"avif under a generic brand", ftyp("mif1", {"miaf", "avif"}), "image/avif"},
        {"mp4 video", ftyp("isom", {"isom", "mp41"}), std::nullopt},
        {"gif", "GIF89a....", std::nullopt},
        {"png signature cut short", pngSignature.substr(0, 7), std::nullopt},
        {"riff audio", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), std::nullopt},
        {"ftyp box larger than the file", ftyp("heic", {}).substr(0, 15), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(webRemoteImageContentType(c.bytes), c.expected) << c.name;
}

TEST_F(WebRemoteThumbnails, AnswersForItemsWithoutThumbnailsAndBeforeActivation) {
    RemoteHarness::write(thumbnail(), pngSignature);
    h.start();
    h.state->setCards({Card::activation});
    EXPECT_EQ(request("item"), (WebRemoteResponse{409, "application/json; charset=utf-8",
                                                  R"({"error":"Screen is not activated"})"}));

    h.state->setCards({Card::home});
    // The same file that got a 409 is now served, so the card alone made the difference.
    EXPECT_EQ(request("item").status, 200);
    EXPECT_EQ(request("mix"), WebRemoteResponse::error(404, "Thumbnail not found"));
    EXPECT_EQ(request("unknown"), WebRemoteResponse::error(404, "Thumbnail not found"));
}

}  // namespace
}  // namespace tarvello::testing
