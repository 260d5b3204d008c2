/*
 * Keeps a scene filled with the output's stage. The root component asks for an update whenever the
 * application state announces a change, and its body then lays down black and adds the media
 * player screen only if the presentation is visible. Orientation takes a separate path: a screen
 * change posts a call to the main loop, which resizes the scene and then tells the listeners.
 */
#include "shell/MacOutputView.h"

#include "engine/AppState.h"
#include "presentation/MediaPlayerScreen.h"
#include "presentation/ThemeColors.h"
#include "presentation/scene/Component.h"
#include "presentation/scene/OutputStage.h"

namespace tarvello {

bool presentationVisible(const AppState& state) {
    const CardStack& cards = state.cardStack.get();
    return state.activated.get() && !state.screen.get().activationCode && !cards.empty() &&
           cards.back() == Card::mediaPlayer;
}

namespace {

// Black over the whole stage and, while the presentation shows, the media player screen above it.
class OutputStageView : public Component {
  public:
    explicit OutputStageView(const ViewEnvironment& env)
        : env_(env), stateChanges_(env.appState.objectWillChange().subscribe([this] { setNeedsUpdate(); })) {}

    std::vector<Node> body(BuildContext& ctx) override {
        std::vector<Node> nodes;
        nodes.push_back(Node{"black", ColorNode{.rect = ctx.bounds(), .color = black}});
        if (presentationVisible(env_.appState)) {
            auto& screen = ctx.child<MediaPlayerScreen>(
                "mediaPlayer", [&] { return std::make_unique<MediaPlayerScreen>(env_); });
            nodes.push_back(ctx.mount(screen, ctx.bounds()));
        }
        return nodes;
    }

  private:
    const ViewEnvironment& env_;
    Subscription stateChanges_;
};

}  // namespace

MacOutputView::MacOutputView(Scene& scene, const ViewEnvironment& env)
    : scene_(scene), env_(env), orientation_(env.appState.screen.get().orientation) {
    scene_.setSize(stageSize(orientation_));
    scene_.setRoot("output", std::make_unique<OutputStageView>(env_));
    screenChanges_ = env_.appState.screen.subscribe([this](const Screen&) {
        // Never inside the state's setter: the next turn looks at what the state holds then.
        env_.appState.loop().post(guarded(lifetime_, [this] { followOrientation(); }));
    });
}

MacOutputView::~MacOutputView() {
    // The scene outlives this object, so the root is taken out here; left in place, it would keep
    // its reference to the environment.
    scene_.clearRoot();
}

void MacOutputView::followOrientation() {
    const ScreenOrientation now = env_.appState.screen.get().orientation;
    // Other changes to the screen end here too. Two changes in one turn post two calls: the first
    // applies the latest orientation, the second finds it already applied.
    if (now == orientation_)
        return;
    orientation_ = now;
    scene_.setSize(stageSize(now));
    orientationChanged_.emit(now);
}

}  // namespace tarvello
