// The one observable application state: the restored and synchronised content, the card stack of the
// control page, the selection and playback state of the presentation, and the timers of the overlays,
// feeds, screen saver and scheduled events. Read and changed on the main loop only.
//
// The class is declared here; its member functions are defined by topic: the core (construction, saving,
// cards, overlays, feeds, events) in state/, the playback coordinator in playback/.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Calendar.h"
#include "base/Date.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "model/Account.h"
#include "model/InfoOverlay.h"
#include "model/Media.h"
#include "model/PersistedData.h"
#include "model/Playlist.h"
#include "model/PlaylistRules.h"
#include "model/ScheduledEvent.h"
#include "model/Screen.h"
#include "model/Theme.h"
#include "platform/FileDownloader.h"
#include "platform/Files.h"
#include "platform/NowPlaying.h"
#include "platform/Player.h"
#include "platform/SavedStateStore.h"
#include "platform/Settings.h"
#include "platform/SystemEvents.h"
#include "platform/SystemLog.h"
#include "playback/AVPlayerState.h"
#include "state/AppStateRef.h"
#include "state/Card.h"
#include "state/SavedStateWriter.h"
#include "state/ServiceLink.h"

namespace tarvello {

struct PlaybackSurfaceContent;
struct SplitCompositeSnapshot;

// Everything the application state needs of the platform. The references must outlive the state.
struct AppStatePorts {
    MainLoop& loop;
    Settings& settings;
    // Where the saved state lives.
    SavedStateStore& savedState;
    Files& files;
    SystemEvents& systemEvents;
    ServiceLink& serviceLink;
    // Makes the players of the presentation; may be absent where nothing plays (some tests).
    PlayerFactory* playerFactory = nullptr;
    // The calendar of the current time zone, asked afresh each time it is needed so that a zone change
    // takes effect; empty means Calendar::current().
    std::function<Calendar()> calendar;
    // Uniform random numbers (mix shuffles); empty means a seeded standard engine.
    std::function<std::uint64_t()> random;
    // The player diagnostics, the desktop's now-playing information and the feed downloads; each may be
    // absent (nothing is logged, published or downloaded).
    SystemLog* systemLog = nullptr;
    NowPlaying* nowPlaying = nullptr;
    FileDownloader* fileDownloader = nullptr;
};

class AppState : public ObservableObject {
  public:
    // The settings key under which older versions kept the saved state.
    static constexpr const char* dataKey = "data";
    static constexpr double enrollmentStartDelay = 2.0;
    static constexpr double overlayHideDelay = 20.0;
    static constexpr double centerDoubleClickWindow = 0.5;
    static constexpr double feedLoadingTimeout = 20.0;
    static constexpr double liveStreamPollInterval = 0.25;
    static constexpr double eventRebuildDelay = 1.0;
    // An event timer that fires later than this after its occurrence (the machine slept) starts nothing.
    static constexpr double missedEventGrace = 60.0;

    // Builds the state on the main loop: restores the saved state, decides the first screen and schedules
    // the follow-up work (event timers, system observers, enrollment 2 s later).
    explicit AppState(AppStatePorts ports);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The process's one instance. The program installs how to build it (with the Linux ports) before the
    // first use; the first call builds it, on the main thread.
    static AppState& shared();
    static void installShared(std::function<std::unique_ptr<AppState>()> make);
    // Drops the shared instance and its factory: the program does so at exit, before the ports it was built
    // with go away; tests between cases.
    static void releaseShared();

    // ---- stored fields ----
    Settings& persistenceDefaults;
    Published<CardStack> cardStack;
    Published<bool> activated;
    Published<Screen> screen;
    Published<std::optional<Account>> account;
    Published<std::map<std::string, Playlist>> playlistsById;
    Published<std::map<std::string, PlaylistItem>> itemsById;
    Published<std::map<std::string, Media>> mediaById;
    Published<std::map<std::string, std::int64_t>> mediaPlayCountById;
    Published<std::map<std::string, std::int64_t>> externalMediaPlayCountById;
    Published<std::map<std::string, FeedState>> feedStateById;
    std::map<std::string, Timer> feedTimeoutTimers;
    std::map<std::string, Timer> hlsMonitorTimers;
    Published<std::optional<std::int64_t>> selectedIndex;
    Published<std::optional<std::int64_t>> selectedChildIndex;
    Published<std::optional<std::string>> selectedPlaylist;
    Published<std::optional<std::string>> lastFocusedHomePlaylistId;
    Published<std::optional<std::string>> lastFocusedPlaylistItemId;
    Published<std::optional<std::string>> lastFocusedPlaylistMixItemId;
    Published<std::optional<std::string>> selectedItemId;
    Published<std::optional<std::string>> selectedChildItemId;
    Published<std::optional<PlaylistItem>> selectedItem;
    Published<std::optional<Media>> selectedMedia;
    std::vector<std::string> mixAudioItemIds;
    std::vector<std::string> mixVisualItemIds;
    std::map<std::string, PlaylistItem> mixItemsById;
    std::optional<std::int64_t> mixAudioIndex;
    std::optional<std::int64_t> mixVisualIndex;
    std::optional<std::string> lastMixAudioItemId;
    // While set, no playback starts or advances; written only by the output controller.
    bool playbackBlockedByOutput = false;
    Published<std::shared_ptr<AVPlayerState>> parentPlayerState;
    Published<std::shared_ptr<AVPlayerState>> childPlayerState;
    Published<std::optional<std::string>> currentImageURL;
    Published<std::int64_t> visualPlaybackVersion;
    std::shared_ptr<Player> splitBoundaryOutgoingAudioPlayer;
    std::set<std::string> activeSplitCacheFileIds;
    std::optional<std::string> activeSplitSnapshotItemId;
    Published<std::shared_ptr<const SplitCompositeSnapshot>> selectedSplitSnapshot;
    Timer currentImageTimer;
    std::optional<std::string> currentImageTimerItemId;
    std::optional<double> currentImageTimerStartedAt;  // uptime (monotonic) of the start
    double currentImageTimerElapsed = 0;
    Published<std::int64_t> dissolveTransitionVersion;
    Published<double> activeDissolveDuration;
    Published<std::int64_t> unifiedVisualTransitionVersion;
    Published<std::optional<std::string>> unifiedVisualTransitionItemId;
    Published<double> unifiedVisualTransitionDuration;
    Published<std::optional<std::string>> visualDissolveReadinessFallbackItemId;
    Published<std::optional<std::string>> cutReadinessFallbackRenderIdentity;
    WorkItem cutReadinessFallbackWorkItem;
    std::optional<std::string> childDissolveOutgoingImageURL;
    std::shared_ptr<Player> childDissolveOutgoingPlayer;
    Published<std::optional<std::string>> pendingDissolveItemId;
    Published<std::optional<std::string>> activeDissolveItemId;
    std::vector<std::shared_ptr<Player>> dissolvingPlayers;
    std::map<std::string, WorkItem> dissolveRetirementWorkItems;
    PlayerObservation dissolveReadinessObservation;
    WorkItem audioDissolveReadinessTimeout;
    WorkItem visualDissolveReadinessTimeout;
    bool pendingDissolveLayerReady = false;
    bool pendingDissolveWaitsForLayer = false;
    std::shared_ptr<Player> pendingDissolveOutgoingPlayer;
    bool pendingDissolveClearsCurrentPlayer = false;
    bool pendingDissolveOutgoingHasAudio = false;
    std::optional<float> pendingDissolveIncomingVolume;
    bool pendingDissolveAudioStarted = false;
    bool pendingDissolveIncomingPlayerReady = false;
    bool pendingDissolveWaitsForVisual = false;
    std::optional<std::string> pendingDissolveImageTimerItemId;
    // Keyed by the player's id().
    std::map<std::uint64_t, Timer> audioDissolveTimers;
    std::map<std::uint64_t, std::string> audioDissolveFadeIds;
    Published<std::optional<std::string>> preparedNextItemId;
    Published<std::optional<Media>> preparedNextMedia;
    Published<std::shared_ptr<Player>> preparedNextPlayer;
    Published<std::int64_t> hardCutVersion;
    bool preparedNextReady = false;
    bool preparedNextLayerIsReady = false;
    PlayerObservation preparedNextItemObservation;
    PlayerObservation preparedNextPlayerObservation;
    bool preparedNextPrerolled = false;
    Published<bool> showHUD;
    Published<bool> userPaused;
    Published<bool> showPreviewOverlay;
    Published<std::int64_t> previewFocusedIndex;
    Published<bool> showInfoOverlay;
    Published<std::int64_t> hudSeekVersion;
    Timer overlayTimer;
    Timer centerDoubleClickTimer;
    bool previousInfoOverlayPinned = false;
    bool previousInfoOverlayForced = false;
    Published<Theme> theme;
    std::vector<ScheduledEvent> events;
    std::map<std::string, Timer> scheduleEventTimers;
    bool isRunningScreenSaver = false;
    Timer screenSaverTimer;

    // ---- reading the state ----
    ControlStyle effectiveControlStyle() const;
    // The selected playlist, when one is selected and known; valid until `playlistsById` changes.
    const Playlist* selectedPlaylistRecord() const;
    std::optional<PlaylistItem> itemForSelectedId() const;
    std::optional<PlaylistItem> itemForSelectedChildId() const;
    const CardStack& cards() const { return cardStack.get(); }
    std::optional<Card> topCard() const;
    AppStateRef weakRef() const { return self_; }
    MainLoop& loop() const { return ports_.loop; }
    Files& files() const { return ports_.files; }
    PlayerFactory* playerFactory() const { return ports_.playerFactory; }
    SystemLog* systemLog() const { return ports_.systemLog; }
    NowPlaying* nowPlaying() const { return ports_.nowPlaying; }
    FileDownloader* fileDownloader() const { return ports_.fileDownloader; }
    Calendar currentCalendar() const;
    std::uint64_t randomNumber();

    // ---- saving ----
    // Saves the whole state; the copy is encoded and written off the main loop. A failure keeps the previous
    // saved state.
    void persist();
    // Blocks until every save asked for is written; the program calls it at quit.
    void finishSaving();

    // What launch finds of the saved state.
    struct RestoredState {
        PersistedData data;
        // The settings still hold the copy that older versions kept there; the next save drops it.
        bool settingsHoldCopy = false;
    };
    // The saved state of `store`, else the one older versions left in `settings`; the empty state when there
    // is none or it does not decode.
    static RestoredState restoreSavedState(const SavedStateStore& store, const Settings& settings);

    // ---- card stack, playlist start, screen saver, system observers ----
    void setCards(CardStack cards);
    void pushCard(Card card);
    void goBack();
    void resetHomeSelection();
    bool canOpenFocusedPlaylist() const;
    bool openFocusedPlaylist();
    bool canPlayFocusedItem() const;
    bool playFocusedItem();
    void startPlaylist(const std::string& playlistId, bool includePlaylistCard);
    void resetScreenSaverTimer();
    void startScreenSaver(const std::string& playlistId);
    void registerObservers();
    void willEnterForegroundNotification();
    void timeZoneDidChange();

    // ---- overlays, HUD, preview focus, centre click, feed states ----
    std::optional<InfoOverlayData> currentInfoOverlayData() const;
    bool isInfoOverlayAlwaysOn() const;
    bool isInfoOverlayForced() const;
    void updateInfoOverlayForItem();
    void refreshInfoOverlayPinning();
    void restartOverlayTimer();
    void hideOverlays();
    void toggleInfoOverlay();
    void openPreviewOverlay();
    void hidePreviewOverlay();
    void previewFocusNext();
    void previewFocusPrevious();
    std::vector<PlaylistThumbnailEntry> previewItems() const;
    std::optional<std::int64_t> previewIndex(std::optional<std::int64_t> index,
                                             const std::optional<std::string>& childItemId) const;
    void selectPreviewFocusedItem();
    void handleCenterClick();
    void setFeedState(const std::string& id, FeedState state);
    void startHLSMonitor(const std::string& id, std::weak_ptr<Player> player);

    // ---- scheduled events ----
    void scheduleEvents();
    void armEventTimer(const ScheduledEvent& event, Date now, std::set<std::string>& staleIds);
    void eventTimerFired(const ScheduledEvent& event);

    // ---- dissolves (playback/Dissolve*.cpp) ----
    static constexpr double dissolveReadinessTimeout = 5.0;
    static constexpr double volumeRampInterval = 1.0 / 60.0;
    static bool canPrepareHardCut(const PlaylistItem& current, const Media& currentMedia,
                                  const PlaylistItem& next, const Media& nextMedia);
    static bool canPrepareDissolve(const PlaylistItem& current, const Media& currentMedia,
                                   const PlaylistItem& next, const Media& nextMedia);
    // The incoming player item failed or did not get ready in time: the dissolve goes ahead without it.
    void pendingDissolveIncomingGivenUp(const std::string& itemId);
    void pendingDissolveLayerBecameReady(std::shared_ptr<Player> player, const std::string& itemId);
    void startAudioDissolve();
    void fadeVolume(const std::shared_ptr<Player>& player, float target, double duration);
    // Stops the player's ramp where it stands (its volume is someone else's again).
    void endVolumeFade(const Player& player);
    void retireOutgoingPlayer(std::shared_ptr<Player> player, bool clearsCurrentPlayer);
    void applyVisualDissolveFallback(const std::string& itemId);
    void dissolveFinished(const std::string& itemId);
    // Clears `activeDissolveItemId` once the running dissolve has had its duration.
    WorkItem activeDissolveEndWorkItem;
    // Numbers the volume fades and the retirements, which are told apart by these ids.
    std::uint64_t lastDissolveSerial = 0;

    // ---- prepared next item and early hard cut (playback/PreparedNext.cpp, HardCut.cpp) ----
    static constexpr double cutReadinessFallbackDelay = 5.0;
    static constexpr double hardCutPauseOutgoingDelay = 0.1;
    static constexpr double hardCutRestartPreparedDelay = 0.2;
    void tryPrerollPrepared();
    void preparedItemStatusChanged(const std::shared_ptr<Player>& player, PlayerStatus status);
    void preparedPrerollFinished(bool finished);
    void preparedLayerReady(std::shared_ptr<Player> player, const std::string& itemId);
    void restartPreparedNext();
    void scheduleCutReadinessFallback(const PlaybackSurfaceContent& content);
    // The pauses of the players that hard cuts left (never cancelled: off screen, they still sound).
    std::vector<WorkItem> hardCutFollowUps;
    // The preparation of the item after the one cut to; a stop of playback cancels it.
    WorkItem hardCutPreparedRestart;

    // ---- playback coordinator (playback/) ----
    void selectItem(std::int64_t index, std::optional<std::int64_t> childIndex,
                    std::optional<std::string> childItemId, bool automatic, bool forceRestart,
                    bool recordPlay);
    void stopPlayback(bool clear, bool pause);
    void recordPlay(const PlaylistItem& item);
    void nextItem(bool wrap, bool skipChildren, bool automatic);
    void previousItem(bool skipChildren);
    void togglePlayPause();
    void pausePlayback(bool force);
    void resumePlayback();
    void reconcilePlaybackAfterSync();
    void resumeMixTrack(MixTrack track);
    std::optional<std::int64_t> selectedItemIndexInPlaylist(const Playlist& playlist) const;

    // ---- mix playback (playback/Mix*.cpp) ----
    void startMix(const PlaylistItem& item, std::int64_t index, std::optional<std::string> childItemId,
                  std::optional<PlaylistItem> outgoingVisual, std::optional<PlaylistItem> outgoingAudio,
                  bool dissolveVisual, bool dissolveAudio, std::optional<double> visualDissolveDuration,
                  std::optional<double> audioDissolveDuration);
    void loadMixTrack(MixTrack track, std::optional<PlaylistItem> outgoingVisual,
                      std::optional<PlaylistItem> outgoingAudio, std::optional<bool> dissolveVisual,
                      std::optional<bool> dissolveAudio, std::optional<double> visualDissolveDuration,
                      std::optional<double> audioDissolveDuration, bool autoPlay, bool recordPlay);
    // Hands the incoming audio of a mix cross-fade to the dissolve's readiness wait.
    void awaitMixAudioReadiness(const std::shared_ptr<Player>& player, const std::string& childId,
                                bool waitsForVisual);
    void mixTrackEnded(MixTrack track, bool automatic);
    void advanceMixTrack(MixTrack track, bool wrap, bool automatic);
    bool jumpToMixChild(const std::string& childItemId);
    void refreshSelectedMix();
    void restoreMixTrack(MixTrack track, std::optional<std::int64_t> newIndex, bool changed);
    void refreshMixImageTimer();
    bool isMixTrackLoaded(MixTrack track) const;
    bool isMixActive() const;
    bool playlistWrapLandsOnSelf() const;
    void syncSelectedChildFromDriver();
    void mixTrace(const std::string& text);
    void finishAudioFades();
    std::optional<MixTrack> mixDriverTrack() const;
    std::optional<PlaylistItem> mixItem(MixTrack track) const;
    std::shared_ptr<AVPlayerState> driverPlayerState() const;
    std::optional<PlaylistItem> currentDriverItem() const;
    const std::shared_ptr<AVPlayerState>& currentPlayerState() const;
    std::optional<PlaylistItem> currentPlayingItem() const;
    std::optional<Media> mediaFor(const PlaylistItem& item) const;
    std::vector<PlaylistItem> itemsForIds(const std::vector<std::string>& ids) const;
    // The item's transitionDuration when it is a whole multiple of 0.5 s from 0.5 to 10 s, else 0.5 s.
    static double dissolveDuration(const PlaylistItem* item);
    // An audio play order shuffled uniformly, never starting with the child heard last (when it can).
    std::vector<std::string> shuffledMixAudioOrder(std::vector<std::string> ids);

    // ---- dissolves and the prepared next item (playback/) ----
    static bool canDissolve(bool itemChange, const PlaylistItem* transitionSource, const Media* outgoing,
                            const Media* incoming, bool noChildIndexRequested);
    std::optional<PlaylistItem> firstVisualChild(const PlaylistItem& item) const;
    void prepareNextItem();
    // Every selection schedules its own preparation 0.5 s later; only a stop of playback cancels them.
    std::vector<WorkItem> prepareNextWorkItems;
    void schedulePrepareNextItem();
    // Empties the prepared set and ends its observation; returns the player it held, still playing.
    std::shared_ptr<Player> takePreparedNext();
    void discardPreparedNext();
    std::shared_ptr<Player> adoptPreparedForDissolve(const std::string& itemId);
    // Records the pending dissolve of `itemId` (ending the wait of an earlier one); starts nothing.
    void armPendingDissolve(const std::string& itemId, std::shared_ptr<Player> outgoingPlayer,
                            bool clearsCurrentPlayer, bool waitsForIncomingPlayer, bool waitsForLayer,
                            bool outgoingHasAudio, std::optional<float> incomingVolume, bool layerReady,
                            bool waitsForVisual);
    void beginPendingDissolve(std::optional<std::string> itemId, std::shared_ptr<Player> outgoingPlayer,
                              bool clearsCurrentPlayer, bool waitsForIncomingPlayer, bool waitsForLayer,
                              bool outgoingHasAudio, std::optional<float> incomingVolume, bool layerReady,
                              bool waitsForVisual);
    void pendingDissolvePlayerReady(std::shared_ptr<Player> player, const std::string& itemId);
    void startPendingDissolve(const std::string& itemId);
    void armVisualDissolveReadiness(const std::string& itemId, std::shared_ptr<Player> player);
    void cancelCutReadinessFallback();
    void loadOnPlayerState(const PlaylistItem& item, const Media& media, bool onChild, bool replace,
                           bool autoPlay, bool pausePrevious);
    bool performHardCut();
    void dissolveBoundaryReached(const PlaylistItem& item);

    // ---- now playing, image dwell and feeds (playback/) ----
    void updateNowPlayingInfo();
    void requestImageTimer(const PlaylistItem& item, bool forceAutoAdvance);
    void stopImageTimer(bool reset);
    void resumeImageTimerIfNeeded();
    void imageTimerFired(const PlaylistItem& item, std::int64_t duration);
    void refreshImageFeed(const StreamMedia& stream);
    std::optional<double> itemDurationSeconds(const std::optional<std::string>& itemId) const;

    // The coordinator's entry calls made from outside it, as "name(arguments)" (nested calls are not
    // listed); the state tests check with it which operation a card or overlay operation asked for.
    std::vector<std::string> coordinatorCalls;
    int coordinatorDepth = 0;

  private:
    AppState(AppStatePorts ports, RestoredState restored);
    void decideFirstScreen();
    // Wraps `work` so that it runs only while this state exists.
    std::function<void()> weakly(std::function<void(AppState&)> work) const;
    std::optional<Date> eventOccurrence(const ScheduledEvent& event, Date now) const;
    // The item of that id, when there is an id and the item is known.
    std::optional<PlaylistItem> itemWithId(const std::optional<std::string>& id) const;

    AppStatePorts ports_;
    CancelToken lifetime_ = CancelToken::alive();
    AppStateRef self_{this, lifetime_.watch()};
    std::function<std::uint64_t()> random_;
    SystemEventRegistration wakeRegistration_;
    SystemEventRegistration timeZoneRegistration_;
    WorkItem enrollmentStart_;
    WorkItem eventRebuild_;
    bool settingsHoldSavedStateCopy_;
    SavedStateWriter savedStateWriter_;
};

}  // namespace tarvello
