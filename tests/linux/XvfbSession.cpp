/*
 * Runs a private X server and D-Bus session for tests, and looks at and drives programs on them
 * through Xlib. The constructor makes a runtime folder, starts Xvfb, then the bus, then opens the
 * display; the first failure sets the error text and stops there, so the window, pixel and input
 * methods need a session that started without error. Input methods end with XSync, so the server
 * has processed their requests on return, though the program may not have reacted yet. A separate
 * recorder counts the core requests that clients send to a display.
 */
#include "XvfbSession.h"

#include <cairo.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/record.h>
#include <X11/extensions/scrnsaver.h>

#include <functional>
#include <vector>

namespace tarvello::testing {

namespace {

// Reads a text property of a window, up to 4096 bytes, since the length 1024 is in units of four
// bytes. A missing property leaves `data` null and gives no value.
std::optional<std::string> utf8Property(Display* display, Window window, const char* name) {
    Atom property = XInternAtom(display, name, False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &type, &format, &count,
                           &remaining, &data) != Success ||
        !data)
        return std::nullopt;
    std::string text(reinterpret_cast<char*>(data), count);
    XFree(data);
    return text;
}

// Depth-first search that tests a window before its children and stops at the first match. A
// window without the property does not match even an empty title, because an empty optional
// differs from every string.
std::optional<Window> findByTitle(Display* display, Window parent, const std::string& title) {
    if (utf8Property(display, parent, "_NET_WM_NAME") == title)
        return parent;
    Window root = None;
    Window grandParent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &grandParent, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findByTitle(display, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// Every window below `parent`, depth first.
void collectWindows(Display* display, Window parent, std::vector<Window>& windows) {
    Window root = None;
    Window grandParent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &grandParent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        windows.push_back(children[i]);
        collectWindows(display, children[i], windows);
    }
    if (children)
        XFree(children);
}

}  // namespace

XvfbSession::ShortFolder::ShortFolder() {
    // The path is kept short because a Unix socket's path has room for only 108 bytes on Linux,
    // and sockets are put below this folder. If mkdtemp fails, path_ stays empty, which the
    // session's constructor checks.
    std::string path = "/tmp/tvt-XXXXXX";
    if (::mkdtemp(path.data()))
        path_ = path;
}

XvfbSession::ShortFolder::~ShortFolder() {
    std::error_code error;
    if (!path_.empty())
        std::filesystem::remove_all(path_, error);  // links only: their targets stay
}

XvfbSession::XvfbSession(const std::filesystem::path& directory) {
    runtimeDirectory_ = folder_.path() / "run";
    // The empty path is tested first: without a folder, runtimeDirectory_ would be just "run", and
    // mkdir would create it in the working directory.
    if (folder_.path().empty() || ::mkdir(runtimeDirectory_.c_str(), 0700) != 0) {
        error_ = "no private runtime folder could be made in /tmp";
        return;
    }
    for (const auto& [program, package] : {std::pair{"Xvfb", "xvfb"}, std::pair{"dbus-daemon", "dbus"}}) {
        if (!hasProgram(program)) {
            error_ = missingProgram(program, package);
            return;
        }
    }
    const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
    xvfb_ = std::make_unique<ChildProcess>(
        ChildProcess::Options{{"Xvfb", "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp"},
                              {},
                              directory / "xvfb.log",
                              false,
                              true});
    // With -displayfd, Xvfb picks a free display number itself and writes it once it is ready, so
    // sessions can run side by side. A line of "7" becomes the display name ":7".
    const auto number = xvfb_->readStatusLine(20);
    if (!number || number->empty()) {
        error_ = "Xvfb did not start (see " + (directory / "xvfb.log").string() + ")";
        return;
    }
    displayName_ = ":" + *number;
    bus_ = std::make_unique<ChildProcess>(
        // What the bus starts on demand (the accessibility bus among them) puts its sockets in the
        // session's runtime folder, not in a folder every session on the machine shares.
        ChildProcess::Options{{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
                              {{"XDG_RUNTIME_DIR", runtimeDirectory_.string()}},
                              directory / "dbus.log",
                              true,
                              false});
    // The address that --print-address=1 writes to standard output; waiting for it also means that
    // the bus is listening.
    const auto address = bus_->readLine(20);
    if (!address || address->empty()) {
        error_ = "dbus-daemon did not start";
        return;
    }
    busAddress_ = *address;
    // Windows come and go while the test looks at them: a call about one that is gone just finds nothing.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display_ = XOpenDisplay(displayName_.c_str());
    if (!display_)
        error_ = "the Xvfb display " + displayName_ + " cannot be opened";
}

XvfbSession::~XvfbSession() {
    if (display_)
        XCloseDisplay(display_);
}

std::map<std::string, std::string> XvfbSession::environment() const {
    return {{"DISPLAY", displayName_},
            {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
            {"XDG_RUNTIME_DIR", runtimeDirectory_.string()},
            {"WAYLAND_DISPLAY", ""}};
}

// Needs an open display. The XSync first lets the server finish what was sent on this connection.
std::optional<Window> XvfbSession::findWindow(const std::string& title) const {
    XSync(display_, False);
    return findByTitle(display_, DefaultRootWindow(display_), title);
}

// Finds a dialog by the transient-for hint that names its owner, not by title. The whole tree is
// searched because a window manager may put the dialog inside a frame. Dialogs that exist but are
// hidden are passed over.
std::optional<Window> XvfbSession::findDialogOver(Window parent) const {
    XSync(display_, False);
    std::vector<Window> windows;
    collectWindows(display_, DefaultRootWindow(display_), windows);
    for (Window window : windows) {
        Window owner = None;
        if (XGetTransientForHint(display_, window, &owner) && owner == parent && isViewable(window))
            return window;
    }
    return std::nullopt;
}

// True when the window and all its ancestors are mapped; other windows may still cover it. A
// window that is gone gives false, since the error handler lets the failed call return zero.
bool XvfbSession::isViewable(Window window) const {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

std::optional<WindowArea> XvfbSession::areaOf(Window window) const {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes))
        return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = None;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root instead. Without borders, a window at (5, 20) in a frame at (100, 80)
    // gives (105, 100).
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return WindowArea{x, y, attributes.width, attributes.height};
}

Rgb XvfbSession::pixelAt(int x, int y) const {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {};
    // The screen was started with 24-bit colour, with red in the high byte: 0x336699 gives 51,
    // 102, 153.
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
            static_cast<int>(pixel & 0xff)};
}

std::map<std::string, std::string> XvfbSession::programEnvironment(
    const std::filesystem::path& directory) const {
    auto variables = environment();
    // Each folder stays in `directory`, where the test reads it; the program reaches it by a short link.
    const auto links = folder_.path() / std::to_string(++programs_);
    // The counter gives each call a new folder of links, "1" and then "2", so creating a link does
    // not collide with one from an earlier program.
    std::filesystem::create_directories(links);
    for (const auto& [variable, name] : {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                         std::pair{"XDG_CACHE_HOME", "cache"}}) {
        std::filesystem::create_directories(directory / name);
        // The target is made absolute because a relative one would be resolved from the link's own
        // folder.
        std::filesystem::create_directory_symlink(std::filesystem::absolute(directory / name), links / name);
        variables[variable] = links / name;
    }
    variables["XDG_CURRENT_DESKTOP"] = "";
    // Settings are kept in the program's memory, so the user's stored ones are neither read nor
    // changed.
    variables["GSETTINGS_BACKEND"] = "memory";
    variables["GDK_BACKEND"] = "x11";
    variables["NO_AT_BRIDGE"] = "1";
    variables["GTK_A11Y"] = "none";
    // A GLib critical aborts the program, so that the test that caused it fails.
    variables["G_DEBUG"] = "fatal-criticals";
    return variables;
}

// The area must lie wholly on the screen, otherwise the server refuses and there is no picture.
// Pixels are stored row by row: in an area 200 wide, the one at (3, 2) from its corner has index
// 403.
std::optional<ScreenPicture> XvfbSession::capture(const WindowArea& area) const {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), area.x, area.y, static_cast<unsigned>(area.width),
                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    ScreenPicture picture{area, {}};
    picture.pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            picture.pixels.push_back({static_cast<int>((pixel >> 16) & 0xff),
                                      static_cast<int>((pixel >> 8) & 0xff), static_cast<int>(pixel & 0xff)});
        }
    }
    XDestroyImage(image);
    return picture;
}

bool XvfbSession::saveScreenshot(const WindowArea& area, const std::filesystem::path& png) const {
    const auto picture = capture(area);
    if (!picture)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, area.width, area.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < area.height; ++y) {
        // Rows are found by the stride, which cairo chooses and which may exceed four bytes per
        // pixel.
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < area.width; ++x) {
            // The picture is addressed in screen coordinates, the surface from zero, hence the
            // offset.
            const Rgb& pixel = picture->at(area.x + x, area.y + y);
            row[x] = static_cast<std::uint32_t>(pixel.red << 16 | pixel.green << 8 | pixel.blue);
        }
    }
    // Cairo has to be told that the pixels were written directly and not through its drawing
    // calls.
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, png.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// Fake key events go to whichever window has the focus, so it is set first. `keyName` is a keysym
// name such as "Return". Shift is not derived from it: "A" and "a" share a key, so a capital needs
// `shift`.
void XvfbSession::typeKey(Window window, const char* keyName, bool control, bool shift) const {
    XSetInputFocus(display_, window, RevertToParent, CurrentTime);
    std::vector<KeyCode> held;
    if (control)
        held.push_back(XKeysymToKeycode(display_, XK_Control_L));
    if (shift)
        held.push_back(XKeysymToKeycode(display_, XK_Shift_L));
    const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(keyName));
    for (KeyCode code : held)
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    // Modifiers are released in reverse, as by hand: Control down, Shift down, key down, key up,
    // Shift up, Control up. One left down would affect later input.
    for (auto code = held.rbegin(); code != held.rend(); ++code)
        XTestFakeKeyEvent(display_, *code, False, CurrentTime);
    XSync(display_, False);
}

// Takes screen coordinates. The click lands on the topmost window at that point, so a covered
// window has to be raised first.
void XvfbSession::click(int x, int y) const {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void XvfbSession::raise(Window window) const {
    XRaiseWindow(display_, window);
    XSync(display_, False);
}

// Sends the message a window manager sends when the close button is pressed. It is a request: the
// program may ask the user first or stay open, so the window can still be there on return.
void XvfbSession::requestClose(Window window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
}

void XvfbSession::setScreenSaverTimeout(int seconds) const {
    XSetScreenSaver(display_, seconds, 0, DefaultBlanking, DefaultExposures);
    // Ends blanking that is already active and restarts the idle time, so the new timeout counts
    // from here.
    XForceScreenSaver(display_, ScreenSaverReset);
    XSync(display_, False);
}

// False also when the server cannot tell, for example without the screen saver extension.
bool XvfbSession::screenSaverActive() const {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    const bool active = info && XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info) &&
                        info->state == ScreenSaverOn;
    XFree(info);
    return active;
}

// No value means that the server has no DPMS or did not answer, which differs from DPMS being off.
std::optional<bool> XvfbSession::dpmsEnabled() const {
    int event = 0;
    int error = 0;
    CARD16 level = 0;
    BOOL enabled = False;
    if (!DPMSQueryExtension(display_, &event, &error) || !DPMSInfo(display_, &level, &enabled))
        return std::nullopt;
    return enabled != False;
}

// Recording needs two connections: the enabling call blocks on data_ until recording ends, so
// control_ has to be free to end it.
XRequestRecorder::XRequestRecorder(const std::string& displayName) {
    control_ = XOpenDisplay(displayName.c_str());
    data_ = XOpenDisplay(displayName.c_str());
    int major = 0;
    int minor = 0;
    if (!control_ || !data_ || !XRecordQueryVersion(control_, &major, &minor)) {
        error_ = "the X server cannot record requests";
        return;
    }
    XRecordRange* range = XRecordAllocRange();
    // The core protocol's requests (asking for the extensions' as well brings Xvfb down).
    range->core_requests.first = 1;
    range->core_requests.last = 127;
    // This takes in the test's own connections too: an XSync made while recording adds a
    // GetInputFocus request to the counts.
    XRecordClientSpec clients = XRecordAllClients;
    context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
    XFree(range);
    // The context must exist on the server before the other connection enables it, as requests on
    // separate connections have no order between them.
    XSync(control_, False);
    if (!context_) {
        error_ = "no recording context";
        return;
    }
    thread_ = std::thread([this] {
        XRecordEnableContext(
            data_, context_,
            [](XPointer self, XRecordInterceptData* data) {
                auto* recorder = reinterpret_cast<XRequestRecorder*>(self);
                // Start and end notices carry no request and are skipped. The first byte of a core
                // request is its opcode, which is the key of the counts.
                if (data->category == XRecordFromClient && data->data) {
                    std::lock_guard lock(recorder->mutex_);
                    ++recorder->counts_[data->data[0]];
                }
                // Each delivery belongs to the callback, counted or not, and would leak if not
                // freed.
                XRecordFreeData(data);
            },
            reinterpret_cast<XPointer>(this));
    });
}

XRequestRecorder::~XRequestRecorder() {
    // First, because the thread still uses data_, the context and the counts.
    stop();
    if (context_)
        XRecordFreeContext(control_, context_);
    if (data_)
        XCloseDisplay(data_);
    if (control_)
        XCloseDisplay(control_);
}

// Can be called again or after a failed start: without a running thread it returns at once. The
// counts stay readable afterwards.
void XRequestRecorder::stop() {
    if (!thread_.joinable())
        return;
    XRecordDisableContext(control_, context_);
    // Pushes the disable request out of Xlib's buffer; left there, the thread would not return and
    // join would hang.
    XSync(control_, False);
    thread_.join();
}

// Returns a copy made under the lock, because the thread may be counting meanwhile.
std::map<int, int> XRequestRecorder::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

// Sums one such copy, so the total belongs to a single moment: {1: 2, 12: 3} gives 5.
int XRequestRecorder::total() const {
    int total = 0;
    for (const auto& [opcode, count] : counts())
        total += count;
    return total;
}

}  // namespace tarvello::testing
