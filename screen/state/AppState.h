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
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/NowPlaying.h"
#include "platform/Player.h"
#include "platform/Settings.h"
#include "platform/SystemEvents.h"
#include "platform/SystemLog.h"
#include "playback/AVPlayerState.h"
#include "playback/CoordinatorEntries.h"
#include "playback/Dissolve.h"
#include "playback/FeedDownloader.h"
#include "playback/ImageDwell.h"
#include "playback/PlaybackOptions.h"
#include "playback/PreparedNext.h"
#include "playback/SelectedMix.h"
#include "playback/VolumeFades.h"
#include "state/AppStateRef.h"
#include "state/Card.h"
#include "state/Overlays.h"
#include "state/ServiceLink.h"

namespace tarvello {

struct PlaybackSurfaceContent;
struct SplitCompositeSnapshot;

// Everything the application state needs of the platform. The references must outlive the state.
struct AppStatePorts {
    MainLoop& loop;
    Settings& settings;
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
    // The settings key of the saved state.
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
    Published<std::shared_ptr<AVPlayerState>> parentPlayerState;
    Published<std::shared_ptr<AVPlayerState>> childPlayerState;
    Published<std::optional<std::string>> currentImageURL;
    Published<std::int64_t> visualPlaybackVersion;
    std::shared_ptr<Player> splitBoundaryOutgoingAudioPlayer;
    std::set<std::string> activeSplitCacheFileIds;
    std::optional<std::string> activeSplitSnapshotItemId;
    Published<std::shared_ptr<const SplitCompositeSnapshot>> selectedSplitSnapshot;
    Published<std::int64_t> dissolveTransitionVersion;
    Published<double> activeDissolveDuration;
    Published<std::int64_t> unifiedVisualTransitionVersion;
    Published<std::optional<std::string>> unifiedVisualTransitionItemId;
    Published<double> unifiedVisualTransitionDuration;
    Published<std::optional<std::string>> visualDissolveReadinessFallbackItemId;
    Published<std::optional<std::string>> cutReadinessFallbackRenderIdentity;
    Published<std::optional<std::string>> pendingDissolveItemId;
    Published<std::optional<std::string>> activeDissolveItemId;
    Published<std::optional<std::string>> preparedNextItemId;
    Published<std::optional<Media>> preparedNextMedia;
    Published<std::shared_ptr<Player>> preparedNextPlayer;
    Published<std::int64_t> hardCutVersion;
    Published<bool> showHUD;
    Published<bool> userPaused;
    Published<bool> showPreviewOverlay;
    Published<std::int64_t> previewFocusedIndex;
    Published<bool> showInfoOverlay;
    Published<std::int64_t> hudSeekVersion;
    Published<Theme> theme;
    std::vector<ScheduledEvent> events;
    std::map<std::string, Timer> scheduleEventTimers;
    bool isRunningScreenSaver = false;
    Timer screenSaverTimer;

    // ---- reading the state ----
    // While set, no playback starts or advances.
    bool playbackBlockedByOutput() const { return playbackBlockedByOutput_; }
    ControlStyle effectiveControlStyle() const;
    // The selected playlist, when one is selected and known; valid until `playlistsById` changes.
    const Playlist* selectedPlaylistRecord() const;
    std::optional<PlaylistItem> itemForSelectedId() const;
    std::optional<PlaylistItem> itemForSelectedChildId() const;
    const CardStack& cards() const { return cardStack.get(); }
    std::optional<Card> topCard() const;
    AppStateRef weakRef() const { return AppStateRef(lifetime_); }
    MainLoop& loop() const { return ports_.loop; }
    Files& files() const { return ports_.files; }
    PlayerFactory* playerFactory() const { return ports_.playerFactory; }
    SystemLog* systemLog() const { return ports_.systemLog; }
    NowPlaying* nowPlaying() const { return ports_.nowPlaying; }
    FileDownloader* fileDownloader() const { return ports_.fileDownloader; }
    Calendar currentCalendar() const;
    std::uint64_t randomNumber();

    // The output controller's one say: whether the output lets anything play.
    void setPlaybackBlockedByOutput(bool blocked) { playbackBlockedByOutput_ = blocked; }

    // ---- saving ----
    // Writes the whole saved state under "data"; a failure keeps the previous saved state.
    void persist();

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
    // The overlays' timers and last pinning, for reading.
    const Overlays& overlays() const { return overlays_; }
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
    // The dissolve part and the volume ramps of the crossfades, for reading.
    const Dissolve& dissolve() const { return dissolve_; }
    const VolumeFades& volumeFades() const { return fades_; }
    static bool canPrepareHardCut(const PlaylistItem& current, const Media& currentMedia,
                                  const PlaylistItem& next, const Media& nextMedia);
    static bool canPrepareDissolve(const PlaylistItem& current, const Media& currentMedia,
                                   const PlaylistItem& next, const Media& nextMedia);
    // The incoming player item failed or did not get ready in time: the dissolve goes ahead without it.
    void pendingDissolveIncomingGivenUp(const std::string& itemId);
    void pendingDissolveLayerBecameReady(std::shared_ptr<Player> player, const std::string& itemId);
    // The surface begins its crossfade: a pending dissolve that waits for it stops waiting and starts.
    void visualCrossfadeBegan();
    void fadeVolume(const std::shared_ptr<Player>& player, float target, double duration);
    // Stops the player's ramp where it stands (its volume is someone else's again).
    void endVolumeFade(const Player& player);
    void retireOutgoingPlayer(std::shared_ptr<Player> player, bool clearsCurrentPlayer);
    void applyVisualDissolveFallback(const std::string& itemId);
    void dissolveFinished(const std::string& itemId);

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
    // The prepared next item's part, for reading.
    const PreparedNext& preparedNext() const { return preparedNext_; }

    // ---- playback coordinator (playback/) ----
    void selectItem(std::int64_t index, SelectOptions options = {});
    void stopPlayback(StopOptions options = {});
    void recordPlay(const PlaylistItem& item);
    void nextItem(StepOptions options = {});
    void previousItem(bool skipChildren);
    void togglePlayPause();
    void pausePlayback(bool force);
    void resumePlayback();
    void reconcilePlaybackAfterSync();
    void resumeMixTrack(MixTrack track);
    std::optional<std::int64_t> selectedItemIndexInPlaylist(const Playlist& playlist) const;

    // ---- mix playback (playback/Mix*.cpp) ----
    // The selected mix's part, for reading.
    const SelectedMix& mix() const { return mix_; }
    void startMix(const PlaylistItem& item, std::int64_t index, MixStartOptions options);
    void loadMixTrack(MixTrack track, MixTrackLoadOptions options);
    // Hands the incoming audio of a mix cross-fade to the dissolve's readiness wait.
    void awaitMixAudioReadiness(const std::shared_ptr<Player>& player, const std::string& childId,
                                bool waitsForVisual);
    void mixTrackEnded(MixTrack track, bool automatic);
    void advanceMixTrack(MixTrack track, MixStepOptions options = {});
    bool jumpToMixChild(const std::string& childItemId);
    void refreshSelectedMix();
    void restoreMixTrack(MixTrack track, std::optional<std::int64_t> newIndex, bool changed);
    void refreshMixImageTimer();
    bool isMixTrackLoaded(MixTrack track) const;
    bool isMixActive() const;
    bool playlistWrapLandsOnSelf() const;
    void syncSelectedChildFromDriver();
    void mixTrace(const std::string& text);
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
    void schedulePrepareNextItem();
    // Empties the prepared set and ends its observation; returns the player it held, still playing.
    std::shared_ptr<Player> takePreparedNext();
    void discardPreparedNext();
    std::shared_ptr<Player> adoptPreparedForDissolve(const std::string& itemId);
    // Records the pending dissolve of `itemId` (ending the wait of an earlier one); starts nothing.
    void armPendingDissolve(const std::string& itemId, PendingDissolveSetup setup);
    // Arms the pending dissolve of `itemId` and starts its wait for the incoming player (or starts it).
    void beginPendingDissolve(std::optional<std::string> itemId, PendingDissolveSetup setup);
    void pendingDissolvePlayerReady(std::shared_ptr<Player> player, const std::string& itemId);
    void startPendingDissolve(const std::string& itemId);
    // Runs the audio crossfade of the dissolve just started.
    void startAudioDissolve(const DissolvePending& started);
    void armVisualDissolveReadiness(const std::string& itemId, std::shared_ptr<Player> player);
    void cancelCutReadinessFallback();
    void loadOnPlayerState(const PlaylistItem& item, const Media& media, LoadOptions options);
    bool performHardCut();
    void dissolveBoundaryReached(const PlaylistItem& item);

    // ---- now playing, image dwell and feeds (playback/) ----
    void updateNowPlayingInfo();
    // Withdraws the desktop's now-playing information.
    void clearNowPlayingInfo();
    // The dwell of the image on screen, for reading.
    const ImageDwell& imageDwell() const { return imageDwell_; }
    void requestImageTimer(const PlaylistItem& item, bool forceAutoAdvance);
    void stopImageTimer(bool reset);
    void resumeImageTimerIfNeeded();
    void imageTimerFired(const PlaylistItem& item, std::int64_t duration);
    void refreshImageFeed(const StreamMedia& stream);
    std::optional<double> itemDurationSeconds(const std::optional<std::string>& itemId) const;

    // Tells `observer` which coordinator operation each call from outside entered, as "name(arguments)".
    [[nodiscard]] Subscription observeCoordinatorEntries(
        std::function<void(const std::string&)> observer) const {
        return coordinatorEntries_.observe(std::move(observer));
    }

  private:
    AppState(AppStatePorts ports, PersistedData saved);
    // The saved state under "data", or the empty state when there is none or it does not decode.
    static PersistedData restoreSavedState(const Settings& settings);
    void decideFirstScreen();
    // Wraps `work` so that it runs only while this state exists.
    std::function<void()> weakly(std::function<void(AppState&)> work) const;
    std::optional<Date> eventOccurrence(const ScheduledEvent& event, Date now) const;
    // The item of that id, when there is an id and the item is known.
    std::optional<PlaylistItem> itemWithId(const std::optional<std::string>& id) const;
    // Stops the image dwell (see stopImageTimer); `timerSet`: a timer was started and not yet stopped (also
    // when it has just fired), so the stop is logged.
    void endImageDwell(bool reset, bool timerSet);
    // The steps of selectItem, in their order: the output gate, the request resolved, the split's kept audio
    // released, the unplayable redirect, what is being left, then the path by kind of item.
    struct SelectionRequest;
    struct MediaSelection;
    bool holdSelectionForOutput();
    std::optional<SelectionRequest> resolveSelection(std::int64_t index, SelectOptions options) const;
    void releaseSplitBoundaryAudio(const PlaylistItem& incoming);
    void redirectUnplayableSelection(const SelectionRequest& request);
    void takeOutgoing(SelectionRequest& request) const;
    void settleOverlaysAfterMove(const SelectionRequest& request,
                                 const std::optional<std::string>& focusChild);
    void selectMix(const SelectionRequest& request);
    void selectSplit(const SelectionRequest& request);
    // The media path: prepared, announced, the outgoing left, started by kind of media and committed. An
    // audio whose shown child cannot be shown is not committed.
    void selectMedia(const SelectionRequest& request);
    MediaSelection prepareMediaSelection(const SelectionRequest& request, const Media& media);
    void announceMediaDissolve(const SelectionRequest& request, MediaSelection& selection);
    void leaveForMedia(const SelectionRequest& request, const MediaSelection& selection);
    bool startMediaByKind(const SelectionRequest& request, const MediaSelection& selection);
    void startStream(const PlaylistItem& item, const StreamMedia& stream, const MediaSelection& selection);
    bool startAudio(const SelectionRequest& request, const MediaSelection& selection);
    void startImage(const PlaylistItem& item, const CacheableMedia& file, const MediaSelection& selection);
    void startVideo(const PlaylistItem& item, const MediaSelection& selection);
    void commitMediaSelection(const SelectionRequest& request, const MediaSelection& selection);
    // The two halves of loadMixTrack: the visual track shows its child, the audio track plays its child.
    void loadMixVisual(const PlaylistItem& child, const Media& media, std::int64_t position,
                       const MixTrackLoadOptions& options);
    void loadMixAudio(const PlaylistItem& child, const Media& media, const MixTrackLoadOptions& options);

    AppStatePorts ports_;
    bool playbackBlockedByOutput_ = false;
    std::shared_ptr<AppState* const> lifetime_;
    std::function<std::uint64_t()> random_;
    SystemEventRegistration wakeRegistration_;
    SystemEventRegistration timeZoneRegistration_;
    WorkItem enrollmentStart_;
    WorkItem eventRebuild_;
    CoordinatorEntries coordinatorEntries_;
    Dissolve dissolve_;
    PreparedNext preparedNext_;
    SelectedMix mix_;
    Overlays overlays_;
    ImageDwell imageDwell_;
    VolumeFades fades_;
};

}  // namespace tarvello
