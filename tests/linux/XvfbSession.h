// A private desktop session for a test: an Xvfb server of its own with one 1920x1080 monitor, a D-Bus
// session bus of its own and a runtime folder of its own, with nothing else on them (no window manager, no
// screen saver, no session manager). Its folders lie under a short private folder in the system's
// temporary folder: sockets go there, and a socket's address holds at most 107 bytes, however long the
// path of the checkout that runs the test. Also what a test does on that display from outside the program:
// finding windows by title, reading their pixels, typing keys, clicking and asking windows to close, as a
// window manager would.
#pragma once

#include <X11/Xlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace tarvello::testing {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    int brightness() const { return (red + green + blue) / 3; }
};

struct WindowArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A copy of what an area of the screen showed, addressed in screen coordinates.
struct ScreenPicture {
    WindowArea area;
    std::vector<Rgb> pixels;  // row by row

    bool contains(int x, int y) const {
        return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
    }
    const Rgb& at(int x, int y) const {
        return pixels[static_cast<std::size_t>((y - area.y) * area.width + (x - area.x))];
    }
};

// Counts the core requests that every client of an X server makes, through the server's RECORD extension,
// from construction until `stop`.
class XRequestRecorder {
  public:
    // Check `error()` before use: empty when recording.
    explicit XRequestRecorder(const std::string& displayName);
    ~XRequestRecorder();
    XRequestRecorder(const XRequestRecorder&) = delete;
    XRequestRecorder& operator=(const XRequestRecorder&) = delete;

    const std::string& error() const { return error_; }
    // Ends the recording; the counts stay.
    void stop();
    // Requests by major opcode.
    std::map<int, int> counts() const;
    int total() const;

  private:
    std::string error_;
    Display* control_ = nullptr;
    Display* data_ = nullptr;
    unsigned long context_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<int, int> counts_;
};

class XvfbSession {
  public:
    static constexpr int screenWidth = 1920;
    static constexpr int screenHeight = 1080;

    // Check `error()` before use: empty when both servers run.
    explicit XvfbSession(const std::filesystem::path& directory);
    ~XvfbSession();
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    const std::string& error() const { return error_; }
    // DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR of the session, for the programs that run in it.
    std::map<std::string, std::string> environment() const;
    // That, for a desktop program with its home and XDG folders in `directory` ("home", "config", "cache"),
    // reached through short links, on X11, with no desktop settings, accessibility bus or settings program
    // of its own.
    std::map<std::string, std::string> programEnvironment(const std::filesystem::path& directory) const;

    // The top-level window whose title is `title`; nothing when there is none.
    std::optional<Window> findWindow(const std::string& title) const;
    // A shown window that is transient for `parent` (a dialog over it); nothing when there is none.
    std::optional<Window> findDialogOver(Window parent) const;
    bool isViewable(Window window) const;
    std::optional<WindowArea> areaOf(Window window) const;
    // The colour at a point of the screen as it shows now.
    Rgb pixelAt(int x, int y) const;
    // What `area` of the screen shows now; nothing when it cannot be read.
    std::optional<ScreenPicture> capture(const WindowArea& area) const;
    // Writes what `area` of the screen shows now as a PNG file; false when it cannot.
    bool saveScreenshot(const WindowArea& area, const std::filesystem::path& png) const;
    // Gives `window` the keyboard focus and types the key with Control and Shift held as asked.
    void typeKey(Window window, const char* keyName, bool control, bool shift) const;
    // Moves the pointer to a point of the screen and clicks its first button there. The window that takes
    // the click is the one the server routes pointer input to at that point.
    void click(int x, int y) const;
    // Puts `window` above the others, as a window manager does with a window clicked on.
    void raise(Window window) const;
    // The window manager's close request (WM_DELETE_WINDOW), as a click on the close button sends it.
    void requestClose(Window window) const;

    // The server's own blanking, as any client sees it. The screen saver starts after `seconds` without
    // input (0: never; negative: the server's default), counted from now.
    void setScreenSaverTimeout(int seconds) const;
    bool screenSaverActive() const;
    // Whether display power management is on; nothing when the server has no DPMS.
    std::optional<bool> dpmsEnabled() const;
    // The display's name, for another client of the session's server.
    const std::string& displayName() const { return displayName_; }

  private:
    // A folder made for the session under /tmp (mode 0700), removed with its contents when it goes.
    class ShortFolder {
      public:
        ShortFolder();
        ~ShortFolder();
        ShortFolder(const ShortFolder&) = delete;
        ShortFolder& operator=(const ShortFolder&) = delete;
        // Empty when it could not be made.
        const std::filesystem::path& path() const { return path_; }

      private:
        std::filesystem::path path_;
    };

    ShortFolder folder_;
    std::filesystem::path runtimeDirectory_;
    mutable int programs_ = 0;
    std::string error_;
    std::string displayName_;
    std::string busAddress_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> bus_;
    Display* display_ = nullptr;
};

}  // namespace tarvello::testing
