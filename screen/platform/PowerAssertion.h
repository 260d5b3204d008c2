// The power port: keeping the display awake (no display sleep, no screen saver) while the output shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace tarvello {

class PowerAssertions {
  public:
    // The outcome of a creation: 0 when the display is kept awake, else the platform's error code.
    using Answer = std::function<void(std::int32_t status)>;

    virtual ~PowerAssertions() = default;

    // Asks the system to keep the display awake, for the reason shown to the user. Answers the assertion's
    // id (never 0) at once; the outcome comes later on the main loop, once, never from inside this call and
    // never after the id was released. Asking the system may take a while and must not hold the loop up.
    virtual std::uint32_t create(std::string_view reason, Answer answer) = 0;
    // Ends an assertion that `create` made, also one whose outcome is still to come: whatever the system
    // grants it later is given back. Unknown ids are ignored.
    virtual void release(std::uint32_t id) = 0;
};

}  // namespace tarvello
