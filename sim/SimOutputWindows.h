// Output windows that record what the shell asked of them. The test reads the last window's record, makes
// it fail to show, or presses its close button.
#pragma once

#include <memory>
#include <vector>

#include "platform/OutputWindow.h"

namespace tarvello {

struct SimOutputWindowRecord {
    OutputWindowDescription description;
    bool visible = false;
    std::vector<OutputWindowPlacement> placements;
    int hides = 0;
    bool closed = false;  // the window object was destroyed
    std::function<void()> onCloseRequest;
};

class SimOutputWindows final : public OutputWindows {
  public:
    std::unique_ptr<OutputWindow> make(const OutputWindowDescription& description,
                                       std::function<void()> onCloseRequest) override;

    // While set, a presented window stays invisible (the desktop refused to map it).
    void setShowFails(bool fails) { *showFails_ = fails; }

    // Every window made so far, oldest first.
    const std::vector<std::shared_ptr<SimOutputWindowRecord>>& windows() const { return windows_; }
    // The newest window; null before the first.
    const SimOutputWindowRecord* last() const { return windows_.empty() ? nullptr : windows_.back().get(); }
    // The close button of the newest open window: refused, its handler runs.
    void pressCloseButton();

  private:
    std::vector<std::shared_ptr<SimOutputWindowRecord>> windows_;
    std::shared_ptr<bool> showFails_ = std::make_shared<bool>(false);
};

}  // namespace tarvello
