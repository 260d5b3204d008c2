// The control page in the control window: a WebKitGTK view hosted by the control-page bridge, which owns
// the page's remote session for the view's whole life. Made when the screen counts as activated; when it
// goes, the page is told to stop and the view is taken down.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "linux/gtk/WebKitView.h"
#include "remote/WebRemoteBridge.h"

namespace tarvello {

class MacWebRemoteView {
  public:
    // Loads the page at once. The state, the catalog and the page must outlive the view.
    MacWebRemoteView(AppState& state, WebRemoteCatalog& catalog, const WebRemotePage& page,
                     WebRemoteAnalyticsSettings analytics);
    ~MacWebRemoteView();
    MacWebRemoteView(const MacWebRemoteView&) = delete;
    MacWebRemoteView& operator=(const MacWebRemoteView&) = delete;

    GtkWidget* widget() const { return view_->widget(); }
    const WebRemoteBridge& bridge() const { return bridge_; }

  private:
    WebRemoteBridge bridge_;
    std::shared_ptr<WebKitView> view_;
};

}  // namespace tarvello
