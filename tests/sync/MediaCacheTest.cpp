/*
 * Covers the decisions about what is stored on disk: whether files fit beside the free-space
 * reserve, which cached files survive cleaning, which media still lack files, and how sync replies
 * become the playlists, items, media and image downloads behind those decisions. Where files
 * matter, a test fills temporary directories with tiny dated files, calls the code and looks at
 * what is left, returned and printed. File ages are relative to the real clock, since no time is
 * simulated here.
 */
#include <filesystem>
#include <fstream>

#include "SyncHarness.h"
#include "service/CacheMaintenance.h"
#include "service/MediaRequirements.h"
#include "service/SyncApply.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;
constexpr std::int64_t reserve = MediaCache::reserveBytes;

// Creates a four-byte file, with its parent directories, last modified ageSeconds ago; fractions
// of a second are dropped.
void touch(const fs::path& path, double ageSeconds = 0) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "data";
    // The temporary stream above is closed by now. Set any earlier, the time would be overwritten
    // by the write.
    fs::last_write_time(
        path, fs::file_time_type::clock::now() - std::chrono::seconds(static_cast<long>(ageSeconds)));
}

TEST(MediaCache, SpaceChecksAgainstTheReserve) {
    TempFiles files;
    MediaCache cache(files);
    // With 100 bytes above the reserve, a file of 100 just fits and 101 would cut into the
    // reserve. A size of 0 is refused although there is room.
    files.setVolumeCapacity(VolumeCapacity{reserve + 100, 1000 * reserve});
    EXPECT_TRUE(cache.hasSpace(100));
    EXPECT_FALSE(cache.hasSpace(101));
    EXPECT_FALSE(cache.hasSpace(0));
    EXPECT_TRUE(cache.refresh());
    EXPECT_EQ(cache.freeSpace(), reserve + 100);
    EXPECT_EQ(cache.totalSpace(), 1000 * reserve);
    files.setVolumeCapacity(VolumeCapacity{reserve - 1, 1000});
    EXPECT_FALSE(cache.refresh());
    files.setVolumeCapacity(std::nullopt);  // unmeasurable: 0 free
    EXPECT_FALSE(cache.refresh());
    EXPECT_EQ(cache.freeSpace(), 0);

    using R = MediaCache::FileRequirement;
    struct Case {
        std::vector<R> requirements;
        std::int64_t free;
        bool fits;
    };
    // Sizes arrive as text. A file whose flag is true needs no room, so its size may be
    // unreadable; any other size must be a positive whole number, where a plus sign and leading
    // zeros pass (+0100 counts as 100). Sizes are added up: 100 and 1 fail with 100 to spare. The
    // last two rows exceed the signed 64-bit range, one by its sum and one by itself, and must be
    // refused, not wrap around to a value that fits.
    const Case cases[] = {
        {{}, reserve, true},
        {{}, reserve - 1, false},
        {{R{"garbage", true}}, reserve, true},
        {{R{"+0100", false}}, reserve + 100, true},
        {{R{"100", false}, R{"1", false}}, reserve + 100, false},
        {{R{"-5", false}}, reserve * 2, false},
        {{R{"0", false}}, reserve * 2, false},
        {{R{"", false}}, reserve * 2, false},
        {{R{"1e3", false}}, reserve * 2, false},
        {{R{"1.5", false}}, reserve * 2, false},
        {{R{" 10", false}}, reserve * 2, false},
        {{R{"9223372036854775807", false}, R{"1", false}}, reserve * 2, false},
        {{R{"99999999999999999999", false}}, reserve * 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requirements.empty() ? std::string("none") : c.requirements.front().size);
        EXPECT_EQ(MediaCache::hasSpace(c.requirements, c.free, reserve), c.fits);
    }
}

TEST(CacheMaintenance, CleaningKeepsNeededFilesByStemAndStaleTempFilesGo) {
    TempFiles files;
    fs::path media = files.mediaDirectory();
    // Nine of these thirteen files are wanted. The stem decides: f1 keeps its video, thumbnail and
    // captions, feed-1 both image formats. logo-6, the two old files and other.pdf match nothing
    // that is kept.
    for (const char* name :
         {"f1.mp4", "f1_thumb.png", "f1.vtt", "doc.pdf", "feed-1.jpg", "feed-1.webp", "logo-7.png",
          "logo-6.png", "home-bg-0.png", "split-9.png", "old.mp4", "old_thumb.png", "other.pdf"})
        touch(media / name);
    // Only a.tmp is both old enough and a .tmp file; b.tmp is too young, and c.part stays despite
    // its age because of its extension.
    touch(files.temporaryDirectory() / "a.tmp", 3700);
    touch(files.temporaryDirectory() / "b.tmp", 3000);
    touch(files.temporaryDirectory() / "c.part", 99999);
    std::map<std::string, Media> records;
    CacheableMedia video;
    video.fileId = "f1";
    records["m1"] = Media(video);
    CacheableMedia document;
    document.fileId = "doc";
    document.fileType = "pdf";
    records["m2"] = Media(document);
    // A stream has no file id, so its own id, feed-1, is the stem of its cached pictures.
    records["s1"] = Media(StreamMedia{"feed-1", "Feed", "https://x", StreamType::Image});
    Account account;
    account.logoVersion = 7;
    ConsoleCapture console;
    KeptCacheNames kept = keptCacheNames(records, {"split-9"}, account);
    // Ages are measured against the time passed in, so it has to come from the real clock, as the
    // times set by touch() do.
    ASSERT_TRUE(cleanMediaCache(files, kept,
                                Date::fromUnix(static_cast<double>(
                                    std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count())))
                    .ok());
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(media))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"f1.mp4", "f1_thumb.png", "f1.vtt", "doc.pdf", "feed-1.jpg",
                                           "feed-1.webp", "logo-7.png", "home-bg-0.png", "split-9.png"}));
    EXPECT_FALSE(fs::exists(files.temporaryDirectory() / "a.tmp"));
    EXPECT_TRUE(fs::exists(files.temporaryDirectory() / "b.tmp"));
    EXPECT_TRUE(fs::exists(files.temporaryDirectory() / "c.part"));
    EXPECT_TRUE(console.contains("\"Cache Cleaned 4 and kept 9\""));
    EXPECT_TRUE(console.contains("\"Temp Directory Cleaned 1 and kept 2\""));
    // Nine files of 4 bytes make 36; the two left in the temporary directory are not counted.
    EXPECT_EQ(mediaCacheSize(files), 9 * 4);
}

TEST(CacheMaintenance, LegacyCleaningTouchesOnlyTheCachesRoot) {
    TempFiles files;
    touch(files.cachesDirectory() / "clip.mp4.part");
    touch(files.cachesDirectory() / "song.mp3");
    touch(files.cachesDirectory() / "notes.txt");
    // The next two names would be removed in the caches root; the files survive because of where
    // they lie.
    touch(files.mediaDirectory() / "f1.mp4");
    touch(files.homeDirectory() / "mine.mp4");
    ConsoleCapture console;
    ASSERT_TRUE(cleanLegacyCache(files).ok());
    EXPECT_FALSE(fs::exists(files.cachesDirectory() / "clip.mp4.part"));
    EXPECT_FALSE(fs::exists(files.cachesDirectory() / "song.mp3"));
    EXPECT_TRUE(fs::exists(files.cachesDirectory() / "notes.txt"));
    EXPECT_TRUE(fs::exists(files.mediaDirectory() / "f1.mp4"));
    EXPECT_TRUE(fs::exists(files.homeDirectory() / "mine.mp4"));
    EXPECT_TRUE(console.contains("\"RN Cache Cleaned 2 and kept 3\""));
}

TEST(MediaRequirements, PassTable) {
    TempFiles files;
    touch(files.mediaDirectory() / "fa.mp4");
    touch(files.mediaDirectory() / "fb.mp4");
    touch(files.mediaDirectory() / "fd.mp4");
    touch(files.mediaDirectory() / "fd.vtt");
    auto record = [](std::string id, std::string fileId, bool subtitle,
                     MediaSource source = MediaSource::media) {
        CacheableMedia media;
        media.id = id;
        media.name = "N" + id;
        media.fileId = std::move(fileId);
        media.fileType = "mp4";
        media.hasSubtitle = subtitle;
        media.mediaSource = source;
        return Media(media);
    };
    std::map<std::string, Media> input = {
        {"a", record("a", "fa", true)},                               // captions missing, nobody wants them
        {"b", record("b", "fb", true)},                               // captions missing and wanted
        {"c", record("c", "fc", false, MediaSource::externalMedia)},  // media missing
        {"d", record("d", "fd", true)},                               // all there
        {"e", record("e", "../x", false)},                            // unsafe name
        {"s", Media(StreamMedia{"s", "S", "https://s", StreamType::HLS})},
    };
    // Missing captions matter only when an item shows the media with subtitles on. This item does
    // so for b; no item does for a.
    PlaylistItem wants;
    wants.id = "i";
    wants.mediaId = "b";
    wants.showSubtitles = true;
    ConsoleCapture console;
    auto result = evaluateMediaRequirements(files, input, {{"i", wants}});
    ASSERT_TRUE(result.ok());
    // e is not cached but is not asked for either, since its file id leads out of the media
    // directory; it stays Waiting. The stream s has no file and gets no status.
    EXPECT_EQ(result->neededIds, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(result->mediaStatusById, (std::map<std::string, SyncState>{{"a", SyncState::Cached},
                                                                         {"b", SyncState::Waiting},
                                                                         {"d", SyncState::Cached},
                                                                         {"e", SyncState::Waiting}}));
    EXPECT_EQ(result->externalMediaStatusById, (std::map<std::string, SyncState>{{"c", SyncState::Waiting}}));
    EXPECT_TRUE(result->mediaById.at("a").cacheable()->isCached);
    EXPECT_FALSE(result->mediaById.at("a").cacheable()->isSubtitleCached);
    EXPECT_TRUE(result->mediaById.at("d").cacheable()->isSubtitleCached);
    // fb.mp4 is on disk, yet b does not count as cached while its wanted captions are missing.
    EXPECT_FALSE(result->mediaById.at("b").cacheable()->isCached);
    EXPECT_TRUE(console.contains("\"Nb subtitle needed\""));
    EXPECT_TRUE(console.contains("\"Nc needed\""));
    EXPECT_FALSE(fs::exists(files.cachesDirectory() / "x.mp4"));
}

TEST(SyncApply, ItemsOrderChildrenStreamsAndDroppedPlaylists) {
    SyncItemResults reply;
    // The returned reference points into reply.items and holds only until the next add(), which
    // may move the elements. Set all fields of an item before adding another.
    auto add = [&](std::string id, std::string playlist, std::int64_t sort) -> SyncItemResults::Items& {
        SyncItemResults::Items item;
        item.id = std::move(id);
        item.playlistId = std::move(playlist);
        item.sort = sort;
        item.nextAction = NextAction::next;
        reply.items.push_back(item);
        return reply.items.back();
    };
    add("b2", "pb", 2).mediaId = "m1";
    add("a1", "pa", 1).mediaId = "m2";
    add("b1", "pb", 1).mediaId = "m1";
    auto& mix = add("mix", "pa", 2);
    mix.itemType = PlaylistItemType::mix;
    // Children are sorted among themselves under their parent and stay out of the playlist's own
    // list, so sharing sort 2 with the mix causes no clash.
    add("c2", "pa", 2).parentItemId = "mix";
    add("c1", "pa", 1).parentItemId = "mix";
    add("c3", "pa", 3).parentItemId = "mix";
    auto& stream = add("s", "pa", 3);
    stream.streamId = "st";
    stream.stream = SyncItemResults::Stream{"st", "Cam", "https://cam", StreamType::HLS};
    stream.transition = PlaybackTransition::dissolve;
    stream.transitionDuration = 1.5;
    add("orphan", "gone", 1);
    // A child does not fill a playlist: pc has no top-level item, so it is dropped, and the event
    // e1 that would start it goes too.
    add("child-only", "pc", 1).parentItemId = "x";

    std::map<std::string, Playlist> playlists;
    for (const char* id : {"pa", "pb", "pc"})
        playlists[id] = Playlist{id, id};
    std::vector<ScheduledEvent> events = {RecurringEvent{"e1", DayOfWeak::Monday, Date{}, "pc"},
                                          OneOffEvent{"e2", Date{}, Date{}, "pb"}};
    ConsoleCapture console;
    // The order given here, pb before pa, puts m1 ahead of m2 in firstUse. m1 is listed once
    // although b1 and b2 both show it, and the stream st is not listed.
    SyncItemsContent content = syncItemsContent(reply, {"pb", "pa"}, playlists, events);
    EXPECT_EQ(content.playlistsById.at("pa").itemIds, (std::vector<std::string>{"a1", "mix", "s"}));
    EXPECT_EQ(content.playlistsById.at("pb").itemIds, (std::vector<std::string>{"b1", "b2"}));
    EXPECT_FALSE(content.playlistsById.contains("pc"));
    ASSERT_EQ(content.events.size(), 1u);
    EXPECT_EQ(content.events[0].id(), "e2");
    EXPECT_EQ(content.itemsById.at("mix").childItemIds, (std::vector<std::string>{"c1", "c2", "c3"}));
    EXPECT_TRUE(content.itemsById.contains("orphan"));
    // The reply sets neither value for a1, so these are the defaults.
    EXPECT_EQ(content.itemsById.at("a1").volume, 100);
    EXPECT_EQ(content.itemsById.at("a1").showSubtitles, false);
    EXPECT_TRUE(content.mediaById.at("st").isStream());
    EXPECT_EQ(content.firstUse, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(content.itemIdsByMediaId.at("m1"), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_TRUE(console.contains(
        "[playback] sync item=s playlist=pa transition=Optional(screen.PlaybackTransition.dissolve) "
        "duration=Optional(1.5)"));
    EXPECT_EQ(optionalDoubleText(2.0), "Optional(2.0)");
}

TEST(SyncApply, PlaylistOrderAndAccountImages) {
    SyncDataResult data;
    auto playlist = [](std::string id, std::optional<Date> start) {
        SyncDataResult::Playlist p;
        p.id = std::move(id);
        p.startDate = start;
        return p;
    };
    // Playlists without a start date come first, the others follow from earliest to latest.
    data.playlists = {playlist("march", Date::fromUnix(1709251200)), playlist("none", std::nullopt),
                      playlist("jan", Date::fromUnix(1704067200)),
                      playlist("jan2", Date::fromUnix(1704067200))};
    data.account.controlStyle = ControlStyle::click;
    SyncDataContent content = syncDataContent(data);
    EXPECT_EQ(content.playlistOrder, (std::vector<std::string>{"none", "jan", "jan2", "march"}));
    EXPECT_EQ(content.account.controlStyle, ControlStyle::click);

    TempFiles files;
    SyncDataResult::Account reply;
    reply.logoVersion = 2;
    reply.homeBgVersion = 2;
    reply.playlistBgVersion = 4;
    reply.logoUrl = "https://cdn/logo";
    reply.homeBgUrl = "https://cdn/home";
    // The logo needs a higher version than the stored one, so 2 against 3 is skipped; for the home
    // background a different version is enough, so the same numbers lead to a download.
    Account stored;
    stored.logoVersion = 3;
    stored.homeBgVersion = 3;
    stored.playlistBgVersion = 1;
    auto downloads = accountImageDownloads(files, reply, stored);
    ASSERT_TRUE(downloads.ok());
    ASSERT_EQ(downloads->size(), 1u);  // no logo (older), home (changed), no playlist image (no address)
    EXPECT_EQ(downloads->front().path.filename(), "home-bg-2.png");
    // The versions still differ, but with the file for version 2 on disk nothing is left to fetch.
    touch(files.mediaDirectory() / "home-bg-2.png");
    EXPECT_TRUE(accountImageDownloads(files, reply, stored)->empty());
    EXPECT_EQ(accountImageDownloads(files, reply, std::nullopt)->size(), 1u);  // logo 2 > 0; home file exists
}

}  // namespace
}  // namespace tarvello::testing
