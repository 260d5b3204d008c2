// One region of a split: plays the region's own list of items in a circle, each on a muted player of its
// own or as a still picture, with its own two-slot transition state, dwell and readiness timers and
// failure recovery. The playlist's selection and the engine's players take no part in it. It tells the
// split once that it has something on screen or has stopped trying (onReady), and every time it has
// nothing (more) to play (onExhausted).
//
// Every callback that arrives later (player status, seek, out point, layer readiness, timers) carries the
// playback generation and the player it was made for and does nothing once the region moved on. Deadlines
// run on the monotonic clock, so a step of the wall clock neither stretches nor cuts a dwell.
//
// The definitions are split by topic: SplitRegionPlayback.cpp (starting, advancing, the player's reports),
// SplitRegionTiming.cpp (dwell, pause, retry, time-outs, teardown), SplitRegionSurface.cpp (the two slots,
// cuts, dissolves and the drawing).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/CancelToken.h"
#include "base/Geometry.h"
#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Signal.h"
#include "engine/SplitCompositeSnapshot.h"
#include "model/Media.h"
#include "model/Playlist.h"
#include "platform/ImageSource.h"
#include "platform/Player.h"
#include "presentation/PlaybackSurfaceTransitionCoordinator.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

// What a region remembers of failures: the items that failed since the last successful advance.
struct SplitRegionRecovery {
    std::set<std::string> failedItemIds;
};

// Counts the items a region abandoned; a late callback compares the count it was made with.
struct SplitTransitionGeneration {
    std::int64_t current = 0;
};

class SplitPlaybackRegionView : public Component {
  public:
    static constexpr double defaultDwell = 10.0;
    static constexpr double readinessTimeout = 15.0;
    static constexpr double retryDelay = 5.0;
    static constexpr std::string_view streamUnavailableText = "Stream unavailable";
    static constexpr double streamUnavailableFontSize = 22.0;

    struct Inputs {
        // The split the region belongs to (its items and media tables) and the region's name in it.
        std::shared_ptr<const SplitCompositeSnapshot> snapshot{};
        std::string region{};
        SplitFit fit = SplitFit::fill;
        // The region must not play (the operator paused, or the split is not on screen).
        bool paused = false;
        std::function<void()> onExhausted{};
        std::function<void()> onReady{};
    };

    explicit SplitPlaybackRegionView(const ViewEnvironment& env);
    ~SplitPlaybackRegionView() override;

    // The parent calls it on every build, before mounting; a change of `paused` is handled on a later turn.
    void setInputs(Inputs inputs);

    std::vector<Node> body(BuildContext& ctx) override;
    void onAppear() override;
    void onDisappear() override;

    // For reading (tests, diagnostics).
    const PlaybackSurfaceTransitionCoordinator& transition() const { return transition_; }
    std::int64_t surfaceVersion() const { return surfaceVersion_; }
    std::int64_t playbackGeneration() const { return playbackGeneration_.current; }
    const std::shared_ptr<Player>& player() const { return player_; }

    // Where a picture of `image` size is drawn in a region of `region` size: scaled to fit inside (fit) or
    // to cover (fill, overflowing on one axis) and centred. The zero rectangle when any side is not
    // positive.
    static Rect imageRect(SplitFit fit, Size image, Size region);

  private:
    const std::vector<PlaylistItem>& items() const;
    const PlaylistItem* currentItem() const;
    const Media* currentMedia() const;
    const StreamMedia* currentStream() const;
    bool currentIsHLS() const;

    // Playback (SplitRegionPlayback.cpp).
    void startCurrentItem();
    void startFile(const PlaylistItem& item, const Media& media, const CacheableMedia& file);
    void startVideo(const PlaylistItem& item, const Media& media, const CacheableMedia& file,
                    const std::string& address);
    void startStream(const PlaylistItem& item, const Media& media, const StreamMedia& stream);
    void startHLS(const PlaylistItem& item, const Media& media, const StreamMedia& stream);
    void followPlayer(const std::shared_ptr<Player>& player, bool streamForm);
    void statusChanged(std::int64_t generation, const std::weak_ptr<Player>& player, std::uint64_t itemSerial,
                       PlayerStatus status, bool streamForm);
    void itemEvent(const std::weak_ptr<Player>& player, const PlayerEvent& event);
    void onReadyForDisplay(const std::shared_ptr<Player>& player);
    void seekCompleted(std::int64_t generation, const std::weak_ptr<Player>& player, bool finished);
    void outPointReached(std::int64_t generation, const std::weak_ptr<Player>& player);
    void feedStatesChanged(const std::map<std::string, FeedState>& states);
    void markStreamUnavailable();
    void advance(bool failed);
    void reportExhausted();
    void reportReady();
    void countPlay();

    // Timing (SplitRegionTiming.cpp).
    bool isTimedContent() const;
    void startDwellTimer();
    void pausedChanged(bool paused);
    void armReadinessTimeout(bool streamForm);
    void readinessTimedOut(std::int64_t generation, const std::weak_ptr<Player>& player, bool streamForm);
    void retryAfterDelay();
    void teardown();

    // Surface (SplitRegionSurface.cpp).
    PlaybackSurfaceContent itemContent(const PlaylistItem& item, const Media& media) const;
    // `ready`: drawn at once; otherwise the content waits under the current one until reveal().
    void presentContent(const PlaylistItem& item, const Media& media, bool ready);
    // A picture read from its file, counted as played; ready once its pixels are decoded (its slot then
    // tells pictureReady).
    void presentPicture(const PlaylistItem& item, const Media& media,
                        std::shared_ptr<const DecodedImage> picture);
    void pictureReady(const std::string& identity);
    void revealReadyPlayer(const std::shared_ptr<Player>& player);
    // The incoming content of this identity is ready: the cut waiting for it completes, or its dissolve
    // begins.
    void reveal(const std::string& identity);
    void beginDissolve(const PlaybackSurfaceContent& content, double seconds);
    void finishDissolve(const PlaybackSurfaceContent& content, std::int64_t generation,
                        const std::shared_ptr<Player>& outgoing);
    void pauseRetired(const PlaybackSurfaceTransitionInterruption& interruption) const;
    std::shared_ptr<Player> activeSlotPlayer() const;
    Node slotNode(BuildContext& ctx, int index, const PlaybackSurfaceContent& content);
    Node streamUnavailableOverlay(BuildContext& ctx) const;
    // Runs `work` on a later turn while this region lives.
    void later(std::function<void(SplitPlaybackRegionView&)> work);

    const ViewEnvironment& env_;
    AppState& app_;
    MainLoop& loop_;
    Inputs inputs_;

    std::size_t itemIndex_ = 0;
    std::int64_t surfaceVersion_ = 0;
    SplitRegionRecovery recovery_;
    WorkItem retryTask_;
    std::shared_ptr<Player> player_;
    std::optional<std::string> imageURL_;
    // The current picture while its pixels are being decoded, held so that the decode goes on until its
    // slot draws it.
    struct AwaitedPicture {
        std::string identity;
        std::shared_ptr<const DecodedImage> picture;
    };
    std::optional<AwaitedPicture> awaitedPicture_;
    PlaybackSurfaceTransitionCoordinator transition_ = PlaybackSurfaceTransitionCoordinator::initial();
    PlaybackSurfaceSlotKeys slotKeys_;
    std::optional<double> pendingDissolveDuration_;
    PlayerObservation statusObservation_;
    PlayerObservation itemEvents_;
    PlayerObservation boundaryObserver_;
    bool didReportReady_ = false;
    std::shared_ptr<Player> readyPlayer_;
    SplitTransitionGeneration playbackGeneration_;
    WorkItem timerTask_;
    std::optional<double> imageDeadline_;  // uptime
    std::optional<double> imageRemaining_;
    bool isSeeking_ = false;
    bool isPaused_ = false;
    bool didRecordCurrentItem_ = false;
    bool streamUnavailable_ = false;
    WorkItem readinessTimeoutTask_;
    std::vector<WorkItem> dissolveFinishes_;
    bool started_ = false;
    Subscription feedStateChanges_;
    Lifetime lifetime_;
};

}  // namespace tarvello
