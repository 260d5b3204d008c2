// Power assertions in memory. The test makes the next creations fail with a status of its choice.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/PowerAssertion.h"

namespace tarvello {

class SimPowerAssertions final : public PowerAssertions {
  public:
    PowerAssertionCreation create(std::string_view reason) override {
        reasons.emplace_back(reason);
        if (failureStatus != 0)
            return {failureStatus, 0};
        held.insert(++lastId_);
        return {0, lastId_};
    }
    void release(std::uint32_t id) override {
        if (held.erase(id) > 0)
            ++releases;
    }

    // Non-zero: every creation fails with this status.
    std::int32_t failureStatus = 0;
    std::set<std::uint32_t> held;
    std::vector<std::string> reasons;  // one per attempt
    int releases = 0;

  private:
    std::uint32_t lastId_ = 0;
};

}  // namespace tarvello
