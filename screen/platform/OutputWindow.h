// The output window port: the one window that shows the presentation to the audience. The window's content
// (the presentation) is the implementation's business; the shell only decides where and how it shows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Displays.h"

namespace tarvello {

enum class OutputWindowMode {
    // Undecorated, over the monitor's whole frame, above other windows, on every workspace, left out of
    // window cycling, letting input through, never hidden with the application.
    fullScreen,
    // An ordinary titled, closable, resizable window at the normal level, at the given frame.
    windowed,
};

struct OutputWindowPlacement {
    OutputWindowMode mode = OutputWindowMode::windowed;
    std::string displayId;
    DisplayRect frame;
    bool operator==(const OutputWindowPlacement&) const = default;
};

class OutputWindow {
  public:
    // Destroying the window closes it for good.
    virtual ~OutputWindow() = default;

    // Applies the placement, lays the window out at once and raises it without taking the focus. Answers
    // whether the window is visible afterwards.
    virtual bool present(const OutputWindowPlacement& placement) = 0;
    // Takes the window off the screen; it keeps its content and can be presented again.
    virtual void hide() = 0;
};

struct OutputWindowDescription {
    std::string title;
    int width = 0;  // the first content size, before any placement
    int height = 0;
};

class OutputWindows {
  public:
    virtual ~OutputWindows() = default;

    // Makes the window hidden, titled, closable and resizable, on black. Its close button never closes it:
    // the close is refused and `onCloseRequest` runs on the main loop instead.
    virtual std::unique_ptr<OutputWindow> make(const OutputWindowDescription& description,
                                               std::function<void()> onCloseRequest) = 0;
};

}  // namespace tarvello
