// An application state with content for the remote's tests, its catalog on a scripted probe, and a media
// cache in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../engine/AppStateHarness.h"
#include "remote/WebRemoteCatalog.h"
#include "sim/ScriptedMediaProbe.h"
#include "sim/TempFiles.h"

namespace tarvello::testing {

// Sets the cached flag without creating a file; RemoteHarness::cache writes one. A type other than
// image and audio gets the extension mp4.
inline CacheableMedia fileMedia(const std::string& id, MediaType type,
                                std::optional<std::int64_t> seconds = std::nullopt) {
    CacheableMedia media;
    media.id = id;
    media.name = "Media " + id;
    media.fileId = "file-" + id;
    media.fileType = type == MediaType::image ? "png" : type == MediaType::audio ? "mp3" : "mp4";
    media.mediaType = type;
    media.isCached = true;
    media.durationSeconds = seconds;
    return media;
}

inline StreamMedia streamMedia(const std::string& id, StreamType type) {
    StreamMedia media;
    media.id = id;
    media.name = "Stream " + id;
    media.url = "https://example.test/" + id;
    media.type = type;
    return media;
}

// Without a mediaId the item has no media. The item names its playlist, but the playlist plays it
// only if its own itemIds list it, which addPlaylist sets.
inline PlaylistItem playlistItem(const std::string& id, std::optional<std::string> mediaId = std::nullopt,
                                 const std::string& playlistId = "p") {
    PlaylistItem item;
    item.id = id;
    item.playlistId = playlistId;
    item.mediaId = std::move(mediaId);
    return item;
}

// A child of `parent` on a mix track (or in a split region, set by the caller).
inline PlaylistItem childItem(const std::string& id, const std::string& parent,
                              std::optional<std::string> mediaId,
                              std::optional<MixTrack> track = std::nullopt, std::int64_t sort = 0) {
    // The child always lands in playlist "p", the default of playlistItem.
    PlaylistItem item = playlistItem(id, std::move(mediaId));
    item.parentItemId = parent;
    item.mixTrack = track;
    item.sort = sort;
    return item;
}

// Fill content with add and addPlaylist, then call start, which hands it to the application state.
// The probe and the catalog refer to app.loop and files, so they are declared after them; state
// comes last and is therefore destroyed first.
struct RemoteHarness {
    AppStateHarness app;
    TempFiles files;
    ScriptedMediaProbe probe{app.loop};
    WebRemoteCatalog catalog{app.loop, files, probe};
    // A paired screen: the remote is ready once started.
    PersistedData content = [] {
        PersistedData data;
        data.screen.id = "screen-1";
        data.account = account();
        return data;
    }();
    std::unique_ptr<AppState> state;

    // A second entry with the same id replaces the first.
    void add(const Media& media) { content.mediaById[media.id()] = media; }
    void add(const PlaylistItem& item) { content.itemsById[item.id] = item; }
    void addPlaylist(const std::string& id, std::vector<std::string> itemIds) {
        Playlist playlist;
        playlist.id = id;
        playlist.name = "Playlist " + id;
        playlist.itemIds = std::move(itemIds);
        content.playlistsById[id] = playlist;
    }

    AppState& start() {
        state = app.start(content);
        return *state;
    }
    // Reads the running state, not content, so start has to come first: state is null until then.
    const PlaylistItem& item(const std::string& id) const { return state->itemsById->at(id); }

    static void write(const std::filesystem::path& file, const std::string& bytes) {
        // Binary mode keeps newline bytes as given on every platform, and trunc drops what an
        // earlier call wrote. The stream closes on return, so the file is complete for the caller.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Puts the media's file into the cache.
    std::filesystem::path cache(const CacheableMedia& media) {
        // A video with id "m1" gives "file-m1.mp4". The content is plain text, enough for a file
        // that must exist but not for one that must decode.
        auto file = files.mediaDirectory() / (media.fileId + "." + media.fileType);
        write(file, "media");
        return file;
    }
    std::filesystem::path thumbnailOf(const CacheableMedia& media) const {
        // Gives the path alone, "file-m1_thumb.png" for id "m1"; a test that needs the thumbnail
        // writes it there.
        return files.mediaDirectory() / (media.fileId + "_thumb.png");
    }
};

// The eight bytes that open a PNG file.
inline const std::string pngSignature("\x89PNG\r\n\x1A\n", 8);

}  // namespace tarvello::testing
