// The wrapper of the one player that a playback surface shows. It loads an item's media into a player (a
// new one or the existing one), applies the item's in-point, out-point and volume, keeps a watchdog that
// restarts a stalled player, arms the boundaries at which the engine begins a dissolve or an early hard cut
// before the item ends, and turns the end of an item into the item's next action.
//
// The application state owns two of them for its whole life (top-level media or a mix's audio track, and
// the video child of an audio item or a mix's visual track) and sets their `appState` back-reference.
// Everything here runs on the main loop; the wrapper reaches the loop, the player factory, the files and
// the system log through that back-reference, so a wrapper without an owner loads nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/MainLoop.h"
#include "base/Published.h"
#include "engine/AppStateRef.h"
#include "engine/PlaybackOptions.h"
#include "engine/PlayerDiagnosticMonitor.h"
#include "model/Media.h"
#include "model/Playlist.h"
#include "platform/Player.h"

namespace tarvello {

// How a wrapper loads an item: `replace` reuses the current player (its item is replaced), `autoPlay`
// starts at once, `muted` plays without sound and decodes no audio, `pausePrevious` pauses a player that a
// new one replaces (a dissolve lets it play on).
struct VideoLoadOptions {
    bool replace = false;
    bool autoPlay = false;
    bool muted = false;
    bool pausePrevious = false;
};

class AVPlayerState : public ObservableObject, public std::enable_shared_from_this<AVPlayerState> {
  public:
    static constexpr double watchdogInterval = 10.0;

    AVPlayerState();
    ~AVPlayerState() override;

    // The state that owns this wrapper; empty until the owner sets it, and again once the owner is gone.
    AppStateRef appState;
    // The item loaded (or being loaded).
    Published<std::optional<PlaylistItem>> selectedItem;
    // The address the current player item was built from (a "file://" address or a stream's address).
    Published<std::optional<std::string>> currentURL;
    // The player this wrapper ducks while its own item has sound (an audio item's video child).
    Published<std::shared_ptr<Player>> parentPlayer;
    // The player the views draw and every operation acts on. A plain field: the coordinator sets it
    // directly when it adopts players; views follow it through the selection's published fields.
    std::shared_ptr<Player> currentPlayer;

    Timer stateMonitor;                               // the 10 s watchdog
    PlayerObservation timeObserverToken;              // out-point boundary
    PlayerObservation preparedHardCutObserverToken;   // early hard cut boundary
    WorkItem hardCutAtEnd;                            // the cut armed by that boundary
    PlayerObservation dissolveBoundaryObserverToken;  // dissolve start boundary
    std::optional<std::int64_t> outPoint;             // milliseconds; none plays to the media's end
    PlayerObservation debugItemStatusObservation;
    PlayerObservation debugTimeControlObservation;
    PlayerObservation dissolveDurationObservation;
    AVPlayerDiagnosticMonitor diagnosticMonitor;

    // Loads `media` for `item`. Failures are logged; the previous player then stays current.
    void loadVideoPlayer(const PlaylistItem& item, const Media& media, VideoLoadOptions options);
    // Makes an already prepared (and prerolled) player current, keeping its volume and position.
    void adoptPreparedPlayer(std::shared_ptr<Player> player, const PlaylistItem& item, const Media& media);
    // Ends the observation of the current player.
    void stop(StopOptions options);
    // Ends every observation, timer and boundary observer of the wrapper.
    void removeObservers();
    // The watchdog tick: starts a player that is not playing, unless the operator paused, the HUD is up
    // or the output blocks playback.
    void resumeIfStalled();
    // Arms the early hard cut just before the current item's end (once per loaded item).
    void scheduleEarlyHardCut();
    // Arms the start of the dissolve to the next item (once while pending).
    void scheduleDissolveBoundary(const PlaylistItem& item, const Media& media);
    // Applies the end of the current item: a prepared hard cut, the mix track's end, or the item's next
    // action (pause in place, next, loop).
    void handleItemEnd();
    // The player plays on: it has no item, no out-point, or has not reached it yet.
    bool mayPlayBeforeOutPoint() const;

  private:
    void startWatchdog();
    // Re-arms the dissolve boundary on a later turn while `player` is still current.
    std::function<void()> dissolveRearm(const std::shared_ptr<Player>& player, const PlaylistItem& item,
                                        const Media& media);
    void line(const std::string& text) const;
};

// The dissolve length of an item: its transition duration when finite, from 0.5 to 10 s and a whole
// multiple of 0.5 s; 0.5 s otherwise.
double dissolveDurationOf(const std::optional<double>& transitionDuration);

// The application id the player diagnostics log under.
const std::string& playbackLogSubsystem();

}  // namespace tarvello
