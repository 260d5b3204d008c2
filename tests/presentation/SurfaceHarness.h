// The media player screen on the real engine (simulated loop and players) with readers for the unified
// surface's two slots as the probe shows them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ViewHarness.h"
#include "base/Log.h"
#include "presentation/MediaPlayerScreen.h"

namespace tarvello::testing {

struct DrawnSlot {
    std::string key;  // the slot view's key: the content's render identity, numbered when both bear it
    double opacity = 1;
    int zIndex = 0;
    std::shared_ptr<Player> player{};       // of the slot's video, if it draws one
    std::shared_ptr<VideoSurface> layer{};  // the layer that paints that video

    // The slot's video has a frame to paint.
    bool framed() const { return layer && layer->isReadyForDisplay(); }

    // The item id of the identity ("v1:3" -> "v1").
    std::string item() const { return key.substr(0, key.find(':')); }
};

// The unified surface's slots in the media player screen shown by `v`, bottom to top, with their presented
// opacity now.
inline std::vector<DrawnSlot> drawnSlots(ViewHarness& v) {
    std::vector<DrawnSlot> result;
    auto surface = v.probe().at("root/surface");
    if (!surface)
        return result;
    const double now = v.now();
    const GroupNode& group = *surface->node->group();
    for (std::size_t index : drawingOrder(group)) {
        const Node& child = group.children[index];
        if (child.key == "parentPlayer")
            continue;
        DrawnSlot slot{child.key, child.group()->opacity.presented(now), child.group()->zIndex};
        if (auto video = SceneProbe(child).find("video")) {
            slot.player = video->player();
            slot.layer = video->as<VideoNode>()->surface;
        }
        result.push_back(slot);
    }
    return result;
}

struct SurfaceHarness {
    ViewHarness v;
    ConsoleCapture console;

    SimMainLoop& loop() { return v.loop(); }
    AppState& state() { return *v.state; }
    double now() { return v.now(); }

    void start(const Content& content) {
        v.start(content);
        v.show(std::make_unique<MediaPlayerScreen>(*v.env));
    }
    void advance(double seconds) { loop().advance(seconds); }
    // Advances to `uptime` (loop time).
    void advanceTo(double uptime) {
        if (uptime > now())
            loop().advance(uptime - now());
    }

    const Node* surface() const {
        auto found = v.probe().at("root/surface");
        return found ? found->node : nullptr;
    }
    // The slots drawn, bottom to top, with their presented opacity now.
    std::vector<DrawnSlot> slots() { return drawnSlots(v); }
    // The slot with this key (render identity), if drawn.
    std::optional<DrawnSlot> slot(const std::string& key) {
        for (const auto& drawn : slots())
            if (drawn.key == key)
                return drawn;
        return std::nullopt;
    }
    std::string topKey() {
        auto drawn = slots();
        return drawn.empty() ? "" : drawn.back().key;
    }
    std::string topItem() {
        auto drawn = slots();
        return drawn.empty() ? "" : drawn.back().item();
    }
    std::vector<std::string> drawnItems() {
        std::vector<std::string> items;
        for (const auto& slot : slots())
            items.push_back(slot.item());
        return items;
    }
    std::string dump() { return v.probe().dump(now()); }
    std::shared_ptr<Player> parentPlayer() { return state().parentPlayerState.get()->currentPlayer; }
    void select(std::int64_t index, bool automatic) { state().selectItem(index, {.automatic = automatic}); }
    int linesWith(std::string_view text) const {
        int count = 0;
        for (const auto& line : console.lines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

inline PlaylistItem& dissolves(PlaylistItem& item, double duration) {
    item.transition = PlaybackTransition::dissolve;
    item.transitionDuration = duration;
    return item;
}

// A split of 30 s: an image "<id>-l" on the left, a video "<id>-r" on the right.
inline void twoRegionSplit(Content& c, const std::string& id) {
    auto& split = c.kind(id, PlaylistItemType::split);
    split.splitLayout = SplitLayout::two;
    split.duration = 30;
    c.image(id + "-l", 8, id).splitRegion = "left";
    c.video(id + "-r", id).splitRegion = "right";
}

}  // namespace tarvello::testing
