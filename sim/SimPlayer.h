// The simulated player: plays scripted media on the main loop's clock (virtual time under the simulated
// loop) and records every call with its uptime and the player's identity, so that tests can check what
// the engine did to which player and when.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/MainLoop.h"
#include "base/Signal.h"
#include "platform/FirstFrameVideoSurface.h"
#include "platform/Player.h"

namespace tarvello {

// How one URL behaves. Times are seconds of media time unless named latency (seconds of loop time).
struct SimMediaScript {
    std::optional<double> duration = 10.0;  // none: a live stream (indefinite, unseekable, never ends)
    bool hasVideo = true;
    bool hasAudio = true;
    bool hasText = false;
    double loadLatency = 0.1;               // item creation -> readyToPlay (or failed)
    std::optional<std::string> failAtLoad;  // the item fails to load with this error
    std::optional<double> failAt;           // playback fails when it reaches this time
    std::string failError = "decoding failed";
    std::optional<double> stallAt;  // playback stalls once when it reaches this time
    double stallDuration = 1.0;
    double firstFrameLatency = 0.05;  // readyToPlay -> first frame available to surfaces
    double prerollLatency = 0.05;
    double seekLatency = 0.02;
    // Boundaries that playback crosses on its own fire synchronously inside that handling, after an end
    // reached on the way has taken effect (the GStreamer player's way, from its frame and end-of-stream
    // handling), instead of on a later turn.
    bool firesBoundariesInline = false;
};

// One recorded call. `call` is the method name ("play", "playImmediately", "pause", "preroll", "seek",
// "setVolume", "setMuted", "replaceCurrentItem", "addBoundaryTimeObserver") or a life event ("create",
// "release"); `value` is the rate, seconds, volume or mute flag; `text` the item URL.
struct SimPlayerCall {
    double uptime = 0;
    std::uint64_t playerId = 0;
    std::string playerName;
    std::string call;
    double value = 0;
    std::string text;
};

class SimPlayerBackend;

class SimPlayer final : public Player, public std::enable_shared_from_this<SimPlayer> {
  public:
    SimPlayer(std::shared_ptr<SimPlayerBackend> backend, std::uint64_t id);
    ~SimPlayer() override;

    void setName(std::string name) { name_ = std::move(name); }

    std::uint64_t id() const override { return id_; }
    std::string name() const override { return name_; }

    std::optional<PlayerItem> currentItem() const override { return item_; }
    std::uint64_t currentItemSerial() const override { return itemSerial_; }
    void replaceCurrentItem(std::optional<PlayerItem> item) override;

    PlayerStatus status() const override { return PlayerStatus::readyToPlay; }
    PlayerStatus itemStatus() const override { return itemStatus_; }
    std::optional<std::string> itemError() const override { return error_; }
    MediaDuration duration() const override;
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

    // For the simulated surfaces: whether the current item has a frame to show, and its changes.
    bool hasFirstFrame() const { return firstFrame_; }
    PlayerObservation observeFirstFrame(std::function<void(bool)> observer);
    // The script the current item plays by (none without an item or for an unknown URL).
    const SimMediaScript* script() const { return script_ ? &*script_ : nullptr; }

  private:
    struct Boundary {
        double time;
        std::shared_ptr<std::function<void()>> fire;
    };

    void record(const char* call, double value = 0, std::string text = {});
    void loadFinished(std::uint64_t serial);
    void setItemStatus(PlayerStatus status);
    void setFirstFrame(bool ready);
    void setRate(double rate);
    // Moves the position to the loop's present, firing boundaries crossed on the way, the end, a stall
    // or a failure reached; then arms the wake-up for the next such time. `onItsOwn`: the player's own
    // wake-up, not a call of the engine (only then may boundaries fire inline).
    void settle(bool onItsOwn = false);
    void fireInline(const std::vector<std::pair<double, std::uint64_t>>& crossed);
    void arm();
    bool advancing() const;
    void publishControl();
    void postEvent(PlayerEventKind kind, std::string error = {});
    template <class F>
    void postToSelf(F work);
    // Holds delayed completions (preroll, seek) until they run or the player goes.
    void keep(WorkItem work);

    std::shared_ptr<SimPlayerBackend> backend_;
    MainLoop& loop_;
    std::uint64_t id_;
    std::string name_;

    std::optional<PlayerItem> item_;
    std::optional<SimMediaScript> script_;
    std::uint64_t itemSerial_ = 0;
    PlayerStatus itemStatus_ = PlayerStatus::unknown;
    std::optional<std::string> error_;
    bool firstFrame_ = false;
    double position_ = 0;
    double anchorUptime_ = 0;
    double rate_ = 0;
    bool ended_ = false;
    bool stalled_ = false;
    bool stallDone_ = false;
    bool failed_ = false;
    std::optional<double> pendingSeek_;
    std::function<void(bool)> pendingSeekCompletion_;
    std::uint64_t seekGeneration_ = 0;
    float volume_ = 1.0f;
    bool muted_ = false;
    TimeControlStatus lastControl_ = TimeControlStatus::paused;

    std::map<std::uint64_t, Boundary> boundaries_;
    std::uint64_t lastBoundaryId_ = 0;
    WorkItem loadWork_;
    WorkItem frameWork_;
    WorkItem wake_;
    WorkItem stallWork_;
    std::vector<WorkItem> completions_;

    Signal<PlayerStatus> statusObservers_;
    Signal<PlayerStatus> itemStatusObservers_;
    Signal<MediaDuration> durationObservers_;
    Signal<TimeControlStatus> controlObservers_;
    Signal<const PlayerEvent&> eventObservers_;
    Signal<bool> firstFrameObservers_;
};

// A video surface on a simulated player: ready once the player's current item has its first frame.
class SimVideoSurface final : public FirstFrameVideoSurface {
  public:
    using FirstFrameVideoSurface::FirstFrameVideoSurface;

    // A frame without pixels whose pts is the player's current time.
    std::optional<VideoFrame> latestFrame() const override;

  private:
    std::optional<PlayerObservation> observeFirstFrameOf(Player& player,
                                                         std::function<void(bool)> observer) override;
};

// Makes simulated players and surfaces, holds the scripts and the call record. Players hold the backend;
// the backend holds players only weakly, so dropping a player releases it ("release" is recorded).
class SimPlayerBackend final : public PlayerFactory, public std::enable_shared_from_this<SimPlayerBackend> {
  public:
    static std::shared_ptr<SimPlayerBackend> create(MainLoop& loop);

    // The script of a URL (exact text). An unknown URL fails at load.
    void setScript(std::string url, SimMediaScript script);
    std::optional<SimMediaScript> scriptFor(const std::string& url) const;

    std::shared_ptr<Player> makePlayer(std::optional<PlayerItem> item = std::nullopt) override;
    std::shared_ptr<VideoSurface> makeVideoSurface() override;

    // The player with this id while it lives.
    std::shared_ptr<SimPlayer> player(std::uint64_t id) const;
    bool isReleased(std::uint64_t id) const;
    std::vector<std::shared_ptr<SimPlayer>> livePlayers() const;
    // Drops what is kept of released players (their entries hold their storage), for runs that make players
    // for days. A forgotten player then reads as unknown, not as released.
    void forgetReleasedPlayers();

    const std::vector<SimPlayerCall>& calls() const { return calls_; }
    std::vector<SimPlayerCall> callsOf(std::uint64_t playerId) const;
    // Misuse that a real media stack does not tolerate (a preroll before the item is ready). Tests expect
    // it empty.
    const std::vector<std::string>& faults() const { return faults_; }
    void clearCalls() { calls_.clear(); }

    MainLoop& loop() { return loop_; }

  private:
    friend class SimPlayer;
    explicit SimPlayerBackend(MainLoop& loop) : loop_(loop) {}
    void record(SimPlayerCall call) { calls_.push_back(std::move(call)); }
    std::uint64_t nextItemSerial() { return ++lastItemSerial_; }
    void fault(std::string text) { faults_.push_back(std::move(text)); }

    MainLoop& loop_;
    std::map<std::string, SimMediaScript> scripts_;
    std::map<std::uint64_t, std::weak_ptr<SimPlayer>> players_;
    std::vector<SimPlayerCall> calls_;
    std::vector<std::string> faults_;
    std::uint64_t lastPlayerId_ = 0;
    std::uint64_t lastSurfaceId_ = 0;
    std::uint64_t lastItemSerial_ = 0;
};

}  // namespace tarvello
