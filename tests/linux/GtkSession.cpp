/*
 * Brings GTK up once for the whole process on an Xvfb display and lends the session and
 * application to the test suites. Suite setup fills one shared record. If that fails, the reason
 * stays in the record, and SetUp turns it into a failed assertion before the test body runs. The
 * accessors read the same record without checks, so they are for use once SetUp has passed.
 */
#include "GtkSession.h"

#include <cstdlib>
#include <memory>

#include "TestDisplay.h"
#include "fixtures/TestCertificates.h"

namespace tarvello::testing {

namespace {

struct Shared {
    // Stays empty when the session is borrowed from the drawing tests; `session` is the pointer to
    // use in both cases.
    std::unique_ptr<XvfbSession> owned;
    XvfbSession* session = nullptr;
    std::string error;
    GtkApplication* application = nullptr;
};

// One per process: GTK can be set up only once.
Shared& shared() {
    static Shared state;
    return state;
}

}  // namespace

void GtkSessionTest::SetUpTestSuite() {
    Shared& state = shared();
    // Also true after a failed start, so later suites don't retry and report the first error
    // again.
    if (state.session)
        return;
    if (XvfbSession* drawing = TestDisplay::startedSession()) {
        // GTK already runs on the drawing tests' display: the windows are looked for there.
        state.session = drawing;
        state.error = TestDisplay::start();
        if (!state.error.empty())
            return;
    } else {
        state.owned = std::make_unique<XvfbSession>(makeTestDirectory("gtk-session"));
        state.session = state.owned.get();
        state.error = state.session->error();
        if (!state.error.empty())
            return;
        // Must come before gtk_init_check, which reads these variables; the final 1 replaces
        // values inherited from the caller.
        for (const auto& [name, value] : state.session->environment())
            setenv(name.c_str(), value.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GTK_A11Y", "none", 1);
        if (!gtk_init_check()) {
            state.error = "GTK cannot open the Xvfb display";
            return;
        }
    }
    state.application = gtk_application_new("app.tarvello.screen.tests", G_APPLICATION_NON_UNIQUE);
    if (!g_application_register(G_APPLICATION(state.application), nullptr, nullptr))
        state.error = "the test application cannot be registered";
}

void GtkSessionTest::SetUp() {
    ASSERT_EQ(sessionError(), "");
}

const std::string& GtkSessionTest::sessionError() {
    return shared().error;
}

XvfbSession& GtkSessionTest::session() {
    return *shared().session;
}

GtkApplication* GtkSessionTest::application() {
    return shared().application;
}

void GtkSessionTest::showAndDraw(GtkWindow* window) {
    gtk_window_present(window);
    // A failed assertion here only leaves this helper; the calling test runs on.
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    // A few frames for the first layout and drawing.
    loop.runFor(0.3);
}

GtkWidget* findButton(GtkWidget* root, const std::string& label) {
    if (GTK_IS_BUTTON(root)) {
        const char* text = gtk_button_get_label(GTK_BUTTON(root));
        if (text && label == text)
            return root;
    }
    // Depth first, and a button whose own label differs is searched inside too.
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findButton(child, label))
            return found;
    }
    return nullptr;
}

}  // namespace tarvello::testing
