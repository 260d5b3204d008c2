#include "model/ScheduledEvent.h"

namespace tarvello {

const std::string& ScheduledEvent::id() const {
    return std::visit([](const auto& event) -> const std::string& { return event.id; }, value_);
}

const std::string& ScheduledEvent::playlistId() const {
    return std::visit([](const auto& event) -> const std::string& { return event.playlistId; }, value_);
}

void decodeJson(const Json& json, RecurringEvent& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("day", out.day);
    r.required("time", out.time);
    r.required("playlistId", out.playlistId);
}

void decodeJson(const Json& json, OneOffEvent& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.required("id", out.id);
    r.required("date", out.date);
    r.required("time", out.time);
    r.required("playlistId", out.playlistId);
}

void decodeJson(const Json& json, ScheduledEvent& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    r.eitherAlternative<RecurringEvent, OneOffEvent>("recurring", "oneOff", out);
}

Json encodeJson(const RecurringEvent& event) {
    JsonWriter w;
    w.required("id", event.id);
    w.required("day", event.day);
    w.required("time", event.time);
    w.required("playlistId", event.playlistId);
    return w.take();
}

Json encodeJson(const OneOffEvent& event) {
    JsonWriter w;
    w.required("id", event.id);
    w.required("date", event.date);
    w.required("time", event.time);
    w.required("playlistId", event.playlistId);
    return w.take();
}

Json encodeJson(const ScheduledEvent& event) {
    if (const RecurringEvent* recurring = event.recurring()) {
        return encodeAlternative("recurring", encodeJson(*recurring));
    }
    return encodeAlternative("oneOff", encodeJson(*event.oneOff()));
}

}  // namespace tarvello
