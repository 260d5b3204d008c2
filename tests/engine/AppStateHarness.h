// An application state on the simulated ports, with small content builders for the state tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/AppState.h"
#include "platform/Files.h"
#include "sim/MemorySavedStateStore.h"
#include "sim/MemorySettings.h"
#include "sim/SimMainLoop.h"
#include "sim/SimSystemEvents.h"

namespace tarvello::testing {

class FakeFiles final : public Files {
  public:
    std::filesystem::path cachesDirectory() const override { return "/nonexistent/caches"; }
    std::filesystem::path homeDirectory() const override { return "/nonexistent/home"; }
    std::optional<VolumeCapacity> volumeCapacity(const std::filesystem::path&) const override {
        return std::nullopt;
    }
};

class FakeServiceLink final : public ServiceLink {
  public:
    explicit FakeServiceLink(MainLoop& loop) : loop_(loop) {}
    void startActivation(AppState&) override { activationStarts.push_back(loop_.uptime()); }
    bool cleanLegacyCache() override {
        ++legacyCleans;
        return false;  // a failure must change nothing
    }
    std::vector<double> activationStarts;
    int legacyCleans = 0;

  private:
    MainLoop& loop_;
};

inline PlaylistItem mediaItem(std::string id, std::string playlistId, std::string mediaId) {
    PlaylistItem item;
    item.id = std::move(id);
    item.playlistId = std::move(playlistId);
    item.mediaId = std::move(mediaId);
    return item;
}

inline Media videoMedia(std::string id) {
    CacheableMedia media;
    media.id = id;
    media.name = id;
    media.fileId = "f-" + id;
    media.fileType = "mp4";
    return Media(media);
}

inline Account account(ControlStyle style = ControlStyle::tap) {
    Account result;
    result.id = "acc";
    result.name = "Account";
    result.controlStyle = style;
    return result;
}

// Adds a playlist `id` with `count` plain video items ("<id>-0", ...) to `data`.
inline void addPlaylist(PersistedData& data, const std::string& id, int count) {
    Playlist playlist;
    playlist.id = id;
    playlist.name = id;
    for (int i = 0; i < count; ++i) {
        std::string itemId = id + "-" + std::to_string(i);
        std::string mediaId = "m-" + itemId;
        playlist.itemIds.push_back(itemId);
        data.itemsById[itemId] = mediaItem(itemId, id, mediaId);
        data.mediaById[mediaId] = videoMedia(mediaId);
    }
    data.playlistsById[id] = playlist;
}

// A paired screen with playlists "p1" (3 items), "p2" (2 items) and "empty" (none).
inline PersistedData pairedContent() {
    PersistedData data;
    data.screen.id = "screen-1";
    data.account = account();
    addPlaylist(data, "p1", 3);
    addPlaylist(data, "p2", 2);
    addPlaylist(data, "empty", 0);
    return data;
}

struct AppStateHarness {
    SimMainLoop loop;
    MemorySettings settings;
    MemorySavedStateStore savedState;
    FakeFiles files;
    // When set, the state's files instead of the fake ones (tests that need real cache files).
    Files* cacheFiles = nullptr;
    SimSystemEvents systemEvents;
    FakeServiceLink serviceLink{loop};
    // The zone that "current" calendars use; tests change it to simulate a zone change.
    std::string zone = "UTC";
    int calendarsMade = 0;

    void save(const PersistedData& data) {
        auto bytes = encodePersistedData(data);
        ASSERT_TRUE(bytes.ok());
        ASSERT_TRUE(savedState.save(bytes.value()));
    }

    // What the store holds now; tests let the state finish saving first.
    std::optional<PersistedData> saved() const {
        auto bytes = savedState.document();
        if (!bytes)
            return std::nullopt;
        auto decoded = decodePersistedData(*bytes);
        if (!decoded.ok())
            return std::nullopt;
        return decoded.value();
    }

    AppStatePorts ports() {
        return AppStatePorts{loop,
                             settings,
                             savedState,
                             cacheFiles ? *cacheFiles : files,
                             systemEvents,
                             serviceLink,
                             nullptr,
                             [this] {
                                 ++calendarsMade;
                                 return Calendar(zone);
                             },
                             [] { return std::uint64_t{4}; }};
    }

    std::unique_ptr<AppState> make() { return std::make_unique<AppState>(ports()); }
    // Builds the state on saved `data` and lets the first turn of the loop run.
    std::unique_ptr<AppState> start(const PersistedData& data) {
        save(data);
        auto state = make();
        loop.runUntilIdle();
        return state;
    }
};

}  // namespace tarvello::testing
