/*
 * Parses a whole JSON text with simdjson and turns parts of it into nlohmann Json on request.
 * FastJsonDocument::parse() fills a heap-held parser, root() hands out a FastJsonValue, and the
 * two forEach methods step down from it, each passing on further handles of the same kind. A
 * handle only points into the parser's memory, so the document has to outlive it. toJson() builds
 * a fresh tree through jsonOf(), while assignTo() rewrites an existing one through assign(), which
 * falls back to jsonOf() where nothing can be reused.
 */
#include "base/FastJsonParse.h"

#include <cstring>
#include <type_traits>

#include <simdjson.h>

namespace tarvello {

using simdjson::dom::element;
using simdjson::dom::element_type;

// wrap() and unwrap() below copy the handle byte by byte into the 16-byte, 8-aligned buffer of
// FastJsonValue. A simdjson handle that outgrew it or stopped being trivially copyable must break
// the build here.
static_assert(std::is_trivially_copyable_v<element> && sizeof(element) <= 16 && alignof(element) <= 8);

// The header befriends this class by name in namespace tarvello, so it cannot move into the
// unnamed namespace below; the free wrap() and unwrap() there go through it.
class FastJsonValueAccess {
  public:
    static FastJsonValue wrap(element value) {
        FastJsonValue wrapped;
        std::memcpy(wrapped.element_.data(), static_cast<const void*>(&value), sizeof(element));
        return wrapped;
    }
    // Expects a value made by wrap() whose document is still alive; nothing is checked here.
    static element unwrap(const FastJsonValue& value) {
        element unwrapped;
        std::memcpy(static_cast<void*>(&unwrapped), value.element_.data(), sizeof(element));
        return unwrapped;
    }
};

namespace {

FastJsonValue wrap(element value) {
    return FastJsonValueAccess::wrap(value);
}
element unwrap(const FastJsonValue& value) {
    return FastJsonValueAccess::unwrap(value);
}

// Recurses once per nesting level, which the maxDepth given to the parser in parse() keeps
// bounded. Keys and strings are copied, so the result does not depend on the document.
Json jsonOf(element value) {
    switch (value.type()) {
        case element_type::OBJECT: {
            Json json = Json::object();
            // Working on the underlying map itself is what allows the position hint below.
            auto& members = json.get_ref<Json::object_t&>();
            for (simdjson::dom::key_value_pair member : simdjson::dom::object(value)) {
                // Keys mostly come in order: the hint makes each insertion constant time. A later duplicate
                // replaces the earlier value, as Json::parse does.
                members.insert_or_assign(members.end(), std::string(member.key), jsonOf(member.value));
            }
            return json;
        }
        case element_type::ARRAY: {
            Json json = Json::array();
            auto& elements = json.get_ref<Json::array_t&>();
            simdjson::dom::array array(value);
            elements.reserve(array.size());
            for (element child : array)
                elements.push_back(jsonOf(child));
            return json;
        }
        case element_type::STRING:
            return Json(std::string(std::string_view(value)));
        case element_type::INT64: {
            // Json::parse reads a non-negative integer as unsigned: keep the same kind of number.
            std::int64_t number = std::int64_t(value);
            // For example 7 arrives as INT64 and becomes an unsigned 7, while -7 stays signed.
            if (number >= 0)
                return Json(static_cast<std::uint64_t>(number));
            return Json(number);
        }
        // simdjson uses this type only for integers above the signed range, such as
        // 9223372036854775808.
        case element_type::UINT64:
            return Json(std::uint64_t(value));
        case element_type::DOUBLE:
            return Json(double(value));
        case element_type::BOOL:
            return Json(bool(value));
        case element_type::NULL_VALUE:
            return Json(nullptr);
    }
    return Json(nullptr);
}

// Merges in place: an object keeps its map nodes and a string its buffer when the kind of value is
// unchanged. Target {a, c, d} with new keys a, b, d keeps a, inserts b before c, erases c and
// keeps d.
void assign(Json& target, element value) {
    switch (value.type()) {
        case element_type::OBJECT: {
            if (!target.is_object())
                target = Json::object();
            auto& members = target.get_ref<Json::object_t&>();
            auto slot = members.begin();
            std::string_view previous;
            // An empty first key would compare equal to the still empty `previous` and look like a
            // duplicate, hence the flag.
            bool first = true;
            for (simdjson::dom::key_value_pair member : simdjson::dom::object(value)) {
                // The walk below only moves forward through the sorted map, so it needs strictly
                // rising keys.
                if (!first && member.key <= previous) {
                    // Out of order or a duplicate: rare enough to build afresh.
                    target = jsonOf(value);
                    return;
                }
                first = false;
                previous = member.key;
                // Old keys that sort before the new one can no longer turn up in the value, so
                // they go.
                while (slot != members.end() && std::string_view(slot->first) < member.key)
                    slot = members.erase(slot);
                // A new key starts as null and gets its value from the recursive call below.
                if (slot == members.end() || slot->first != member.key)
                    slot = members.emplace_hint(slot, std::string(member.key), nullptr);
                assign(slot->second, member.value);
                ++slot;
            }
            // Whatever is left sorts after the last new key; for an empty object that is every old
            // member.
            members.erase(slot, members.end());
            return;
        }
        case element_type::ARRAY: {
            if (!target.is_array())
                target = Json::array();
            auto& elements = target.get_ref<Json::array_t&>();
            simdjson::dom::array array(value);
            elements.resize(array.size());
            auto slot = elements.begin();
            for (element child : array)
                assign(*slot++, child);
            return;
        }
        case element_type::STRING:
            // Assigning into the existing string reuses its capacity when the new text fits.
            if (target.is_string()) {
                target.get_ref<std::string&>().assign(std::string_view(value));
                return;
            }
            break;
        default:
            break;
    }
    // Reached by numbers, booleans and null, and by a string replacing another kind of value.
    target = jsonOf(value);
}

}  // namespace

void FastJsonValue::assignTo(Json& target) const {
    assign(target, unwrap(*this));
}

bool FastJsonValue::isObject() const {
    return unwrap(*this).type() == element_type::OBJECT;
}

bool FastJsonValue::isArray() const {
    return unwrap(*this).type() == element_type::ARRAY;
}

Json FastJsonValue::toJson() const {
    return jsonOf(unwrap(*this));
}

// The handle passed to `visit` is a temporary, but a copy of it stays usable as long as the
// document, as does the key view.
void FastJsonValue::forEachMember(
    const std::function<void(std::string_view key, const FastJsonValue& value)>& visit) const {
    element value = unwrap(*this);
    if (value.type() != element_type::OBJECT)
        return;
    for (simdjson::dom::key_value_pair member : simdjson::dom::object(value))
        visit(member.key, wrap(member.value));
}

void FastJsonValue::forEachElement(const std::function<void(const FastJsonValue& value)>& visit) const {
    element value = unwrap(*this);
    if (value.type() != element_type::ARRAY)
        return;
    for (element child : simdjson::dom::array(value))
        visit(wrap(child));
}

// Kept on the heap because `root` points into `parser`: moving a FastJsonDocument moves only the
// pointer, so handles already given out stay valid.
struct FastJsonDocument::Parsed {
    simdjson::dom::parser parser;
    element root;
};

Result<FastJsonDocument> FastJsonDocument::parse(std::string_view text) {
    auto parsed = std::make_unique<Parsed>();
    // The depth limit has to be set here, as parse() takes no such argument.
    if (simdjson::error_code error = parsed->parser.allocate(text.size(), maxDepth)) {
        return makeError(std::string("malformed JSON: ") + simdjson::error_message(error));
    }
    // Copies the text into a padded buffer: the parser reads a little past the end.
    simdjson::simdjson_result<element> root = parsed->parser.parse(text.data(), text.size(), true);
    // value_unsafe() below does no check of its own, so the error must be ruled out first.
    if (root.error())
        return makeError(std::string("malformed JSON: ") + simdjson::error_message(root.error()));
    parsed->root = root.value_unsafe();
    return FastJsonDocument(std::move(parsed));
}

// The special members are defined here because Parsed is complete only in this file, and
// unique_ptr needs the full type to delete it.
FastJsonDocument::FastJsonDocument(std::unique_ptr<Parsed> parsed) : parsed_(std::move(parsed)) {}
FastJsonDocument::FastJsonDocument(FastJsonDocument&&) noexcept = default;
// Frees the document held before, which ends the handles taken from it.
FastJsonDocument& FastJsonDocument::operator=(FastJsonDocument&&) noexcept = default;
FastJsonDocument::~FastJsonDocument() = default;

// Not to be called on a moved-from document, whose pointer is null.
FastJsonValue FastJsonDocument::root() const {
    return wrap(parsed_->root);
}

}  // namespace tarvello
