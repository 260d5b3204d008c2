// One update pass of the whole media player screen (an image on the surface, the glass overlay with clock,
// date and text): the rebuild that follows every published change must stay far below a 60 Hz frame
// (16.7 ms). Text sizes and pictures come from the simulated ports, so the figure is the scene's own cost.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

#include "engine/AppState.h"
#include "presentation/MediaPlayerScreen.h"
#include "presentation/scene/Scene.h"
#include "sim/MemorySavedStateStore.h"
#include "sim/MemorySettings.h"
#include "sim/SimImageSource.h"
#include "sim/SimMainLoop.h"
#include "sim/SimPlayer.h"
#include "sim/SimResources.h"
#include "sim/SimSystemEvents.h"
#include "sim/SimTextMeasurer.h"
#include "sim/TempFiles.h"

namespace {

using namespace tarvello;

// Gives the state a service that does nothing: activation returns at once and the cache cleaning
// reports success, so no service work runs beside the measured passes.
class NoServiceLink final : public ServiceLink {
  public:
    void startActivation(AppState&) override {}
    bool cleanLegacyCache() override { return true; }
};

// A paired screen playing a playlist of one image, whose overlay shows all three slots.
PersistedData content() {
    PersistedData data;
    data.screen.id = "screen-1";
    data.account = Account{.id = "account", .name = "Account"};
    // With the file id "f1" and the type "png" this record stands for the f1.png that main()
    // writes into the media directory. It is marked as cached, so that file has to be there before
    // the state starts.
    data.mediaById["m1"] = Media(CacheableMedia{.id = "m1",
                                                .name = "m1",
                                                .fileId = "f1",
                                                .fileType = "png",
                                                .mediaType = MediaType::image,
                                                .isCached = true});
    data.itemsById["i1"] = PlaylistItem{.id = "i1", .playlistId = "p", .mediaId = "m1", .duration = 3600};
    Playlist playlist{.id = "p", .name = "p", .itemIds = {"i1"}};
    playlist.infoOverlayAlwaysOn = true;
    playlist.infoOverlayData =
        InfoOverlayData{.slots = {InfoOverlaySlot::date(), InfoOverlaySlot::text("Welcome to the lobby"),
                                  InfoOverlaySlot::clock()},
                        .theme = InfoOverlayTheme::glass};
    data.playlistsById["p"] = playlist;
    // The start runs along a chain of ids: playlist "p" lists item "i1", and the item names media
    // "m1". A changed id has to change at both ends, or the screen has nothing to show.
    data.autoStartPlaylistId = "p";
    return data;
}

// Counts the node itself and then everything below it, so a leaf gives 1 and a group of three
// leaves gives 4.
int countNodes(const Node& node) {
    int count = 1;
    if (const GroupNode* group = node.group()) {
        for (const Node& child : group->children)
            count += countNodes(child);
    }
    return count;
}

}  // namespace

int main() {
    SimMainLoop loop;
    MemorySettings settings;
    TempFiles files;
    SimSystemEvents systemEvents;
    NoServiceLink serviceLink;
    auto players = SimPlayerBackend::create(loop);
    // The content goes in as an encoded saved state, so the state receives it the way it receives
    // one from an earlier run.
    MemorySavedStateStore savedState(*encodePersistedData(content()));
    // An ofstream does not create missing folders; without this line the write below would fail
    // without a word.
    std::filesystem::create_directories(files.mediaDirectory());
    std::ofstream(files.mediaDirectory() / "f1.png", std::ios::binary)
        << SimImageSource::pngHeader(3840, 2160);

    // The ports refer to the locals above, which therefore have to be declared first: they are
    // destroyed after the state. The fixed UTC calendar keeps the time zone of the machine out of
    // the overlay's date and clock.
    AppState state(AppStatePorts{.loop = loop,
                                 .settings = settings,
                                 .savedState = savedState,
                                 .files = files,
                                 .systemEvents = systemEvents,
                                 .serviceLink = serviceLink,
                                 .playerFactory = players.get(),
                                 .calendar = [] { return Calendar("UTC"); },
                                 .random = {}});
    loop.runUntilIdle();

    SimTextMeasurer text;
    SimImageSource images;
    SimResources resources;
    Published<ConnectionStatus> connection{nullptr, ConnectionStatus::connected};
    ViewEnvironment env(state, connection);
    Scene scene(SceneServices{loop, text, images, resources}, {1920, 1080});
    scene.setRoot("screen", std::make_unique<MediaPlayerScreen>(env));
    loop.runUntilIdle();
    // Without this check the loop below would time a tree without its content and print a figure
    // that looks fine but means nothing.
    if (!scene.tree().group() || !state.showInfoOverlay.get()) {
        std::fprintf(stderr, "the screen did not come up with its overlay\n");
        return 1;
    }

    // An odd number, so that the median is one real sample: index 2001 / 2 = 1000 has 1000 samples
    // on either side.
    constexpr int runs = 2001;
    std::vector<double> micros;
    micros.reserve(runs);
    // 2101 passes are made and the first 100 dropped, which leaves the 2001 samples reserved
    // above, so the vector does not grow between passes.
    for (int run = 0; run < runs + 100; ++run) {
        auto start = std::chrono::steady_clock::now();
        scene.updateNow();
        auto stop = std::chrono::steady_clock::now();
        if (run >= 100)  // warmed up
            micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
    }
    // The figures are read by position, so the order matters: the 99th percentile is at 2001 * 99
    // / 100 = 1980. The multiplication has to come first, as 99 / 100 alone is 0 in integers.
    std::sort(micros.begin(), micros.end());
    std::printf("scene_update: %d nodes, median %.1f us (min %.1f, 99th percentile %.1f) over %d passes\n",
                countNodes(scene.tree()), micros[runs / 2], micros.front(), micros[runs * 99 / 100], runs);
    return 0;
}
