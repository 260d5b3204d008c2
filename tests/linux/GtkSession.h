// GTK inside the test process, on a private Xvfb session that lives as long as the process (GTK keeps its
// display connection until the end). One registered application to own the windows.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "XvfbSession.h"
#include "linux/GlibMainLoop.h"

namespace tarvello::testing {

class GtkSessionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // Empty when GTK runs; otherwise why it cannot.
    static const std::string& sessionError();
    static XvfbSession& session();
    static GtkApplication* application();

    // Runs the main context until `done` holds; false after `seconds`.
    bool runUntil(const std::function<bool()>& done, double seconds = 5) {
        return loop.runUntil(done, seconds);
    }
    // Shows `window` and waits until it is drawn on the screen.
    void showAndDraw(GtkWindow* window);

    GlibMainLoop loop;
};

// The first descendant of `root` (itself included) that is a button labelled `label`; null when none is.
GtkWidget* findButton(GtkWidget* root, const std::string& label);

}  // namespace tarvello::testing
