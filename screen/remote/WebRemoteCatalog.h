// What the remote learns about the content beyond the synchronised records: the durations of cached audio
// and video files that neither the item nor its media record states. Each file is measured at most once per
// run, in the background, and only once it is on disk; every stored duration is announced through
// `catalogChanged` ("WebRemoteCatalogChanged") so that the page is refreshed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/MainLoop.h"
#include "base/Signal.h"
#include "base/Task.h"
#include "model/Media.h"
#include "platform/Files.h"
#include "platform/MediaProbe.h"

namespace tarvello {

class WebRemoteCatalog {
  public:
    // A probe that has not answered by then is abandoned, so no measurement stays pending for ever.
    static constexpr double measurementTimeout = 5.0;

    // The ports must outlive the catalog.
    WebRemoteCatalog(MainLoop& loop, const Files& files, MediaProbe& probe);
    WebRemoteCatalog(const WebRemoteCatalog&) = delete;
    WebRemoteCatalog& operator=(const WebRemoteCatalog&) = delete;

    const Files& files() const { return files_; }

    // The measured duration of the file, in milliseconds.
    std::optional<double> measuredDurationMilliseconds(const std::string& fileId) const;

    // Starts measuring the media's cached file unless it is no audio or video, was started before in this
    // run, or is not on disk yet (then a later call tries again).
    void startWebRemoteDurationMeasurement(const CacheableMedia& media);

    // Emitted once for each duration stored.
    const Signal<>& catalogChanged() const { return catalogChanged_; }

  private:
    Task<void> loadWebRemoteDuration(std::filesystem::path file, std::string fileId);

    MainLoop& loop_;
    const Files& files_;
    MediaProbe& probe_;
    std::map<std::string, double> measuredDurations_;
    std::set<std::string> measurementsStarted_;
    Signal<> catalogChanged_;
    // Last: the measurements under way end before what they use.
    TaskScope measurements_;
};

}  // namespace tarvello
