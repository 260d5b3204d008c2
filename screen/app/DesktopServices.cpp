/*
 * Makes the long-lived services of the desktop program, connects them, and offers the network
 * monitor, the API and the application state through their shared access points. The state is
 * installed as a factory and asked for through state(). The destructor works in a fixed order: it
 * finishes the saving, drops the service link, releases the state and then withdraws the shared
 * pointers.
 */
#include "app/DesktopServices.h"

#include "platform/Pinning.h"
#include "platform/SystemFacts.h"

namespace tarvello {

namespace {

// Called once for each of the two HTTP clients, so that API calls and downloads check servers
// against the same pins and roots.
CurlHttpOptions httpOptions(const DesktopProgramInputs& inputs) {
    CurlHttpOptions options;
    options.trust = ServerTrustManager(inputs.deployment.pinnedHosts, inputs.deployment.pinnedRootKeyHashes);
    options.trustedRootsPem = inputs.trustedRootsPem;
    return options;
}

// The saved state takes its directory from these paths too, so it is kept in the settings' folder.
JsonFileSettings::Paths settingsPaths() {
    return JsonFileSettings::defaultPaths();
}

// The caches folders exist before anything that keeps files is made.
XdgFiles preparedFiles() {
    XdgFiles files;
    files.ensureDirectories();
    return files;
}

}  // namespace

DesktopServices::DesktopServices(const DesktopProgramInputs& inputs)
    : info(inputs.info),
      endpoint(inputs.endpoint),
      settings(settingsPaths()),
      savedState(settingsPaths().directory),
      files(preparedFiles()),
      apiHttp(loop, httpOptions(inputs)),
      downloadHttp(loop, httpOptions(inputs)),
      networkPath(loop),
      monitor(networkPath),
      api(ApiDependencies{loop, apiHttp, downloadHttp, settings, info, endpoint, inputs.deployment.webAppUrl,
                          SystemFacts::read(), &monitor, &replyDecoding}),
      mediaCache(files),
      // Its tasks hold the application state, so it goes first at exit.
      serviceLink(std::make_unique<ServiceLinkImpl>(
          ServiceLinkPorts{loop, files, settings, api, monitor, mediaCache, {}, {}})),
      feedDownloads(serviceLink->sync),
      players(loop,
              GstPlayerOptions{.mediaRoot = files.mediaDirectory(), .video = GstVideoPath::glWhenAvailable}) {
    NetworkMonitor::setShared(&monitor);
    API::setShared(&api);
    // The factory captures this object and hands out references to its members, so it must not run
    // after the destructor.
    AppState::installShared([this] {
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
}

DesktopServices::~DesktopServices() {
    // Asking for the shared state when state() was never called could make one at exit just to
    // save it.
    if (stateMade_)
        AppState::shared().finishSaving();
    serviceLink.reset();
    // The state refers to members of this object, so it is released here, before they are
    // destroyed.
    AppState::releaseShared();
    // Cleared only while it still points at this object's API; a pointer set by someone else since
    // then is left alone.
    if (API::shared() == &api)
        API::setShared(nullptr);
    if (NetworkMonitor::shared() == &monitor)
        NetworkMonitor::setShared(nullptr);
}

AppState& DesktopServices::state() {
    // Set before the state is asked for, so that the destructor knows there is something to save.
    stateMade_ = true;
    return AppState::shared();
}

}  // namespace tarvello
