// The output-display picker: a drop-down of the rows the shell gives, where a disabled row is shown greyed
// and cannot be chosen. Choosing a row reports its tag; redrawing never does.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "linux/gtk/GObjectHandles.h"
#include "platform/ControlWindowContent.h"

namespace tarvello {

class GtkDisplayPicker {
  public:
    // Names longer than this many characters are shortened, which keeps the picker about 340 pixels wide.
    static constexpr int maximumTitleCharacters = 34;

    explicit GtkDisplayPicker(std::function<void(const std::string& tag)> onChoose);
    GtkDisplayPicker(const GtkDisplayPicker&) = delete;
    GtkDisplayPicker& operator=(const GtkDisplayPicker&) = delete;

    GtkWidget* widget() const { return dropDown_.get(); }
    void show(const std::vector<DisplayPickerRow>& rows, const std::string& value);

  private:
    static void setupRow(GtkSignalListItemFactory*, GtkListItem* item, gpointer self);
    static void bindRow(GtkSignalListItemFactory*, GtkListItem* item, gpointer self);
    static void selectionChanged(GObject*, GParamSpec*, gpointer self);

    std::function<void(const std::string&)> onChoose_;
    GObjectRef<GtkWidget> dropDown_;
    GtkStringList* titles_;
    std::vector<DisplayPickerRow> rows_;
    bool redrawing_ = false;
    SignalConnection setup_;
    SignalConnection bind_;
    SignalConnection selected_;
};

}  // namespace tarvello
