/*
 * Builds a small modal window from the message and button labels and presents it straight from the
 * constructor. Button clicks, Escape and the close button all end in finish, which hides the
 * window and passes on the index chosen or nothing. answered_ also serves as the mark that the
 * question is still open, so the answer runs at most once. The destructor destroys the window
 * without calling it.
 */
#include "linux/gtk/GtkConfirmationDialog.h"

namespace tarvello {

GtkConfirmationDialog::GtkConfirmationDialog(GtkWindow* parent, const ConfirmationContent& content,
                                             Answer answered)
    : answered_(std::move(answered)), window_(GTK_WINDOW(gtk_window_new())) {
    GtkWindow* window = window_.get();
    gtk_window_set_transient_for(window, parent);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_title(window, "");
    gtk_widget_add_css_class(GTK_WIDGET(window), "message-dialog");

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
    gtk_widget_set_margin_start(body, 24);
    gtk_widget_set_margin_end(body, 24);
    gtk_widget_set_margin_top(body, 24);
    gtk_widget_set_margin_bottom(body, 24);
    GtkWidget* message = gtk_label_new(content.message.c_str());
    gtk_widget_add_css_class(message, "title-4");
    gtk_label_set_wrap(GTK_LABEL(message), TRUE);
    gtk_box_append(GTK_BOX(body), message);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_set_homogeneous(GTK_BOX(buttons), TRUE);
    gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
    choices_.reserve(content.buttons.size());  // the handlers hold addresses into it
    for (std::size_t i = 0; i < content.buttons.size(); ++i) {
        GtkWidget* button = gtk_button_new_with_label(content.buttons[i].c_str());
        choices_.push_back({this, i});
        connections_.push_back(connectSignal(button, "clicked", &buttonClicked, &choices_.back()));
        gtk_box_append(GTK_BOX(buttons), button);
        if (i == 0) {
            gtk_widget_add_css_class(button, "suggested-action");
            // Enter presses the default widget, so it chooses index 0 unless another button has
            // the focus.
            gtk_window_set_default_widget(window, button);
        }
    }
    gtk_box_append(GTK_BOX(body), buttons);
    gtk_window_set_child(window, body);

    // Escape dismisses, as it does in the platform's dialogs.
    GtkEventController* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                         gtk_named_action_new("window.close")));
    // The shortcut runs the window's own close action, which sends "close-request"; Escape thus
    // takes the same path as the close button.
    gtk_widget_add_controller(GTK_WIDGET(window), keys);

    connections_.push_back(connectSignal(window, "close-request", &closeRequested, this));
    gtk_window_present(window);
}

GtkConfirmationDialog::~GtkConfirmationDialog() {
    // Disconnected first, so that nothing sent while the window is destroyed calls back into this
    // object. window_ is null if GTK has already destroyed the window.
    connections_.clear();
    if (window_)
        gtk_window_destroy(window_.get());
}

void GtkConfirmationDialog::buttonClicked(GtkButton*, gpointer choice) {
    auto* chosen = static_cast<ButtonChoice*>(choice);
    chosen->dialog->finish(chosen->index);
}

gboolean GtkConfirmationDialog::closeRequested(GtkWindow*, gpointer self) {
    static_cast<GtkConfirmationDialog*>(self)->finish(std::nullopt);
    // TRUE keeps GTK from destroying the window itself; finish has hidden it, and the destructor
    // destroys it.
    return TRUE;
}

void GtkConfirmationDialog::finish(std::optional<std::size_t> button) {
    // With three buttons, a click on the second answers 1. A further click or close request then
    // finds answered_ empty and stops here.
    if (!answered_)
        return;
    if (window_)
        gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
    // Moved out first: the answer may destroy this object.
    auto answered = std::exchange(answered_, nullptr);
    // No member may be used after this call, and the callbacks that call finish must not touch the
    // dialog or its choices afterwards either.
    answered(button);
}

}  // namespace tarvello
