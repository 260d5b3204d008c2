// Placeholder of the reconcile after a sync until the playback coordinator lands: records the call.
#include "state/AppState.h"

namespace tarvello {

void AppState::reconcilePlaybackAfterSync() {
    placeholderCalls.push_back("reconcilePlaybackAfterSync()");
}

}  // namespace tarvello
