// Splits on the real engine with real cache files: the application state reads its media from the view
// harness's temporary folder (pictures as PNG headers, videos as placeholder files played by scripts of the
// simulated player), feeds come from a scripted downloader, and a split is shown either by the media player
// screen or by a host that hands a split view the inputs a test chooses.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../engine/PlayerLayerHarness.h"
#include "SurfaceHarness.h"
#include "base/Log.h"
#include "base/Url.h"
#include "engine/ImageFeeds.h"
#include "model/MediaCacheFiles.h"
#include "presentation/MediaPlayerScreen.h"
#include "presentation/SplitPlaybackView.h"

namespace tarvello::testing {

// The uptime of the first call of that name (-1 when there is none), and how many there are.
inline double firstCall(const std::vector<SimPlayerCall>& calls, const std::string& name) {
    for (const auto& call : calls)
        if (call.call == name)
            return call.uptime;
    return -1;
}
inline int countCalls(const std::vector<SimPlayerCall>& calls, const std::string& name) {
    int count = 0;
    for (const auto& call : calls)
        count += call.call == name ? 1 : 0;
    return count;
}

// A root that shows one split view on the whole scene with the inputs the test sets, and counts the view's
// readiness reports.
class SplitHost : public Component {
  public:
    explicit SplitHost(const ViewEnvironment& env) : env_(env) {}

    void set(SplitPlaybackView::Inputs inputs) {
        inputs_ = std::move(inputs);
        setNeedsUpdate();
    }
    int readyReports() const { return readyReports_; }

    std::vector<Node> body(BuildContext& ctx) override {
        auto& view =
            ctx.child<SplitPlaybackView>("split", [&] { return std::make_unique<SplitPlaybackView>(env_); });
        auto inputs = inputs_;
        inputs.onReady = [this] { ++readyReports_; };
        view.setInputs(std::move(inputs));
        return {ctx.mount(view, ctx.bounds())};
    }

  private:
    const ViewEnvironment& env_;
    SplitPlaybackView::Inputs inputs_;
    int readyReports_ = 0;
};

// A split item of `layout` in the playlist; its children are added with `region`.
inline PlaylistItem& split(Content& c, const std::string& id, SplitLayout layout,
                           NextAction next = NextAction::pause,
                           std::optional<std::int64_t> duration = std::nullopt) {
    auto& item = c.kind(id, PlaylistItemType::split);
    item.splitLayout = layout;
    item.nextAction = next;
    item.duration = duration;
    return item;
}

inline PlaylistItem& region(PlaylistItem& child, const std::string& name) {
    child.splitRegion = name;
    return child;
}

inline PlaylistItem& stream(Content& c, const std::string& id, StreamType type, const std::string& url,
                            const std::string& parent) {
    auto& item = c.add(id, streamMedia("st-" + id, type, url), parent);
    item.mediaId = std::nullopt;
    item.streamId = "st-" + id;
    return item;
}

struct SplitHarness {
    static constexpr int pictureWidth = 1600;
    static constexpr int pictureHeight = 900;

    ViewHarness v;
    ConsoleCapture console;
    layer::ScriptedDownloader downloader{v.loop()};
    // Scripts by media id (files) or address (streams); anything else plays 10 s, streams live.
    std::map<std::string, SimMediaScript> scripts;
    // Media ids whose file is not put into the cache.
    std::set<std::string> missingFiles;

    SplitHarness() {
        v.playback.h.cacheFiles = &v.folder;
        v.playback.downloader = &downloader;
        downloader.contents = SimImageSource::pngHeader(pictureWidth, pictureHeight);
    }

    SimMainLoop& loop() { return v.loop(); }
    AppState& state() { return *v.state; }
    SimPlayerBackend& players() { return *v.playback.backend; }
    double now() { return v.now(); }
    void advance(double seconds) { loop().advance(seconds); }

    // Puts the content's files into the cache, scripts the players and starts the state (the playlist
    // auto-starts at its first item).
    void start(const Content& content) {
        for (const auto& [id, media] : content.data.mediaById) {
            if (const auto* file = media.cacheable()) {
                auto path = mediaFileURL(v.folder, file->fileId, file->fileType);
                if (!path)
                    continue;
                players().setScript(fileUrl(path.value()), scriptFor(id, SimMediaScript{}));
                if (missingFiles.count(id))
                    continue;
                std::ofstream out(path.value(), std::ios::binary | std::ios::trunc);
                out << (file->mediaType == MediaType::image
                            ? SimImageSource::pngHeader(pictureWidth, pictureHeight)
                            : std::string("video"));
            } else if (media.stream()->type == StreamType::HLS) {
                SimMediaScript live;
                live.duration = std::nullopt;
                players().setScript(media.stream()->url, scriptFor(media.stream()->url, live));
            }
        }
        v.start(content);
    }
    SimMediaScript scriptFor(const std::string& key, SimMediaScript fallback) const {
        auto found = scripts.find(key);
        return found == scripts.end() ? fallback : found->second;
    }

    // The selected split as the media player screen shows it.
    void showScreen() { v.show(std::make_unique<MediaPlayerScreen>(*v.env)); }
    // The engine's snapshot of the selected split in a host, playing and advancing unless told otherwise.
    SplitHost& showHost(bool advancesPlaylist = true, bool playbackEnabled = true) {
        auto host = std::make_unique<SplitHost>(*v.env);
        host->set({.snapshot = snapshot(),
                   .advancesPlaylist = advancesPlaylist,
                   .playbackEnabled = playbackEnabled});
        return v.show(std::move(host));
    }
    std::shared_ptr<const SplitCompositeSnapshot> snapshot() { return state().selectedSplitSnapshot.get(); }

    // Takes the split off the screen and lets what is under way (feed downloads) end, so that nothing is
    // left suspended when the loop goes.
    void leave() {
        v.scene->clearRoot();
        loop().runUntilIdle();
        advance(60);
    }

    // The region's group as drawn now (the region view's key is "<split identity>:<region>").
    std::optional<ProbedNode> regionNode(const std::string& name) {
        auto shown = snapshot();
        return shown ? v.probe().find(shown->identity() + ":" + name) : std::nullopt;
    }
    // The render identities of the region's slots, bottom to top.
    std::vector<std::string> slotKeys(const std::string& name) {
        std::vector<std::string> keys;
        auto node = regionNode(name);
        if (!node)
            return keys;
        const GroupNode& group = *node->node->group();
        for (std::size_t index : drawingOrder(group)) {
            const Node& child = group.children[index];
            if (child.group() && child.key != "streamUnavailable")
                keys.push_back(child.key);
        }
        return keys;
    }
    // The identity on top of the region ("" when nothing is drawn).
    std::string shown(const std::string& name) {
        auto keys = slotKeys(name);
        return keys.empty() ? "" : keys.back();
    }
    bool showsUnavailable(const std::string& name) {
        auto node = regionNode(name);
        if (!node)
            return false;
        auto text = SceneProbe(*node->node).at(node->node->key + "/streamUnavailable/text");
        return text && text->text() == "Stream unavailable";
    }
    // The slot of that identity in the region.
    std::optional<ProbedNode> slot(const std::string& name, const std::string& identity) {
        auto node = regionNode(name);
        return node ? SceneProbe(*node->node).at(node->node->key + "/" + identity) : std::nullopt;
    }

    // The recorded calls of the players made for one address, in order.
    std::vector<SimPlayerCall> callsFor(const std::string& address) {
        std::set<std::uint64_t> ids;
        for (const auto& call : players().calls()) {
            if (call.call == "replaceCurrentItem" && call.text == address)
                ids.insert(call.playerId);
            if (call.call == "create" && call.text == address)
                ids.insert(call.playerId);
        }
        std::vector<SimPlayerCall> result;
        for (const auto& call : players().calls())
            if (ids.count(call.playerId))
                result.push_back(call);
        return result;
    }
    std::string addressOf(const std::string& mediaId) {
        const auto* file = state().mediaById.get().at(mediaId).cacheable();
        return fileUrl(mediaFileURL(v.folder, file->fileId, file->fileType).value());
    }
};

}  // namespace tarvello::testing
