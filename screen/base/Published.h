// Observable state, changed on the main loop only (checked in debug builds). An `ObservableObject` owns
// `Published<T>` fields; assigning a field
//   1. announces to the owner's will-change observers (`objectWillChange()`), then
//   2. stores the new value, then
//   3. emits the field's own change stream (`subscribe`) with the stored value.
// Every assignment announces and emits, equal value or not. Observers react on a later main-loop turn
// (views redraw once per turn); they must not expect to run inside the setter of another field.
//
// Re-entrancy: an observer may assign the same field again. The nested assignment announces and stores at
// once, and its stream delivery is queued behind the delivery in progress, so every subscriber sees every
// value in assignment order and the stored value is always the last one assigned.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "base/Signal.h"
#include "base/ThreadCheck.h"

namespace tarvello {

class ObservableObject {
  public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;
    virtual ~ObservableObject() = default;

    // Called before any published field of this object stores a new value.
    const Signal<>& objectWillChange() const { return willChange_; }

  protected:
    // For state that changes outside a published field but should still redraw observers.
    void sendWillChange() const { willChange_.emit(); }

  private:
    template <class T>
    friend class Published;
    Signal<> willChange_;
    ThreadAffinity thread_;
};

template <class T>
class Published {
  public:
    // `owner` may be null for a free-standing observable value (no will-change announcements).
    explicit Published(ObservableObject* owner, T initial = T{})
        : owner_(owner), value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;
    ~Published() {
        core_->alive = false;
        core_->stream.disconnectAll();
    }

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }
    const T& operator*() const { return value_; }

    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    void set(T value) {
        change([&](T& stored) { stored = std::move(value); });
    }

    // Edits the value in place (append to a list, update a map entry); announces and emits like an
    // assignment.
    template <class Fn>
    void mutate(Fn&& edit) {
        change([&](T& stored) { edit(stored); });
    }

    // The change stream: called with the new value after each store.
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback) const {
        return core_->stream.subscribe(std::move(callback));
    }

    // How many subscriptions are live (leak checks over long runs).
    std::size_t subscriberCount() const { return core_->stream.subscriberCount(); }

    friend bool operator==(const Published& published, const T& value) { return published.get() == value; }

  private:
    struct Core {
        Signal<const T&> stream;
        std::deque<T> pending;
        bool delivering = false;
        bool alive = true;
    };

    template <class Edit>
    void change(Edit&& edit) {
        // The core outlives this field if an observer destroys the owner during a delivery.
        auto core = core_;
        const bool outermost = !core->delivering;
        core->delivering = true;
        struct Reset {
            Core& core;
            bool outermost;
            ~Reset() {
                if (outermost) {
                    core.delivering = false;
                    core.pending.clear();
                }
            }
        } reset{*core, outermost};

        if (owner_) {
            owner_->thread_.check("an observable object");
            owner_->willChange_.emit();
        }
        if (!core->alive)
            return;
        edit(value_);
        if (core->stream.hasSubscribers() || !outermost)
            core->pending.push_back(value_);
        if (!outermost)
            return;
        while (core->alive && !core->pending.empty()) {
            T next = std::move(core->pending.front());
            core->pending.pop_front();
            core->stream.emit(next);
        }
    }

    ObservableObject* owner_;
    T value_;
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

// A published field that one part of its owner keeps: everyone reads and observes it, only `Part` (the
// class that keeps the field consistent with its own state) assigns it.
template <class Part, class T>
class PublishedBy {
  public:
    explicit PublishedBy(ObservableObject* owner, T initial = T{}) : field_(owner, std::move(initial)) {}

    const T& get() const { return field_.get(); }
    operator const T&() const { return field_.get(); }
    const T* operator->() const { return &field_.get(); }
    const T& operator*() const { return field_.get(); }
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback) const {
        return field_.subscribe(std::move(callback));
    }
    std::size_t subscriberCount() const { return field_.subscriberCount(); }
    const Published<T>& published() const { return field_; }

    friend bool operator==(const PublishedBy& published, const T& value) { return published.get() == value; }

  private:
    friend Part;
    void set(T value) { field_.set(std::move(value)); }

    Published<T> field_;
};

}  // namespace tarvello
