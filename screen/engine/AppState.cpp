// Construction of the application state, the shared instance and the plain readers.
#include "engine/AppStateParts.h"

#include <mutex>
#include <random>
#include <stdexcept>

namespace tarvello {

namespace {

// Guards both the factory and the instance below; each function that touches them takes it first.
std::mutex sharedMutex;
std::function<std::unique_ptr<AppState>()> sharedFactory;
std::unique_ptr<AppState> sharedInstance;

}  // namespace

// `ports` is copied, not moved, into the delegated call: the other argument reads from it too, and
// the order in which arguments are evaluated is not fixed.
AppState::AppState(AppStatePorts ports)
    : AppState(ports, restoreSavedState(ports.savedState, ports.settings)) {}

// Members are initialised in the order the class declares them, not the order written here. The
// declarations must therefore keep `persistenceDefaults` ahead of `ports_`, which moves `ports`
// away, then `ports_` ahead of `parts_`, and `parts_` ahead of the members taken from it. `Parts`
// receives this object while it is still under construction.
AppState::AppState(AppStatePorts ports, RestoredState restored)
    : cardStack(this, CardStack{Card::loading}),
      activated(this, false),
      screen(this, std::move(restored.data.screen)),
      account(this, std::move(restored.data.account)),
      playlistsById(this, std::move(restored.data.playlistsById)),
      itemsById(this, std::move(restored.data.itemsById)),
      mediaById(this, std::move(restored.data.mediaById)),
      mediaPlayCountById(this, {}),
      externalMediaPlayCountById(this, {}),
      feedStateById(this, {}),
      selectedIndex(this, std::nullopt),
      selectedChildIndex(this, std::nullopt),
      selectedPlaylist(this, std::move(restored.data.autoStartPlaylistId)),
      lastFocusedHomePlaylistId(this, std::nullopt),
      lastFocusedPlaylistItemId(this, std::nullopt),
      lastFocusedPlaylistMixItemId(this, std::nullopt),
      selectedItemId(this, std::nullopt),
      selectedChildItemId(this, std::nullopt),
      selectedItem(this, std::nullopt),
      selectedMedia(this, std::nullopt),
      parentPlayerState(this, std::make_shared<AVPlayerState>()),
      childPlayerState(this, std::make_shared<AVPlayerState>()),
      currentImageURL(this, std::nullopt),
      visualPlaybackVersion(this, 0),
      selectedSplitSnapshot(this, nullptr),
      dissolveTransitionVersion(this, 0),
      activeDissolveDuration(this, 0.5),
      unifiedVisualTransitionVersion(this, 0),
      unifiedVisualTransitionItemId(this, std::nullopt),
      unifiedVisualTransitionDuration(this, 0.5),
      visualDissolveReadinessFallbackItemId(this, std::nullopt),
      cutReadinessFallbackRenderIdentity(this, std::nullopt),
      pendingDissolveItemId(this, std::nullopt),
      activeDissolveItemId(this, std::nullopt),
      preparedNextItemId(this, std::nullopt),
      preparedNextMedia(this, std::nullopt),
      preparedNextPlayer(this, nullptr),
      hardCutVersion(this, 0),
      showHUD(this, false),
      userPaused(this, false),
      showPreviewOverlay(this, false),
      previewFocusedIndex(this, 0),
      showInfoOverlay(this, false),
      hudSeekVersion(this, 0),
      theme(this, std::move(restored.data.theme)),
      events(std::move(restored.data.events)),
      persistenceDefaults(ports.settings),
      ports_(std::move(ports)),
      settingsHoldSavedStateCopy_(restored.settingsHoldCopy),
      parts_(std::make_unique<Parts>(*this, ports_)),
      coordinatorEntries_(parts_->coordinatorEntries),
      selection_(parts_->selection),
      dissolve_(parts_->dissolve),
      preparedNext_(parts_->preparedNext),
      mix_(parts_->mix),
      overlays_(parts_->overlays),
      imageDwell_(parts_->imageDwell),
      fades_(parts_->fades),
      savedStateWriter_(parts_->savedStateWriter) {
    // A generator supplied through the ports wins, which allows a repeatable sequence. Otherwise
    // an engine is seeded once and lives inside the lambda, so its state carries over from call to
    // call.
    if (ports_.random) {
        random_ = ports_.random;
    } else {
        random_ = [engine = std::mt19937_64(std::random_device{}())]() mutable { return engine(); };
    }

    // Has to happen before `decideFirstScreen`, which may already select an item: a wrapper
    // without its owner loads nothing.
    parentPlayerState.get()->appState = weakRef();
    childPlayerState.get()->appState = weakRef();

    // The event timers and the system observers come on the next turn, once construction has returned.
    ports_.loop.post(weakly([](AppState& state) {
        state.scheduleEvents();
        state.registerObservers();
    }));

    decideFirstScreen();

    // Scheduled whichever first screen was chosen, so it also runs for a screen that is already
    // activated.
    enrollmentStart_ = ports_.loop.postAfter(enrollmentStartDelay, weakly([](AppState& state) {
                                                 state.ports_.serviceLink.startActivation(state);
                                             }));

    // Media files of the older cache layout are removed once; a failure changes nothing here.
    (void)ports_.serviceLink.cleanLegacyCache();
}

// Defined here because destroying `parts_` needs the complete `Parts` type, which this file has.
AppState::~AppState() = default;

Subscription AppState::observeCoordinatorEntries(std::function<void(const std::string&)> observer) const {
    return coordinatorEntries_.observe(std::move(observer));
}

void AppState::decideFirstScreen() {
    // An account alone is not enough: while an activation code is still stored, the activation
    // card is shown.
    if (!account.get().has_value() || screen.get().activationCode.has_value()) {
        cardStack = CardStack{Card::activation};
        return;
    }
    activated = true;
    cardStack = CardStack{Card::home};
    resetScreenSaverTimer();

    // At this point the selection holds the auto-start playlist from the saved state, put there by
    // the constructor.
    const auto& saved = selectedPlaylist.get();
    if (!saved)
        return;
    auto playlist = playlistsById.get().find(*saved);
    // A saved playlist that no longer exists or has no items leaves the home card showing.
    if (playlist == playlistsById.get().end() || playlist->second.itemIds.empty())
        return;
    // The last card is the top one, so the player is shown with the playlist and home cards
    // beneath it.
    setCards({Card::home, Card::playlist, Card::mediaPlayer});
    selection_.forgetItem();
    selectItem(0);
}

AppState& AppState::shared() {
    // Held while the factory runs, so two threads cannot both create the instance. The factory
    // must not call `shared` itself, as this mutex cannot be locked twice by one thread. If the
    // factory throws, the instance stays empty and the next call tries again.
    std::lock_guard lock(sharedMutex);
    if (!sharedInstance) {
        if (!sharedFactory)
            throw std::logic_error("AppState::shared used before installShared");
        sharedInstance = sharedFactory();
    }
    return *sharedInstance;
}

void AppState::installShared(std::function<std::unique_ptr<AppState>()> make) {
    std::lock_guard lock(sharedMutex);
    // An instance that already exists is kept; the new factory is used the next time `shared`
    // finds none.
    sharedFactory = std::move(make);
}

void AppState::releaseShared() {
    // Declared outside the locked block so that the state is destroyed after the mutex is
    // released; its destructor may then reach code that takes the lock. The factory is dropped
    // too, so `installShared` must run again before `shared` can be used, and references handed
    // out earlier end here.
    std::unique_ptr<AppState> dropped;
    {
        std::lock_guard lock(sharedMutex);
        dropped = std::move(sharedInstance);
        sharedFactory = nullptr;
    }
}

std::function<void()> AppState::weakly(std::function<void(AppState&)> work) const {
    // The closure carries a plain pointer to the state, and the guard on `lifetime_` is what keeps
    // it from being used once the state is gone. Going through `weakRef` also gives the work a
    // mutable state from this const method.
    return guarded(lifetime_, [state = weakRef().get(), work = std::move(work)] { work(*state); });
}

std::optional<Card> AppState::topCard() const {
    if (cardStack.get().empty())
        return std::nullopt;
    return cardStack.get().back();
}

ControlStyle AppState::effectiveControlStyle() const {
    return account.get() ? account.get()->controlStyle : ControlStyle::tap;
}

// The pointer leads into the published map, so use it before the playlists change and do not store
// it.
const Playlist* AppState::selectedPlaylistRecord() const {
    const auto& id = selectedPlaylist.get();
    if (!id)
        return nullptr;
    auto found = playlistsById.get().find(*id);
    return found == playlistsById.get().end() ? nullptr : &found->second;
}

std::vector<const Playlist*> AppState::activeRemotePlaylists() const {
    const Calendar zone = currentCalendar();
    // Read once, so that all playlists are judged against the same instant.
    const Date now = loop().now();
    std::vector<const Playlist*> active;
    for (const auto& [id, playlist] : playlistsById.get()) {
        // A missing start or end date leaves that side open. Both limits are inclusive: a playlist
        // starting at 09:00 is active at exactly 09:00, and one ending then is still active at
        // that instant.
        if (playlist.startDate && mergeDayAndTime(*playlist.startDate, *playlist.startDate, zone) > now)
            continue;
        if (playlist.endDate && now > mergeDayAndTime(*playlist.endDate, *playlist.endDate, zone))
            continue;
        active.push_back(&playlist);
    }
    return active;
}

// Returns a copy, which stays valid when the items change later. A missing id and an unknown id
// give the same empty result.
std::optional<PlaylistItem> AppState::itemWithId(const std::optional<std::string>& id) const {
    if (!id)
        return std::nullopt;
    auto found = itemsById.get().find(*id);
    if (found == itemsById.get().end())
        return std::nullopt;
    return found->second;
}

std::optional<PlaylistItem> AppState::itemForSelectedId() const {
    return itemWithId(selectedItemId.get());
}

std::optional<PlaylistItem> AppState::itemForSelectedChildId() const {
    return itemWithId(selectedChildItemId.get());
}

Calendar AppState::currentCalendar() const {
    // Asked anew on each call instead of being stored, so a change in the supplied calendar is
    // picked up by the next caller.
    return ports_.calendar ? ports_.calendar() : Calendar::current();
}

std::uint64_t AppState::randomNumber() {
    return random_();
}

}  // namespace tarvello
