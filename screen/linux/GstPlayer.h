// The player on GStreamer: one playbin per player, video frames into an appsink whose samples become the
// frames of the video surfaces. Bus messages and sink callbacks arrive on GStreamer's streaming threads and
// are handed to the main loop, tagged with the item they belong to; work for a gone player or a replaced
// item is dropped there.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "base/Signal.h"
#include "platform/FirstFrameVideoSurface.h"
#include "platform/Player.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;
typedef struct _GstSample GstSample;

namespace tarvello {

class GstGdkGl;
class GstGlFrame;
class GstVideoGl;

// Where the colour conversion of video frames runs.
enum class GstVideoPath {
    // On the CPU, into BGRx frames in memory.
    memory,
    // On the GPU, into GL textures that GTK draws, when GTK's display has GL that GStreamer can share
    // and that GL has a GPU; in memory otherwise, or after GL failed.
    glWhenAvailable,
    // The same, also with GL drawn on the CPU (the software GL of a machine without a GPU).
    glEvenInSoftware,
};

struct GstPlayerOptions {
    // Only files below this directory (the media cache) are played; http(s) addresses are played as
    // streams. Any other address fails its item.
    std::filesystem::path mediaRoot;
    // "auto": the desktop's audio output, or a null sink that keeps time when there is none.
    // "fake": always the null sink (tests, benchmarks).
    std::string audioSink = "auto";
    GstVideoPath video = GstVideoPath::memory;
};

// The latest frame as the drawing backend takes it: pixels in memory, or a GL texture (and then the
// VideoFrame has no pixels).
struct GstShownFrame {
    VideoFrame frame;
    std::shared_ptr<const GstGlFrame> texture;
};

// Checks an item's address against the rules above. Gives the URI to hand to the pipeline.
std::optional<std::string> checkPlayerAddress(const std::string& url, const std::filesystem::path& mediaRoot,
                                              std::string& error);

class GstFrameStore;

class GstPlayer final : public Player, public std::enable_shared_from_this<GstPlayer> {
  public:
    // `videoGl` is where a player on the GL path finds GTK's GL (shared by the players of a factory).
    GstPlayer(MainLoop& loop, GstPlayerOptions options, std::uint64_t id,
              std::shared_ptr<GstVideoGl> videoGl = nullptr);
    ~GstPlayer() override;
    GstPlayer(const GstPlayer&) = delete;
    GstPlayer& operator=(const GstPlayer&) = delete;

    std::uint64_t id() const override { return id_; }
    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    std::optional<PlayerItem> currentItem() const override { return item_; }
    std::uint64_t currentItemSerial() const override { return itemSerial_; }
    void replaceCurrentItem(std::optional<PlayerItem> item) override;

    PlayerStatus status() const override { return status_; }
    PlayerStatus itemStatus() const override { return itemStatus_; }
    std::optional<std::string> itemError() const override { return error_; }
    MediaDuration duration() const override { return duration_; }
    TimeControlStatus timeControlStatus() const override;
    std::optional<std::string> waitingReason() const override;

    PlayerObservation observeStatus(std::function<void(PlayerStatus)> observer) override;
    PlayerObservation observeItemStatus(std::function<void(PlayerStatus)> observer) override;
    PlayerObservation observeDuration(std::function<void(MediaDuration)> observer) override;
    PlayerObservation observeTimeControlStatus(std::function<void(TimeControlStatus)> observer) override;
    PlayerObservation observeEvents(std::function<void(const PlayerEvent&)> observer) override;

    void play() override;
    void playImmediately(double rate) override;
    void pause() override;
    void preroll(double rate, std::function<void(bool)> completion) override;
    void seek(double seconds, std::function<void(bool)> completion = {}) override;
    double currentTime() const override;
    double rate() const override { return rate_; }

    PlayerObservation addBoundaryTimeObserver(double seconds, std::function<void()> fire) override;

    void setVolume(float volume) override;
    float volume() const override { return volume_; }
    void setMuted(bool muted) override;
    bool isMuted() const override { return muted_; }

    // For the surfaces: the latest frame of the current item and whether one exists.
    std::optional<VideoFrame> latestFrame() const;
    std::optional<GstShownFrame> latestShownFrame() const;
    // True when the pipeline converts frames into GL textures.
    bool drawsGlTextures() const { return gl_ != nullptr; }
    bool hasFirstFrame() const { return firstFrame_; }
    PlayerObservation observeFirstFrame(std::function<void(bool)> observer);
    // For the drawing backend: called on a turn of the main loop whenever the latest frame changed (a new
    // frame, or none after the item was replaced). No current value first.
    PlayerObservation observeFrames(std::function<void()> observer);
    // For measurements: called on the streaming thread with the stream time of every frame of the current
    // item that reaches the sink (`rendered`) or is prerolled (not rendered).
    void setFrameTap(std::function<void(double pts, bool rendered)> tap);

  private:
    friend class GstFrameStore;
    struct BusContext;

    void buildPipeline(std::shared_ptr<const GstGdkGl> gl);
    void destroyPipeline();
    // Sets the pipeline going on the current item.
    void startItem();
    // An item that fails before it is ready on a pipeline making GL textures starts again on one that
    // converts in memory; when it plays there, GL is given up for the players of the factory. False
    // when the error is the item's own.
    bool retryInMemory(const std::string& error);
    void handleMessage(GstMessage* message);
    void handleWarning(GstMessage* message);
    void handleAsyncDone();
    void becomeReady();
    void failItem(std::string error);
    void frameArrived(double pts, double frameDuration);
    // Fires, in time order, the boundaries not yet passed up to `through`.
    void checkBoundaries(double through);
    // After a jump of the position: the boundaries up to `position` count as passed, the later ones not.
    void rearmBoundaries(double position);
    void applyState();
    void updatePollTimer();
    void publishControl();
    void setItemStatus(PlayerStatus status);
    void setDuration(MediaDuration duration);
    void setFirstFrame(bool ready);
    void postEvent(PlayerEventKind kind, std::string error = {});
    void startSeek(double seconds);
    void finishSeeks(bool finished);
    double queryPosition() const;
    template <class F>
    void postToSelf(F work);

    MainLoop& loop_;
    GstPlayerOptions options_;
    std::uint64_t id_;
    std::string name_;
    std::shared_ptr<GstVideoGl> videoGl_;
    std::shared_ptr<const GstGdkGl> gl_;    // the pipeline's GL, when it makes textures
    std::optional<std::string> glFailure_;  // the current item failed on GL textures: it runs in memory

    GstElement* pipeline_ = nullptr;
    std::uint64_t pipelineGeneration_ = 0;
    GstElement* appsink_ = nullptr;
    std::shared_ptr<BusContext> bus_;
    std::shared_ptr<GstFrameStore> frames_;

    std::optional<PlayerItem> item_;
    std::uint64_t itemSerial_ = 0;
    std::string uri_;          // what the pipeline reads the current item from
    std::string captionsUri_;  // what the pipeline reads the current item's captions from
    int warningsShown_ = 0;
    PlayerStatus status_ = PlayerStatus::readyToPlay;
    PlayerStatus itemStatus_ = PlayerStatus::unknown;
    std::optional<std::string> error_;
    MediaDuration duration_;
    bool live_ = false;
    bool seekable_ = false;
    bool firstFrame_ = false;

    double rate_ = 0;
    double pipelineRate_ = 1.0;
    bool ended_ = false;
    bool failedAfterReady_ = false;
    bool pipelinePlaying_ = false;
    bool buffering_ = false;
    int bufferPercent_ = 100;
    std::optional<double> pendingSeek_;  // asked for before ready
    bool seekInFlight_ = false;          // a flushing seek waits for its ASYNC_DONE
    bool initialSeek_ = false;           // the seek before ready is in flight
    std::vector<std::function<void(bool)>> seekCompletions_;
    std::uint64_t seekGeneration_ = 0;
    double lastPosition_ = 0;  // known position when the pipeline cannot answer
    double lastChecked_ = 0;   // the furthest point checked for boundaries, to tell when time went back
    float volume_ = 1.0f;
    bool muted_ = false;
    TimeControlStatus lastControl_ = TimeControlStatus::paused;
    Timer pollTimer_;
    std::function<void(double, bool)> frameTap_;

    struct Boundary {
        double time;
        std::shared_ptr<std::function<void()>> fire;
        bool passed = false;  // reached since the last jump of the position, or behind it
    };
    std::map<std::uint64_t, Boundary> boundaries_;
    std::uint64_t lastBoundaryId_ = 0;

    Signal<PlayerStatus> statusObservers_;
    Signal<PlayerStatus> itemStatusObservers_;
    Signal<MediaDuration> durationObservers_;
    Signal<TimeControlStatus> controlObservers_;
    Signal<const PlayerEvent&> eventObservers_;
    Signal<bool> firstFrameObservers_;
    Signal<> frameObservers_;
};

// A video surface on a GStreamer player: the player's latest frame, and its first-frame readiness.
class GstVideoSurface final : public FirstFrameVideoSurface {
  public:
    using FirstFrameVideoSurface::FirstFrameVideoSurface;

    std::optional<VideoFrame> latestFrame() const override;

  private:
    std::optional<PlayerObservation> observeFirstFrameOf(Player& player,
                                                         std::function<void(bool)> observer) override;
};

class GstPlayerFactory final : public PlayerFactory {
  public:
    // Initialises GStreamer once per process.
    GstPlayerFactory(MainLoop& loop, GstPlayerOptions options);

    std::shared_ptr<Player> makePlayer(std::optional<PlayerItem> item = std::nullopt) override;
    std::shared_ptr<VideoSurface> makeVideoSurface() override;

  private:
    MainLoop& loop_;
    GstPlayerOptions options_;
    std::shared_ptr<GstVideoGl> videoGl_;
};

}  // namespace tarvello
