// The one observable application state, read and changed on the main loop only. This header is its table
// of contents:
//   - the public face: the published fields the views and the control page observe, grouped by what they
//     show (a field of type PublishedBy<Part, T> is assigned only by that part, through its commands), and
//     the commands and reports its callers use, grouped by topic;
//   - behind it, the parts: member objects with their own invariants, each declared in its own header (the
//     selection, the dissolve, the prepared next item, the selected mix, the overlays, the image dwell, the
//     volume ramps), and the internal steps the commands and the players' wrappers are made of. Their
//     definitions live by topic, in engine/: the core (construction, saving, cards, overlays, feeds, events,
//     screen saver) and the playback coordinator (selection, transport, mix, dissolve, prepared next, image
//     dwell).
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
#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "base/Task.h"
#include "engine/AppStateRef.h"
#include "engine/Card.h"
#include "engine/PlaybackOptions.h"
#include "engine/ServiceCommands.h"
#include "engine/ServiceLink.h"
#include "model/Account.h"
#include "model/Media.h"
#include "model/PersistedData.h"
#include "model/Playlist.h"
#include "model/ScheduledEvent.h"
#include "model/Screen.h"
#include "model/Theme.h"
#include "platform/SystemEvents.h"

namespace tarvello {

class AVPlayerState;
class CoordinatorEntries;
class Dissolve;
class FileDownloader;
class Files;
class ImageDwell;
class NowPlaying;
class Overlays;
class Player;
class PlayerFactory;
class PreparedNext;
class SavedStateStore;
class SavedStateWriter;
class SelectedMix;
class Selection;
class Settings;
class SystemLog;
class VolumeFades;
enum class PlayerStatus;
struct DissolvePending;
struct InfoOverlayData;
struct PendingDissolveSetup;
struct PlaybackSurfaceContent;
struct PlaylistThumbnailEntry;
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

    // The dwell of the image on screen (the control page shows its progress).
    const ImageDwell& imageDwell() const { return imageDwell_; }

    // ======== Published fields ========
    // The order of the initialised fields is their construction order (see AppState.cpp).
    // -- content, from the saved state and the syncs --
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
    // -- selection and focus (the selected* fields are kept by the selection part) --
    PublishedBy<Selection, std::optional<std::int64_t>> selectedIndex;
    PublishedBy<Selection, std::optional<std::int64_t>> selectedChildIndex;
    PublishedBy<Selection, std::optional<std::string>> selectedPlaylist;
    Published<std::optional<std::string>> lastFocusedHomePlaylistId;
    Published<std::optional<std::string>> lastFocusedPlaylistItemId;
    Published<std::optional<std::string>> lastFocusedPlaylistMixItemId;
    PublishedBy<Selection, std::optional<std::string>> selectedItemId;
    PublishedBy<Selection, std::optional<std::string>> selectedChildItemId;
    PublishedBy<Selection, std::optional<PlaylistItem>> selectedItem;
    PublishedBy<Selection, std::optional<Media>> selectedMedia;
    // -- players and what is on screen --
    Published<std::shared_ptr<AVPlayerState>> parentPlayerState;
    Published<std::shared_ptr<AVPlayerState>> childPlayerState;
    Published<std::optional<std::string>> currentImageURL;
    Published<std::int64_t> visualPlaybackVersion;
    Published<std::shared_ptr<const SplitCompositeSnapshot>> selectedSplitSnapshot;
    // -- dissolve and cut, as the surface renders them --
    Published<std::int64_t> dissolveTransitionVersion;
    Published<double> activeDissolveDuration;
    Published<std::int64_t> unifiedVisualTransitionVersion;
    Published<std::optional<std::string>> unifiedVisualTransitionItemId;
    Published<double> unifiedVisualTransitionDuration;
    Published<std::optional<std::string>> visualDissolveReadinessFallbackItemId;
    Published<std::optional<std::string>> cutReadinessFallbackRenderIdentity;
    // Kept by the dissolve and the prepared next item.
    PublishedBy<Dissolve, std::optional<std::string>> pendingDissolveItemId;
    PublishedBy<Dissolve, std::optional<std::string>> activeDissolveItemId;
    PublishedBy<PreparedNext, std::optional<std::string>> preparedNextItemId;
    PublishedBy<PreparedNext, std::optional<Media>> preparedNextMedia;
    PublishedBy<PreparedNext, std::shared_ptr<Player>> preparedNextPlayer;
    Published<std::int64_t> hardCutVersion;
    // -- overlays and the operator's pause --
    Published<bool> showHUD;
    Published<bool> userPaused;
    Published<bool> showPreviewOverlay;
    Published<std::int64_t> previewFocusedIndex;
    Published<bool> showInfoOverlay;
    Published<std::int64_t> hudSeekVersion;
    Published<Theme> theme;

    // The cache files of the splits on screen, which cache cleaning keeps.
    std::set<std::string> activeSplitCacheFileIds;
    // The scheduled events of the content, whose timers the engine keeps.
    std::vector<ScheduledEvent> events;

    // ======== Operations ========

    // ---- reading the state ----
    // The selected playlist, when one is selected and known; valid until `playlistsById` changes.
    const Playlist* selectedPlaylistRecord() const;
    // The playlists the web remote offers: those within their date window now, in `playlistsById` order. A
    // start or end date is read as the wall-clock time its UTC reading names, in the current zone, to the
    // minute. The pointers are valid until `playlistsById` changes.
    std::vector<const Playlist*> activeRemotePlaylists() const;
    std::optional<PlaylistItem> itemForSelectedId() const;
    const CardStack& cards() const { return cardStack.get(); }
    std::optional<Card> topCard() const;
    const std::shared_ptr<AVPlayerState>& currentPlayerState() const;
    std::optional<PlaylistItem> currentPlayingItem() const;
    // The child the driver track of the selected mix plays.
    std::optional<PlaylistItem> currentDriverItem() const;
    // The item whose picture is on screen: the current visual child of a selected mix, otherwise the
    // selected child item; none when there is no such item (never the selected item itself).
    std::optional<PlaylistItem> currentVisualItem() const;
    AppStateRef weakRef() const { return self_; }
    MainLoop& loop() const { return ports_.loop; }
    Files& files() const { return ports_.files; }
    PlayerFactory* playerFactory() const { return ports_.playerFactory; }
    Calendar currentCalendar() const;

    // ---- the output gate ----
    // While set, no playback starts or advances.
    bool playbackBlockedByOutput() const { return playbackBlockedByOutput_; }
    // The output controller's one say: whether the output lets anything play.
    void setPlaybackBlockedByOutput(bool blocked) { playbackBlockedByOutput_ = blocked; }

    // ---- saving ----
    // Saves the whole state; the copy is encoded and written off the main loop. A failure keeps the previous
    // saved state.
    void persist();
    // Completes on the main loop once the newest save asked for is in place (true) or has failed (false).
    CallbackAwaiter<bool> saved();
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

    // ---- service commands (ServiceCommands.cpp): how the service link changes the state ----
    // Each sync stage is stored and saved on its own; the sync awaits saved() before it goes on, so that a
    // crash never loses a stage it completed.
    void applySyncAccountStage(SyncAccountStage stage);
    // Also rebuilds the event timers.
    void applySyncPlaylistStage(SyncPlaylistStage stage);
    void applySyncMediaStage(std::map<std::string, Media> mediaById);
    // A media file (and, when told, its captions) reached the cache; saved with the next save.
    void markMediaCached(const std::string& mediaId, std::optional<bool> subtitleCached);
    // Refreshes the screen's identity; an activated screen leaves pairing, any other goes back to it. Saved.
    void applyEnrollmentReply(const EnrollmentReply& reply);
    // Forgets the plays a successful status report carried; those counted since stay for the next one.
    void applyStatusReply(const ReportedPlays& sent);
    // After a sync changed the content: the selection follows its item's new record or moves off it.
    void reconcilePlaybackAfterSync();

    // ---- cards and playlist start ----
    void setCards(CardStack cards);
    void goBack();
    bool openFocusedPlaylist();
    bool playFocusedItem();
    void startPlaylist(const std::string& playlistId, bool includePlaylistCard);
    // Opens the playlist on the media player screen and selects its item at `index`, from a clean selection.
    void playPlaylistItem(const std::string& playlistId, std::int64_t index, SelectOptions options);

    // ---- overlays, HUD, preview focus, centre click ----
    std::optional<InfoOverlayData> currentInfoOverlayData() const;
    bool isInfoOverlayAlwaysOn() const;
    bool isInfoOverlayForced() const;
    void refreshInfoOverlayPinning();
    void restartOverlayTimer();
    void toggleInfoOverlay();
    void openPreviewOverlay();
    void hidePreviewOverlay();
    void previewFocusNext();
    void previewFocusPrevious();
    void handleCenterClick();

    // ---- selection and transport (Select*.cpp, Transport.cpp, Reconcile.cpp) ----
    // The one way an item of the selected playlist becomes the current item.
    void selectItem(std::int64_t index, SelectOptions options = {});
    // To the next child, the mix's next driver child or the next playable item.
    void nextItem(StepOptions options = {});
    // To the previous child, the mix's previous driver child or the previous playable item.
    void previousItem(bool skipChildren);
    void togglePlayPause();
    void pausePlayback(bool force);
    void resumePlayback();

    // The item's transitionDuration when it is a whole multiple of 0.5 s from 0.5 to 10 s, else 0.5 s.
    static double dissolveDuration(const PlaylistItem* item);

    // ---- the unified surface's reports (SurfaceReports.cpp) ----
    // The surface's whole side of its protocol with the engine; it reads the published fields and changes
    // the engine only through these.
    // It shows new content outright: no crossfade, readiness fallback or awaited cut goes on.
    void surfaceShowsContent();
    // It keeps the current picture until `content` reports ready; the engine's fallback ends the wait.
    void surfaceAwaitsCut(const PlaybackSurfaceContent& content);
    // The awaited content is on screen.
    void surfaceCompletedCut();
    // The picture of `player` (may be null) for `itemId` is ready for display.
    void surfaceLayerReady(const std::shared_ptr<Player>& player, const std::string& itemId);
    // It no longer shows `player`'s picture.
    void surfaceReleasedPlayer(const std::shared_ptr<Player>& player);
    // Its crossfade into `itemId` began; `intoSplit`: the incoming content is a split, under which the
    // audio of the outgoing item fades out.
    void surfaceCrossfadeBegan(const std::string& itemId, double duration, bool intoSplit);
    // The crossfade into `itemId` is over: the outgoing picture (of `outgoing`, when a player showed it)
    // is gone, and what only it still needed is let go.
    void surfaceCrossfadeFinished(const std::string& itemId, double duration,
                                  const std::shared_ptr<Player>& outgoing,
                                  const std::shared_ptr<Player>& incoming);
    // The splits it shows: the cache files they use and the selected split among them.
    void surfaceShowsSplits(std::set<std::string> cacheFileIds,
                            std::optional<std::string> selectedSplitItemId);
    // The parent player's item played to its end while a mix or an audio file plays.
    void surfaceParentItemEnded();

    // ---- the split view's reports (SurfaceReports.cpp) ----
    // The split view's whole side of its protocol with the engine, beside reading the published fields.
    // The selected split has shown for its whole duration: the playlist goes on.
    void splitFinished();
    // A region of the split started showing `item`: a play of its media counts.
    void splitRegionShowedItem(const PlaylistItem& item);
    // A region of the split shows the image feed `stream`: it is fetched anew, its state published.
    void splitRegionShowsFeed(const StreamMedia& stream);

  private:
    // The players' wrappers report their items' progress through the internal steps.
    friend class AVPlayerState;
    // The engine's tests set up and check states no public command reaches (tests/engine).
    friend class EngineInternals;

    static constexpr double enrollmentStartDelay = 2.0;
    static constexpr double overlayHideDelay = 20.0;
    static constexpr double centerDoubleClickWindow = 0.5;
    static constexpr double feedLoadingTimeout = 20.0;
    static constexpr double liveStreamPollInterval = 0.25;
    static constexpr double eventRebuildDelay = 1.0;
    // An event timer that fires later than this after its occurrence (the machine slept) starts nothing.
    static constexpr double missedEventGrace = 60.0;
    static constexpr double dissolveReadinessTimeout = 5.0;
    static constexpr double cutReadinessFallbackDelay = 5.0;
    static constexpr double hardCutPauseOutgoingDelay = 0.1;
    static constexpr double hardCutRestartPreparedDelay = 0.2;

    AppState(AppStatePorts ports, RestoredState restored);

    // ======== The parts ========
    // The playlist chosen and its item on screen; its commands are how anything changes the selection.
    const Selection& selection() const { return selection_; }
    // The dissolve's phase (idle, pending, running) and what it keeps of the outgoing item.
    const Dissolve& dissolve() const { return dissolve_; }
    // The next item's player prepared ahead, its readiness and the hard cut's follow-ups.
    const PreparedNext& preparedNext() const { return preparedNext_; }
    // The selected mix: its tracks' orders and positions.
    const SelectedMix& mix() const { return mix_; }
    // The overlays' timers and last pinning.
    const Overlays& overlays() const { return overlays_; }
    // The volume ramps of the crossfades.
    const VolumeFades& volumeFades() const { return fades_; }

    // ======== Working fields ========
    Settings& persistenceDefaults;
    std::map<std::string, Timer> feedTimeoutTimers;
    std::map<std::string, Timer> hlsMonitorTimers;
    // The audio a split keeps sounding under its dissolve in; the split's snapshot item.
    std::shared_ptr<Player> splitBoundaryOutgoingAudioPlayer;
    std::optional<std::string> activeSplitSnapshotItemId;
    std::map<std::string, Timer> scheduleEventTimers;
    bool isRunningScreenSaver = false;
    Timer screenSaverTimer;

    // ======== Internal steps ========

    // ---- reading the state ----
    ControlStyle effectiveControlStyle() const;
    std::optional<PlaylistItem> itemForSelectedChildId() const;
    std::optional<Media> mediaFor(const PlaylistItem& item) const;
    std::vector<PlaylistItem> itemsForIds(const std::vector<std::string>& ids) const;
    std::optional<std::int64_t> selectedItemIndexInPlaylist(const Playlist& playlist) const;
    SystemLog* systemLog() const { return ports_.systemLog; }
    NowPlaying* nowPlaying() const { return ports_.nowPlaying; }
    FileDownloader* fileDownloader() const { return ports_.fileDownloader; }
    std::uint64_t randomNumber();
    // The item of that id, when there is an id and the item is known.
    std::optional<PlaylistItem> itemWithId(const std::optional<std::string>& id) const;

    // ---- construction, cards, screen saver, system observers ----
    void decideFirstScreen();
    // Wraps `work` so that it runs only while this state exists.
    std::function<void()> weakly(std::function<void(AppState&)> work) const;
    void pushCard(Card card);
    // A change of screen stops what plays, ends the operator's pause, hides the overlays and restarts the
    // screen saver's idle time.
    void leaveScreen();
    void resetHomeSelection();
    bool canOpenFocusedPlaylist() const;
    bool canPlayFocusedItem() const;
    void resetScreenSaverTimer();
    void startScreenSaver(const std::string& playlistId);
    void registerObservers();
    void willEnterForegroundNotification();
    void timeZoneDidChange();

    // ---- overlays and feed states ----
    void updateInfoOverlayForItem();
    void hideOverlays();
    std::vector<PlaylistThumbnailEntry> previewItems() const;
    std::optional<std::int64_t> previewIndex(std::optional<std::int64_t> index,
                                             const std::optional<std::string>& childItemId) const;
    void selectPreviewFocusedItem();
    void setFeedState(const std::string& id, FeedState state);
    void startHLSMonitor(const std::string& id, std::weak_ptr<Player> player);

    // ---- scheduled events ----
    void scheduleEvents();
    void armEventTimer(const ScheduledEvent& event, Date now, const Calendar& zone,
                       std::set<std::string>& staleIds);
    void eventTimerFired(const ScheduledEvent& event);
    std::optional<Date> eventOccurrence(const ScheduledEvent& event, Date now, const Calendar& zone) const;

    // ---- selection and transport ----
    // Counts a play of the item's media.
    void recordPlay(const PlaylistItem& item);
    // Stops both player wrappers, the prepared next item, a dissolve and the image dwell.
    void stopPlayback(StopOptions options = {});
    void resumeMixTrack(MixTrack track);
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

    // ---- mix playback (Mix*.cpp) ----
    // Builds the mix's track orders and loads both tracks' first (or the asked) children.
    void startMix(const PlaylistItem& item, std::int64_t index, MixStartOptions options);
    // Loads the current child of one track.
    void loadMixTrack(MixTrack track, MixTrackLoadOptions options);
    // The two halves of loadMixTrack: the visual track shows its child, the audio track plays its child.
    void loadMixVisual(const PlaylistItem& child, const Media& media, std::int64_t position,
                       const MixTrackLoadOptions& options);
    void loadMixAudio(const PlaylistItem& child, const Media& media, const MixTrackLoadOptions& options);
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
    // An audio play order shuffled uniformly, never starting with the child heard last (when it can).
    std::vector<std::string> shuffledMixAudioOrder(std::vector<std::string> ids);

    // ---- dissolves (Dissolve*.cpp) ----
    static bool canDissolve(bool itemChange, const PlaylistItem* transitionSource, const Media* outgoing,
                            const Media* incoming, bool noChildIndexRequested);
    std::optional<PlaylistItem> firstVisualChild(const PlaylistItem& item) const;
    // Records the pending dissolve of `itemId` (ending the wait of an earlier one); starts nothing.
    void armPendingDissolve(const std::string& itemId, PendingDissolveSetup setup);
    // Arms the pending dissolve of `itemId` and starts its wait for the incoming player (or starts it).
    void beginPendingDissolve(std::optional<std::string> itemId, PendingDissolveSetup setup);
    void pendingDissolvePlayerReady(std::shared_ptr<Player> player, const std::string& itemId);
    // The incoming player item failed or did not get ready in time: the dissolve goes ahead without it.
    void pendingDissolveIncomingGivenUp(const std::string& itemId);
    void pendingDissolveLayerBecameReady(std::shared_ptr<Player> player, const std::string& itemId);
    // The surface begins its crossfade: a pending dissolve that waits for it stops waiting and starts.
    void visualCrossfadeBegan();
    void startPendingDissolve(const std::string& itemId);
    // Runs the audio crossfade of the dissolve just started.
    void startAudioDissolve(const DissolvePending& started);
    void armVisualDissolveReadiness(const std::string& itemId, std::shared_ptr<Player> player);
    // A picture dissolving in gets as long as a layer to have its pixels; then the surface stops waiting.
    void armPictureDissolveReadiness(const std::string& itemId);
    void applyVisualDissolveFallback(const std::string& itemId);
    void fadeVolume(const std::shared_ptr<Player>& player, float target, double duration);
    // Stops the player's ramp where it stands (its volume is someone else's again).
    void endVolumeFade(const Player& player);
    void retireOutgoingPlayer(std::shared_ptr<Player> player, bool clearsCurrentPlayer);
    void dissolveFinished(const std::string& itemId);
    // The surface let go of `player`'s picture: a child dissolve no longer keeps it.
    void releaseChildDissolveOutgoingPlayer(const std::shared_ptr<Player>& player);
    // The surface's crossfade is over: the child dissolve's outgoing image is gone.
    void forgetChildDissolveOutgoingImage();
    void dissolveBoundaryReached(const PlaylistItem& item);

    // ---- prepared next item and hard cut (PreparedNext.cpp, HardCut.cpp) ----
    static bool canPrepareHardCut(const PlaylistItem& current, const Media& currentMedia,
                                  const PlaylistItem& next, const Media& nextMedia);
    static bool canPrepareDissolve(const PlaylistItem& current, const Media& currentMedia,
                                   const PlaylistItem& next, const Media& nextMedia);
    // Prepares (and prerolls) a player for the item after the current one, half a second after a selection.
    void prepareNextItem();
    void schedulePrepareNextItem();
    void tryPrerollPrepared();
    void preparedItemStatusChanged(const std::shared_ptr<Player>& player, PlayerStatus status);
    void preparedPrerollFinished(bool finished);
    void preparedLayerReady(std::shared_ptr<Player> player, const std::string& itemId);
    void restartPreparedNext();
    // Empties the prepared set and ends its observation; returns the player it held, still playing.
    std::shared_ptr<Player> takePreparedNext();
    void discardPreparedNext();
    std::shared_ptr<Player> adoptPreparedForDissolve(const std::string& itemId);
    // Loads the item on the parent (or child) wrapper; a video or live stream gets a fresh player.
    void loadOnPlayerState(const PlaylistItem& item, const Media& media, LoadOptions options);
    // Cuts to the prepared next item when it is ready; false when it is not.
    bool performHardCut();
    void scheduleCutReadinessFallback(const PlaybackSurfaceContent& content);
    void cancelCutReadinessFallback();

    // ---- now playing and image dwell ----
    void updateNowPlayingInfo();
    // Withdraws the desktop's now-playing information.
    void clearNowPlayingInfo();
    void requestImageTimer(const PlaylistItem& item, bool forceAutoAdvance);
    void stopImageTimer(bool reset);
    void resumeImageTimerIfNeeded();
    void imageTimerFired(const PlaylistItem& item, std::int64_t duration);
    void refreshImageFeed(const StreamMedia& stream);
    std::optional<double> itemDurationSeconds(const std::optional<std::string>& itemId) const;
    // Stops the image dwell (see stopImageTimer); `timerSet`: a timer was started and not yet stopped (also
    // when it has just fired), so the stop is logged.
    void endImageDwell(bool reset, bool timerSet);
    // The dwell rules of a still image whose item may have changed its next action.
    void reapplyImageDwell(const PlaylistItem& item);

    // Tells `observer` which coordinator operation each call from outside entered, as "name(arguments)".
    [[nodiscard]] Subscription observeCoordinatorEntries(
        std::function<void(const std::string&)> observer) const;

    AppStatePorts ports_;
    bool playbackBlockedByOutput_ = false;
    Lifetime lifetime_;
    AppStateRef self_{this, lifetime_.watch()};
    std::function<std::uint64_t()> random_;
    SystemEventRegistration wakeRegistration_;
    SystemEventRegistration timeZoneRegistration_;
    WorkItem enrollmentStart_;
    WorkItem eventRebuild_;
    bool settingsHoldSavedStateCopy_;
    // The parts (engine/AppStateParts.h), behind one allocation so that this header only names them.
    struct Parts;
    std::unique_ptr<Parts> parts_;
    CoordinatorEntries& coordinatorEntries_;
    Selection& selection_;
    Dissolve& dissolve_;
    PreparedNext& preparedNext_;
    SelectedMix& mix_;
    Overlays& overlays_;
    ImageDwell& imageDwell_;
    VolumeFades& fades_;
    SavedStateWriter& savedStateWriter_;
};

}  // namespace tarvello
