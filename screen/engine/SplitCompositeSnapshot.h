// The fixed view of one split item that the engine builds when it selects or reconciles a split, and the
// split view draws. It freezes the item and media tables as they stood, so that a sync does not reach a
// split on screen until the engine builds a new snapshot. Immutable once built: everything derived from it
// (regions, content hash, identity) is computed once, by the constructor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/Media.h"
#include "model/Playlist.h"
#include "model/PlaylistRules.h"

namespace tarvello {

// Region name -> the region's children, in playing order.
using SplitRegionItems = std::map<std::string, std::vector<PlaylistItem>>;

struct SplitCompositeSnapshot {
  public:
    SplitCompositeSnapshot(PlaylistItem item, ItemsById itemsById, MediaById mediaById,
                           std::int64_t playbackVersion);

    static std::shared_ptr<const SplitCompositeSnapshot> make(PlaylistItem item, ItemsById itemsById,
                                                              MediaById mediaById,
                                                              std::int64_t playbackVersion);

    // The split item itself (layout, fits, next action, duration, transition, children).
    const PlaylistItem& item() const { return item_; }
    const ItemsById& itemsById() const { return itemsById_; }
    const MediaById& mediaById() const { return mediaById_; }
    // The engine's visual playback version when the snapshot was built.
    std::int64_t playbackVersion() const { return playbackVersion_; }

    // The layout; a split that names none is drawn as "two".
    SplitLayout layout() const { return item_.splitLayout.value_or(SplitLayout::two); }
    // The region names of the layout, in drawing order.
    const std::vector<std::string>& regionNames() const { return splitRegionNames(layout()); }

    // Every region of the layout (empty ones included) mapped to its children.
    const SplitRegionItems& regionItems() const { return regionItems_; }
    // A digest of everything that changes what the split draws; two snapshots of the same item and version
    // with equal hashes draw the same. Deterministic (the same in every run).
    std::int64_t contentHash() const { return contentHash_; }
    // "<item id>:<playbackVersion>:<contentHash>", the render identity of the split.
    const std::string& identity() const { return identity_; }

    // The media-file ids of all children, whatever their region; cache cleaning keeps these files.
    std::set<std::string> cacheFileIds() const;
    // How long the split itself stays on screen before the playlist advances: only for next action
    // "next"; the item's duration when set, otherwise the estimate over all region children.
    std::optional<double> advanceDuration() const;

  private:
    PlaylistItem item_;
    ItemsById itemsById_;
    MediaById mediaById_;
    std::int64_t playbackVersion_ = 0;
    SplitRegionItems regionItems_;
    std::int64_t contentHash_ = 0;
    std::string identity_;
};

}  // namespace tarvello
