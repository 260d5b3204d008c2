// The desktop's inhibitors on a session bus, served on a thread of their own: the screen saver's interface
// that grants every request with cookie 42, or the desktop portal, the screen saver and the session manager
// all taking every call and never answering, as a hung desktop service does.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvello::testing {

class FakeInhibitors {
  public:
    enum class Kind { grantingScreenSaver, silent };

    FakeInhibitors(const std::string& busAddress, Kind kind);
    ~FakeInhibitors();
    FakeInhibitors(const FakeInhibitors&) = delete;
    FakeInhibitors& operator=(const FakeInhibitors&) = delete;

    // Every name of its kind is owned.
    bool owned() const;
    // "Inhibit <application> <reason>", "UnInhibit <cookie>", or the method's name for a silent one.
    std::vector<std::string> calls() const;
    // The granting screen saver keeps its answers to "Inhibit" back until `answerHeldBack`.
    void holdAnswers();
    void answerHeldBack();

  private:
    void serve(const std::string& address);
    static void methodCalled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

    Kind kind_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool owned_ = false;
    bool holdAnswers_ = false;
    std::vector<std::string> calls_;
    // The calls kept unanswered.
    std::vector<GDBusMethodInvocation*> unanswered_;
};

}  // namespace tarvello::testing
