// An application state on the simulated loop and player, with builders for playlists of every kind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../engine/AppStateHarness.h"
#include "engine/AVPlayerState.h"
#include "engine/AppState.h"
#include "engine/SplitCompositeSnapshot.h"
#include "sim/SimPlayer.h"

namespace tarvello::testing {

// Builds playlists as saved data and starts an application state on them. Content gathers items
// and media, saved() adds the playlist as the auto-start one, and PlaybackHarness::start() stores
// the result, builds the state and runs the loop until it is idle. Tests that need media to play
// call scriptAll() before start(), so the scripts are there when the first player loads. The free
// functions at the end read back what is playing and how often it was played.
inline Media fileMedia(const std::string& id, MediaType type, const std::string& ext) {
    CacheableMedia media;
    media.id = id;
    media.name = id;
    // The file id differs from the media id, and the cached file is named after it: media "m-v"
    // loads from f-m-v.mp4.
    media.fileId = "f-" + id;
    media.fileType = ext;
    media.mediaType = type;
    media.isCached = true;
    return Media(media);
}

inline Media streamMedia(const std::string& id, StreamType type, const std::string& url) {
    StreamMedia media;
    media.id = id;
    media.name = id;
    media.url = url;
    media.type = type;
    return Media(media);
}

// The address under which the engine loads a cached file.
inline std::string fileAddress(const std::string& mediaId, const std::string& ext) {
    // Takes the media id, not the item id: for the item "v" made by video(), pass "m-v".
    return "file:///nonexistent/caches/media/f-" + mediaId + "." + ext;
}

// The builders return references into data.itemsById, so a test can set further properties after
// adding an item. The playlist is kept apart and joins the data only in saved().
struct Content {
    PersistedData data;
    Playlist playlist;

    Content() {
        data.screen.id = "screen-1";
        data.account = account();
        playlist.id = "p";
        playlist.name = "p";
    }

    // Adds an item with its own media (id "m-<item id>") to the playlist, or as a child when `parent`.
    PlaylistItem& add(const std::string& id, std::optional<Media> media, const std::string& parent = {}) {
        PlaylistItem item;
        item.id = id;
        item.playlistId = "p";
        // Without media the item is still listed but has no media id, which is how kind() makes a
        // split.
        if (media) {
            item.mediaId = media->id();
            data.mediaById[media->id()] = *media;
        }
        if (parent.empty()) {
            playlist.itemIds.push_back(id);
        } else {
            // The parent must have been added before its children. operator[] would create an
            // empty record for an unknown one, and adding the parent afterwards would overwrite
            // that record and lose its child ids.
            item.parentItemId = parent;
            // The number of children already there, so the first child gets 0 and the second 1. It
            // has to be read before the new id is appended.
            item.sort = static_cast<std::int64_t>(
                data.itemsById[parent].childItemIds.value_or(std::vector<std::string>{}).size());
            auto ids = data.itemsById[parent].childItemIds.value_or(std::vector<std::string>{});
            ids.push_back(id);
            data.itemsById[parent].childItemIds = ids;
        }
        data.itemsById[id] = item;
        return data.itemsById[id];
    }
    PlaylistItem& video(const std::string& id, const std::string& parent = {}) {
        return add(id, fileMedia("m-" + id, MediaType::video, "mp4"), parent);
    }
    PlaylistItem& image(const std::string& id, std::int64_t seconds, const std::string& parent = {}) {
        auto& item = add(id, fileMedia("m-" + id, MediaType::image, "jpg"), parent);
        item.duration = seconds;
        return item;
    }
    PlaylistItem& audio(const std::string& id, const std::string& parent = {}) {
        return add(id, fileMedia("m-" + id, MediaType::audio, "mp3"), parent);
    }
    PlaylistItem& kind(const std::string& id, PlaylistItemType type) {
        auto& item = add(id, std::nullopt);
        item.itemType = type;
        return item;
    }
    // An unknown id creates an empty record that no playlist lists, so name only items already
    // added.
    PlaylistItem& item(const std::string& id) { return data.itemsById[id]; }

    // Saved with the playlist as the auto-start one, so construction starts at its first item.
    PersistedData saved() const {
        // Works on a copy, so the content can be extended and saved again.
        PersistedData result = data;
        result.playlistsById[playlist.id] = playlist;
        result.autoStartPlaylistId = playlist.id;
        return result;
    }
};

// The harness must outlive the state it starts and stay where it is, because the ports hold a
// plain pointer to the backend and a callback that captures this. The backend is created on the
// loop inside h, so h has to be declared first.
struct PlaybackHarness {
    AppStateHarness h;
    std::shared_ptr<SimPlayerBackend> backend = SimPlayerBackend::create(h.loop);
    std::vector<std::uint64_t> randomValues{0};
    std::size_t nextRandom = 0;
    // The feed downloads, when a test makes them.
    FileDownloader* downloader = nullptr;

    std::unique_ptr<AppState> start(const Content& content) {
        // The state picks up the saved data while it is constructed, so the content has to be
        // stored before that.
        h.save(content.saved());
        AppStatePorts ports = h.ports();
        ports.playerFactory = backend.get();
        // Goes round the list: {0} gives 0 each time, {3, 5} would give 3, 5, 3. The list must not
        // be empty, since the position is taken modulo its size.
        ports.random = [this] { return randomValues[nextRandom++ % randomValues.size()]; };
        ports.fileDownloader = downloader;
        auto state = std::make_unique<AppState>(ports);
        h.loop.runUntilIdle();
        return state;
    }

    // Every URL the content names plays by a script (10 s files, live streams without end).
    void scriptAll(const Content& content) {
        for (const auto& [id, media] : content.data.mediaById) {
            if (const auto* file = media.cacheable()) {
                backend->setScript(fileAddress(id, file->fileType), SimMediaScript{});
            } else {
                SimMediaScript live;
                live.duration = std::nullopt;
                backend->setScript(media.stream()->url, live);
            }
        }
    }
};

inline std::optional<std::string> playingUrl(const AVPlayerState& state) {
    // A player can exist without a current item, so both are checked before the address is read.
    if (!state.currentPlayer || !state.currentPlayer->currentItem())
        return std::nullopt;
    return state.currentPlayer->currentItem()->url;
}

inline std::int64_t plays(const AppState& state, const std::string& mediaId) {
    // Media that was never played has no entry and counts as 0. The iterator is compared with the
    // end from a second get(), which relies on both calls giving the same map.
    auto found = state.mediaPlayCountById.get().find(mediaId);
    return found == state.mediaPlayCountById.get().end() ? 0 : found->second;
}

}  // namespace tarvello::testing
