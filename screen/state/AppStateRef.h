// A weak reference to the application state, for timers, delayed work and the player wrappers: it reads as
// empty once the state is gone, so late callbacks do nothing.
#pragma once

#include <memory>

namespace tarvello {

class AppState;

class AppStateRef {
  public:
    AppStateRef() = default;
    explicit AppStateRef(std::weak_ptr<AppState* const> token) : token_(std::move(token)) {}

    // The state, or nothing once it has been destroyed. Main thread only.
    AppState* get() const {
        auto token = token_.lock();
        return token ? *token : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }

  private:
    std::weak_ptr<AppState* const> token_;
};

}  // namespace tarvello
