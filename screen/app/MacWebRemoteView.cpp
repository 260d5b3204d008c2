/*
 * Creates the web view and attaches the bridge on construction, then tears the bridge down while
 * the view member still exists.
 */
#include "app/MacWebRemoteView.h"
#include "engine/AppState.h"

#include <utility>

namespace tarvello {

MacWebRemoteView::MacWebRemoteView(AppState& state, WebRemoteCatalog& catalog, const WebRemotePage& page,
                                   WebRemoteAnalyticsSettings analytics)
    : bridge_(state, catalog, page, std::move(analytics)), view_(WebKitView::create()) {
    bridge_.attach(view_);
}

MacWebRemoteView::~MacWebRemoteView() {
    bridge_.teardown();
}

}  // namespace tarvello
