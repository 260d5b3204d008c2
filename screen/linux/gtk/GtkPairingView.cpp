/*
 * Builds the pairing screen once as a centred column of widgets and afterwards only changes their
 * text and visibility. show() takes a whole model: its code part decides whether the code, link
 * and hint are seen, and its waiting label decides the same for the spinner row. The spinner turns
 * only when a code is awaited and the view is on screen, so show() and setShown() each store their
 * half of that condition and work out the result again.
 */
#include "linux/gtk/GtkPairingView.h"

#include "linux/gtk/GtkResources.h"

namespace tarvello {

GtkPairingView::GtkPairingView()
    : root_(GObjectRef<GtkWidget>::adopt(gtk_box_new(GTK_ORIENTATION_VERTICAL, 24))) {
    GtkWidget* root = root_.get();
    gtk_widget_set_halign(root, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(root, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(root, TRUE);
    gtk_widget_set_vexpand(root, TRUE);

    logo_ = gtk_picture_new();
    // Keeps the logo at its natural size; the picture could otherwise be squeezed when the window
    // is small.
    gtk_picture_set_can_shrink(GTK_PICTURE(logo_), FALSE);
    title_ = gtk_label_new(nullptr);
    gtk_widget_add_css_class(title_, "pairing-title");
    code_ = gtk_label_new(nullptr);
    gtk_widget_add_css_class(code_, "pairing-code");
    gtk_label_set_selectable(GTK_LABEL(code_), TRUE);
    link_ = gtk_link_button_new("");
    hint_ = gtk_label_new(nullptr);
    gtk_widget_add_css_class(hint_, "dim-label");

    waiting_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(waiting_, GTK_ALIGN_CENTER);
    spinner_ = gtk_spinner_new();
    waitingLabel_ = gtk_label_new(nullptr);
    gtk_box_append(GTK_BOX(waiting_), spinner_);
    gtk_box_append(GTK_BOX(waiting_), waitingLabel_);

    // The order of this list is the order on screen. The box takes ownership of the children, so
    // the plain pointers stay valid as long as root_ holds the box.
    for (GtkWidget* child : {logo_, title_, code_, link_, hint_, waiting_})
        gtk_box_append(GTK_BOX(root), child);
}

void GtkPairingView::show(const PairingViewModel& model) {
    // The image is loaded again only when its name changes, not on every redraw.
    if (model.logoImage != shownLogo_) {
        shownLogo_ = model.logoImage;
        gtk_picture_set_resource(GTK_PICTURE(logo_), imageResource(model.logoImage).c_str());
    }
    gtk_label_set_text(GTK_LABEL(title_), model.title.c_str());

    const bool hasCode = model.code.has_value();
    // Without a code the three widgets keep their old text but are hidden, and the text is
    // replaced before a later code is shown.
    for (GtkWidget* child : {code_, link_, hint_})
        gtk_widget_set_visible(child, hasCode);
    if (hasCode) {
        // Setting the same text again would drop the operator's selection.
        if (model.code->code != gtk_label_get_text(GTK_LABEL(code_)))
            gtk_label_set_text(GTK_LABEL(code_), model.code->code.c_str());
        gtk_button_set_label(GTK_BUTTON(link_), model.code->linkTitle.c_str());
        gtk_link_button_set_uri(GTK_LINK_BUTTON(link_), model.code->linkAddress.c_str());
        gtk_label_set_text(GTK_LABEL(hint_), model.code->hint.c_str());
    }

    awaitingCode_ = model.waitingLabel.has_value();
    gtk_widget_set_visible(waiting_, awaitingCode_);
    gtk_spinner_set_spinning(GTK_SPINNER(spinner_), awaitingCode_ && shown_);
    if (awaitingCode_)
        gtk_label_set_text(GTK_LABEL(waitingLabel_), model.waitingLabel->c_str());
}

// May come before or after show(): awaitingCode_ is remembered, so a view that returns to the
// screen while still waiting starts its spinner again.
void GtkPairingView::setShown(bool shown) {
    shown_ = shown;
    gtk_spinner_set_spinning(GTK_SPINNER(spinner_), awaitingCode_ && shown_);
}

}  // namespace tarvello
