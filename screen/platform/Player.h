// The player port: what the playback engine and the video views need of a media player, its current
// item and the surface that shows its frames. Two implementations: the simulated player on the virtual
// clock (sim/SimPlayer.h) and the GStreamer one (linux/GstPlayer.h).
//
// Threading: every method is called on the main loop, and every callback (observers, completions,
// boundary observers, events) is delivered on the main loop. Observers get the current value first,
// synchronously inside the observe call, then every change on later turns of the loop.
//
// Lifetime: the engine holds players by shared_ptr. Callbacks never keep a player alive; once the last
// shared_ptr is dropped the player is released: its pending callbacks are dropped, and the engine must
// not touch its tokens afterwards except by destroying them (the simulated player reports a token used
// after its player was released as a fault).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/CancelToken.h"

namespace tarvello {

// RAII token of an observation, a boundary-time observer or an event subscription. Cancelling, destroying or
// reassigning it ends the observation; it holds nothing of the player alive.
using PlayerObservation = CancelToken;

// What to play. `url` is "file://" (a file in the media cache) or "http(s)://" (a live or HLS stream);
// anything else fails the item at load. `captionsPath` is a WebVTT file shown over the video (captions
// are on whenever a file is given); captions that cannot be read or drawn do not fail the item, which
// then plays as the plain media and reports no captions. Without `withSound` no audio is decoded at all.
struct PlayerItem {
    std::string url;
    std::optional<std::string> captionsPath;
    bool withSound = true;

    bool operator==(const PlayerItem&) const = default;
};

// Status of a player or of its current item. A player without an item, or with a new item that has not
// loaded yet, reports `unknown`.
enum class PlayerStatus { unknown = 0, readyToPlay = 1, failed = 2 };

// Whether time advances: paused (rate 0), waiting (asked to play but stalled, buffering or not yet
// ready) or playing. The raw numbers are the ones the diagnostics print.
enum class TimeControlStatus { paused = 0, waitingToPlay = 1, playing = 2 };

// Duration of the current item: seconds, or indefinite (no item, not yet known, or a live / unseekable
// stream). Indefinite is std::nullopt.
using MediaDuration = std::optional<double>;

// Notifications of the current item.
enum class PlayerEventKind {
    playedToEnd,        // forward playback reached the end; posted once per reach of the end
    failedToPlayToEnd,  // an error after the item was ready; `error` says what
    stalled,            // playback ran out of data (network stream)
    timeJumped,         // the time changed discontinuously (a seek took effect)
};

struct PlayerEvent {
    PlayerEventKind kind;
    std::uint64_t itemSerial = 0;  // the item it belongs to (see Player::currentItemSerial)
    std::string error;             // for failedToPlayToEnd
};

const char* toString(PlayerStatus status);
const char* toString(TimeControlStatus status);
const char* toString(PlayerEventKind kind);

class Player {
  public:
    virtual ~Player() = default;

    // Identity for logs and for tests: a process-unique number and a readable name.
    virtual std::uint64_t id() const = 0;
    virtual std::string name() const = 0;

    // --- item ---
    virtual std::optional<PlayerItem> currentItem() const = 0;
    // A new number for every item set on this player (0: no item). Events carry it, so a view can tell
    // the end of the item it was built for from the end of a later one.
    virtual std::uint64_t currentItemSerial() const = 0;
    // Replaces the item (none stops and empties the player). The new item starts paused at time 0 with
    // status unknown; the rate, volume and mute are kept.
    virtual void replaceCurrentItem(std::optional<PlayerItem> item) = 0;

    // --- status, duration, control ---
    virtual PlayerStatus status() const = 0;
    virtual PlayerStatus itemStatus() const = 0;
    // The current item's error when its status is failed, or the last failedToPlayToEnd error.
    virtual std::optional<std::string> itemError() const = 0;
    virtual MediaDuration duration() const = 0;
    virtual TimeControlStatus timeControlStatus() const = 0;
    // Why a player asked to play is waiting ("buffering", "loading", ...); none unless waiting.
    virtual std::optional<std::string> waitingReason() const = 0;

    virtual PlayerObservation observeStatus(std::function<void(PlayerStatus)> observer) = 0;
    virtual PlayerObservation observeItemStatus(std::function<void(PlayerStatus)> observer) = 0;
    virtual PlayerObservation observeDuration(std::function<void(MediaDuration)> observer) = 0;
    virtual PlayerObservation observeTimeControlStatus(std::function<void(TimeControlStatus)> observer) = 0;
    // played to end, failed to play to end, stalled and time jumped of every item of this player.
    virtual PlayerObservation observeEvents(std::function<void(const PlayerEvent&)> observer) = 0;

    // --- transport ---
    // Plays at rate 1.0 (waits for the item to become ready, then starts). On an ended item it neither
    // rewinds nor posts the end again.
    virtual void play() = 0;
    // Starts at `rate` at once with what is buffered (no waiting to minimise stalls).
    virtual void playImmediately(double rate) = 0;
    virtual void pause() = 0;
    // Fills the pipeline so that a later playImmediately shows its first frame without delay. The
    // completion gets false when the preroll was overtaken (a new item, a seek, a failure).
    virtual void preroll(double rate, std::function<void(bool finished)> completion) = 0;
    // Seeks exactly (zero tolerance). A seek before the item is ready is applied when it becomes ready,
    // before any frame is shown. The completion gets false when a later seek or item overtook it.
    virtual void seek(double seconds, std::function<void(bool finished)> completion = {}) = 0;
    // Position of the current item in seconds (0 without an item).
    virtual double currentTime() const = 0;
    // The rate asked for: 0 when paused.
    virtual double rate() const = 0;

    // Fires `fire` each time forward playback crosses `seconds` of the current item's time (not when a
    // seek jumps over it); with video, on the frame shown at that time. It may run from inside the
    // player's own handling of that moment (never inside a call made to the player), after what the
    // moment brings has taken effect: at the end, the item is already ended, and a seek and play from
    // the observer start it again. Ends with the token.
    virtual PlayerObservation addBoundaryTimeObserver(double seconds, std::function<void()> fire) = 0;

    // --- sound ---
    virtual void setVolume(float volume) = 0;  // 0...1 (values outside are clamped by the player)
    virtual float volume() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;
};

// One line for the playback console: status, item status, control, rate, time, duration, the item URL's
// last path component and the error. Example: "status=readyToPlay item=readyToPlay control=playing
// rate=1.0 time=3.250 duration=10.000 url=clip.mp4 error=none"; "player=none" without a player.
std::string playerDiagnosticsText(const Player* player);

// A decoded frame as the views draw it: 8-bit 4-channel pixels (RGBA or BGRx), `stride` bytes per row,
// `height` rows. The pixels stay valid while the frame (any copy of it) lives; an implementation may lend
// the decoder's own buffer instead of copying it.
struct VideoFrame {
    enum class Format { rgba, bgrx };
    Format format = Format::bgrx;
    int width = 0;
    int height = 0;
    int stride = 0;
    std::shared_ptr<const std::uint8_t> pixels;
    double pts = 0;                // media time of the frame in seconds (stream time)
    std::uint64_t sequence = 0;    // counts the frames of the player
    std::uint64_t itemSerial = 0;  // the item the frame belongs to
};

// What shows a player's video (the backing of a video view). Readiness follows the player's current
// item: true once a frame of that item is available, also while the view is hidden or the player is
// only prepared; false again when the item is replaced.
class VideoSurface {
  public:
    virtual ~VideoSurface() = default;

    virtual std::uint64_t id() const = 0;
    virtual void setPlayer(std::shared_ptr<Player> player) = 0;  // none shows black
    virtual std::shared_ptr<Player> player() const = 0;

    virtual bool isReadyForDisplay() const = 0;
    // Current value first, then every change.
    virtual PlayerObservation observeReadyForDisplay(std::function<void(bool)> observer) = 0;

    // The latest frame of the current item (none before the first one, or without a player). The
    // simulated surface gives frames without pixels.
    virtual std::optional<VideoFrame> latestFrame() const = 0;
};

// Makes players and surfaces, so that the engine can run on the simulated or on the real media stack.
class PlayerFactory {
  public:
    virtual ~PlayerFactory() = default;
    virtual std::shared_ptr<Player> makePlayer(std::optional<PlayerItem> item = std::nullopt) = 0;
    virtual std::shared_ptr<VideoSurface> makeVideoSurface() = 0;
};

}  // namespace tarvello
