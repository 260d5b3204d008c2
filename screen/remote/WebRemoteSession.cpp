/*
 * Keeps connected clients in step with the application state. Signals from the state, the players
 * and the catalog queue a refresh on the main loop, while a repeating timer calls refresh
 * directly. refresh compares a new snapshot with the texts last sent and picks the message type
 * from the difference. Requests come in through receive, which checks the envelope and passes
 * commands and playlist requests to their own methods. All messages leave through send, which
 * numbers them and finds their targets.
 */
#include "remote/WebRemoteSession.h"

#include <utility>

#include "engine/AVPlayerState.h"
#include "engine/AppState.h"
#include "remote/CanonicalJson.h"
#include "remote/WebRemoteCommands.h"
#include "remote/WebRemoteItemList.h"
#include "remote/WebRemoteMessage.h"
#include "remote/WebRemoteReadiness.h"
#include "service/API.h"

namespace tarvello {
namespace {

// A value that cannot be written becomes the text null, so comparing and sending still have a
// string to work with.
std::string canonical(const Json& value) {
    Result<std::string> text = writeCanonicalJson(value);
    return text ? std::move(*text) : "null";
}

Json errorBody(std::string_view text) {
    return Json{{"error", std::string(text)}};
}

}  // namespace

WebRemoteSession::WebRemoteSession(AppState& state, WebRemoteCatalog& catalog,
                                   WebRemoteAnalyticsSettings analytics, double heartbeatInterval)
    : state_(state),
      catalog_(catalog),
      analytics_(std::move(analytics)),
      heartbeatInterval_(heartbeatInterval),
      sessionId_(makeUuidString()) {}

WebRemoteSession::~WebRemoteSession() = default;

std::string WebRemoteSession::addClient(SendFunction sendFunction) {
    std::string clientId = makeUuidString();
    // Registered before anything else: send looks the recipient up in clients_, and
    // scheduleRefresh ignores changes while the map is empty.
    clients_[clientId] = std::move(sendFunction);
    if (observations_.empty())
        startObserving();
    Json object = stateObject();
    // Only a first client sets the texts that refresh compares with. For a later client they must
    // keep describing what the earlier ones were sent; replacing them here could hide a change
    // from those clients.
    if (clients_.size() == 1) {
        Json content = object;
        content.erase("progress");
        lastContent_ = canonical(content);
        lastProgress_ = canonical(object.value("progress", Json()));
    }
    send("state", std::move(object), std::nullopt, std::nullopt, &clientId);
    return clientId;
}

void WebRemoteSession::removeClient(const std::string& clientId) {
    // An unknown id erases nothing and returns here, so removing a client twice does not stop the
    // observation twice.
    if (clients_.erase(clientId) == 0 || !clients_.empty())
        return;
    stopObserving();
}

void WebRemoteSession::receive(std::string_view bytes, const std::string& clientId) {
    if (clients_.find(clientId) == clients_.end())
        return;
    std::optional<WebRemoteMessage> message;
    // An oversized message is not decoded. It leaves message empty and gets the same error as one
    // that cannot be parsed; exactly 16384 bytes is still accepted.
    if (bytes.size() <= maxMessageBytes) {
        if (Result<WebRemoteMessage> decoded = decodeFromText<WebRemoteMessage>(bytes))
            message = std::move(*decoded);
    }
    // The id is checked before the type because the answers below echo it. This error goes out
    // without an id, since the id may be missing or longer than 128 bytes.
    if (!message || message->version != 1 || !message->id || message->id->empty() ||
        message->id->size() > maxRequestIdBytes) {
        send("error", errorBody("Invalid remote message"), std::nullopt, 400, &clientId);
        return;
    }
    const std::string& requestId = *message->id;
    if (message->type == "ping")
        send("pong", Json(), requestId, std::nullopt, &clientId);
    else if (message->type == "command")
        answerCommand(bytes, requestId, clientId);
    else if (message->type == "playlist")
        answerPlaylist(message->playlistId, requestId, clientId);
    else
        send("result", errorBody("Unknown remote message"), requestId, 400, &clientId);
}

void WebRemoteSession::answerCommand(std::string_view bytes, const std::string& requestId,
                                     const std::string& clientId) {
    if (!isWebRemoteReady(state_)) {
        send("result", errorBody("Screen is not activated"), requestId, 409, &clientId);
        return;
    }
    WebRemoteResponse answer = handleWebRemoteCommand(state_, catalog_, analytics_, bytes);
    // On success refresh is called directly, because scheduleRefresh would queue the state behind
    // this result. The handler's own body is dropped and the result carries no data; only a
    // failure passes the body on.
    if (answer.status == 200) {
        // Every client sees the changed state before the requester sees its answer.
        refresh();
        send("result", Json(), requestId, 200, &clientId);
        return;
    }
    send("result", answer.bodyJson(), requestId, answer.status, &clientId);
}

void WebRemoteSession::answerPlaylist(const std::optional<std::string>& playlistId,
                                      const std::string& requestId, const std::string& clientId) {
    if (!playlistId || playlistId->empty()) {
        send("result", errorBody("A playlist ID is required"), requestId, 400, &clientId);
        return;
    }
    WebRemoteResponse answer = webRemotePlaylistItemsResponse(state_, catalog_, *playlistId);
    send("result", answer.bodyJson(), requestId, answer.status, &clientId);
}

void WebRemoteSession::send(std::string_view type, Json data, const std::optional<std::string>& requestId,
                            std::optional<int> status, const std::string* recipient) {
    // One message to many clients carries one number, and a number is used up even when the
    // recipient is gone. A client can therefore see gaps: if it gets 5 and another client's answer
    // takes 6, its next message is 7 or later.
    ++sequence_;
    Json envelope{{"version", 1},
                  {"sessionId", sessionId_},
                  {"sequence", sequence_},
                  {"type", std::string(type)},
                  {"data", std::move(data)}};
    // Pushed messages carry neither field, a pong has an id but no status, and the error for an
    // invalid message has a status but no id.
    if (requestId)
        envelope["id"] = *requestId;
    if (status)
        envelope["status"] = *status;
    const std::string bytes = canonical(envelope);

    // Copies: a send function may remove its client (a page that cannot keep up is disconnected).
    std::vector<SendFunction> targets;
    if (recipient == nullptr) {
        for (const auto& [id, function] : clients_)
            targets.push_back(function);
    } else if (auto found = clients_.find(*recipient); found != clients_.end()) {
        targets.push_back(found->second);
    }
    for (const SendFunction& target : targets)
        target(bytes);
}

Json WebRemoteSession::stateObject() const {
    Result<Json> body = parseJsonText(webRemoteStateResponse(state_, catalog_, analytics_).body);
    Json object = body && body->is_object() ? std::move(*body) : Json::object();
    // The revision is part of the compared content, so raising it is enough to make refresh send a
    // full state, even when the rest is equal.
    object["catalogRevision"] = catalogRevision_;
    return object;
}

void WebRemoteSession::refresh() {
    // A queued refresh is not cancelled when the last client leaves; it ends here if no new client
    // has come since.
    if (clients_.empty())
        return;
    Json object = stateObject();
    const Json progress = object.value("progress", Json());
    Json content = object;
    // Progress is compared separately, so playback moving from 10 to 11 seconds leaves the content
    // text equal and sends only the short message.
    content.erase("progress");
    std::string contentBytes = canonical(content);
    std::string progressBytes = canonical(progress);

    if (lastContent_ != contentBytes) {
        // A full state includes the progress, so both texts are replaced. With the old progress
        // text kept, the next refresh would send the same progress again.
        lastContent_ = std::move(contentBytes);
        lastProgress_ = std::move(progressBytes);
        send("state", std::move(object));
    } else if (lastProgress_ != progressBytes) {
        lastProgress_ = std::move(progressBytes);
        const Json current = object.value("current", Json());
        // The id is looked up only in an object; a missing or null current gives a null itemId.
        Json itemId = current.is_object() ? current.value("id", Json()) : Json();
        Json data{{"progress", progress},
                  {"itemId", std::move(itemId)},
                  {"playlistId", object.value("activePlaylistId", Json())}};
        send("progress", std::move(data));
    } else {
        send("heartbeat", Json());
    }
}

void WebRemoteSession::scheduleRefresh() {
    // Changes that arrive before the queued refresh has run share it, so a burst of ten signals
    // builds one snapshot.
    if (refreshScheduled_ || clients_.empty())
        return;
    refreshScheduled_ = true;
    state_.loop().post(guarded(lifetime_, [this] {
        // Cleared before refresh runs, so that a change raised during it can queue another one.
        refreshScheduled_ = false;
        refresh();
    }));
}

void WebRemoteSession::catalogChanged() {
    // Counts every change, even those that share one refresh, so the page may see the revision go
    // from 3 to 6.
    ++catalogRevision_;
    scheduleRefresh();
}

void WebRemoteSession::startObserving() {
    // Every token below ends with the session, so the callbacks may hold it plainly.
    observations_.push_back(state_.objectWillChange().subscribe([this] { scheduleRefresh(); }));
    if (const auto& parent = state_.parentPlayerState.get())
        observations_.push_back(parent->objectWillChange().subscribe([this] { scheduleRefresh(); }));
    if (const auto& child = state_.childPlayerState.get())
        observations_.push_back(child->objectWillChange().subscribe([this] { scheduleRefresh(); }));
    observations_.push_back(state_.playlistsById.subscribe([this](const auto&) { catalogChanged(); }));
    observations_.push_back(state_.itemsById.subscribe([this](const auto&) { catalogChanged(); }));
    observations_.push_back(state_.mediaById.subscribe([this](const auto&) { catalogChanged(); }));
    observations_.push_back(catalog_.catalogChanged().subscribe([this] { catalogChanged(); }));
    timer_ = state_.loop().scheduleTimer(heartbeatInterval_, true, [this] { refresh(); });
}

void WebRemoteSession::stopObserving() {
    timer_ = Timer();
    observations_.clear();
    // addClient sets both texts anew for the next first client. The sequence and the catalog
    // revision are kept and go on from where they were.
    lastContent_.reset();
    lastProgress_.reset();
}

}  // namespace tarvello
