/*
 * Freezes one split item together with copies of the item and media tables, and derives from them
 * what each region plays and a string that identifies that content. The constructor does this in a
 * fixed order: children are sorted into regions, the regions and their media are hashed, and the
 * hash becomes part of the identity. The two queries at the end, for cached files and for the time
 * on screen, read only the frozen copies, so a later sync cannot change their answers.
 */
#include "engine/SplitCompositeSnapshot.h"

#include <bit>
#include <string_view>
#include <utility>

#include "base/JsonCodec.h"

namespace tarvello {

namespace {

// A streaming 64-bit digest with a fixed seed (FNV-1a over the bytes, then a final avalanche), so that the
// same split gives the same identity in every run and on every machine. Not for security: an identity only
// has to tell one version of a split's content from the next.
class ContentHasher {
  public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            state_ ^= p[i];
            state_ *= 0x100000001b3ULL;
        }
    }
    // Writes the value low byte first, so the digest does not depend on the byte order of the
    // machine: 258 is fed as 02 01 and six zero bytes.
    void word(std::uint64_t value) {
        unsigned char little[8];
        for (int i = 0; i < 8; ++i)
            little[i] = static_cast<unsigned char>(value >> (8 * i));
        bytes(little, sizeof little);
    }
    void integer(std::int64_t value) { word(static_cast<std::uint64_t>(value)); }
    void count(std::size_t value) { word(static_cast<std::uint64_t>(value)); }
    void boolean(bool value) {
        unsigned char b = value ? 1 : 0;
        bytes(&b, 1);
    }
    void real(double value) {
        if (value == 0.0)
            value = 0.0;  // negative zero hashes as positive zero
        word(std::bit_cast<std::uint64_t>(value));
    }
    // The length goes first so that adjacent texts cannot trade characters ("ab","c" vs "a","bc") and still
    // hash alike: such a collision would keep an old picture on screen for new content.
    void text(std::string_view value) {
        count(value.size());
        bytes(value.data(), value.size());
    }
    void presence(bool present) { boolean(present); }

    // The presence byte goes first so that a missing value differs from a zero one: a missing
    // integer feeds the single byte 0, while an integer 0 feeds 1 and then eight zero bytes.
    template <class T, class Feed>
    void optional(const std::optional<T>& value, Feed feed) {
        presence(value.has_value());
        if (value)
            feed(*value);
    }
    void optionalInteger(const std::optional<std::int64_t>& value) {
        optional(value, [this](std::int64_t v) { integer(v); });
    }
    void optionalReal(const std::optional<double>& value) {
        optional(value, [this](double v) { real(v); });
    }
    void optionalText(const std::optional<std::string>& value) {
        optional(value, [this](const std::string& v) { text(v); });
    }
    void optionalTransition(const std::optional<PlaybackTransition>& value) {
        optional(value, [this](PlaybackTransition v) { text(rawValue(v)); });
    }

    // Mixes a copy of the state, so calling it does not disturb the digest. The result is signed,
    // and an identity can therefore contain a minus sign.
    std::int64_t finish() const {
        std::uint64_t x = state_;
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        x ^= x >> 31;
        return static_cast<std::int64_t>(x);
    }

  private:
    std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

// Resolves the ids that the playlist rules assign to each region into full records, keeping their
// order. The result owns copies and does not point into the tables.
SplitRegionItems buildRegionItems(const PlaylistItem& item, const ItemsById& itemsById,
                                  const MediaById& mediaById) {
    SplitLayout layout = item.splitLayout.value_or(SplitLayout::two);
    std::vector<PlaylistItem> children = childItems(item, itemsById);
    SplitRegionItemIds ids = splitRegionItemIds(layout, children, itemsById, &mediaById);
    SplitRegionItems regions;
    for (const std::string& region : splitRegionNames(layout)) {
        // Indexing creates the entry before the ids are looked up, so a region without children
        // still appears, with an empty list.
        std::vector<PlaylistItem>& list = regions[region];
        auto found = ids.find(region);
        if (found == ids.end())
            continue;
        for (const std::string& id : found->second) {
            auto child = itemsById.find(id);
            // An id that is not in the item table is left out instead of leaving a gap in the
            // region.
            if (child != itemsById.end())
                list.push_back(child->second);
        }
    }
    return regions;
}

// Feeds what one child contributes: its timing, its transition and the media behind it. The order
// of the fields is part of the digest, so moving one changes the hash of unchanged content.
void feedRegionChild(ContentHasher& hasher, const PlaylistItem& child, const MediaById& mediaById) {
    hasher.text(child.id);
    hasher.optionalInteger(child.duration);
    hasher.optionalInteger(child.inPoint);
    hasher.optionalInteger(child.outPoint);
    hasher.optionalTransition(child.transition);
    hasher.optionalReal(child.transitionDuration);
    const std::optional<std::string>& key = child.mediaKey();
    hasher.optionalText(key);
    // The key is already in the digest here, so a child whose media is not in the table still
    // counts. Once the media appears, the fields below are fed as well and the hash changes.
    if (!key)
        return;
    auto found = mediaById.find(*key);
    if (found == mediaById.end())
        return;
    if (const CacheableMedia* file = found->second.cacheable()) {
        // The tag keeps a file and a stream apart even if their texts happen to match.
        hasher.text("file");
        hasher.text(file->fileId);
        hasher.text(file->fileType);
        hasher.text(rawValue(file->mediaType));
        hasher.optionalInteger(file->durationSeconds);
        // One flag stands for all the subtitle conditions. It turns true when the subtitle of a
        // video that asks for one has been cached, which gives the split a new hash at that
        // moment.
        hasher.boolean(child.showSubtitles == true && file->hasSubtitle && file->isSubtitleCached &&
                       file->mediaType == MediaType::video);
    } else if (const StreamMedia* stream = found->second.stream()) {
        hasher.text("stream");
        hasher.text(stream->id);
        hasher.text(stream->url);
        hasher.text(rawValue(stream->type));
    }
}

// Walks the regions in layout order instead of map order, after the settings of the split itself.
// The default layout must match the one in buildRegionItems, or the region names looked up here
// would not be those filled there.
std::int64_t computeContentHash(const PlaylistItem& item, const SplitRegionItems& regions,
                                const MediaById& mediaById) {
    ContentHasher hasher;
    SplitLayout layout = item.splitLayout.value_or(SplitLayout::two);
    hasher.text(rawValue(layout));
    hasher.text(rawValue(item.nextAction));
    hasher.optionalInteger(item.duration);
    hasher.optionalTransition(item.transition);
    hasher.optionalReal(item.transitionDuration);
    for (const std::string& region : splitRegionNames(layout)) {
        hasher.text(region);
        bool fit = false;
        if (item.splitFits) {
            auto found = item.splitFits->find(region);
            fit = found != item.splitFits->end() && found->second == SplitFit::fit;
        }
        // Only an explicit fit counts. A missing table, a region not listed in it and any other
        // value all hash as "fill".
        hasher.text(fit ? "fit" : "fill");
        auto children = regions.find(region);
        if (children == regions.end()) {
            hasher.count(0);
            continue;
        }
        // The count marks where a region's children end, so moving a child to the next region
        // changes the digest: two and none is fed differently from one and one.
        hasher.count(children->second.size());
        for (const PlaylistItem& child : children->second)
            feedRegionChild(hasher, child, mediaById);
    }
    return hasher.finish();
}

}  // namespace

// Members are initialised in the order the header declares them, and the last three each need the
// earlier ones, so those declarations must keep their order. They read the members, since the
// parameters have been moved from. Item "s1" at version 4 with hash -12 gets the identity
// "s1:4:-12".
SplitCompositeSnapshot::SplitCompositeSnapshot(PlaylistItem item, ItemsById itemsById, MediaById mediaById,
                                               std::int64_t playbackVersion)
    : item_(std::move(item)),
      itemsById_(std::move(itemsById)),
      mediaById_(std::move(mediaById)),
      playbackVersion_(playbackVersion),
      regionItems_(buildRegionItems(item_, itemsById_, mediaById_)),
      contentHash_(computeContentHash(item_, regionItems_, mediaById_)),
      identity_(item_.id + ":" + std::to_string(playbackVersion_) + ":" + std::to_string(contentHash_)) {}

std::shared_ptr<const SplitCompositeSnapshot> SplitCompositeSnapshot::make(PlaylistItem item,
                                                                           ItemsById itemsById,
                                                                           MediaById mediaById,
                                                                           std::int64_t playbackVersion) {
    return std::make_shared<const SplitCompositeSnapshot>(std::move(item), std::move(itemsById),
                                                          std::move(mediaById), playbackVersion);
}

// Goes through the item's own child list and not the regions, so a child that no region took still
// keeps its file. Children missing from the table, without media or with a stream add nothing, and
// a file used twice is listed once.
std::set<std::string> SplitCompositeSnapshot::cacheFileIds() const {
    std::set<std::string> ids;
    if (!item_.childItemIds)
        return ids;
    for (const std::string& childId : *item_.childItemIds) {
        auto child = itemsById_.find(childId);
        if (child == itemsById_.end())
            continue;
        const Media* media = mediaFor(child->second, mediaById_);
        if (media != nullptr && media->cacheable() != nullptr)
            ids.insert(media->cacheable()->fileId);
    }
    return ids;
}

std::optional<double> SplitCompositeSnapshot::advanceDuration() const {
    if (item_.nextAction != NextAction::next)
        return std::nullopt;
    // Presence decides, not size: a duration of 0 is returned as 0 and does not fall through to
    // the estimate.
    if (item_.duration)
        return static_cast<double>(*item_.duration);
    std::vector<PlaylistItem> all;
    for (const std::string& region : regionNames()) {
        auto found = regionItems_.find(region);
        if (found != regionItems_.end())
            all.insert(all.end(), found->second.begin(), found->second.end());
    }
    // The children of all regions are passed as one list in region order. When no estimate can be
    // made, the split has no advance time.
    std::optional<std::int64_t> estimate = estimatedSplitDuration(all, mediaById_);
    if (!estimate)
        return std::nullopt;
    return static_cast<double>(*estimate);
}

}  // namespace tarvello
