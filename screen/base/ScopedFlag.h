// Marks something as under way for as long as the guard lives: every way out of the scope (a return, an
// error, a coroutine frame destroyed while suspended) clears the mark again.
#pragma once

namespace tarvello {

class ScopedFlag {
  public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

  private:
    bool& flag_;
};

}  // namespace tarvello
