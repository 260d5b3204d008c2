// The media probe on GStreamer's discoverer, in its asynchronous mode: the discoverer's signals arrive on the
// main context that is the caller's thread default (the main loop's), and each answer is handed to the main
// loop before the completion runs. One discoverer per probe, released with its answer or its handle.
#pragma once

#include "base/MainLoop.h"
#include "platform/MediaProbe.h"

namespace tarvello {

class GstMediaProbe final : public MediaProbe {
  public:
    // A file whose discovery takes longer than `timeoutSeconds` fails.
    explicit GstMediaProbe(MainLoop& loop, double timeoutSeconds = 5.0);

    MediaProbeCall probeDuration(const std::filesystem::path& file,
                                 std::function<void(Result<double>)> completion) override;

  private:
    MainLoop& loop_;
    double timeoutSeconds_;
};

}  // namespace tarvello
