#include "app/DesktopProgram.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/MacScreenApp.h"
#include "base/Log.h"
#include "engine/AppState.h"
#include "linux/MemoryRetention.h"
#include "linux/RuntimeDirectory.h"
#include "remote/WebRemoteAnalyticsSettings.h"

namespace tarvello {

namespace {

constexpr const char* defaultApplicationId = "app.tarvello.screen";

// Says on the console whenever the control window shows a new pairing code. The code itself stays on screen:
// whoever reads the log could otherwise pair the screen into an account of their own first.
Subscription printPairingCodes(AppState& state) {
    auto print = [shown = std::optional<std::string>()](const Screen& screen) mutable {
        if (screen.activationCode && screen.activationCode != shown)
            consoleLine("Showing a new pairing code");
        shown = screen.activationCode;
    };
    print(state.screen.get());
    return state.screen.subscribe(std::move(print));
}

// One run of the GTK application and what it makes when it starts up.
struct ProgramRun {
    const DesktopProgramInputs& inputs;
    GtkApplication* application;
    // Made only by the primary instance, when it starts up: a second launch hands its activation to the
    // running program and ends without touching the settings, the saved state or the caches.
    std::unique_ptr<DesktopServices> services;
    std::unique_ptr<MacScreenApp> shell;
    Subscription pairingCodes;
    bool presented = false;

    static void startup(GApplication*, gpointer data) {
        auto* run = static_cast<ProgramRun*>(data);
        // Closing every window never ends the program; only the quit path does.
        g_application_hold(G_APPLICATION(run->application));
        run->services = std::make_unique<DesktopServices>(run->inputs);
        DesktopServices& services = *run->services;
        AppState& state = services.state();
        run->pairingCodes = printPairingCodes(state);
        run->shell = std::make_unique<MacScreenApp>(MacScreenAppParts{
            run->application, state, services.monitor.connectionStatus, services.settings, services.loop,
            services.info, services.updater, services.endpoint.activationURL, services.remoteCatalog,
            webRemoteAnalyticsSettings(),
            [application = run->application] { g_application_quit(G_APPLICATION(application)); }});
    }

    static void activate(GApplication*, gpointer data) {
        auto* run = static_cast<ProgramRun*>(data);
        if (!run->shell)
            return;
        if (std::exchange(run->presented, true))
            consoleLine("Started again: showing the control window");
        run->shell->present();
    }

    // While the application is still registered: the shell takes its windows and menus down itself.
    static void shutdown(GApplication*, gpointer data) {
        auto* run = static_cast<ProgramRun*>(data);
        run->shell.reset();
        run->pairingCodes.cancel();
    }

    static gboolean terminationSignal(gpointer data) {
        auto* run = static_cast<ProgramRun*>(data);
        if (run->shell)
            run->shell->quitWithoutAsking();
        else
            g_application_quit(G_APPLICATION(run->application));
        return G_SOURCE_CONTINUE;
    }
};

}  // namespace

int runDesktopProgram(const DesktopProgramInputs& inputs) {
    // Here rather than in each main: every build of the program plays for months.
    limitFreedMemoryRetention();
    // Before GTK, GLib's D-Bus or WebKit read where their sockets go.
    const std::unique_ptr<PrivateRuntimeDirectory> runtimeDirectory = PrivateRuntimeDirectory::ensure();
    if (!gtk_init_check()) {
        std::cerr << noDisplayMessage << '\n';
        return 1;
    }
    const std::string id = inputs.info.bundleIdentifier.value_or(defaultApplicationId);
    GtkApplication* application = gtk_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    ProgramRun run{inputs, application, nullptr, nullptr, {}};
    g_signal_connect(application, "startup", G_CALLBACK(&ProgramRun::startup), &run);
    g_signal_connect(application, "activate", G_CALLBACK(&ProgramRun::activate), &run);
    g_signal_connect(application, "shutdown", G_CALLBACK(&ProgramRun::shutdown), &run);
    const guint interrupt = g_unix_signal_add(SIGINT, &ProgramRun::terminationSignal, &run);
    const guint terminate = g_unix_signal_add(SIGTERM, &ProgramRun::terminationSignal, &run);

    const int status = g_application_run(G_APPLICATION(application), 0, nullptr);

    g_source_remove(interrupt);
    g_source_remove(terminate);
    run.shell.reset();
    run.pairingCodes.cancel();
    g_object_unref(application);
    // The services wait for the last save as they go.
    run.services.reset();
    return status;
}

}  // namespace tarvello
