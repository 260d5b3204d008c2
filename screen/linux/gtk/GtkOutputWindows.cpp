/*
 * Makes output windows that are placed by the shell and never take the focus when they appear.
 * GtkOutputWindows keeps what the windows share and builds each one around fresh content from its
 * factory. present() picks the mode, realizes the window so that its X11 surface exists, puts the
 * settings on that surface and only then maps and places it. The same settings are applied from
 * the "realize" signal, so a surface made at another moment gets them as well. Close requests are
 * posted to the main loop and leave the window open.
 */
#include "linux/gtk/GtkOutputWindows.h"

#include <cairo.h>

#include "base/Guard.h"
#include "linux/gtk/GObjectHandles.h"
#include "linux/gtk/X11Windows.h"

namespace tarvello {

namespace {

class GtkOutputWindow final : public OutputWindow {
  public:
    GtkOutputWindow(GtkApplication* application, GdkDisplays& displays, MainLoop& loop,
                    const OutputWindowDescription& description, GtkWidget* content,
                    std::function<void()> onCloseRequest)
        : displays_(displays), loop_(loop), onCloseRequest_(std::move(onCloseRequest)) {
        // GTK owns toplevel windows, so a weak pointer is held; it turns null when GTK destroys
        // the window first, and the methods check it for that.
        window_.reset(GTK_WINDOW(gtk_window_new()));
        GtkWindow* window = window_.get();
        gtk_window_set_application(window, application);
        gtk_window_set_title(window, description.title.c_str());
        gtk_window_set_default_size(window, description.width, description.height);
        gtk_window_set_resizable(window, TRUE);
        gtk_window_set_hide_on_close(window, FALSE);
        gtk_widget_add_css_class(GTK_WIDGET(window), "tarvello-output");
        // The window takes ownership of the content, which lives and dies with it.
        gtk_window_set_child(window, content);
        closeRequest_ = connectSignal(window, "close-request", &closeRequested, this);
        realize_ = connectSignal(window, "realize", &realized, this);
    }

    ~GtkOutputWindow() override {
        // Both handlers carry `this`, so they are cut off before the window is torn down.
        closeRequest_.disconnect();
        realize_.disconnect();
        // GTK destroys the windows still open when the application shuts down.
        if (window_)
            gtk_window_destroy(window_.get());
    }

    // Returns whether the window is really up afterwards. It can be called again on a window
    // already shown, to move it or to switch between full screen and ordinary.
    bool present(const OutputWindowPlacement& placement) override {
        GtkWindow* window = window_.get();
        if (!window)
            return false;
        const bool fullScreen = placement.mode == OutputWindowMode::fullScreen;
        // Null when no monitor has this id; full screen then falls to GTK's choice of monitor, and
        // the frame given to moveResize() below still asks for the intended place.
        GdkMonitor* monitor = displays_.monitorWithId(placement.displayId);
        // Read before the window is mapped below, since afterwards it would be true for a first
        // showing too.
        const bool wasMapped = gtk_widget_get_mapped(GTK_WIDGET(window));

        gtk_window_set_decorated(window, !fullScreen);
        if (fullScreen) {
            gtk_window_set_default_size(window, placement.frame.width, placement.frame.height);
            if (monitor)
                gtk_window_fullscreen_on_monitor(window, monitor);
            else
                gtk_window_fullscreen(window);
        } else {
            gtk_window_unfullscreen(window);
            gtk_window_set_default_size(window, placement.frame.width, placement.frame.height);
        }
        // Must be set before realizing: the "realize" handler runs inside that call and chooses
        // the input region by this field.
        fullScreen_ = fullScreen;

        // Creates the surface without showing it, so the no-focus setting is in place before the
        // window is mapped. On a window already realized this emits no signal, which is why the
        // settings are also applied directly below; that is what carries a change of mode to an
        // existing surface.
        gtk_widget_realize(GTK_WIDGET(window));
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
        applySurfaceSettings(surface);
        // Mapping without presenting: the window appears without asking for the focus.
        gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
        x11::setAudienceWindowStates(surface, fullScreen);
        x11::moveResize(surface, placement.frame);
        if (wasMapped)
            x11::raise(surface);
        // Visible only says that showing was asked for; mapped says that GTK carried it out, so
        // both are required.
        return gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_widget_get_mapped(GTK_WIDGET(window));
    }

    void hide() override {
        if (window_)
            gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
    }

  private:
    // The settings that live on the surface, made again whenever GTK makes a new one.
    void applySurfaceSettings(GdkSurface* surface) {
        if (!surface)
            return;
        x11::setNoFocusOnMap(surface);
        if (fullScreen_) {
            // An empty input region: the pointer reaches whatever lies below.
            cairo_region_t* nothing = cairo_region_create();
            gdk_surface_set_input_region(surface, nothing);
            cairo_region_destroy(nothing);
        } else {
            // Null restores the default, where the whole surface takes the pointer; without it a
            // window that had been full screen would go on letting clicks through.
            gdk_surface_set_input_region(surface, nullptr);
        }
    }

    static void realized(GtkWidget* widget, gpointer self) {
        static_cast<GtkOutputWindow*>(self)->applySurfaceSettings(gtk_native_get_surface(GTK_NATIVE(widget)));
    }

    // The close button never closes: the shell decides, on a later turn.
    static gboolean closeRequested(GtkWindow*, gpointer self) {
        auto* window = static_cast<GtkOutputWindow*>(self);
        // Posted, so the callback may hide or destroy this window without doing so inside its own
        // signal handler. The guard ties the task to lifetime_, because the window may be gone by
        // the time it runs.
        window->loop_.post(guarded(window->lifetime_, [window] {
            if (window->onCloseRequest_)
                window->onCloseRequest_();
        }));
        // TRUE tells GTK the request is handled, which stops its default of destroying the window.
        return TRUE;
    }

    GdkDisplays& displays_;
    MainLoop& loop_;
    std::function<void()> onCloseRequest_;
    WeakPointer<GtkWindow> window_;
    bool fullScreen_ = false;
    SignalConnection closeRequest_;
    SignalConnection realize_;
    // Declared last and therefore destroyed first, before the callback and the window pointer that
    // the posted tasks use.
    Lifetime lifetime_;
};

}  // namespace

GtkOutputWindows::GtkOutputWindows(GtkApplication* application, GdkDisplays& displays, MainLoop& loop,
                                   ContentFactory content)
    : application_(application), displays_(displays), loop_(loop), content_(std::move(content)) {}

std::unique_ptr<OutputWindow> GtkOutputWindows::make(const OutputWindowDescription& description,
                                                     std::function<void()> onCloseRequest) {
    // The content factory runs once for each window, since a widget can have only one parent.
    return std::make_unique<GtkOutputWindow>(application_, displays_, loop_, description, content_(),
                                             std::move(onCloseRequest));
}

}  // namespace tarvello
