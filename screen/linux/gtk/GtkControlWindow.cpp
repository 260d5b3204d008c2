/*
 * Builds the control window once, with a header, a mirroring warning and a stack of two pages, and
 * then only updates its widgets. State comes in through show, showPairing and setControlPage;
 * clicks, picks and the close button go out through the functions in actions_, and an empty one is
 * skipped. The control page sits in an overlay beneath a placeholder, so page and placeholder
 * change independently. The window appears only with present, and its close button asks to quit
 * instead of closing it.
 */
#include "linux/gtk/GtkControlWindow.h"

namespace tarvello {

namespace {

// The stack finds its pages by these names: the constructor adds them and show selects by them.
constexpr const char* pairingPage = "pairing";
constexpr const char* controlPage = "control";

// The control page's place while there is no page.
GtkWidget* makeEmptyControlPage() {
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    return page;
}

void setMargins(GtkWidget* widget, int start, int end, int top, int bottom) {
    gtk_widget_set_margin_start(widget, start);
    gtk_widget_set_margin_end(widget, end);
    gtk_widget_set_margin_top(widget, top);
    gtk_widget_set_margin_bottom(widget, bottom);
}

}  // namespace

GtkControlWindow::GtkControlWindow(GtkApplication* application, const ControlWindowFrame& frame,
                                   ControlWindowActions actions)
    : actions_(std::move(actions)),
      window_(GTK_WINDOW(gtk_application_window_new(application))),
      picker_([this](const std::string& tag) {
          if (actions_.selectDisplay)
              actions_.selectDisplay(tag);
      }) {
    GtkWindow* window = window_.get();
    gtk_window_set_title(window, frame.title.c_str());
    gtk_window_set_icon_name(window, frame.iconName.c_str());
    gtk_window_set_default_size(window, frame.width, frame.height);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The minimum is set on the content, not the window, so the title bar and menu bar come on top
    // of it; the default size above is for the window.
    gtk_widget_set_size_request(content, frame.minimumContentWidth, frame.minimumContentHeight);
    gtk_box_append(GTK_BOX(content), makeHeader(frame));
    gtk_box_append(GTK_BOX(content), makeMirroringWarning(frame));
    gtk_box_append(GTK_BOX(content), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

    pages_ = gtk_stack_new();
    gtk_widget_set_vexpand(pages_, TRUE);
    // Added first, so the stack shows this page until show chooses one.
    gtk_stack_add_named(GTK_STACK(pages_), pairing_.widget(), pairingPage);
    controlOverlay_ = gtk_overlay_new();
    controlPage_ = makeEmptyControlPage();
    gtk_overlay_set_child(GTK_OVERLAY(controlOverlay_), controlPage_);
    // Opaque, so that nothing of a page that went away shows through.
    placeholder_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(placeholder_, "view");
    placeholderText_ = gtk_label_new(nullptr);
    gtk_label_set_wrap(GTK_LABEL(placeholderText_), TRUE);
    gtk_widget_set_valign(placeholderText_, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(placeholderText_, TRUE);
    gtk_box_append(GTK_BOX(placeholder_), placeholderText_);
    // Hidden until a model brings a placeholder text.
    gtk_widget_set_visible(placeholder_, FALSE);
    // An overlay is drawn above the overlay's child, so setControlPage can swap the child without
    // touching the placeholder.
    gtk_overlay_add_overlay(GTK_OVERLAY(controlOverlay_), placeholder_);
    gtk_stack_add_named(GTK_STACK(pages_), controlOverlay_, controlPage);
    gtk_box_append(GTK_BOX(content), pages_);
    gtk_window_set_child(window, content);

    closeRequest_ = connectSignal(window, "close-request", &closeRequested, this);
}

GtkControlWindow::~GtkControlWindow() {
    // The handlers are cut before the window is destroyed, so nothing sent on the way calls back
    // into this object.
    closeRequest_.disconnect();
    outputClick_.disconnect();
    settingsClick_.disconnect();
    // GTK destroys the windows still open when the application shuts down.
    if (window_)
        gtk_window_destroy(window_.get());
}

// Besides building the row, this sets header_, outputButton_ and status_, which show writes to.
GtkWidget* GtkControlWindow::makeHeader(const ControlWindowFrame& frame) {
    header_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    setMargins(header_, 12, 12, 12, 12);
    GtkWidget* pickerLabel = gtk_label_new(frame.pickerLabel.c_str());
    GtkWidget* picker = picker_.widget();
    gtk_widget_set_valign(picker, GTK_ALIGN_CENTER);
    // The null ends the list of labelling widgets, and the -1 ends the list of relations.
    gtk_accessible_update_relation(GTK_ACCESSIBLE(picker), GTK_ACCESSIBLE_RELATION_LABELLED_BY, pickerLabel,
                                   nullptr, -1);
    // The label stays empty until the first show.
    outputButton_ = gtk_button_new_with_label("");
    gtk_widget_set_valign(outputButton_, GTK_ALIGN_CENTER);
    outputClick_ = connectSignal(outputButton_, "clicked", &outputButtonClicked, this);
    status_ = gtk_label_new(nullptr);
    gtk_widget_add_css_class(status_, "dim-label");
    gtk_label_set_wrap(GTK_LABEL(status_), TRUE);
    // The limit of two lines works only together with wrapping and ellipsizing; longer text ends
    // in an ellipsis.
    gtk_label_set_lines(GTK_LABEL(status_), 2);
    gtk_label_set_ellipsize(GTK_LABEL(status_), PANGO_ELLIPSIZE_END);
    // The label expands over the rest of the row, where its text would otherwise be centred.
    gtk_label_set_xalign(GTK_LABEL(status_), 0);
    gtk_widget_set_hexpand(status_, TRUE);

    gtk_box_append(GTK_BOX(header_), pickerLabel);
    gtk_box_append(GTK_BOX(header_), picker);
    gtk_box_append(GTK_BOX(header_), outputButton_);
    gtk_box_append(GTK_BOX(header_), status_);
    return header_;
}

GtkWidget* GtkControlWindow::makeMirroringWarning(const ControlWindowFrame& frame) {
    warning_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // No margin at the top, since the header above already leaves 12 below itself.
    setMargins(warning_, 12, 12, 0, 10);
    gtk_box_append(GTK_BOX(warning_), gtk_image_new_from_icon_name("dialog-warning-symbolic"));
    GtkWidget* text = gtk_label_new(frame.mirroringWarning.c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_widget_set_hexpand(text, TRUE);
    gtk_box_append(GTK_BOX(warning_), text);
    // Whether the button exists is decided here once, so the action must be given at construction.
    if (actions_.openDisplaySettings) {
        GtkWidget* settings = gtk_button_new_with_label(frame.openDisplaySettings.c_str());
        settingsClick_ = connectSignal(settings, "clicked", &settingsButtonClicked, this);
        gtk_box_append(GTK_BOX(warning_), settings);
    }
    // A hidden child takes no room in the box, so the header and the separator close up until a
    // model asks for the warning.
    gtk_widget_set_visible(warning_, FALSE);
    return warning_;
}

void GtkControlWindow::show(const ControlWindowModel& model) {
    // An equal model returns before any widget is touched.
    if (shown_ == model)
        return;
    gtk_widget_set_sensitive(header_, model.headerEnabled);
    picker_.show(model.pickerRows, model.pickerValue);
    gtk_button_set_label(GTK_BUTTON(outputButton_), model.outputButtonTitle.c_str());
    // An insensitive header disables everything in it, so this takes effect only while
    // headerEnabled is true as well.
    gtk_widget_set_sensitive(outputButton_, model.outputButtonEnabled);
    gtk_label_set_text(GTK_LABEL(status_), model.statusText.c_str());
    gtk_widget_set_visible(warning_, model.showsMirroringWarning);
    // Any page other than control selects the pairing page.
    gtk_stack_set_visible_child_name(GTK_STACK(pages_),
                                     model.page == ControlWindowPage::control ? controlPage : pairingPage);
    pairing_.setShown(model.page == ControlWindowPage::pairing);
    gtk_label_set_text(GTK_LABEL(placeholderText_), model.controlPagePlaceholder.c_str());
    // An empty text uncovers the control page, any other text covers it. This is kept up to date
    // even while the pairing page is showing.
    gtk_widget_set_visible(placeholder_, !model.controlPagePlaceholder.empty());
    shown_ = model;
}

void GtkControlWindow::showPairing(const PairingViewModel& model) {
    pairing_.show(model);
}

// controlPage_ is a plain pointer: the overlay owns the page and drops its reference when another
// takes its place. A caller who wants to set the same page again later must hold a reference of
// its own.
void GtkControlWindow::setControlPage(GtkWidget* page) {
    // Null puts a new empty page in, so the overlay is never without a child.
    if (!page)
        page = makeEmptyControlPage();
    if (page == controlPage_)
        return;
    controlPage_ = page;
    gtk_overlay_set_child(GTK_OVERLAY(controlOverlay_), controlPage_);
}

void GtkControlWindow::present() {
    // window_ is null once GTK has destroyed the window, as at application shutdown; the call then
    // does nothing.
    if (window_)
        gtk_window_present(window_.get());
}

gboolean GtkControlWindow::closeRequested(GtkWindow*, gpointer self) {
    auto* window = static_cast<GtkControlWindow*>(self);
    if (window->actions_.requestQuit)
        window->actions_.requestQuit();
    // TRUE stops GTK from destroying the window. It stays open until this object is destroyed or
    // the application shuts down, and without a requestQuit the close button has no effect.
    return TRUE;
}

void GtkControlWindow::outputButtonClicked(GtkButton*, gpointer self) {
    auto* window = static_cast<GtkControlWindow*>(self);
    if (window->actions_.toggleOutput)
        window->actions_.toggleOutput();
}

void GtkControlWindow::settingsButtonClicked(GtkButton*, gpointer self) {
    auto* window = static_cast<GtkControlWindow*>(self);
    if (window->actions_.openDisplaySettings)
        window->actions_.openDisplaySettings();
}

}  // namespace tarvello
