/*
 * Builds one scene on top of GTK's text and picture services and wraps it in widgets on request.
 * The constructor makes the services first, then the scene that uses them, then the view that
 * fills the scene. Each call of makeWidget() puts a new scene widget inside an output view widget
 * and ties it to the view's orientation. All widgets share the scene and the flag behind the
 * first-frame log line, which therefore appears once however many widgets are made.
 */
#include "app/DesktopOutputContent.h"

#include <system_error>
#include <utility>

#include "base/Log.h"

#include "engine/AppState.h"
#include "linux/GdkImageSource.h"
#include "linux/OutputViewWidget.h"
#include "linux/SceneWidget.h"

namespace tarvello {

namespace {

// Until the output view sets the stage's own size.
constexpr Size startingSceneSize{1920, 1080};

// One known file marks a resource folder. With the error code, a missing or unreadable folder
// answers false instead of throwing.
bool holdsResources(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_regular_file(folder / "colors.json", error);
}

// Keeps one widget turned with the screen; goes when the widget is disposed.
struct OrientationFollower {
    Subscription changes;

    static void attach(GtkWidget* widget, const Signal<ScreenOrientation>& orientationChanged) {
        auto* follower = new OrientationFollower{orientationChanged.subscribe(
            [widget](ScreenOrientation orientation) { setOutputViewOrientation(widget, orientation); })};
        // The handler above holds a bare widget pointer, so the follower and its subscription have
        // to go when the widget is disposed.
        g_object_weak_ref(
            G_OBJECT(widget), [](gpointer data, GObject*) { delete static_cast<OrientationFollower*>(data); },
            follower);
    }
};

}  // namespace

std::filesystem::path programResourceFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Two levels up from the program: /usr/bin/program leads to /usr/share/tarvello-screen.
        const auto installed = program.parent_path().parent_path() / "share" / "tarvello-screen";
        if (holdsResources(installed))
            return installed;
    }
    return TARVELLO_SOURCE_RESOURCES_DIR;
}

DesktopOutputContent::DesktopOutputContent(MainLoop& loop, AppState& state,
                                           const Published<ConnectionStatus>& connection,
                                           const std::filesystem::path& resourceFolder)
    : loop_(loop),
      images_(makeGdkImageSource(loop_)),
      resources_(resourceFolder),
      scene_(SceneServices{loop_, text_, *images_, resources_}, startingSceneSize),
      env_(state, connection),
      view_(scene_, env_) {}

GtkWidget* DesktopOutputContent::makeWidget() {
    // How long a screen takes from its start to its first moving picture, for whoever watches its log.
    auto firstVideoFrame = guarded(lifetime_, [this] {
        if (!std::exchange(videoFrameDrawn_, true))
            consoleLine("Output: first video frame drawn");
    });
    GtkWidget* widget =
        makeOutputViewWidget(makeSceneWidget(scene_, loop_, text_, firstVideoFrame), view_.orientation());
    // The widget was made with the current orientation; this brings it the later changes.
    OrientationFollower::attach(widget, view_.orientationChanged());
    return widget;
}

}  // namespace tarvello
