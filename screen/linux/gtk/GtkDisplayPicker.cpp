/*
 * Fills a GTK drop-down from a list of rows and passes the operator's choice on as the row's tag.
 * The titles in the drop-down's string list and the entries of rows_ share one index, so a list
 * position is enough to find a row's tag and whether it is enabled. show() updates both under the
 * redrawing_ flag, which keeps the changes it causes itself from being reported. The row factory
 * reads rows_ when GTK binds a row, and selectionChanged() reads it again before calling
 * onChoose_.
 */
#include "linux/gtk/GtkDisplayPicker.h"

#include <algorithm>

#include "base/ScopedFlag.h"

namespace tarvello {

GtkDisplayPicker::GtkDisplayPicker(std::function<void(const std::string& tag)> onChoose)
    : onChoose_(std::move(onChoose)) {
    titles_ = gtk_string_list_new(nullptr);
    // The drop-down takes over the list; the titles stay reachable through it.
    dropDown_ = GObjectRef<GtkWidget>::adopt(gtk_drop_down_new(G_LIST_MODEL(titles_), nullptr));
    GtkListItemFactory* rowsFactory = gtk_signal_list_item_factory_new();
    setup_ = connectSignal(rowsFactory, "setup", &setupRow, this);
    bind_ = connectSignal(rowsFactory, "bind", &bindRow, this);
    // The button shows the chosen title plainly; the open list greys out the rows that cannot be chosen.
    GtkListItemFactory* buttonFactory = gtk_signal_list_item_factory_new();
    // These two handlers need nothing from the picker, so they are plain functions without user
    // data; the row handlers above get `this` because greying out a row depends on rows_.
    g_signal_connect(buttonFactory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item) {
                         GtkWidget* label = gtk_label_new(nullptr);
                         gtk_label_set_xalign(GTK_LABEL(label), 0);
                         gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
                         gtk_label_set_max_width_chars(GTK_LABEL(label), maximumTitleCharacters);
                         gtk_list_item_set_child(item, label);
                     }),
                     nullptr);
    g_signal_connect(buttonFactory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item) {
                         auto* title = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
                         gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)),
                                            gtk_string_object_get_string(title));
                     }),
                     nullptr);
    gtk_drop_down_set_factory(GTK_DROP_DOWN(dropDown_.get()), buttonFactory);
    gtk_drop_down_set_list_factory(GTK_DROP_DOWN(dropDown_.get()), rowsFactory);
    // The drop-down holds its own references to both factories, so the ones from creation are
    // dropped here.
    g_object_unref(buttonFactory);
    g_object_unref(rowsFactory);
    selected_ = connectSignal(dropDown_.get(), "notify::selected", &selectionChanged, this);
}

void GtkDisplayPicker::show(const std::vector<DisplayPickerRow>& rows, const std::string& value) {
    // Both the splice and the explicit selection below can emit notify::selected; the flag makes
    // selectionChanged() ignore them until this scope ends.
    ScopedFlag redrawing(redrawing_);
    if (rows != rows_) {
        // Set before the splice, because GTK may bind the new items during it and bindRow() looks
        // them up in rows_.
        rows_ = rows;
        std::vector<const char*> titles;
        for (const auto& row : rows_)
            titles.push_back(row.title.c_str());
        // GTK expects a null-terminated array. The pointers borrow from rows_, which is enough
        // because the string list copies the strings.
        titles.push_back(nullptr);
        const guint shown = g_list_model_get_n_items(G_LIST_MODEL(titles_));
        gtk_string_list_splice(titles_, 0, shown, titles.data());
    }
    auto chosen = std::find_if(rows_.begin(), rows_.end(), [&](const auto& row) { return row.tag == value; });
    // With tags a, b, c and the value "b" the position is 1; a value that matches no row clears
    // the selection.
    const guint position = chosen == rows_.end() ? GTK_INVALID_LIST_POSITION
                                                 : static_cast<guint>(std::distance(rows_.begin(), chosen));
    if (gtk_drop_down_get_selected(GTK_DROP_DOWN(dropDown_.get())) != position)
        gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown_.get()), position);
}

void GtkDisplayPicker::setupRow(GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_list_item_set_child(item, label);
}

void GtkDisplayPicker::bindRow(GtkSignalListItemFactory*, GtkListItem* item, gpointer self) {
    auto* picker = static_cast<GtkDisplayPicker*>(self);
    // The position is the index into rows_; one outside it is treated as a disabled row.
    const guint position = gtk_list_item_get_position(item);
    const bool enabled = position < picker->rows_.size() && picker->rows_[position].enabled;
    GtkWidget* label = gtk_list_item_get_child(item);
    auto* title = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
    gtk_label_set_text(GTK_LABEL(label), gtk_string_object_get_string(title));
    gtk_widget_set_sensitive(label, enabled);
    gtk_list_item_set_selectable(item, enabled);
    gtk_list_item_set_activatable(item, enabled);
}

void GtkDisplayPicker::selectionChanged(GObject*, GParamSpec*, gpointer self) {
    auto* picker = static_cast<GtkDisplayPicker*>(self);
    if (picker->redrawing_)
        return;
    const guint position = gtk_drop_down_get_selected(GTK_DROP_DOWN(picker->dropDown_.get()));
    // A cleared selection arrives as GTK_INVALID_LIST_POSITION, the largest guint, so the range
    // check covers it too.
    if (position >= picker->rows_.size() || !picker->rows_[position].enabled)
        return;
    if (picker->onChoose_)
        picker->onChoose_(picker->rows_[position].tag);
}

}  // namespace tarvello
