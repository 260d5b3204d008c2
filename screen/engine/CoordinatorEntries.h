// Tells an optional observer which operation of the playback coordinator a call from outside entered, as
// "name(arguments)"; the operations that the coordinator calls on itself on the way are not told. Nothing
// is built or kept while no one observes (the program never does; tests may).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/Signal.h"

namespace tarvello {

class CoordinatorEntries {
  public:
    // Marks the time an operation runs; only the outermost scope tells the observers.
    class Scope {
      public:
        explicit Scope(CoordinatorEntries& entries) : entries_(entries) { ++entries_.depth_; }
        ~Scope() { --entries_.depth_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        CoordinatorEntries& entries_;
    };

    [[nodiscard]] Subscription observe(std::function<void(const std::string&)> observer) const {
        return observers_.subscribe(std::move(observer));
    }

    // Enters an operation; `describe` makes its "name(arguments)" text and runs only when it is told.
    template <class Describe>
    [[nodiscard]] Scope enter(Describe&& describe) {
        if (depth_ == 0 && observers_.hasSubscribers())
            observers_.emit(describe());
        return Scope(*this);
    }

  private:
    Signal<const std::string&> observers_;
    int depth_ = 0;
};

// The argument texts of the entries.
inline std::string callText(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : "nil";
}
inline std::string callText(const std::optional<std::string>& value) {
    return value ? *value : "nil";
}
inline std::string callText(bool value) {
    return value ? "true" : "false";
}

}  // namespace tarvello
