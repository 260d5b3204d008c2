/*
 * Draws one slot of the playback surface in two layers: a leaf view picked from the content, then
 * an optional indicator or error page. The choice is made by free functions from the content, the
 * feed states and the connection status, and body() turns it into child components, handing each
 * its inputs again on every build. Changes of the feed states or the connection status ask for a
 * new build; the setters only store their values and ask for none.
 */
#include "presentation/PlaybackSurface.h"

#include "engine/AppState.h"
#include "presentation/ActivityIndicator.h"
#include "presentation/AudioOnlyPlaybackSurface.h"
#include "presentation/DancingAudioGraphic.h"
#include "presentation/FeedErrorPage.h"
#include "presentation/ImagePlayer.h"
#include "presentation/SplitPlaybackView.h"
#include "presentation/ThemeColors.h"
#include "presentation/VideoMediaPlayer.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

namespace {

// HLS plays as video and every other stream type is drawn as a picture. The leaf stays the same
// while the feed is loading or has failed; only the overlay changes.
SlotViewChoice streamChoice(const StreamMedia& stream,
                            const std::map<std::string, FeedState>& feedStateById) {
    SlotViewChoice choice{.leaf = stream.type == StreamType::HLS ? SlotLeafView::video : SlotLeafView::image};
    // A feed with no entry in the map gets no overlay, like one whose state is neither loading nor
    // error.
    auto state = feedStateById.find(stream.id);
    if (state != feedStateById.end() && state->second == FeedState::loading)
        choice.overlay = SlotOverlayView::activityIndicator;
    else if (state != feedStateById.end() && state->second == FeedState::error)
        choice.overlay = SlotOverlayView::feedError;
    return choice;
}

// The error page of one feed kind over the whole slot.
template <class Page>
Node feedErrorPage(BuildContext& ctx, const ViewEnvironment& env, const std::string& key) {
    // The page is created on demand under the caller's key, which has to differ between page types
    // so that one key never stands for two component classes.
    auto& page = ctx.child<Page>(key, [&] { return std::make_unique<Page>(env); });
    return ctx.mount(page, ctx.bounds());
}

// The switch has no default, so a compiler that warns about unhandled values can point out a new
// media type here. Until it is handled, such a type falls through to invalidMedia.
SlotLeafView fileLeaf(MediaType type) {
    switch (type) {
        case MediaType::image:
            return SlotLeafView::image;
        case MediaType::video:
            return SlotLeafView::video;
        case MediaType::audio:
            return SlotLeafView::audioOnly;
        case MediaType::document:
            break;
    }
    return SlotLeafView::invalidMedia;
}

}  // namespace

// The order of the tests matters: a split wins even when media is set, and absent media must be
// ruled out before the media is looked into. For example, an uncached video file while online
// gives the video leaf with the activity indicator; the same file offline gives the video leaf
// alone.
SlotViewChoice choosePlaybackSurfaceView(const PlaybackSurfaceContent& content,
                                         const std::map<std::string, FeedState>& feedStateById,
                                         ConnectionStatus connectionStatus) {
    if (content.splitSnapshot)
        return {.leaf = SlotLeafView::splitPlayback};
    if (!content.media)
        return {.leaf = SlotLeafView::audioGraphic};
    if (const StreamMedia* stream = content.media->stream())
        return streamChoice(*stream, feedStateById);
    // Media that is not a stream has to carry a cacheable file, since the pointer is dereferenced
    // without a check.
    const CacheableMedia& file = *content.media->cacheable();
    // Offline, nothing is on its way, so there is nothing to wait for.
    const bool waiting = !file.isCached && connectionStatus != ConnectionStatus::offline;
    // The overlay does not depend on the file type, so an uncached document shows its message with
    // the indicator on top while not offline.
    return {.leaf = fileLeaf(file.mediaType),
            .overlay = waiting ? SlotOverlayView::activityIndicator : SlotOverlayView::none};
}

bool splitAdvancesPlaylist(const PlaybackSurfaceContent& content,
                           const std::optional<std::string>& selectedItemId, bool splitPlaybackEnabled) {
    // When the slot holds split "a" and the selection has moved on to "b", the split can go on
    // playing but no longer advances the playlist.
    return splitPlaybackEnabled && content.id == selectedItemId;
}

PlaybackSurface::PlaybackSurface(const ViewEnvironment& env)
    : env_(env),
      feedStateChanges_(env.appState.feedStateById.subscribe([this](const auto&) { setNeedsUpdate(); })),
      connectionChanges_(env.connectionStatus.subscribe([this](ConnectionStatus) { setNeedsUpdate(); })) {}

// The child keys are fixed for each leaf, so a new content of the same kind reuses the same key
// and only its inputs change. That is why every input is set on each build, before the child is
// mounted.
std::vector<Node> PlaybackSurface::body(BuildContext& ctx) {
    const Rect bounds = ctx.bounds();
    const SlotViewChoice choice =
        choosePlaybackSurfaceView(content_, env_.appState.feedStateById.get(), env_.connectionStatus.get());
    std::vector<Node> nodes;
    switch (choice.leaf) {
        case SlotLeafView::splitPlayback: {
            auto& split = ctx.child<SplitPlaybackView>(
                "split", [&] { return std::make_unique<SplitPlaybackView>(env_); });
            // Whether it plays and whether it advances are passed separately, because a split that
            // is no longer selected may still be playing.
            split.setInputs({.snapshot = content_.splitSnapshot,
                             .advancesPlaylist = splitAdvancesPlaylist(
                                 content_, env_.appState.selectedItemId.get(), splitPlaybackEnabled_),
                             .playbackEnabled = splitPlaybackEnabled_,
                             .onReady = onReadyForDisplay_});
            nodes.push_back(ctx.mount(split, bounds));
            break;
        }
        // Takes no content and no readiness callback.
        case SlotLeafView::audioGraphic: {
            auto& graphic = ctx.child<DancingAudioGraphic>(
                "audioGraphic", [&] { return std::make_unique<DancingAudioGraphic>(env_); });
            nodes.push_back(ctx.mount(graphic, bounds));
            break;
        }
        case SlotLeafView::video: {
            auto& video = ctx.child<VideoMediaPlayer>(
                "videoPlayer", [&] { return std::make_unique<VideoMediaPlayer>(env_); });
            // Both sources are passed on: the slot's player state and the content's own player,
            // which may be absent.
            video.setInputs(playerState_, content_.player, onReadyForDisplay_);
            nodes.push_back(ctx.mount(video, bounds));
            break;
        }
        case SlotLeafView::image: {
            auto& image =
                ctx.child<ImagePlayer>("image", [&] { return std::make_unique<ImagePlayer>(env_); });
            // An absent address is passed on as well. ImagePlayer then falls back to the
            // application state's current image address, so the picture can follow the state and
            // not the content.
            image.setImageURL(content_.imageURL);
            image.setOnReadyForDisplay(onReadyForDisplay_);
            nodes.push_back(ctx.mount(image, bounds));
            break;
        }
        case SlotLeafView::audioOnly: {
            auto& audio = ctx.child<AudioOnlyPlaybackSurface>(
                "audioOnly", [&] { return std::make_unique<AudioOnlyPlaybackSurface>(env_); });
            // Only the content's own player is used here; the slot's player state plays no part.
            audio.setPlayer(content_.player);
            nodes.push_back(ctx.mount(audio, bounds));
            break;
        }
        case SlotLeafView::invalidMedia: {
            constexpr std::string_view text = "Invalid Media";
            const FontSpec font{};
            nodes.push_back(Node{"background", ColorNode{.rect = bounds, .color = black}});
            // The text is measured first so that its rectangle can be centred in the slot.
            nodes.push_back(Node{"invalidMedia",
                                 TextNode{.rect = centeredIn(ctx.services().text.measure(text, font), bounds),
                                          .text = std::string(text),
                                          .font = font,
                                          .color = white}});
            break;
        }
    }

    // Added after the leaf's nodes, so the overlay comes later in the list than the view it
    // covers.
    if (choice.overlay == SlotOverlayView::activityIndicator) {
        auto& indicator = ctx.child<ActivityIndicator>("activityIndicator", [] {
            return std::make_unique<ActivityIndicator>(ActivityIndicator::standardSize,
                                                       ActivityIndicator::standardLineWidth,
                                                       ActivityIndicator::standardColor);
        });
        // The indicator is mounted in a square of its own size in the middle of the slot, not over
        // the full bounds as the leaf views are.
        nodes.push_back(ctx.mount(indicator, centeredIn({indicator.size(), indicator.size()}, bounds)));
    } else if (choice.overlay == SlotOverlayView::feedError) {
        // Both dereferences rely on choosePlaybackSurfaceView: feedError is set only for stream
        // media, and content_ does not change in between.
        const StreamType type = content_.media->stream()->type;
        // The stream type is part of the key, so each kind of error page has its own child when a
        // slot's feed changes type.
        const std::string key = "feedError-" + std::string(rawValue(type));
        switch (type) {
            case StreamType::WebPage:
                nodes.push_back(feedErrorPage<WebFeedError>(ctx, env_, key));
                break;
            case StreamType::Image:
                nodes.push_back(feedErrorPage<ImageFeedError>(ctx, env_, key));
                break;
            case StreamType::HLS:
                nodes.push_back(feedErrorPage<HLSFeedError>(ctx, env_, key));
                break;
        }
    }
    return nodes;
}

}  // namespace tarvello
