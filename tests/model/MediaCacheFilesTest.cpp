#include "model/MediaCacheFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace tarvello {
namespace {

namespace fs = std::filesystem;

// Gives one root for both platform folders. An empty root plays a platform that has no caches
// directory. `capacity` is public so that a test can set it after construction; while unset, the
// volume's figures are unknown.
class TempFiles : public Files {
  public:
    explicit TempFiles(fs::path root) : root_(std::move(root)) {}
    fs::path cachesDirectory() const override { return root_; }
    fs::path homeDirectory() const override { return root_; }
    std::optional<VolumeCapacity> volumeCapacity(const fs::path&) const override { return capacity; }
    std::optional<VolumeCapacity> capacity;

  private:
    fs::path root_;
};

class MediaCacheFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("TARVELLO_TEST_TMP");
        root_ = fs::path(base ? base : fs::temp_directory_path().string()) /
                ("media-cache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The name is built from the seed and the test's name, so an earlier run may have left the
        // same folder behind. Removing it first keeps old files from satisfying an existence
        // check.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(MediaCacheFilesTest, NamesInsideTheCreatedMediaFolder) {
    // This folder does not exist yet: asking for a name has to create it together with `media`,
    // which the is_directory check below relies on.
    TempFiles files(root_ / "caches");
    fs::path media = root_ / "caches" / "media";
    CachePath video = mediaFileURL(files, "abc", "mp4");
    ASSERT_TRUE(video.ok());
    EXPECT_EQ(*video, media / "abc.mp4");
    EXPECT_TRUE(fs::is_directory(media));
    EXPECT_EQ(captionsFileURL(files, "abc").value(), media / "abc.vtt");
    EXPECT_EQ(thumbnailFileURL(files, "abc").value(), media / "abc_thumb.png");
    EXPECT_EQ(logoImageFileURL(files, 3).value(), media / "logo-3.png");
    EXPECT_EQ(homeBgImageFileURL(files, 12).value(), media / "home-bg-12.png");
    EXPECT_EQ(playlistBgImageFileURL(files, 0).value(), media / "playlist-bg-0.png");
    EXPECT_EQ(mediaFileURL(files, "a.b-c_D9", "JPEG").value(), media / "a.b-c_D9.JPEG");

    // With no caches directory the call must fail, not return a path relative to the working
    // directory.
    TempFiles unknown{fs::path()};
    CachePath none = mediaFileURL(unknown, "abc", "mp4");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().message, cacheDirectoryNotFound);
    EXPECT_EQ(none.error().kind, CacheFileError::Kind::directoryNotFound);
}

TEST_F(MediaCacheFilesTest, NamesFromTheServiceMustBeOnePlainComponent) {
    TempFiles files(root_);
    const std::string longType(200, 'a');
    // Each string is tried as an id in all three kinds of name and then as a type, so both halves
    // of a file name are held to the rule.
    for (const char* id : {"../x", "a/b", "", ".", "..", ".hidden", "a\\b", "a b", "caf\xC3\xA9", "a\nb"}) {
        EXPECT_FALSE(mediaFileURL(files, id, "mp4").ok()) << id;
        EXPECT_FALSE(captionsFileURL(files, id).ok()) << id;
        EXPECT_FALSE(thumbnailFileURL(files, id).ok()) << id;
        EXPECT_EQ(mediaFileURL(files, "ok", id).ok(), false) << id;
    }
    // The rule for a type is narrower than for an id: a dot or hyphen, fine inside an id, is
    // refused here. So is a type of 200 characters, while 16 still pass below.
    for (const std::string& type : {longType, std::string("mp.4"), std::string("m-4"), std::string("")}) {
        CachePath path = mediaFileURL(files, "ok", type);
        ASSERT_FALSE(path.ok()) << type;
        EXPECT_EQ(path.error().message, unsafeFileName);
        EXPECT_EQ(path.error().kind, CacheFileError::Kind::unsafeName);
    }
    EXPECT_TRUE(mediaFileURL(files, "ok", std::string(16, 'a')).ok());
    // Nothing was created outside the cache.
    EXPECT_FALSE(fs::exists(root_.parent_path() / "x.mp4"));
}

// One file name never stands for two files: a media file may not take the name of a captions, thumbnail or
// brand image file, which would then be shown (or kept, or replaced) as the other record's.
TEST_F(MediaCacheFilesTest, MediaFilesNamedLikeAnotherKindOfFileAreUnsafe) {
    TempFiles files(root_);
    // Each pair spells a name that another function hands out: "a_thumb" with "png" is the
    // thumbnail of "a", and "a" with "vtt" its captions. A minus sign counts as part of a version,
    // so "playlist-bg--1" collides as version -1.
    const std::pair<const char*, const char*> colliding[] = {{"a_thumb", "png"},
                                                             {"a", "vtt"},
                                                             {"logo-3", "png"},
                                                             {"home-bg-12", "png"},
                                                             {"playlist-bg--1", "png"}};
    for (const auto& [id, type] : colliding) {
        CachePath path = mediaFileURL(files, id, type);
        ASSERT_FALSE(path.ok()) << id << "." << type;
        EXPECT_EQ(path.error().message, unsafeFileName);
        EXPECT_FALSE(hasSafeCacheFileNames(id, type, MediaType::image)) << id << "." << type;
    }
    // A small difference frees the name: another extension, a letter after the number, or no
    // number at all after "logo-".
    const std::pair<const char*, const char*> distinct[] = {
        {"a_thumb", "jpg"}, {"a_thumbs", "png"}, {"a", "vtt2"}, {"logo-3a", "png"}, {"logo-", "png"}};
    for (const auto& [id, type] : distinct)
        EXPECT_TRUE(mediaFileURL(files, id, type).ok()) << id << "." << type;
    // The other kinds keep their names.
    EXPECT_TRUE(thumbnailFileURL(files, "a").ok());
    EXPECT_TRUE(captionsFileURL(files, "a").ok());
}

// The file system refuses names over 255 bytes, so the whole name with its suffix must fit.
TEST_F(MediaCacheFilesTest, WholeNamesLongerThanTheFileSystemAllowsAreUnsafe) {
    TempFiles files(root_);
    auto id = [](std::size_t length) { return std::string(length, 'a'); };
    struct Case {
        CachePath fits;
        CachePath tooLong;
    };
    // Lengths on both sides of the limit: 251 + 4 for ".mp4" or ".vtt" is 255, and 252 gives 256.
    // "_thumb.png" takes 10 bytes, so 245 is the longest id with a thumbnail.
    Case cases[] = {
        {mediaFileURL(files, id(251), "mp4"), mediaFileURL(files, id(252), "mp4")},
        {captionsFileURL(files, id(251)), captionsFileURL(files, id(252))},
        {thumbnailFileURL(files, id(245)), thumbnailFileURL(files, id(246))},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.fits.ok());
        // Shows that the accepted name sits exactly on the limit, so the pair really tests the
        // boundary.
        EXPECT_EQ(c.fits->filename().string().size(), maxFileNameBytes);
        ASSERT_FALSE(c.tooLong.ok());
        EXPECT_EQ(c.tooLong.error().message, unsafeFileName);
    }
    // Only images and videos need their thumbnail name.
    EXPECT_TRUE(hasSafeCacheFileNames(id(246), "mp3", MediaType::audio));
    // The video's own name has only 250 bytes, but its thumbnail would have 246 + 10 = 256.
    EXPECT_FALSE(hasSafeCacheFileNames(id(246), "mp4", MediaType::video));
    // Here the media file's own name is too long, 245 + 1 + 16 = 262 bytes, so audio is refused
    // too.
    EXPECT_FALSE(hasSafeCacheFileNames(id(245), std::string(16, 'b'), MediaType::audio));
}

TEST_F(MediaCacheFilesTest, FileAgeAndDiskFigures) {
    fs::path file = root_ / "feed.jpg";
    std::ofstream(file) << "x";
    auto tenSecondsAgo = fs::file_time_type::clock::now() - std::chrono::seconds(10);
    fs::last_write_time(file, tenSecondsAgo);
    // The file was stamped with the file system's clock, whose epoch may differ from the system
    // clock's used here, so the age comes out near 10 only if the two are converted properly. The
    // tolerance of a second allows for the time between the readings.
    auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    Result<double> age = fileAge(file, Date::fromUnix(now));
    ASSERT_TRUE(age.ok()) << age.error().message;
    EXPECT_NEAR(*age, 10.0, 1.0);
    EXPECT_FALSE(fileAge(root_ / "missing.jpg", Date::fromUnix(now)).ok());

    TempFiles files(root_);
    // With the capacity unknown, free space is reported as 0 while the total stays empty, so the
    // two must not be read alike.
    EXPECT_EQ(freeDiskSpace(files), 0);
    EXPECT_EQ(totalDiskSpace(files), std::nullopt);
    files.capacity = VolumeCapacity{1234, 5678};
    EXPECT_EQ(freeDiskSpace(files), 1234);
    EXPECT_EQ(totalDiskSpace(files), 5678);
}

}  // namespace
}  // namespace tarvello
