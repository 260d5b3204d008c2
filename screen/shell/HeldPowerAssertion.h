// Owns one keep-awake assertion and releases it when dropped.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/PowerAssertion.h"

namespace tarvello {

// Move-only owner of an assertion id together with the object that must release it. Moving empties
// the source, so each id is handed back by one owner. The PowerAssertions object is held by
// pointer and must outlive the holder.
class HeldPowerAssertion {
  public:
    HeldPowerAssertion() = default;
    HeldPowerAssertion(PowerAssertions& power, std::uint32_t id) : power_(&power), id_(id) {}
    HeldPowerAssertion(const HeldPowerAssertion&) = delete;
    HeldPowerAssertion& operator=(const HeldPowerAssertion&) = delete;
    HeldPowerAssertion(HeldPowerAssertion&& other) noexcept
        : power_(std::exchange(other.power_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    HeldPowerAssertion& operator=(HeldPowerAssertion&& other) noexcept {
        // Without this test, a self-move would release the assertion and leave the holder empty.
        if (this != &other) {
            release();
            power_ = std::exchange(other.power_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~HeldPowerAssertion() { release(); }

    // 0 while none is held.
    std::uint32_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

    // An id of 0 is not passed on, and clearing both fields makes a second call, or the destructor
    // after it, do nothing.
    void release() {
        if (power_ && id_ != 0)
            power_->release(id_);
        power_ = nullptr;
        id_ = 0;
    }

  private:
    PowerAssertions* power_ = nullptr;
    std::uint32_t id_ = 0;
};

}  // namespace tarvello
