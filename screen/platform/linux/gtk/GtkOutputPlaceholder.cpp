/*
 * Defines a GTK widget that paints its whole area black and expands in both directions to fill its
 * parent. GObject registers the type on first use and then runs the class and instance
 * initialisers.
 */
#include "platform/linux/gtk/GtkOutputPlaceholder.h"

namespace tarvello {

namespace {

struct TarvelloOutputPlaceholder {
    // GObject requires the parent instance to be the first member, because pointers are cast
    // between the two types.
    GtkWidget parent;
};

struct TarvelloOutputPlaceholderClass {
    GtkWidgetClass parentClass;
};

// The macro declares the two init functions by this prefix, so their names must match it.
G_DEFINE_TYPE(TarvelloOutputPlaceholder, tarvello_output_placeholder, GTK_TYPE_WIDGET)

void tarvello_output_placeholder_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    const GdkRGBA black{0, 0, 0, 1};
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(widget)),
                                                      static_cast<float>(gtk_widget_get_height(widget)));
    gtk_snapshot_append_color(snapshot, &black, &bounds);
}

void tarvello_output_placeholder_class_init(TarvelloOutputPlaceholderClass* klass) {
    GTK_WIDGET_CLASS(klass)->snapshot = tarvello_output_placeholder_snapshot;
}

void tarvello_output_placeholder_init(TarvelloOutputPlaceholder* self) {
    gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(self), TRUE);
}

}  // namespace

GtkWidget* makeOutputPlaceholder() {
    return GTK_WIDGET(g_object_new(tarvello_output_placeholder_get_type(), nullptr));
}

}  // namespace tarvello
