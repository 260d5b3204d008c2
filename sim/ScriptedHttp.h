// The Http port for tests and headless runs: replies are scripted per URL and delivered on the loop after
// their delay (virtual time on the simulated loop). Every request is recorded.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/Http.h"

namespace tarvello {

class ScriptedHttp final : public Http {
  public:
    explicit ScriptedHttp(MainLoop& loop) : loop_(loop) {}

    struct Reply {
        HttpResponse response;
        double delay = 0;
    };
    struct DownloadScript {
        int status = 200;
        std::string content;
        HttpFailure failure = HttpFailure::none;
        double delay = 0;
        int progressSteps = 4;  // progress reports spread over the delay
    };

    // Queues the next reply for `url`; the last one stays for later requests when the queue runs dry.
    void script(const std::string& url, HttpResponse response, double delay = 0);
    // A JSON reply with status 200 and content type "application/json".
    void scriptJson(const std::string& url, const std::string& body, double delay = 0);
    void scriptDownload(const std::string& url, DownloadScript download);

    const std::vector<HttpRequest>& requests() const { return requests_; }
    const std::vector<DownloadRequest>& downloads() const { return downloads_; }
    // Forgets the recorded requests and downloads (long simulated runs).
    void clearRecords() {
        requests_.clear();
        downloads_.clear();
    }

    HttpCall send(HttpRequest request, std::function<void(HttpResponse)> completion) override;
    HttpCall download(DownloadRequest request, std::function<void(DownloadProgress)> progress,
                      std::function<void(DownloadResponse)> completion) override;

  private:
    MainLoop& loop_;
    std::map<std::string, std::deque<Reply>> replies_;
    std::map<std::string, DownloadScript> downloadScripts_;
    std::vector<HttpRequest> requests_;
    std::vector<DownloadRequest> downloads_;
};

}  // namespace tarvello
