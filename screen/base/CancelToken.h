// Cancellation with RAII, the one kind used everywhere: delayed work and timers, HTTP calls, signal
// subscriptions, player observations, system-event registrations, and the lives of owners that callbacks
// may outlive.
//
// A `CancelToken` stands for one thing its issuer keeps going until the token is cancelled, reassigned or
// destroyed. Issuer and token share a `CancelState`: the issuer reads `cancelled` before it runs the work,
// marks one-shot work `finished`, and leaves in `onCancel` its own clean-up (a queue entry, a GLib source, a
// list entry), run once when the token is cancelled. A callback that may outlive the token's holder keeps a
// `CancelWatch` and asks it first.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace tarvello {

struct CancelState {
    bool cancelled = false;
    bool finished = false;  // one-shot work that has run
    std::function<void()> onCancel;
};

// Whether a token still stands; holds nothing alive. A default watch reads as cancelled.
class CancelWatch {
  public:
    CancelWatch() = default;
    explicit CancelWatch(std::weak_ptr<const CancelState> state) : state_(std::move(state)) {}

    // Cancelled, or its token (and every holder of its state) is gone.
    bool cancelled() const {
        auto state = state_.lock();
        return !state || state->cancelled;
    }

  private:
    std::weak_ptr<const CancelState> state_;
};

// Movable, not copyable. Cancelling from inside the work's own callback, or from the clean-up of another
// token, is safe.
class CancelToken {
  public:
    CancelToken() = default;
    explicit CancelToken(std::shared_ptr<CancelState> state) : state_(std::move(state)) {}
    // A token whose cancellation runs `onCancel` once.
    explicit CancelToken(std::function<void()> onCancel)
        : state_(std::make_shared<CancelState>(CancelState{false, false, std::move(onCancel)})) {}
    // A token that stands until it is cancelled or destroyed, for an owner's life: its watches tell
    // callbacks whether the owner is still there.
    static CancelToken alive() { return CancelToken(std::make_shared<CancelState>()); }

    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;
    CancelToken(CancelToken&& other) noexcept : state_(std::move(other.state_)) {}
    CancelToken& operator=(CancelToken&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~CancelToken() { cancel(); }

    void cancel() {
        // Let go of the state first: the clean-up may run code that destroys or reassigns this token.
        auto state = std::exchange(state_, nullptr);
        if (!state || state->cancelled)
            return;
        state->cancelled = true;
        if (auto cleanUp = std::exchange(state->onCancel, nullptr))
            cleanUp();
    }

    // Armed: not cancelled and, for one-shot work, not yet run.
    bool isActive() const { return state_ && !state_->cancelled && !state_->finished; }
    explicit operator bool() const { return isActive(); }

    CancelWatch watch() const { return CancelWatch(state_); }

  private:
    std::shared_ptr<CancelState> state_;
};

}  // namespace tarvello
