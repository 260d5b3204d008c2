// The one guard for callbacks that may outlive their owner: delayed work, timers, completions and handlers
// handed to the loop, a port or a library. `guarded(owner, callable)` gives a callable that runs
// `callable` only while the owner still lives; a later call does nothing and gives a default value, or the
// `late` value when one is given: `guarded(owner, callable, late)`.
//
//   - An owner that is not shared keeps a `Lifetime` as a member, after the fields its callbacks use (so
//     that it ends first), and captures `this`:  `loop.post(guarded(lifetime_, [this] { redraw(); }))`.
//   - An owner held by `shared_ptr` is guarded through a weak pointer; the callable gets the owner, kept
//     alive for the call:  `guarded(weak_from_this(), [](Player& self) { self.settle(); })`.
//
// A callback behind an RAII subscription that its owner holds (cancelled in the owner's destructor) cannot
// run late and needs no guard. Main loop only, like the owners.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/CancelToken.h"

namespace tarvello {

// An owner's life, as seen by the callbacks it hands out. Neither copied nor moved: it is the owner's.
class Lifetime {
  public:
    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // Reads as cancelled once the owner is gone.
    CancelWatch watch() const { return token_.watch(); }
    // Ends it before the owner's other members go, for a destructor whose teardown may call back.
    void end() { token_.cancel(); }

  private:
    CancelToken token_ = CancelToken::alive();
};

namespace detail {

// No late value: a late call gives the default.
struct NoLateValue {};

template <class R, class Late>
R lateValue(const Late& late) {
    if constexpr (std::is_same_v<Late, NoLateValue>) {
        if constexpr (!std::is_void_v<R>)
            return R{};
    } else {
        return R(late);
    }
}

}  // namespace detail

template <class F, class Late = detail::NoLateValue>
auto guarded(CancelWatch alive, F callable, Late late = {}) {
    return [alive = std::move(alive), callable = std::move(callable),
            late = std::move(late)](auto&&... args) mutable {
        using R = std::invoke_result_t<F&, decltype(args)...>;
        if (alive.cancelled())
            return detail::lateValue<R>(late);
        return std::invoke(callable, std::forward<decltype(args)>(args)...);
    };
}

template <class F, class Late = detail::NoLateValue>
auto guarded(const Lifetime& owner, F callable, Late late = {}) {
    return guarded(owner.watch(), std::move(callable), std::move(late));
}

template <class T, class F, class Late = detail::NoLateValue>
auto guarded(std::weak_ptr<T> owner, F callable, Late late = {}) {
    return [owner = std::move(owner), callable = std::move(callable),
            late = std::move(late)](auto&&... args) mutable {
        using R = std::invoke_result_t<F&, T&, decltype(args)...>;
        std::shared_ptr<T> self = owner.lock();
        if (!self)
            return detail::lateValue<R>(late);
        return std::invoke(callable, *self, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace tarvello
