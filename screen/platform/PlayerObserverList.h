// Observer bookkeeping shared by the player implementations: a list of callbacks whose RAII tokens
// remove them. Removing an observer while the list notifies (also the one being called) is safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Player.h"

namespace tarvello {

template <class... Args>
class PlayerObserverList {
  public:
    using Callback = std::function<void(Args...)>;

    PlayerObservation add(Callback callback) {
        auto id = ++lastId_;
        entries_->push_back(Entry{id, std::make_shared<Callback>(std::move(callback))});
        std::weak_ptr<std::vector<Entry>> weak = entries_;
        return PlayerObservation([weak, id] {
            if (auto entries = weak.lock()) {
                std::erase_if(*entries, [id](const Entry& entry) { return entry.id == id; });
            }
        });
    }

    void notify(const Args&... args) const {
        // A copy of the list: callbacks may add or end observations. An observer ended by an earlier
        // callback of this round is skipped. The list is held here, so a callback may destroy the owner.
        auto entries = entries_;
        auto snapshot = *entries;
        for (const auto& entry : snapshot) {
            bool stillThere = std::any_of(entries->begin(), entries->end(),
                                          [&](const Entry& current) { return current.id == entry.id; });
            if (stillThere)
                (*entry.callback)(args...);
        }
    }

    bool empty() const { return entries_->empty(); }

  private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Callback> callback;
    };
    std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
    std::uint64_t lastId_ = 0;
};

}  // namespace tarvello
