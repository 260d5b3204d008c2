/*
 * Connects a committed scene tree to GTK's draw cycle: a small GObject subclass holds a pointer to
 * a C++ state object, and its widget functions forward to it. A commit collects the players in the
 * new tree, hands them to the texture cache, queues a draw and, while values still move, starts a
 * tick callback that queues a draw per frame. Drawing reads the tree afresh and asks the cache for
 * textures. Realizing decides whether frames go into GL textures or stay in memory.
 */
#include "linux/SceneWidget.h"

#include <memory>
#include <set>
#include <string>

#include "linux/SceneSnapshot.h"
#include "linux/VideoTextures.h"

namespace tarvello {

namespace {

// Walks groups depth first. The set keeps one entry for a player that several nodes show, and a
// video node without a player adds nothing.
void collectPlayers(const Node& node, std::set<std::shared_ptr<Player>>& players) {
    if (const auto* video = std::get_if<VideoNode>(&node.content)) {
        if (video->player)
            players.insert(video->player);
    } else if (const GroupNode* group = node.group()) {
        for (const Node& child : group->children)
            collectPlayers(child, players);
    }
}

class SceneWidgetState {
  public:
    SceneWidgetState(GtkWidget* widget, Scene& scene, MainLoop& loop, const PangoTextMeasurer& text,
                     std::function<void()> firstVideoFrame)
        : widget_(widget),
          scene_(scene),
          loop_(loop),
          text_(text),
          firstVideoFrame_(std::move(firstVideoFrame)),
          videos_([widget] { gtk_widget_queue_draw(widget); }),
          commits_(scene.didCommit().subscribe([this] { committed(); })) {
        // The tree may already hold content when the widget is made, so it is taken over here
        // without waiting for the next commit.
        committed();
    }
    ~SceneWidgetState() { stopTicking(); }
    SceneWidgetState(const SceneWidgetState&) = delete;
    SceneWidgetState& operator=(const SceneWidgetState&) = delete;

    void snapshot(GtkSnapshot* snapshot) {
        const SnapshotSources sources{
            .text = text_,
            .videoTexture =
                [this](const Player& player) {
                    GdkTexture* texture = videos_.texture(player);
                    // The callback is moved out before it runs, so a draw that it sets off finds
                    // the member empty and cannot call it a second time.
                    if (texture && firstVideoFrame_)
                        std::exchange(firstVideoFrame_, nullptr)();
                    return texture;
                },
            .time = presentedTime(),
        };
        appendNode(snapshot, scene_.tree(), sources);
    }
    Size size() const { return scene_.size(); }
    // GTK's GL renderer draws textures of its share group as they are; any other renderer would read them
    // back, so frames stay in memory there. The textures stay until the widget ends, after its window's
    // renderer: Mesa frees a texture deleted under a renderer that still samples it only at that renderer's
    // next draw.
    void realized() {
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget_));
        if (!renderer || g_strcmp0(G_OBJECT_TYPE_NAME(renderer), "GskGLRenderer") != 0) {
            videos_.uploadInto(nullptr);
            return;
        }
        // Made once and reused when the widget is realized again; a null result is tried again at
        // the next realize.
        if (!uploads_) {
            std::string error;
            uploads_ = GlFrameUploads::make(gtk_widget_get_display(widget_), error);
        }
        videos_.uploadInto(uploads_);
    }

  private:
    void committed() {
        std::set<std::shared_ptr<Player>> players;
        collectPlayers(scene_.tree(), players);
        videos_.showPlayers(players);
        gtk_widget_queue_draw(widget_);
        if (scene_.size() != lastSize_) {
            lastSize_ = scene_.size();
            gtk_widget_queue_resize(widget_);
        }
        if (scene_.isAnimating(presentedTime()))
            startTicking();
    }

    // The frame being drawn, on the loop's clock: both count the same monotonic time.
    double presentedTime() const {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(widget_);
        // The constructor already asks for the time, before the widget has a frame clock; the
        // loop's uptime stands in.
        if (!clock)
            return loop_.uptime();
        const gint64 frameTime = gdk_frame_clock_get_frame_time(clock);
        // Shifts the uptime by the distance from now to the frame's time: at uptime 12.000 s, a
        // frame stamped 4 ms earlier than now is presented at 11.996 s.
        return loop_.uptime() + static_cast<double>(frameTime - g_get_monotonic_time()) / G_USEC_PER_SEC;
    }

    void startTicking() {
        if (tick_)
            return;
        tick_ = gtk_widget_add_tick_callback(
            widget_,
            [](GtkWidget* widget, GdkFrameClock*, gpointer data) -> gboolean {
                auto* self = static_cast<SceneWidgetState*>(data);
                gtk_widget_queue_draw(widget);
                if (self->scene_.isAnimating(self->presentedTime()))
                    return G_SOURCE_CONTINUE;
                // This frame draws the end values; nothing moves after it.
                self->tick_ = 0;
                // Returning this makes GTK remove the callback itself, so the id is cleared first:
                // stopTicking must not remove it again, and a later commit can start a new one.
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
    void stopTicking() {
        if (tick_)
            gtk_widget_remove_tick_callback(widget_, std::exchange(tick_, 0));
    }

    GtkWidget* widget_;
    Scene& scene_;
    MainLoop& loop_;
    const PangoTextMeasurer& text_;
    std::function<void()> firstVideoFrame_;
    std::shared_ptr<GlFrameUploads> uploads_;
    VideoTextures videos_;
    // Declared after videos_, which its callback uses, so it is built later and destroyed earlier.
    Subscription commits_;
    guint tick_ = 0;
    Size lastSize_{};
};

}  // namespace

}  // namespace tarvello

// The GObject type. Its C++ state lives from makeSceneWidget to dispose.
G_DECLARE_FINAL_TYPE(TarvelloSceneWidget, tarvello_scene_widget, TARVELLO, SCENE_WIDGET, GtkWidget)

struct _TarvelloSceneWidget {
    GtkWidget parent;
    // Owned: GObject instance memory is not constructed by C++, so the state is made by makeSceneWidget and
    // deleted in dispose.
    tarvello::SceneWidgetState* state;
};

G_DEFINE_TYPE(TarvelloSceneWidget, tarvello_scene_widget, GTK_TYPE_WIDGET)

static void tarvello_scene_widget_init(TarvelloSceneWidget* self) {
    self->state = nullptr;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

// GObject may run dispose more than once; the exchange leaves null behind, so a second delete does
// nothing. The state goes before the parent's dispose because its destructor may still have to
// remove the tick callback from the widget.
static void tarvello_scene_widget_dispose(GObject* object) {
    auto* self = TARVELLO_SCENE_WIDGET(object);
    delete std::exchange(self->state, nullptr);
    G_OBJECT_CLASS(tarvello_scene_widget_parent_class)->dispose(object);
}

static void tarvello_scene_widget_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    if (auto* state = TARVELLO_SCENE_WIDGET(widget)->state)
        state->snapshot(snapshot);
}

static void tarvello_scene_widget_realize(GtkWidget* widget) {
    GTK_WIDGET_CLASS(tarvello_scene_widget_parent_class)->realize(widget);
    if (auto* state = TARVELLO_SCENE_WIDGET(widget)->state)
        state->realized();
}

static void tarvello_scene_widget_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum,
                                          int* natural, int*, int*) {
    auto* state = TARVELLO_SCENE_WIDGET(widget)->state;
    const tarvello::Size size = state ? state->size() : tarvello::Size{};
    *minimum = 0;
    *natural = static_cast<int>(orientation == GTK_ORIENTATION_HORIZONTAL ? size.width : size.height);
}

static void tarvello_scene_widget_class_init(TarvelloSceneWidgetClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = tarvello_scene_widget_dispose;
    GTK_WIDGET_CLASS(klass)->snapshot = tarvello_scene_widget_snapshot;
    GTK_WIDGET_CLASS(klass)->measure = tarvello_scene_widget_measure;
    GTK_WIDGET_CLASS(klass)->realize = tarvello_scene_widget_realize;
}

namespace tarvello {

GtkWidget* makeSceneWidget(Scene& scene, MainLoop& loop, const PangoTextMeasurer& text,
                           std::function<void()> firstVideoFrame) {
    auto* widget = static_cast<TarvelloSceneWidget*>(g_object_new(tarvello_scene_widget_get_type(), nullptr));
    // GObject's init takes no arguments of ours, so the state is attached after construction; the
    // widget functions check for null to cover the time before this and after dispose.
    widget->state = new SceneWidgetState(GTK_WIDGET(widget), scene, loop, text, std::move(firstVideoFrame));
    return GTK_WIDGET(widget);
}

}  // namespace tarvello
