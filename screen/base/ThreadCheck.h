// "Main loop only", checked. An object used on one thread only keeps a `ThreadAffinity`: it remembers the
// thread that made it, and in debug and sanitized builds a use from another thread stops the program at
// once, where a data race would otherwise show up much later, if ever. Release builds keep nothing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace tarvello {

class ThreadAffinity {
  public:
    // Stops the program when called on another thread than the one that made this object.
    void check([[maybe_unused]] const char* what) const noexcept {
#ifndef NDEBUG
        if (std::this_thread::get_id() != owner_) {
            std::fprintf(stderr, "%s used off its thread\n", what);
            std::abort();
        }
#endif
    }

  private:
#ifndef NDEBUG
    std::thread::id owner_ = std::this_thread::get_id();
#endif
};

}  // namespace tarvello
