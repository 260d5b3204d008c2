// The routes of the control page's own scheme: the page and its assets, whatever the screen's state, and
// the thumbnails of playlist items once the remote is ready.
#pragma once

#include <map>
#include <string>

#include "model/Screen.h"
#include "platform/Files.h"
#include "remote/WebRemotePage.h"
#include "remote/WebRemoteResponse.h"

namespace tarvello {

class AppState;

struct WebRemoteRequest {
    std::string method = "GET";
    std::string target{};  // the full URL text
    std::map<std::string, std::string> headers{};
    std::string body{};
};

// An asset's answer; else 409 "Screen is not activated" before the remote is ready; else the thumbnail of
// the item that "/api/thumbnail/<id>" names, or 404 "Thumbnail not found".
WebRemoteResponse handleWebRemoteRequest(const AppState& state, const WebRemotePage& page, const Files& files,
                                         const WebRemoteRequest& request);

}  // namespace tarvello
