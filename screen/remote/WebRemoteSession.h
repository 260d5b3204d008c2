// The application's side of the conversation with the control page. It pushes the page a full "state" when
// anything the page shows changed, "progress" when only the playing item moved on and "heartbeat"
// otherwise, at least once per heartbeat interval while a page is connected; and it answers the page's
// "ping", "command" and "playlist" requests. Every message is one canonical JSON envelope numbered by one
// sequence for the session's whole life, across reconnections.
//
// Knows nothing of the web view: a client is a send function that takes the bytes of one message.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Guard.h"
#include "base/JsonCodec.h"
#include "base/MainLoop.h"
#include "base/Signal.h"
#include "remote/WebRemoteAnalyticsSettings.h"
#include "remote/WebRemoteCatalog.h"

namespace tarvello {

class AppState;

class WebRemoteSession {
  public:
    using SendFunction = std::function<void(const std::string& message)>;

    static constexpr std::size_t maxMessageBytes = 16384;
    static constexpr std::size_t maxRequestIdBytes = 128;

    // The state and the catalog must outlive the session.
    WebRemoteSession(AppState& state, WebRemoteCatalog& catalog, WebRemoteAnalyticsSettings analytics,
                     double heartbeatInterval);
    WebRemoteSession(const WebRemoteSession&) = delete;
    WebRemoteSession& operator=(const WebRemoteSession&) = delete;
    ~WebRemoteSession();

    // A random UUID in upper-case text, fixed for the session's life.
    const std::string& sessionId() const { return sessionId_; }
    std::int64_t sequence() const { return sequence_; }
    std::int64_t catalogRevision() const { return catalogRevision_; }
    bool isObserving() const { return !observations_.empty(); }

    // Registers the client and sends it one "state" before returning its id. The first client starts the
    // observation of the state and the heartbeat.
    std::string addClient(SendFunction send);
    // The last client's removal stops the observation and forgets what was sent.
    void removeClient(const std::string& clientId);
    // Reads and answers one request of the client; a client that is not registered gets no answer.
    void receive(std::string_view bytes, const std::string& clientId);

  private:
    void send(std::string_view type, Json data, const std::optional<std::string>& requestId = std::nullopt,
              std::optional<int> status = std::nullopt, const std::string* recipient = nullptr);
    Json stateObject() const;
    void refresh();
    void scheduleRefresh();
    void catalogChanged();
    void startObserving();
    void stopObserving();
    void answerCommand(std::string_view bytes, const std::string& requestId, const std::string& clientId);
    void answerPlaylist(const std::optional<std::string>& playlistId, const std::string& requestId,
                        const std::string& clientId);

    AppState& state_;
    WebRemoteCatalog& catalog_;
    WebRemoteAnalyticsSettings analytics_;
    double heartbeatInterval_;
    std::string sessionId_;
    std::int64_t sequence_ = 0;
    std::map<std::string, SendFunction> clients_;
    std::vector<Subscription> observations_;
    Timer timer_;
    bool refreshScheduled_ = false;
    std::optional<std::string> lastContent_;
    std::optional<std::string> lastProgress_;
    std::int64_t catalogRevision_ = 0;
    // Queued refreshes hold this weakly: one that runs after the session is gone does nothing.
    Lifetime lifetime_;
};

}  // namespace tarvello
