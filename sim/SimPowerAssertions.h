// Power assertions in memory, answered on a later turn of the simulated loop. The test makes the next
// creations fail with a status of its choice, or keeps their answers back until it lets them go.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Guard.h"
#include "base/MainLoop.h"
#include "platform/PowerAssertion.h"

namespace tarvello {

class SimPowerAssertions final : public PowerAssertions {
  public:
    explicit SimPowerAssertions(MainLoop& loop) : loop_(loop) {}

    std::uint32_t create(std::string_view reason, Answer answer) override {
        reasons.emplace_back(reason);
        const std::uint32_t id = ++lastId_;
        held.insert(id);
        pending_[id] = Pending{failureStatus, std::move(answer)};
        if (!holdAnswers)
            post(id);
        return id;
    }
    void release(std::uint32_t id) override {
        pending_.erase(id);
        if (held.erase(id) > 0)
            ++releases;
    }

    // Answers every creation kept back so far.
    void answerHeldBack() {
        for (const auto& [id, pending] : pending_)
            post(id);
    }

    // Non-zero: every creation fails with this status.
    std::int32_t failureStatus = 0;
    // Creations are answered only by `answerHeldBack`.
    bool holdAnswers = false;
    // Created, not released and not answered with a failure.
    std::set<std::uint32_t> held;
    std::vector<std::string> reasons;  // one per attempt
    int releases = 0;

  private:
    struct Pending {
        std::int32_t status;
        Answer answer;
    };

    void post(std::uint32_t id) {
        loop_.post(guarded(lifetime_, [this, id] {
            auto found = pending_.find(id);
            if (found == pending_.end())
                return;
            Pending pending = std::move(found->second);
            pending_.erase(found);
            if (pending.status != 0)
                held.erase(id);
            pending.answer(pending.status);
        }));
    }

    MainLoop& loop_;
    std::map<std::uint32_t, Pending> pending_;
    std::uint32_t lastId_ = 0;
    Lifetime lifetime_;
};

}  // namespace tarvello
