/*
 * Answers requests from tables keyed by the exact URL, with no network behind them. send() and
 * download() record the request, choose a script and schedule the answer on the loop. The
 * scheduled steps of a call share one CancelState with the returned handle: each step checks it
 * for cancellation, and the last one marks it finished before running the completion.
 */
#include "sim/ScriptedHttp.h"

#include <fstream>
#include <memory>

namespace tarvello {

namespace {
// One handle for work made of several scheduled steps: cancelling it cancels them all.
HttpCall combined(std::vector<std::shared_ptr<WorkItem>> steps, std::shared_ptr<CancelState> state) {
    // After completion nothing is left to cancel (and the completion may be running right now).
    std::weak_ptr<CancelState> weak = state;
    // This closure is stored in the state itself, so it holds the state weakly; a strong pointer
    // would form a cycle and keep both alive.
    state->onCancel = [weak, steps = std::move(steps)] {
        auto current = weak.lock();
        if (current && current->finished)
            return;
        for (auto& step : steps)
            step->cancel();
    };
    return HttpCall(std::move(state));
}
}  // namespace

void ScriptedHttp::script(const std::string& url, HttpResponse response, double delay) {
    replies_[url].push_back({std::move(response), delay});
}

void ScriptedHttp::scriptJson(const std::string& url, const std::string& body, double delay) {
    HttpResponse response;
    response.status = 200;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body;
    script(url, std::move(response), delay);
}

void ScriptedHttp::scriptDownload(const std::string& url, DownloadScript download) {
    // A second script for the same URL replaces the first, and download() does not use it up, so
    // repeated downloads get the same answer.
    downloadScripts_[url] = std::move(download);
}

HttpCall ScriptedHttp::send(HttpRequest request, std::function<void(HttpResponse)> completion) {
    requests_.push_back(request);
    Reply reply;
    auto found = replies_.find(request.url);
    // An unscripted URL is answered with a transport failure, still through the loop, after
    // Reply's default delay of 0.
    if (found == replies_.end() || found->second.empty()) {
        reply.response.failure = HttpFailure::transport;
        reply.response.errorMessage = "no scripted reply for " + request.url;
    } else {
        reply = found->second.front();
        // The last reply is not popped: with A and B queued, the first request gets A, the second
        // and later ones get B.
        if (found->second.size() > 1)
            found->second.pop_front();
    }
    auto state = std::make_shared<CancelState>();
    auto step = std::make_shared<WorkItem>();
    *step = loop_.postAfter(reply.delay,
                            [state, response = reply.response, completion = std::move(completion)]() mutable {
                                if (state->cancelled)
                                    return;
                                // Set before the completion runs, so that a cancel from inside it
                                // returns early in combined()'s closure.
                                state->finished = true;
                                // The local keeps the callable alive during the call even if this
                                // step's closure is destroyed meanwhile.
                                auto done = std::move(completion);
                                done(response);
                            });
    return combined({step}, state);
}

HttpCall ScriptedHttp::download(DownloadRequest request, std::function<void(DownloadProgress)> progress,
                                std::function<void(DownloadResponse)> completion) {
    downloads_.push_back(request);
    DownloadScript script;
    if (auto found = downloadScripts_.find(request.url); found != downloadScripts_.end()) {
        // A copy, so scripting the URL again does not alter a download already under way.
        script = found->second;
    } else {
        script.failure = HttpFailure::transport;
    }
    auto state = std::make_shared<CancelState>();
    std::vector<std::shared_ptr<WorkItem>> steps;
    const auto total = static_cast<std::int64_t>(script.content.size());
    // A scripted failure reports no progress. A download over maxBytes still does, because the
    // limit is checked only in the final step.
    if (script.failure == HttpFailure::none && progress && script.progressSteps > 0) {
        // Dividing the delay by one more than the step count puts the last report before the
        // completion: a delay of 10 with 4 steps reports at 2, 4, 6 and 8 and completes at 10.
        for (int i = 1; i <= script.progressSteps; ++i) {
            auto step = std::make_shared<WorkItem>();
            // Multiplying before dividing makes the last report equal the total: 10 bytes in 4
            // steps give 2, 5, 7 and 10.
            const std::int64_t received = total * i / script.progressSteps;
            *step = loop_.postAfter(script.delay * i / (script.progressSteps + 1),
                                    [state, progress, received, total] {
                                        if (!state->cancelled)
                                            progress(DownloadProgress{received, total});
                                    });
            steps.push_back(step);
        }
    }
    auto finish = std::make_shared<WorkItem>();
    *finish = loop_.postAfter(
        script.delay, [state, script, destination = request.destination, maxBytes = request.maxBytes,
                       completion = std::move(completion)]() mutable {
            if (state->cancelled)
                return;
            state->finished = true;
            DownloadResponse response;
            response.failure = script.failure;
            if (script.failure != HttpFailure::none) {
                response.errorMessage = "scripted failure";
                auto done = std::move(completion);
                done(response);
                return;
            }
            response.status = script.status;
            // A size equal to the limit passes. One byte more fails before the destination is
            // opened, so a file already there stays as it was.
            if (maxBytes && static_cast<std::int64_t>(script.content.size()) > *maxBytes) {
                response.failure = HttpFailure::tooLarge;
                response.errorMessage = "download larger than " + std::to_string(*maxBytes) + " bytes";
                auto done = std::move(completion);
                done(response);
                return;
            }
            std::ofstream out(destination, std::ios::binary | std::ios::trunc);
            out << script.content;
            // A stream that could not be opened stays failed through the insertion, so a missing
            // directory ends up here too.
            if (!out) {
                response.failure = HttpFailure::file;
                response.errorMessage = "cannot write the destination";
            } else {
                response.bytes = static_cast<std::int64_t>(script.content.size());
            }
            // Closing flushes the buffer before the completion can look at the file.
            out.close();
            auto done = std::move(completion);
            done(response);
        });
    steps.push_back(finish);
    return combined(std::move(steps), state);
}

}  // namespace tarvello
