/*
 * Turns a JSON value into compact text in which equal values give equal text: no whitespace,
 * object members in a fixed order, and one way of escaping strings. A recursive writer appends to
 * a single output string. A value that cannot be written stops the recursion with an internal
 * exception, which the public function turns into an error result, dropping the partial text.
 */
#include "remote/CanonicalJson.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/Utf8.h"

namespace tarvello {

namespace {

// Thrown from any nesting depth and caught only in writeCanonicalJson, so it does not leave this
// code.
struct Unwritable {
    std::string reason;
};

void writeString(std::string_view text, std::string& out) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    while (!text.empty()) {
        unsigned char c = static_cast<unsigned char>(text.front());
        std::size_t length = 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                // JSON allows a slash with or without the backslash; the choice is part of the
                // output's bytes, so changing it changes the text of every string that holds one.
                out += "\\/";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    length = utf8SequenceLength(text, 0);
                    if (length == 0) {
                        // A byte that does not start a valid sequence is replaced by U+FFFD in
                        // UTF-8. Only that one byte is skipped, so the loop always advances and
                        // valid text after it is kept.
                        out += "\xEF\xBF\xBD";
                        length = 1;
                    } else {
                        out.append(text.substr(0, length));
                    }
                }
        }
        text.remove_prefix(length);
    }
    out.push_back('"');
}

void writeValue(const Json& value, std::string& out) {
    switch (value.type()) {
        case Json::value_t::null:
            out += "null";
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        // Kept apart from the signed case so that values above the int64 maximum, such as
        // 18446744073709551615, are written exactly.
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Json::value_t::number_float:
            if (!std::isfinite(value.get<double>()))
                throw Unwritable{"a number that is not finite"};
            // The shortest text that reads back as the same double.
            out += value.dump();
            return;
        case Json::value_t::string:
            writeString(value.get_ref<const std::string&>(), out);
            return;
        case Json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const Json& element : value) {
                if (!first)
                    out.push_back(',');
                first = false;
                writeValue(element, out);
            }
            out.push_back(']');
            return;
        }
        case Json::value_t::object: {
            // Json keeps its members in a std::map ordered by std::string's comparison, which compares
            // bytes as unsigned values: iteration order is already ascending byte order.
            out.push_back('{');
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first)
                    out.push_back(',');
                first = false;
                // Keys are escaped like string values, but their order comes from the unescaped
                // bytes. {"b":1,"a":[]} is written as {"a":[],"b":1}.
                writeString(it.key(), out);
                out.push_back(':');
                writeValue(it.value(), out);
            }
            out.push_back('}');
            return;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded:
            throw Unwritable{"a value that JSON cannot carry"};
    }
}

}  // namespace

Result<std::string> writeCanonicalJson(const Json& value) {
    std::string out;
    try {
        writeValue(value, out);
    } catch (const Unwritable& failure) {
        return makeError("cannot write JSON: " + failure.reason);
    }
    return out;
}

}  // namespace tarvello
