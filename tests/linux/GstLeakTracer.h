// GStreamer's leaks tracer started inside the test process: it tracks the objects of the given types
// created from its start on, and lists those still alive.
#pragma once

#include <gst/gst.h>

#include <string>
#include <vector>

namespace tarvello::testing {

class GstLeakTracer {
  public:
    // `filters`: type names as the tracer takes them ("GstPipeline,GstMessage"); subtypes count too. The
    // types must be registered before (their get_type function called).
    explicit GstLeakTracer(const std::string& filters) {
        gst_init_check(nullptr, nullptr, nullptr);
        GstPluginFeature* feature = gst_registry_lookup_feature(gst_registry_get(), "leaks");
        if (!feature)
            return;
        GstPluginFeature* loaded = gst_plugin_feature_load(feature);
        gst_object_unref(feature);
        if (!loaded)
            return;
        GType type = gst_tracer_factory_get_tracer_type(GST_TRACER_FACTORY(loaded));
        gst_object_unref(loaded);
        if (type == 0)
            return;
        // The tracer registers its hooks when it is made; GStreamer keeps it from then on.
        tracer_ = GST_TRACER(g_object_new(type, "params", ("filters=" + filters).c_str(), nullptr));
    }
    ~GstLeakTracer() {
        if (tracer_)
            gst_object_unref(tracer_);
    }
    GstLeakTracer(const GstLeakTracer&) = delete;
    GstLeakTracer& operator=(const GstLeakTracer&) = delete;

    bool isRunning() const { return tracer_ != nullptr; }

    // The type and name of each object still alive ("GstPlayBin (GstPlayBin) playbin3").
    std::vector<std::string> liveObjects() const {
        std::vector<std::string> live;
        if (!tracer_)
            return live;
        GstStructure* report = nullptr;
        g_signal_emit_by_name(tracer_, "get-live-objects", &report);
        if (!report)
            return live;
        const GValue* list = gst_structure_get_value(report, "live-objects-list");
        for (guint i = 0; list && i < gst_value_list_get_size(list); ++i) {
            const GstStructure* entry = gst_value_get_structure(gst_value_list_get_value(list, i));
            const GValue* object = gst_structure_get_value(entry, "object");
            if (!object) {
                live.push_back(gst_structure_get_name(entry));
                continue;
            }
            gchar* text = gst_value_serialize(object);
            live.push_back(std::string(G_VALUE_TYPE_NAME(object)) + " " + (text ? text : ""));
            g_free(text);
        }
        gst_structure_free(report);
        return live;
    }

  private:
    GstTracer* tracer_ = nullptr;
};

}  // namespace tarvello::testing
