/*
 * Turns a warning from the pipeline's bus into readable text, and tells whether a message comes
 * from the captions by walking from its sender up through the parents. An element counts by the
 * factory that made it or, for the sources, by the URI it reads.
 */
#include "linux/GstBusWarnings.h"

#include <gst/gst.h>

#include <array>
#include <string_view>

namespace tarvello {
namespace {

// The debug text starts with the source location and the element path; what follows the first line
// says what went wrong.
std::string detailOf(const gchar* debug) {
    if (!debug)
        return {};
    std::string_view text(debug);
    auto newline = text.find('\n');
    if (newline == std::string_view::npos)
        return {};
    std::string detail;
    // Joins the remaining lines into one: "location\nno decoder\n" becomes "no decoder", the
    // trailing space being trimmed below.
    for (char c : text.substr(newline + 1))
        detail += c == '\n' ? ' ' : c;
    while (!detail.empty() && detail.back() == ' ')
        detail.pop_back();
    return detail;
}

bool isCaptionsElement(GstElement* element, const std::string& captionsUri) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory)
        return false;
    std::string_view name = GST_OBJECT_NAME(factory);
    constexpr std::array<std::string_view, 3> drawing = {"subtitleoverlay", "textoverlay", "subparse"};
    for (auto candidate : drawing) {
        if (name == candidate)
            return true;
    }
    // The main video can be read by the same kinds of element, so only the one with the captions'
    // URI counts.
    if (name != "uridecodebin" && name != "urisourcebin")
        return false;
    gchar* uri = nullptr;
    g_object_get(element, "uri", &uri, nullptr);
    bool reads = uri && captionsUri == uri;
    g_free(uri);
    return reads;
}

}  // namespace

GstWarningText describeWarning(GstMessage* warning) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    // Both results belong to the caller and are freed below, after their text has been copied.
    gst_message_parse_warning(warning, &error, &debug);
    GstWarningText result;
    result.source = GST_MESSAGE_SRC_NAME(warning) ? GST_MESSAGE_SRC_NAME(warning) : "pipeline";
    result.text = error && error->message ? error->message : "unknown warning";
    if (auto detail = detailOf(debug); !detail.empty())
        result.text += " (" + detail + ")";
    g_clear_error(&error);
    g_free(debug);
    return result;
}

bool comesFromCaptions(GstMessage* message, const std::string& captionsUri) {
    if (captionsUri.empty() || !GST_MESSAGE_SRC(message))
        return false;
    GstObject* object = GST_OBJECT(gst_object_ref(GST_MESSAGE_SRC(message)));
    bool found = false;
    while (object && !found) {
        found = GST_IS_ELEMENT(object) && isCaptionsElement(GST_ELEMENT(object), captionsUri);
        // A parser deep inside the captions source matches through an ancestor. The parent comes
        // with its own reference, taken before the child's is dropped, so one reference is held at
        // a time between steps.
        GstObject* parent = gst_object_get_parent(object);
        gst_object_unref(object);
        object = parent;
    }
    if (object)
        gst_object_unref(object);
    return found;
}

}  // namespace tarvello
