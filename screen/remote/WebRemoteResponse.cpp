/*
 * Turns JSON values and error texts into status-and-body answers, and reads a body back into JSON
 * for callers that embed it in a larger message.
 */
#include "remote/WebRemoteResponse.h"

#include <utility>

#include "remote/CanonicalJson.h"

namespace tarvello {

WebRemoteResponse WebRemoteResponse::error(int status, std::string_view text) {
    Result<std::string> body = writeCanonicalJson(Json{{"error", std::string(text)}});
    return WebRemoteResponse{status, std::string(webRemoteJsonContentType), body ? *body : "{}"};
}

WebRemoteResponse WebRemoteResponse::json(std::string body) {
    return WebRemoteResponse{200, std::string(webRemoteJsonContentType), std::move(body)};
}

WebRemoteResponse WebRemoteResponse::encoded(const Result<Json>& value) {
    // A failed value passes its error into text, so the one check below covers both a value that
    // could not be made and one that cannot be written.
    Result<std::string> text = value ? writeCanonicalJson(*value) : Result<std::string>(value.error());
    if (!text)
        return error(500, "Could not encode response");
    return json(std::move(*text));
}

Json WebRemoteResponse::bodyJson() const {
    Result<Json> parsed = parseJsonText(body);
    if (parsed && (parsed->is_object() || parsed->is_array()))
        return std::move(*parsed);
    return Json{{"error", "Invalid response"}};
}

}  // namespace tarvello
