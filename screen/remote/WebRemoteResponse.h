// The answer of every remote route and request: an HTTP-style status, a content type and the body bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/JsonCodec.h"
#include "base/Result.h"

namespace tarvello {

inline constexpr std::string_view webRemoteJsonContentType = "application/json; charset=utf-8";

struct WebRemoteResponse {
    int status = 200;
    std::string contentType{};
    std::string body{};

    bool operator==(const WebRemoteResponse&) const = default;

    // A refusal: the status with the JSON body {"error": text}.
    static WebRemoteResponse error(int status, std::string_view text);
    // Status 200 with a JSON body.
    static WebRemoteResponse json(std::string body);
    // Status 200 with the value written canonically; 500 "Could not encode response" when the value could
    // not be encoded, or cannot be written.
    static WebRemoteResponse encoded(const Result<Json>& value);

    // The body as it travels inside a remote message: its JSON object or array, else
    // {"error": "Invalid response"}.
    Json bodyJson() const;
};

}  // namespace tarvello
