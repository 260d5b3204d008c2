/*
 * Turns the application state into the media player screen's nodes: a black background, the
 * playback surface and, when wanted, the information overlay. Each build gathers the published
 * fields into one inputs value, from which both the surface's player state and its content are
 * derived, so the two agree on the same selection. Any published change of the application state
 * or the connection status asks for a new build.
 */
#include "presentation/MediaPlayerScreen.h"

#include "engine/AppState.h"
#include "presentation/PreviewInfoOverlay.h"
#include "presentation/ThemeColors.h"
#include "presentation/UnifiedPlaybackSurface.h"

namespace tarvello {

namespace {

// An absent player state gives no player, the same result as a state that has no current player.
std::shared_ptr<Player> currentPlayerOf(const std::shared_ptr<AVPlayerState>& state) {
    return state ? state->currentPlayer : nullptr;
}

// The result points into the optional passed in and is valid only while that optional lives and
// keeps its value. A temporary would also bind here and leave the pointer dangling.
template <class T>
const T* pointerTo(const std::optional<T>& value) {
    return value ? &*value : nullptr;
}

}  // namespace

MediaPlayerScreenInputs mediaPlayerScreenInputs(const AppState& state,
                                                const std::optional<PlaylistItem>& currentVisualItem) {
    // The pointer fields borrow from the state and from the caller's currentVisualItem, so the
    // result is for immediate use and must not be stored across a state change.
    return MediaPlayerScreenInputs{
        .selectedSplitSnapshot = state.selectedSplitSnapshot.get(),
        .selectedItemId = state.selectedItemId.get(),
        .selectedItem = pointerTo(state.selectedItem.get()),
        .selectedMedia = pointerTo(state.selectedMedia.get()),
        .currentVisualItem = pointerTo(currentVisualItem),
        .mediaById = &state.mediaById.get(),
        .currentImageURL = state.currentImageURL.get(),
        .visualPlaybackVersion = state.visualPlaybackVersion.get(),
        .parentPlayer = currentPlayerOf(state.parentPlayerState.get()),
        .childPlayer = currentPlayerOf(state.childPlayerState.get()),
    };
}

MediaPlayerScreen::MediaPlayerScreen(const ViewEnvironment& env)
    : env_(env),
      stateChanges_(env.appState.objectWillChange().subscribe([this] { setNeedsUpdate(); })),
      connectionChanges_(env.connectionStatus.subscribe([this](ConnectionStatus) { setNeedsUpdate(); })) {}

std::vector<Node> MediaPlayerScreen::body(BuildContext& ctx) {
    const AppState& state = env_.appState;
    const Rect bounds = ctx.bounds();
    std::vector<Node> nodes;
    nodes.push_back(Node{"background", ColorNode{.rect = bounds, .color = black}});

    // Kept in a named local because the inputs hold a pointer into it, which both the player state
    // choice and the content below read.
    const auto visualItem = state.currentVisualItem();
    const MediaPlayerScreenInputs inputs = mediaPlayerScreenInputs(state, visualItem);
    auto& surface = ctx.child<UnifiedPlaybackSurface>(
        "surface", [&] { return std::make_unique<UnifiedPlaybackSurface>(env_); });
    // Uses the same rule as the content: a mix, or an audio file with a visual item, shows its
    // picture from the child player. For an audio file without a visual item the parent state is
    // used.
    surface.setPlayerState(selectionUsesChildVisual(inputs) ? state.childPlayerState.get()
                                                            : state.parentPlayerState.get());
    surface.setContent(mediaPlayerScreenContent(inputs));
    nodes.push_back(ctx.mount(surface, bounds));

    const auto overlayData = state.currentInfoOverlayData();
    // The overlay data is dereferenced only inside this branch, because the rule is false whenever
    // there is no data, even for a forced overlay.
    if (mediaPlayerScreenShowsInfoOverlay(state.showInfoOverlay.get(), state.isInfoOverlayAlwaysOn(),
                                          state.isInfoOverlayForced(), overlayData.has_value())) {
        auto& overlay = ctx.child<PreviewInfoOverlay>(
            "infoOverlay", [&] { return std::make_unique<PreviewInfoOverlay>(env_); });
        overlay.setData(*overlayData);
        nodes.push_back(ctx.mount(overlay, bounds));
    }
    return nodes;
}

void MediaPlayerScreen::onAppear() {
    env_.appState.persist();
    env_.appState.refreshInfoOverlayPinning();
}

void MediaPlayerScreen::onDisappear() {
    env_.appState.persist();
}

}  // namespace tarvello
