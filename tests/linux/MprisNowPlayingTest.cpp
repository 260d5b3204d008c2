// Now-playing over MPRIS against a private session bus, and the journal log's fallbacks.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "linux/GlibSystemLog.h"
#include "linux/MprisNowPlaying.h"

namespace tarvello {
namespace {

// A dbus-daemon of our own for the test, ended by its process id.
class PrivateBus {
  public:
    // With --nofork the spawned process is the daemon itself, so pid_ is the one to end later. The
    // daemon prints its address on standard output, which arrives through the pipe. If anything
    // goes wrong address_ stays empty, and that is the only sign callers get.
    PrivateBus() {
        const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
        gint out = -1;
        GError* error = nullptr;
        // DO_NOT_REAP_CHILD leaves the exit status to the destructor's waitpid; otherwise GLib
        // would see to the child itself.
        if (!g_spawn_async_with_pipes(
                nullptr, const_cast<gchar**>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                         G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, &pid_, nullptr, &out, nullptr, &error)) {
            g_clear_error(&error);
            return;
        }
        FILE* stream = fdopen(out, "r");
        char line[512] = {};
        // Waits until the daemon has written its line. If it exits first, the read ends without
        // data and address_ stays empty.
        if (stream && std::fgets(line, sizeof line, stream)) {
            address_ = line;
            // fgets keeps the line end, which would otherwise become part of the last value in the
            // address.
            while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r'))
                address_.pop_back();
        }
        if (stream)
            std::fclose(stream);
    }
    ~PrivateBus() {
        // Zero means that there is no child. The check matters because kill with process id 0
        // signals the caller's whole process group, here the test run itself.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting after the signal collects the child, so no zombie is left behind for the
            // rest of the run.
            waitpid(pid_, nullptr, 0);
            g_spawn_close_pid(pid_);
        }
    }
    const std::string& address() const { return address_; }

  private:
    GPid pid_ = 0;
    std::string address_;
};

// A method call from a second connection, served by iterating this thread's context meanwhile.
GVariant* call(GDBusConnection* connection, const char* interface, const char* method, GVariant* parameters,
               const char* destination = MprisNowPlaying::busName,
               const char* path = MprisNowPlaying::objectPath) {
    struct Reply {
        GVariant* value = nullptr;
        bool done = false;
    } reply;
    // The call is asynchronous because the player is served on this same thread: a blocking call
    // would hold up the very loop that has to answer it. A floating parameters variant is consumed
    // here, so callers need not free it.
    g_dbus_connection_call(
        connection, destination, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* reply = static_cast<Reply*>(data);
            // A D-Bus error gives a null value, which is how a refused method shows. Otherwise the
            // caller owns the returned tuple.
            reply->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            reply->done = true;
        },
        &reply);
    // The call's own limit of 5000 ms runs out before these 10 seconds, so an unanswered call
    // normally finishes with an error and sets done first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The iteration does not block, so the deadline is checked even when no event arrives.
    while (!reply.done && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    return reply.value;
}

bool nameOwned(GDBusConnection* client) {
    // Up to 200 tries with 10 ms between them give the name about two seconds to appear, plus the
    // time of the calls. The question goes to the bus daemon, not to the player, and a missing
    // reply counts as not owned yet.
    for (int attempt = 0; attempt < 200; ++attempt) {
        GVariant* owned = call(client, "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", MprisNowPlaying::busName), "org.freedesktop.DBus",
                               "/org/freedesktop/DBus");
        gboolean has = FALSE;
        if (owned) {
            g_variant_get(owned, "(b)", &has);
            g_variant_unref(owned);
        }
        if (has)
            return true;
        g_usleep(10'000);
    }
    return false;
}

GVariant* playerProperty(GDBusConnection* client, const char* name) {
    GVariant* reply = call(client, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", name));
    if (!reply)
        return nullptr;
    GVariant* value = nullptr;
    // Get answers with a tuple around a variant, and "(v)" unwraps both. The value holds its own
    // reference, so the reply can be released first; the caller must unref the value.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

TEST(MprisNowPlayingTest, PublishesWhatPlaysOnTheSessionBus) {
    PrivateBus bus;
    if (bus.address().empty())
        GTEST_SKIP() << "no dbus-daemon";
    // Declared after the bus, so it is destroyed before the daemon is ended.
    MprisNowPlaying nowPlaying("Tarvello Screen", bus.address());
    ASSERT_TRUE(nowPlaying.isExported());
    // A message bus connection sends the Hello call that gives it a unique name, without which the
    // daemon would not route its calls.
    GDBusConnection* client = g_dbus_connection_new_for_address_sync(
        bus.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_TRUE(client);
    ASSERT_TRUE(nameOwned(client));

    GVariant* status = playerProperty(client, "PlaybackStatus");
    ASSERT_TRUE(status);
    EXPECT_STREQ(g_variant_get_string(status, nullptr), "Stopped");
    g_variant_unref(status);

    // The number after the title decides between playing and paused; then come length and position
    // in seconds. On the bus they are microseconds, so 10.0 becomes 10'000'000 and 2.5 becomes
    // 2'500'000.
    nowPlaying.setInfo(NowPlayingInfo{"Morning loop", 1.0, 10.0, 2.5});
    status = playerProperty(client, "PlaybackStatus");
    EXPECT_STREQ(g_variant_get_string(status, nullptr), "Playing");
    g_variant_unref(status);
    GVariant* position = playerProperty(client, "Position");
    EXPECT_EQ(g_variant_get_int64(position), 2'500'000);
    g_variant_unref(position);
    GVariant* metadata = playerProperty(client, "Metadata");
    ASSERT_TRUE(metadata);
    const gchar* title = nullptr;
    gint64 length = 0;
    // "&s" lends a pointer into metadata without copying, so the title must be compared before
    // metadata is released.
    EXPECT_TRUE(g_variant_lookup(metadata, "xesam:title", "&s", &title));
    EXPECT_STREQ(title, "Morning loop");
    EXPECT_TRUE(g_variant_lookup(metadata, "mpris:length", "x", &length));
    EXPECT_EQ(length, 10'000'000);
    g_variant_unref(metadata);

    // Control is refused: the screen follows its own schedule.
    EXPECT_EQ(call(client, "org.mpris.MediaPlayer2.Player", "Pause", nullptr), nullptr);

    // An item whose rate is 0 is paused, while no item at all is stopped. This one has neither
    // length nor position.
    nowPlaying.setInfo(NowPlayingInfo{"Still", 0.0, std::nullopt, std::nullopt});
    status = playerProperty(client, "PlaybackStatus");
    EXPECT_STREQ(g_variant_get_string(status, nullptr), "Paused");
    g_variant_unref(status);
    nowPlaying.setInfo(std::nullopt);
    status = playerProperty(client, "PlaybackStatus");
    EXPECT_STREQ(g_variant_get_string(status, nullptr), "Stopped");
    g_variant_unref(status);
    g_object_unref(client);
}

TEST(MprisNowPlayingTest, WithoutABusNothingIsExported) {
    MprisNowPlaying nowPlaying("Tarvello Screen", std::string("unix:path=/nonexistent/tarvello/bus"));
    EXPECT_FALSE(nowPlaying.isExported());
    // Without a bus the info must still be stored and readable, so callers need not ask isExported
    // first.
    nowPlaying.setInfo(NowPlayingInfo{"Clip", 1.0, std::nullopt, std::nullopt});
    EXPECT_EQ(nowPlaying.info()->title, "Clip");
}

TEST(GlibSystemLogTest, EnabledWhereTheJournalListens) {
    // The process id keeps test runs at the same time from sharing the path. A plain file is
    // enough here: nothing has to listen on it for the log to count as enabled.
    auto socket = std::filesystem::temp_directory_path() / ("tarvello-journal-" + std::to_string(getpid()));
    std::ofstream(socket) << "";
    GlibSystemLog withJournal(socket.string());
    EXPECT_TRUE(withJournal.isEnabled(SystemLogLevel::info));
    std::filesystem::remove(socket);
    GlibSystemLog withoutJournal("/nonexistent/journal/socket");
    // Errors stay enabled without a journal; whether info is enabled then is not checked here.
    EXPECT_TRUE(withoutJournal.isEnabled(SystemLogLevel::error));
    // Without the journal the entry goes through GLib's writer; it must simply not fail.
    withoutJournal.write(
        SystemLogEntry{"app.tarvello.screen", "Playback", SystemLogLevel::info, "player event=x"});
}

}  // namespace
}  // namespace tarvello
