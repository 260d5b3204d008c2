/*
 * Places windows and sets their states by talking to the X server directly, beside GTK. The window
 * functions take a GdkSurface and first look up its X11 display; without one they return and
 * change nothing. Plain window calls go to the server inside GDK's error trap, while the above and
 * sticky states are sent as a message to the window manager. The last function reads from RandR
 * which connectors share a monitor.
 */
#include "linux/gtk/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/x11/gdkx.h>

namespace tarvello::x11 {

namespace {

// Null for a missing surface as well as for one on another window system, so callers need a single
// check.
GdkDisplay* x11DisplayOf(GdkSurface* surface) {
    if (!surface)
        return nullptr;
    GdkDisplay* display = gdk_surface_get_display(surface);
    return isX11(display) ? display : nullptr;
}

// A change of the window manager's state list for a mapped window, as the window-manager hints specify it.
void changeState(GdkSurface* surface, bool add, const char* first, const char* second) {
    GdkDisplay* display = x11DisplayOf(surface);
    if (!display)
        return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gdk_x11_surface_get_xid(surface);
    event.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, first));
    // One message can change two states; zero means that there is no second one.
    event.xclient.data.l[2] =
        second ? static_cast<long>(gdk_x11_get_xatom_by_name_for_display(display, second)) : 0;
    event.xclient.data.l[3] = 1;  // from an application
    // Sent to the root window with these masks, the event reaches the window manager, which
    // listens there, and not the window itself.
    XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

bool isX11(GdkDisplay* display) {
    return display && GDK_IS_X11_DISPLAY(display);
}

void moveResize(GdkSurface* surface, const DisplayRect& frame) {
    GdkDisplay* display = x11DisplayOf(surface);
    if (!display || frame.width <= 0 || frame.height <= 0)
        return;
    // X works in device pixels, the desktop layout in logical ones.
    const int scale = gdk_surface_get_scale_factor(surface);
    // The window may already be gone on the server. Untrapped, the resulting X error would end the
    // program; here it is dropped.
    gdk_x11_display_error_trap_push(display);
    // At scale 2, a frame at 100, 50 of 800 by 600 becomes 200, 100 and 1600 by 1200.
    XMoveResizeWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface),
                      frame.x * scale, frame.y * scale, static_cast<unsigned>(frame.width * scale),
                      static_cast<unsigned>(frame.height * scale));
    gdk_x11_display_error_trap_pop_ignored(display);
}

void raise(GdkSurface* surface) {
    GdkDisplay* display = x11DisplayOf(surface);
    if (!display)
        return;
    gdk_x11_display_error_trap_push(display);
    XRaiseWindow(gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface));
    gdk_x11_display_error_trap_pop_ignored(display);
}

void setAudienceWindowStates(GdkSurface* surface, bool audience) {
    if (!x11DisplayOf(surface))
        return;
    gdk_x11_surface_set_skip_taskbar_hint(surface, audience);
    gdk_x11_surface_set_skip_pager_hint(surface, audience);
    changeState(surface, audience, "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY");
    // 0xFFFFFFFF: every workspace.
    if (audience)
        gdk_x11_surface_move_to_desktop(surface, 0xFFFFFFFF);
    else
        gdk_x11_surface_move_to_current_desktop(surface);
}

// A user time of zero is the hint's special value for no focus on mapping, so it has to be set
// before the window is shown.
void setNoFocusOnMap(GdkSurface* surface) {
    if (x11DisplayOf(surface))
        gdk_x11_surface_set_user_time(surface, 0);
}

// The set is empty on other window systems and when RandR gives no monitors or resources.
std::set<std::string> connectorsDrivingSeveralOutputs(GdkDisplay* display) {
    std::set<std::string> connectors;
    if (!isX11(display))
        return connectors;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const Window root = DefaultRootWindow(xdisplay);
    gdk_x11_display_error_trap_push(display);
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo* monitors = XRRGetMonitors(xdisplay, root, True, &count);
    XRRScreenResources* resources = monitors ? XRRGetScreenResourcesCurrent(xdisplay, root) : nullptr;
    for (int i = 0; resources && i < count; ++i) {
        // A monitor with a single output mirrors nothing.
        if (monitors[i].noutput < 2)
            continue;
        for (int j = 0; j < monitors[i].noutput; ++j) {
            if (XRROutputInfo* output = XRRGetOutputInfo(xdisplay, resources, monitors[i].outputs[j])) {
                // The name is copied with its stated length before the output's data is freed.
                connectors.emplace(output->name, static_cast<std::size_t>(output->nameLen));
                XRRFreeOutputInfo(output);
            }
        }
    }
    if (resources)
        XRRFreeScreenResources(resources);
    if (monitors)
        XRRFreeMonitors(monitors);
    // Popped last, so that the trap covers every request above; an output that vanished in between
    // is just skipped.
    gdk_x11_display_error_trap_pop_ignored(display);
    return connectors;
}

}  // namespace tarvello::x11
