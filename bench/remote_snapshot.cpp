// One refresh of the control page's session, as it runs every second while a page is open: the state
// snapshot built from the application state and written canonically. The account holds 1,000 playlists of
// 10 items each (10,000 items), one of them playing. Goal: under 5 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/AppState.h"
#include "remote/CanonicalJson.h"
#include "remote/WebRemoteCatalog.h"
#include "remote/WebRemoteReadiness.h"
#include "remote/WebRemoteSession.h"
#include "remote/WebRemoteSnapshotBuilder.h"
#include "sim/MemorySavedStateStore.h"
#include "sim/MemorySettings.h"
#include "sim/ScriptedMediaProbe.h"
#include "sim/SimMainLoop.h"
#include "sim/SimPlayer.h"
#include "sim/SimSystemEvents.h"
#include "sim/TempFiles.h"

using namespace tarvello;
using Clock = std::chrono::steady_clock;

namespace {

// Playlists and items multiply to 1000 * 10 = 10,000 items, and account() gives each item a media
// entry of its own.
constexpr int playlistCount = 1000;
constexpr int itemsPerPlaylist = 10;
// An odd count, so the sorted sample at runs / 2 is the exact median: index 25, with 25 samples on
// either side.
constexpr int runs = 51;

// Stands in for the service so that the state runs offline: activation does nothing, and the
// legacy cache clean reports success at once.
class NoServiceLink final : public ServiceLink {
  public:
    void startActivation(AppState&) override {}
    bool cleanLegacyCache() override { return true; }
};

// Builds the account in memory. Ids derive from the playlist and item indices, such as
// playlist-3-item-7 with media-playlist-3-item-7, so no two entries share a map key.
PersistedData account() {
    PersistedData data;
    data.screen.id = "screen-1";
    data.screen.name = "Lobby";
    Account owner;
    owner.id = "account-1";
    owner.name = "Account";
    data.account = owner;
    for (int p = 0; p < playlistCount; ++p) {
        Playlist playlist;
        playlist.id = "playlist-" + std::to_string(p);
        // 7919 shares no factor with 1000, so the names are a permutation of 0 to 999: unique, but
        // out of step with the ids (p = 1 gives 919, p = 2 gives 838).
        playlist.name = "Playlist " + std::to_string((p * 7919) % playlistCount);
        for (int i = 0; i < itemsPerPlaylist; ++i) {
            const std::string id = playlist.id + "-item-" + std::to_string(i);
            CacheableMedia media;
            media.id = "media-" + id;
            media.name = "Clip " + id;
            media.fileId = "file-" + id;
            media.fileType = "mp4";
            // Indices 0, 3, 6 and 9 are images, so a playlist mixes 4 images with 6 videos.
            media.mediaType = i % 3 == 0 ? MediaType::image : MediaType::video;
            media.isCached = true;
            media.durationSeconds = 30;
            PlaylistItem item;
            item.id = id;
            item.playlistId = playlist.id;
            item.mediaId = media.id;
            item.duration = 10;
            data.mediaById[media.id] = Media(media);
            data.itemsById[id] = item;
            playlist.itemIds.push_back(id);
        }
        // Stored only after the item loop, because the map takes a copy: ids added to the local
        // playlist later would not reach it.
        data.playlistsById[playlist.id] = playlist;
    }
    data.autoStartPlaylistId = "playlist-0";
    return data;
}

}  // namespace

int main() {
    SimMainLoop loop;
    MemorySettings settings;
    MemorySavedStateStore store;
    TempFiles files;
    SimSystemEvents systemEvents;
    NoServiceLink link;
    auto players = SimPlayerBackend::create(loop);
    Result<std::string> saved = encodePersistedData(account());
    if (!saved || !store.save(*saved)) {
        std::fprintf(stderr, "could not prepare the account\n");
        return 1;
    }
    // The state gets a raw pointer to the players, so they are declared before it and destroyed
    // after it.
    AppState state(AppStatePorts{loop, settings, store, files, systemEvents, link, players.get(), {}, {}});
    // Simulated time, not a real wait. The loop below does not advance it, so its runs measure the
    // same moment of playback.
    loop.advance(1.5);
    ScriptedMediaProbe probe(loop);
    WebRemoteCatalog catalog(loop, files, probe);
    const WebRemoteAnalyticsSettings analytics{"token", "key", "https://events.example"};

    std::vector<double> millis;
    std::size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        WebRemoteSnapshot snapshot =
            makeWebRemoteSnapshot(state, catalog, analytics, isWebRemoteReady(state));
        Result<Json> json = encodeToJson(snapshot);
        // A failed encoding passes its error on to text, so the one check of text below covers
        // both steps.
        Result<std::string> text = json ? writeCanonicalJson(*json) : Result<std::string>(json.error());
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Checked after the clock is read, so it costs no measured time. It ensures that the
        // figures are for the full account with something playing.
        if (!text || snapshot.playlists.size() != playlistCount || !snapshot.current) {
            std::fprintf(stderr, "unexpected snapshot\n");
            return 1;
        }
        bytes = text->size();
    }
    std::sort(millis.begin(), millis.end());
    std::printf("remote snapshot refresh: %d playlists, %d items, %zu bytes\n", playlistCount,
                playlistCount * itemsPerPlaylist, bytes);
    std::printf("  snapshot + canonical write      median %6.2f ms (min %6.2f, max %6.2f); goal under 5 ms\n",
                millis[runs / 2], millis.front(), millis.back());

    // The session's whole heartbeat tick with one page connected (state reply, comparison, envelope), plus
    // the simulated playback of that second.
    WebRemoteSession session(state, catalog, analytics, 1.0);
    std::size_t messages = 0;
    session.addClient([&](const std::string&) { ++messages; });
    std::vector<double> ticks;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        // Advances one simulated second, while Clock measures the real time that the work due in
        // it takes.
        loop.advance(1.0);
        ticks.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ticks.begin(), ticks.end());
    // The message count is the total since the client was added, not a figure per tick.
    std::printf("  session heartbeat tick          median %6.2f ms (min %6.2f, max %6.2f); %zu messages\n",
                ticks[runs / 2], ticks.front(), ticks.back(), messages);
    return 0;
}
