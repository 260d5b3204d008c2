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

}  // namespace tarvello
