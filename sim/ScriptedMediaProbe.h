// The media probe for tests and headless runs: answers are scripted per file and delivered on the loop after
// their delay. Every probe is recorded, and so is every probe abandoned before its answer.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "base/MainLoop.h"
#include "platform/MediaProbe.h"

namespace tarvello {

class ScriptedMediaProbe final : public MediaProbe {
  public:
    explicit ScriptedMediaProbe(MainLoop& loop) : loop_(loop) {}

    struct Answer {
        std::optional<Result<double>> result;  // nothing: the probe never answers (a file that hangs)
        double delay = 0;
    };
    // How probes of `file` answer; an unscripted file fails as unreadable.
    void script(const std::filesystem::path& file, Answer answer) { answers_[file] = std::move(answer); }

    const std::vector<std::filesystem::path>& probes() const { return probes_; }
    int abandoned() const { return *abandoned_; }

    MediaProbeCall probeDuration(const std::filesystem::path& file,
                                 std::function<void(Result<double>)> completion) override;

  private:
    MainLoop& loop_;
    std::map<std::filesystem::path, Answer> answers_;
    std::vector<std::filesystem::path> probes_;
    // Shared with the handles, which may outlive the probe.
    std::shared_ptr<int> abandoned_ = std::make_shared<int>(0);
};

}  // namespace tarvello
