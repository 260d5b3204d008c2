// Observer lists with RAII subscriptions, the one kind used everywhere (published fields, players, system
// events). A `Signal` delivers to its subscribers in subscription order; a `Subscription` token removes its
// callback when destroyed. Both sides may go away in any order, and a callback may subscribe, unsubscribe
// (also itself) or emit again while a delivery is running.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/CancelToken.h"

namespace tarvello {

// Owns one registration: destroying, reassigning or cancelling it removes the callback.
using Subscription = CancelToken;

template <class... Args>
class Signal {
  public:
    using Callback = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    // Tokens that outlive the signal find nothing to remove; a delivery in progress stops calling.
    ~Signal() { disconnectAll(); }

    // Removes every subscriber, also the ones a delivery in progress has not reached yet.
    void disconnectAll() const {
        for (const auto& slot : state_->slots)
            slot->active = false;
        state_->slots.clear();
    }

    // Subscribing does not change the observed object, so it is allowed on a const signal.
    [[nodiscard]] Subscription subscribe(Callback callback) const {
        auto slot = std::make_shared<Slot>(Slot{std::move(callback), true});
        state_->slots.push_back(slot);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakState, weakSlot] {
            auto slot = weakSlot.lock();
            if (!slot)
                return;
            slot->active = false;
            if (auto state = weakState.lock())
                std::erase(state->slots, slot);
        });
    }

    // Calls every subscriber registered when the delivery starts and still registered when its turn comes.
    void emit(Args... args) const {
        if (state_->slots.empty())
            return;
        auto snapshot = state_->slots;  // keeps each slot (and its callback) alive during its call
        for (const auto& slot : snapshot) {
            if (slot->active)
                slot->callback(args...);
        }
    }

    bool hasSubscribers() const { return !state_->slots.empty(); }
    std::size_t subscriberCount() const { return state_->slots.size(); }

  private:
    struct Slot {
        Callback callback;
        bool active = true;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> slots;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tarvello
