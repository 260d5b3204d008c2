// The media probe port: reads how long a local media file plays, without playing it.
#pragma once

#include <filesystem>
#include <functional>

#include "base/CancelToken.h"
#include "base/Result.h"

namespace tarvello {

// Handle of a probe under way. Cancelling or destroying it abandons the probe; its completion is then never
// called.
using MediaProbeCall = CancelToken;

class MediaProbe {
  public:
    virtual ~MediaProbe() = default;

    // Reads the duration of `file` in seconds. The completion runs once, on the main loop and never inside
    // this call, with the duration as the file states it (the caller judges whether it is usable), or an
    // error when the file cannot be read or states no duration.
    [[nodiscard]] virtual MediaProbeCall probeDuration(const std::filesystem::path& file,
                                                       std::function<void(Result<double>)> completion) = 0;
};

}  // namespace tarvello
