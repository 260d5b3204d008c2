/*
 * Implements a GTK widget that shows one child, the stage, turned and scaled about its centre on a
 * black background. `stageTransform` turns the orientation and the widget's size into a scale, a
 * rotation and a centre. Allocation uses them to place the stage at its own size under a
 * transform, and drawing asks again whether there is a scale at all. A new orientation is only
 * stored and queued, so GTK's next layout and frame apply it.
 */
#include "linux/OutputViewWidget.h"

#include "presentation/scene/OutputStage.h"

G_DECLARE_FINAL_TYPE(TarvelloOutputView, tarvello_output_view, TARVELLO, OUTPUT_VIEW, GtkWidget)

struct _TarvelloOutputView {
    GtkWidget parent;
    GtkWidget* stage;  // the child; the widget tree owns it
    tarvello::ScreenOrientation orientation;
};

G_DEFINE_TYPE(TarvelloOutputView, tarvello_output_view, GTK_TYPE_WIDGET)

static void tarvello_output_view_init(TarvelloOutputView* self) {
    self->stage = nullptr;
    self->orientation = tarvello::ScreenOrientation::normal;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

static void tarvello_output_view_dispose(GObject* object) {
    auto* self = TARVELLO_OUTPUT_VIEW(object);
    // GObject may run dispose more than once, so the pointer is cleared as the child is let go,
    // and a second run finds nothing to unparent.
    if (self->stage)
        gtk_widget_unparent(std::exchange(self->stage, nullptr));
    G_OBJECT_CLASS(tarvello_output_view_parent_class)->dispose(object);
}

static void tarvello_output_view_measure(GtkWidget*, GtkOrientation orientation, int, int* minimum,
                                         int* natural, int*, int*) {
    // The output window opens at 960 x 540 and takes any size; the stage always fits.
    *minimum = 0;
    *natural = orientation == GTK_ORIENTATION_HORIZONTAL ? 960 : 540;
}

static void tarvello_output_view_size_allocate(GtkWidget* widget, int width, int height, int) {
    auto* self = TARVELLO_OUTPUT_VIEW(widget);
    if (!self->stage)
        return;
    const auto t = tarvello::stageTransform(self->orientation, width, height);
    const int stageWidth = static_cast<int>(t.stage.width);
    const int stageHeight = static_cast<int>(t.stage.height);
    // With no usable scale the stage still gets an allocation, but no transform; the snapshot
    // function then leaves it out.
    if (t.scale <= 0) {
        gtk_widget_allocate(self->stage, stageWidth, stageHeight, -1, nullptr);
        return;
    }
    graphene_point_t centre = {static_cast<float>(t.center.x), static_cast<float>(t.center.y)};
    graphene_point_t back = {-static_cast<float>(t.stage.width / 2), -static_cast<float>(t.stage.height / 2)};
    // GSK applies the step added last to a point first: move the stage's middle to the origin,
    // scale, rotate, move to the centre. For a 1920 x 1080 stage at scale 0.5, unrotated, centred
    // on (480, 270), the corner (1920, 1080) goes to (960, 540), then (480, 270), and ends at
    // (960, 540).
    GskTransform* transform = gsk_transform_translate(nullptr, &centre);
    transform = gsk_transform_rotate(transform, static_cast<float>(t.rotationDegrees));
    transform = gsk_transform_scale(transform, static_cast<float>(t.scale), static_cast<float>(t.scale));
    transform = gsk_transform_translate(transform, &back);
    gtk_widget_allocate(self->stage, stageWidth, stageHeight, -1, transform);  // takes the transform
}

static void tarvello_output_view_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto* self = TARVELLO_OUTPUT_VIEW(widget);
    const GdkRGBA black = {0, 0, 0, 1};
    graphene_rect_t all;
    graphene_rect_init(&all, 0, 0, static_cast<float>(gtk_widget_get_width(widget)),
                       static_cast<float>(gtk_widget_get_height(widget)));
    gtk_snapshot_append_color(snapshot, &black, &all);
    const auto t = tarvello::stageTransform(self->orientation, gtk_widget_get_width(widget),
                                            gtk_widget_get_height(widget));
    // Tests the same scale as the allocation did, since a stage allocated without a transform
    // would be drawn unscaled from the top left corner.
    if (self->stage && t.scale > 0)
        gtk_widget_snapshot_child(widget, self->stage, snapshot);
}

static void tarvello_output_view_class_init(TarvelloOutputViewClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = tarvello_output_view_dispose;
    GTK_WIDGET_CLASS(klass)->measure = tarvello_output_view_measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = tarvello_output_view_size_allocate;
    GTK_WIDGET_CLASS(klass)->snapshot = tarvello_output_view_snapshot;
}

namespace tarvello {

GtkWidget* makeOutputViewWidget(GtkWidget* stage, ScreenOrientation orientation) {
    auto* view = static_cast<TarvelloOutputView*>(g_object_new(tarvello_output_view_get_type(), nullptr));
    view->orientation = orientation;
    view->stage = stage;
    // Setting the parent sinks the stage's floating reference, so from here the view keeps it
    // alive until dispose unparents it.
    gtk_widget_set_parent(stage, GTK_WIDGET(view));
    return GTK_WIDGET(view);
}

void setOutputViewOrientation(GtkWidget* outputView, ScreenOrientation orientation) {
    // Any other widget, or null, is ignored.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(outputView, tarvello_output_view_get_type()))
        return;
    auto* view = TARVELLO_OUTPUT_VIEW(outputView);
    if (view->orientation == orientation)
        return;
    view->orientation = orientation;
    // The widget's size has not changed, so GTK would not allocate again by itself, and the stage
    // would keep its old transform.
    gtk_widget_queue_allocate(outputView);
    gtk_widget_queue_draw(outputView);
}

}  // namespace tarvello
