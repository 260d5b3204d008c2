// What the presentation's views share, handed to each view when it is made: the application state, the
// connection status the loading indicator follows, and the overlay's date formats and locale. Built once
// per output by its owner; it must outlive the views.
#pragma once

#include <string>

#include "base/Published.h"
#include "model/ConnectionStatus.h"
#include "presentation/OverlayDateFormat.h"

namespace tarvello {

class AppState;

struct ViewEnvironment {
    // `localeId` "" is the process's default locale.
    ViewEnvironment(AppState& state, const Published<ConnectionStatus>& status, std::string locale = {})
        : appState(state),
          connectionStatus(status),
          localeId(std::move(locale)),
          clockFormat(OverlayDateFormat::clock(localeId)),
          dateFormat(OverlayDateFormat::date(localeId)) {}
    ViewEnvironment(const ViewEnvironment&) = delete;
    ViewEnvironment& operator=(const ViewEnvironment&) = delete;

    AppState& appState;
    const Published<ConnectionStatus>& connectionStatus;
    const std::string localeId;
    const OverlayDateFormat clockFormat;
    const OverlayDateFormat dateFormat;
};

}  // namespace tarvello
