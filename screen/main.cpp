// The program: wires the Linux ports and runs the screen on the GLib main loop until it is asked to stop.
// The output window and the control window are not part of the program yet, so it runs without a window:
// it pairs (printing the pairing code), keeps its content in step with the service and caches the media.
#include <glib-unix.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/Log.h"
#include "platform/Info.h"
#include "platform/Pinning.h"
#include "platform/SystemFacts.h"
#include "platform/linux/CurlHttp.h"
#include "platform/linux/FileSavedStateStore.h"
#include "platform/linux/GioNetworkPath.h"
#include "platform/linux/GlibMainLoop.h"
#include "platform/linux/GlibSystemLog.h"
#include "platform/linux/GstPlayer.h"
#include "platform/linux/JsonFileSettings.h"
#include "platform/linux/LinuxSystemEvents.h"
#include "platform/linux/MemoryRetention.h"
#include "platform/linux/MprisNowPlaying.h"
#include "platform/linux/XdgFiles.h"
#include "service/API.h"
#include "service/Deployment.h"
#include "service/EndpointConfiguration.h"
#include "service/MediaCache.h"
#include "service/NetworkMonitor.h"
#include "service/ServiceLinkImpl.h"
#include "service/SyncFileDownloader.h"
#include "state/AppState.h"

namespace {

using namespace tarvello;

// Prints the pairing code whenever the screen shows a new one, so a headless screen can be paired.
Subscription printPairingCodes(AppState& state) {
    auto print = [shown = std::optional<std::string>()](const Screen& screen) mutable {
        if (screen.activationCode && screen.activationCode != shown)
            consoleLine("Pairing code: " + *screen.activationCode);
        shown = screen.activationCode;
    };
    print(state.screen.get());
    return state.screen.subscribe(std::move(print));
}

int run() {
    const Info info = Info::fromBuild();
    const Deployment deployment = Deployment::fromBuild();
    // A broken endpoint configuration is the one failure that ends the program, before anything starts.
    Result<EndpointConfiguration> endpoint = EndpointConfiguration::load(info, deployment);
    if (!endpoint)
        failEndpointConfiguration(endpoint.error());

    GlibMainLoop loop;
    const JsonFileSettings::Paths settingsPaths = JsonFileSettings::defaultPaths();
    JsonFileSettings settings(settingsPaths);
    FileSavedStateStore savedState(settingsPaths.directory);
    XdgFiles files;
    files.ensureDirectories();
    LinuxSystemEvents systemEvents;
    CurlHttpOptions httpOptions;
    httpOptions.trust = ServerTrustManager(deployment.pinnedHosts, deployment.pinnedRootKeyHashes);
    CurlHttp apiHttp(loop, httpOptions);
    CurlHttp downloadHttp(loop, httpOptions);
    GioNetworkPath networkPath(loop);
    NetworkMonitor monitor(networkPath);
    NetworkMonitor::setShared(&monitor);
    API api(ApiDependencies{loop, apiHttp, downloadHttp, settings, info, *endpoint, deployment.webAppUrl,
                            SystemFacts::read(), &monitor});
    API::setShared(&api);
    MediaCache mediaCache(files);
    // Its tasks hold the application state, so it goes first at exit.
    auto serviceLink = std::make_unique<ServiceLinkImpl>(
        ServiceLinkPorts{loop, files, settings, api, monitor, mediaCache, {}, {}});
    SyncFileDownloader feedDownloads(serviceLink->sync);
    GstPlayerFactory players(loop, GstPlayerOptions{files.mediaDirectory()});
    GlibSystemLog systemLog;
    MprisNowPlaying nowPlaying;

    AppState::installShared([&] {
        return std::make_unique<AppState>(AppStatePorts{loop,
                                                        settings,
                                                        savedState,
                                                        files,
                                                        systemEvents,
                                                        *serviceLink,
                                                        &players,
                                                        {},
                                                        {},
                                                        &systemLog,
                                                        &nowPlaying,
                                                        &feedDownloads});
    });
    AppState& state = AppState::shared();
    Subscription pairingCodes = printPairingCodes(state);

    // Quitting pauses everything that plays and saves the state, as closing the control window does.
    auto stop = [](gpointer data) -> gboolean {
        static_cast<GlibMainLoop*>(data)->quit();
        return G_SOURCE_CONTINUE;
    };
    guint interrupt = g_unix_signal_add(SIGINT, stop, &loop);
    guint terminate = g_unix_signal_add(SIGTERM, stop, &loop);
    loop.run();
    g_source_remove(interrupt);
    g_source_remove(terminate);
    state.pausePlayback(true);
    state.persist();
    // The state is written off the main loop; the program ends only once it is in place.
    state.finishSaving();
    pairingCodes.cancel();
    serviceLink.reset();
    AppState::releaseShared();
    return 0;
}

}  // namespace

int main() {
    tarvello::limitFreedMemoryRetention();
    try {
        return run();
    } catch (const std::exception& error) {
        std::cerr << "Tarvello Screen stopped: " << error.what() << '\n';
        return 1;
    }
}
