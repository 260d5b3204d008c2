// The service link and an application state on the simulated ports, with a scripted service.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Log.h"
#include "engine/AppState.h"
#include "fixtures/SyncReplies.h"
#include "model/PersistedData.h"
#include "service/ServiceLinkImpl.h"
#include "sim/MemorySavedStateStore.h"
#include "sim/MemorySettings.h"
#include "sim/ScriptedHttp.h"
#include "sim/ScriptedNetworkPath.h"
#include "sim/SimMainLoop.h"
#include "sim/SimSystemEvents.h"
#include "sim/TempFiles.h"

namespace tarvello::testing {

// reply, replyStatus and sent put this in front of their paths; download addresses are given in
// full.
inline const std::string apiBase = "https://api.example.test/api";

// Passing std::nullopt leaves the activationCode key out of the reply instead of sending it as
// null, which is how startPaired answers for a paired screen.
inline nlohmann::json activationReply(bool activated, std::optional<std::string> code = "ABC123") {
    nlohmann::json reply = {{"activated", activated}, {"screenId", "screen-1"}, {"name", "Lobby"}};
    if (code)
        reply["activationCode"] = *code;
    return reply;
}

inline nlohmann::json statusReply(std::int64_t version, bool needsUpdate = false,
                                  std::optional<std::string> remotePlay = std::nullopt) {
    nlohmann::json reply = {{"needsUpdate", needsUpdate}, {"version", version}};
    if (remotePlay)
        reply["remotePlay"] = *remotePlay;
    return reply;
}

// Sync data with playlists "p1" and "p2" and one event of "p1".
inline nlohmann::json syncData(std::int64_t version = 5) {
    return syncReply(
        version,
        {{{"id", "p1"}, {"name", "One"}, {"updatedAt", "2024-01-01T00:00:00Z"}},
         {{"id", "p2"}, {"name", "Two"}, {"updatedAt", "2024-01-01T00:00:00Z"}}},
        {{{"id", "e1"}, {"day", "MONDAY"}, {"time", "2024-01-01T09:00:00Z"}, {"playlistId", "p1"}}});
}

// The place in the playlist comes from `sort`, not from the order in the reply, so a test may list
// its items in another order on purpose.
inline nlohmann::json item(const std::string& id, const std::string& playlist, std::int64_t sort,
                           const std::string& mediaId) {
    return {
        {"id", id}, {"playlistId", playlist}, {"sort", sort}, {"nextAction", "next"}, {"mediaId", mediaId}};
}

// A type other than "image" gets the file type "mp4", audio included. The size travels as a
// decimal string, and serveMediaFiles turns it back into a number to make a body of just that
// length. In the cache the record "m1" becomes file-m1.mp4 with file-m1_thumb.png beside it.
inline nlohmann::json mediaRecord(const std::string& id, const std::string& type = "video",
                                  std::size_t size = 10) {
    return {{"id", id},
            {"name", "Name " + id},
            {"fileId", "file-" + id},
            {"fileType", type == "image" ? "png" : "mp4"},
            {"mediaType", type},
            {"size", std::to_string(size)},
            {"thumbnailCount", 1},
            {"thumbnailUrl", "https://cdn.test/thumb/" + id},
            {"mediaUrl", "https://cdn.test/media/" + id}};
}

// The scripted client, except that the next `throwsLeft` JSON calls throw instead of starting. `onCall` sees
// the address of every call and download as it starts.
class ThrowingHttp final : public Http {
  public:
    explicit ThrowingHttp(ScriptedHttp& inner) : inner_(inner) {}
    int throwsLeft = 0;
    std::function<void(const std::string& url)> onCall;

    HttpCall send(HttpRequest request, std::function<void(HttpResponse)> completion) override {
        // The hook runs ahead of the throw, so it also sees a call that then fails to start.
        if (onCall)
            onCall(request.url);
        if (throwsLeft > 0) {
            --throwsLeft;
            throw std::runtime_error("the call could not be started");
        }
        return inner_.send(std::move(request), std::move(completion));
    }
    // Downloads are passed on even while throwsLeft is above zero, and they do not use it up.
    HttpCall download(DownloadRequest request, std::function<void(DownloadProgress)> progress,
                      std::function<void(DownloadResponse)> completion) override {
        if (onCall)
            onCall(request.url);
        return inner_.download(std::move(request), std::move(progress), std::move(completion));
    }

  private:
    ScriptedHttp& inner_;
};

// Members are declared in the order they need each other: http takes the loop, apiHttp wraps http,
// the monitor takes the path. The unique_ptr members and the destructor rule out copying and
// moving, so the `this` captured in the constructor stays valid.
struct SyncHarness {
    SimMainLoop loop;
    MemorySettings settings;
    MemorySavedStateStore savedState;
    TempFiles files;
    SimSystemEvents systemEvents;
    ScriptedHttp http{loop};
    ThrowingHttp apiHttp{http};
    ScriptedNetworkPath path{loop};
    NetworkMonitor monitor{path};
    std::unique_ptr<API> api;
    MediaCache cache{files};
    // Read anew at each call of the function given to the link, so a test can change it after the
    // harness is built.
    std::uint64_t randomValue = 0;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ServiceLinkImpl> link;
    ConsoleCapture console{std::getenv("SYNC_ECHO") != nullptr};

    explicit SyncHarness(SystemFacts facts = {"12.0.0", "kiosk", "PC"}) {
        Info info;
        info.bundleIdentifier = "app.tarvello";
        // apiHttp fills both client slots, so calls made through either one pass the wrapper
        // before they reach http, which records them.
        api = std::make_unique<API>(
            ApiDependencies{loop, apiHttp, apiHttp, settings, info,
                            EndpointConfiguration{apiBase, "https://activate.test", false},
                            "https://app.example.test/", std::move(facts), &monitor});
        link = std::make_unique<ServiceLinkImpl>(ServiceLinkPorts{loop, files, settings, *api, monitor, cache,
                                                                  [this] { return randomValue; },
                                                                  [] { return Calendar("UTC"); }});
    }
    // Resetting both in the destructor's body ends them while the other members are still alive.
    // Left to the implicit order, console, declared last, would be destroyed before them.
    ~SyncHarness() {
        link.reset();  // its tasks hold the state
        state.reset();
    }

    ServiceLinkImpl& service() { return *link; }

    void reply(const std::string& path, const nlohmann::json& body, double delay = 0) {
        http.scriptJson(apiBase + path, body.dump(), delay);
    }
    void replyStatus(const std::string& path, int status, double delay = 0) {
        HttpResponse response;
        response.status = status;
        response.headers = {{"Content-Type", "application/json"}};
        response.body = R"({"error": "no"})";
        http.script(apiBase + path, response, delay);
    }
    // The usual replies of a paired screen with content `items` and `media` (not "/sync/check"). A scripted
    // path answers its replies in order and repeats the last one, so tests script a path's sequence up front.
    void serveContent(const nlohmann::json& items, const nlohmann::json& media, std::int64_t version = 5) {
        // A test that wants a different first answer scripts it before this call: a 500 set
        // earlier for "/sync/items" is answered first, and the good reply queued here comes
        // second.
        reply("/sync/", syncData(version));
        reply("/sync/items", {{"items", items}});
        reply("/sync/media", {{"media", media}, {"externalMedia", nlohmann::json::array()}});
        reply("/sync/mediaStatus", nlohmann::json::object());
        reply("/sync/finished", nlohmann::json::object());
        reply("/sync/failed", nlohmann::json::object());
    }
    // The ten bytes of default content match mediaRecord's default size.
    void serveFile(const std::string& url, std::string content = "0123456789", double delay = 0) {
        ScriptedHttp::DownloadScript script;
        script.content = std::move(content);
        script.delay = delay;
        http.scriptDownload(url, script);
    }
    void serveMediaFiles(const nlohmann::json& media, double delay = 0) {
        for (const auto& record : media) {
            serveFile(record["mediaUrl"], std::string(std::stoul(record["size"].get<std::string>()), 'x'),
                      delay);
            // A thumbnail is five bytes whatever the record's size, which sums of disk space have
            // to count in.
            serveFile(record["thumbnailUrl"], "thumb", delay);
        }
    }

    // Builds the state on `saved` content and lets its first turn run.
    void start(std::optional<PersistedData> saved = std::nullopt) {
        if (saved) {
            // A fatal assertion in a helper only returns from the helper: after a failed save
            // `state` stays null and the test body goes on.
            ASSERT_TRUE(savedState.save(encodePersistedData(*saved).value()));
        }
        state = std::make_unique<AppState>(AppStatePorts{loop, settings, savedState, files, systemEvents,
                                                         *link, nullptr, [] { return Calendar("UTC"); },
                                                         [] { return std::uint64_t{4}; }});
        loop.runUntilIdle();
    }

    // Requests sent to `path`, in order.
    std::vector<HttpRequest> sent(const std::string& path) const {
        std::vector<HttpRequest> out;
        for (const auto& request : http.requests()) {
            // The whole address has to match, so asking for "/sync/" does not count "/sync/items"
            // as well.
            if (request.url == apiBase + path)
                out.push_back(request);
        }
        return out;
    }
    // Gives JSON null if nothing was sent to the path or its last request had no body, so a
    // comparison with an expected object fails as a plain mismatch instead of throwing.
    nlohmann::json lastBody(const std::string& path) const {
        auto requests = sent(path);
        if (requests.empty() || !requests.back().body)
            return nullptr;
        return nlohmann::json::parse(*requests.back().body);
    }
    std::size_t count(const std::string& path) const { return sent(path).size(); }
    bool printed(const std::string& text) const { return console.contains(text); }
};

// The version shows whether a run's sync data was stored: syncData sends 5 by default, so a screen
// saved at 4 still has 4 if that stage never landed.
inline PersistedData pairedScreen(std::int64_t version = 5) {
    PersistedData data;
    data.screen.id = "screen-1";
    data.screen.version = version;
    Account account;
    account.id = "acc";
    account.name = "Account";
    data.account = account;
    return data;
}

}  // namespace tarvello::testing
