/*
 * Reads and writes a playlist's overlay settings. Decoding an overlay goes slot by slot through
 * the strict slot decoder, whose failures are caught one slot at a time, so a bad slot costs
 * neither its neighbours nor the theme. Encoding writes only recognised values, so a leniently
 * read overlay may be written back differently from its source.
 */
#include "model/InfoOverlay.h"

namespace tarvello {

namespace {

enum class SlotType { clock, date, text };

}  // namespace

// The specialization has to stand in the namespace of EnumTraits, outside the unnamed one, and
// before the first use of SlotType in the functions below.
template <>
struct EnumTraits<SlotType> {
    static constexpr std::string_view name = "SlotType";
    static constexpr std::array values{std::pair{SlotType::clock, std::string_view("clock")},
                                       std::pair{SlotType::date, std::string_view("date")},
                                       std::pair{SlotType::text, std::string_view("text")}};
};

// This decoder is strict and lets its errors out; the leniency belongs to decodeSlotLeniently.
void decodeJson(const Json& json, InfoOverlaySlot& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    SlotType type{};
    r.required("type", type);
    switch (type) {
        case SlotType::clock:
            out = InfoOverlaySlot::clock();
            break;
        case SlotType::date:
            out = InfoOverlaySlot::date();
            break;
        case SlotType::text: {
            // A text slot without content is still a slot, with an empty text, and is encoded
            // again with an explicit empty content.
            std::optional<std::string> content;
            r.optional("content", content);
            out = InfoOverlaySlot::text(content.value_or(""));
            break;
        }
    }
}

Json encodeJson(const InfoOverlaySlot& slot) {
    JsonWriter w;
    switch (slot.kind()) {
        case InfoOverlaySlot::Kind::clock:
            w.required("type", SlotType::clock);
            break;
        case InfoOverlaySlot::Kind::date:
            w.required("type", SlotType::date);
            break;
        case InfoOverlaySlot::Kind::text:
            w.required("type", SlotType::text);
            w.required("content", slot.content());
            break;
    }
    return w.take();
}

namespace {

std::optional<InfoOverlaySlot> decodeSlotLeniently(const JsonReader& slots, std::string_view key) {
    const Json* value = slots.find(key);
    if (value == nullptr)
        return std::nullopt;
    // The context holds a pointer to this path, so it must live until decodeJson returns.
    JsonPath path{slots.context().path, key};
    try {
        InfoOverlaySlot slot;
        decodeJson(*value, slot, slots.context().at(&path));
        return slot;
    } catch (const DecodingError&) {
        // Only decoding errors make a slot absent; other exceptions pass through to the caller.
        return std::nullopt;
    }
}

}  // namespace

void decodeJson(const Json& json, InfoOverlayData& out, const DecodeContext& ctx) {
    JsonReader r(json, ctx);
    const Json* slotsJson = r.find("slots");
    // The failure must leave the function here, because the pointer is dereferenced below.
    if (slotsJson == nullptr)
        r.fail("slots", "required key missing");
    JsonPath slotsPath{ctx.path, "slots"};
    JsonReader slots(*slotsJson, ctx.at(&slotsPath));
    out.slots.left = decodeSlotLeniently(slots, "left");
    out.slots.center = decodeSlotLeniently(slots, "center");
    out.slots.right = decodeSlotLeniently(slots, "right");

    // Read as a plain string, not as the enum, so that an unknown theme such as "neon" becomes
    // glass instead of failing the overlay. It is then encoded as "glass".
    std::string theme;
    r.required("theme", theme);
    out.theme =
        theme == rawValue(InfoOverlayTheme::basic) ? InfoOverlayTheme::basic : InfoOverlayTheme::glass;
}

Json encodeJson(const InfoOverlayData& data) {
    JsonWriter slots;
    slots.optional("left", data.slots.left);
    slots.optional("center", data.slots.center);
    slots.optional("right", data.slots.right);
    JsonWriter w;
    w.required("slots", slots.take());
    w.required("theme", data.theme);
    return w.take();
}

}  // namespace tarvello
