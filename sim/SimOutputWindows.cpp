/*
 * Writes down what is asked of output windows. The factory and each window share one record, which
 * the factory keeps, so it can still be read after the window is gone. The failure flag is shared
 * too, so a change reaches windows already made.
 */
#include "sim/SimOutputWindows.h"

namespace tarvello {

namespace {

class SimOutputWindow final : public OutputWindow {
  public:
    SimOutputWindow(std::shared_ptr<SimOutputWindowRecord> record, std::shared_ptr<const bool> showFails)
        : record_(std::move(record)), showFails_(std::move(showFails)) {}
    ~SimOutputWindow() override {
        record_->closed = true;
        record_->visible = false;
        // The record outlives the window, so the handler and what it captured are let go here.
        record_->onCloseRequest = nullptr;
    }

    bool present(const OutputWindowPlacement& placement) override {
        record_->placements.push_back(placement);
        // The placement stays recorded even when showing fails. The flag is read on each call, so
        // a later present() can succeed.
        record_->visible = !*showFails_;
        return record_->visible;
    }
    void hide() override {
        ++record_->hides;
        record_->visible = false;
    }

  private:
    std::shared_ptr<SimOutputWindowRecord> record_;
    std::shared_ptr<const bool> showFails_;
};

}  // namespace

std::unique_ptr<OutputWindow> SimOutputWindows::make(const OutputWindowDescription& description,
                                                     std::function<void()> onCloseRequest) {
    auto record = std::make_shared<SimOutputWindowRecord>();
    record->description = description;
    record->onCloseRequest = std::move(onCloseRequest);
    windows_.push_back(record);
    return std::make_unique<SimOutputWindow>(record, showFails_);
}

void SimOutputWindows::pressCloseButton() {
    if (windows_.empty() || windows_.back()->closed)
        return;
    // A copy: the handler may destroy the window and with it the stored handler.
    auto handler = windows_.back()->onCloseRequest;
    if (handler)
        handler();
}

}  // namespace tarvello
