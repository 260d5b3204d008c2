// The program's services and ports that need no window: settings, files, the service client and link, the
// network monitor, players, logs, and the application state they serve. Made when the desktop application
// starts up as the primary instance, on the same turn as the shell, so that nothing plays before the output
// controller has seen it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/AppState.h"
#include "linux/CurlHttp.h"
#include "linux/FileSavedStateStore.h"
#include "linux/GioNetworkPath.h"
#include "linux/GlibMainLoop.h"
#include "linux/GlibSystemLog.h"
#include "linux/GstMediaProbe.h"
#include "linux/GstPlayer.h"
#include "linux/JsonFileSettings.h"
#include "linux/LinuxSystemEvents.h"
#include "linux/MprisNowPlaying.h"
#include "linux/PackageManagedUpdater.h"
#include "linux/XdgFiles.h"
#include "platform/Info.h"
#include "remote/WebRemoteCatalog.h"
#include "service/API.h"
#include "service/Deployment.h"
#include "service/EndpointConfiguration.h"
#include "service/MediaCache.h"
#include "service/NetworkMonitor.h"
#include "service/ServiceLinkImpl.h"
#include "service/SyncFileDownloader.h"

namespace tarvello {

// What a build of the program runs with: its information table, its deployment values and the endpoint
// configuration already made from them.
struct DesktopProgramInputs {
    Info info;
    Deployment deployment;
    EndpointConfiguration endpoint;
    // The certificates that verify servers instead of the system's (the deployment's trust store, read).
    std::optional<std::string> trustedRootsPem = std::nullopt;
};

class DesktopServices {
  public:
    // Settings, saved state and caches live in the XDG folders of the user.
    explicit DesktopServices(const DesktopProgramInputs& inputs);
    // Waits for the last save, then lets the service link go before the state its tasks hold.
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // The shared application state, made on the first call.
    AppState& state();
    bool hasState() const { return stateMade_; }

    const Info info;
    const EndpointConfiguration endpoint;
    GlibMainLoop loop;
    JsonFileSettings settings;
    FileSavedStateStore savedState;
    XdgFiles files;
    LinuxSystemEvents systemEvents;
    CurlHttp apiHttp;
    CurlHttp downloadHttp;
    GioNetworkPath networkPath;
    NetworkMonitor monitor;
    // Parses the service's replies (up to 32 MiB of JSON) off the main loop.
    WorkerPool replyDecoding{1};
    API api;
    MediaCache mediaCache;
    std::unique_ptr<ServiceLinkImpl> serviceLink;
    SyncFileDownloader feedDownloads;
    GstPlayerFactory players;
    GlibSystemLog systemLog;
    MprisNowPlaying nowPlaying;
    PackageManagedUpdater updater;
    GstMediaProbe mediaProbe{loop};
    WebRemoteCatalog remoteCatalog{loop, files, mediaProbe};

  private:
    bool stateMade_ = false;
};

}  // namespace tarvello
