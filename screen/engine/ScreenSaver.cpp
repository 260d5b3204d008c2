// The screen saver: a playlist that starts after the configured idle minutes since the last change of screen.
#include "engine/AppStateParts.h"

namespace tarvello {

void AppState::resetScreenSaverTimer() {
    screenSaverTimer.cancel();
    isRunningScreenSaver = false;
    const Theme& current = theme.get();
    if (!current.screenSaverIdleTimeOut || !current.screenSaverPlaylistId)
        return;
    Date fire = loop().now().adding(static_cast<double>(*current.screenSaverIdleTimeOut) * 60.0);
    // A wall-clock timer, so that it fires on time also after the machine slept.
    screenSaverTimer =
        loop().scheduleTimerAt(fire, weakly([playlistId = *current.screenSaverPlaylistId](AppState& state) {
                                   state.startScreenSaver(playlistId);
                               }));
}

void AppState::startScreenSaver(const std::string& playlistId) {
    screenSaverTimer.cancel();
    auto top = topCard();
    if (top == Card::mediaPlayer || top == Card::activation)
        return;
    loop().post(weakly([playlistId](AppState& state) {
        state.startPlaylist(playlistId, false);
        // Set after the playlist start, whose change of screen resets the flag.
        state.isRunningScreenSaver = true;
    }));
}

void AppState::registerObservers() {
    wakeRegistration_ =
        ports_.systemEvents.onWake(guarded(lifetime_, [this] { willEnterForegroundNotification(); }));
    timeZoneRegistration_ =
        ports_.systemEvents.onTimeZoneChange(guarded(lifetime_, [this] { timeZoneDidChange(); }));
}

void AppState::willEnterForegroundNotification() {
    loop().post(weakly([](AppState& state) { state.scheduleEvents(); }));
}

void AppState::timeZoneDidChange() {
    loop().post(weakly([](AppState& state) { state.scheduleEvents(); }));
}

}  // namespace tarvello
