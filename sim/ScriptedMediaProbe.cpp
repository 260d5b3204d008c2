/*
 * Looks up the scripted answer for a file and schedules it on the loop, sharing a CancelState
 * between that step and the returned handle. Cancelling before the answer raises the abandoned
 * count.
 */
#include "sim/ScriptedMediaProbe.h"

#include <memory>
#include <utility>

namespace tarvello {

MediaProbeCall ScriptedMediaProbe::probeDuration(const std::filesystem::path& file,
                                                 std::function<void(Result<double>)> completion) {
    probes_.push_back(file);
    Answer answer{Result<double>(makeError("unreadable media file: " + file.string())), 0};
    if (auto found = answers_.find(file); found != answers_.end())
        answer = found->second;

    auto state = std::make_shared<CancelState>();
    auto step = std::make_shared<WorkItem>();
    // Without a result nothing is scheduled and the completion is never called; finished stays
    // false, so cancelling such a probe counts as abandoning it.
    if (answer.result) {
        *step = loop_.postAfter(
            answer.delay, [state, result = *answer.result, completion = std::move(completion)]() mutable {
                if (state->cancelled)
                    return;
                // Set first, so a cancel from within the completion is not counted as abandoned.
                state->finished = true;
                auto done = std::move(completion);
                done(std::move(result));
            });
    }
    std::weak_ptr<CancelState> weak = state;
    state->onCancel = [weak, step, abandoned = abandoned_] {
        auto current = weak.lock();
        if (current && current->finished)
            return;
        ++*abandoned;
        step->cancel();
    };
    return MediaProbeCall(std::move(state));
}

}  // namespace tarvello
