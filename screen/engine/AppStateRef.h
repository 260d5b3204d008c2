// A weak reference to the application state, for timers, delayed work and the player wrappers: it reads as
// empty once the state is gone, so late callbacks do nothing.
#pragma once

#include <utility>

#include "base/CancelToken.h"
#include "base/ThreadCheck.h"

namespace tarvello {

class AppState;

class AppStateRef {
  public:
    AppStateRef() = default;
    // `alive` watches the state's own lifetime token.
    AppStateRef(AppState* state, CancelWatch alive) : state_(state), alive_(std::move(alive)) {}

    // The state, or nothing once it has been destroyed. Main thread only.
    AppState* get() const {
        thread_.check("a reference to the application state");
        return alive_.cancelled() ? nullptr : state_;
    }
    explicit operator bool() const { return get() != nullptr; }

  private:
    AppState* state_ = nullptr;
    CancelWatch alive_;
    ThreadAffinity thread_;
};

}  // namespace tarvello
