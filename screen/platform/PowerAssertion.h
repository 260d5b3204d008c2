// The power port: keeping the display awake (no display sleep, no screen saver) while the output shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvello {

struct PowerAssertionCreation {
    std::int32_t status = 0;  // 0 on success, else the platform's error code
    std::uint32_t id = 0;     // the assertion's id on success; never 0 then
};

class PowerAssertions {
  public:
    virtual ~PowerAssertions() = default;

    // Asks the system to keep the display awake, for the reason shown to the user.
    virtual PowerAssertionCreation create(std::string_view reason) = 0;
    // Ends an assertion that `create` made; unknown ids are ignored.
    virtual void release(std::uint32_t id) = 0;
};

}  // namespace tarvello
