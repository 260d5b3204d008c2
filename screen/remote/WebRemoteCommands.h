// The control page's commands and the state reply that answers them.
#pragma once

#include <string_view>

#include "remote/WebRemoteAnalyticsSettings.h"
#include "remote/WebRemoteCatalog.h"
#include "remote/WebRemoteResponse.h"

namespace tarvello {

class AppState;

// 200 with the current snapshot written canonically; 500 "Could not encode response" when it cannot be.
WebRemoteResponse webRemoteStateResponse(const AppState& state, WebRemoteCatalog& catalog,
                                         const WebRemoteAnalyticsSettings& analytics);

// Decodes one command message and carries it out: the state reply on success, else the refusal. The caller
// has checked that the remote is ready. A refusal changes nothing, except that a select keeps the focus it
// stored before asking to open or play.
WebRemoteResponse handleWebRemoteCommand(AppState& state, WebRemoteCatalog& catalog,
                                         const WebRemoteAnalyticsSettings& analytics,
                                         std::string_view message);

}  // namespace tarvello
