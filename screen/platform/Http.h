// The HTTP port: JSON-style requests with a whole body in memory, and file downloads with progress.
// Completions and progress always arrive on the main loop. Trust evaluation (with root-key pinning for the
// service's own hosts) belongs to the implementation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/MainLoop.h"

namespace tarvello {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (compared without case), or nothing.
std::optional<std::string> findHeader(const HttpHeaders& headers, std::string_view name);

// Why no usable HTTP exchange took place.
enum class HttpFailure {
    none,
    invalidUrl,   // the request could not be made
    transport,    // connection refused, reset, DNS, TLS failure other than trust
    timedOut,     // connect time-out or the idle (low-speed) time-out
    serverTrust,  // the server's certificate chain was refused (platform trust or pinning)
    file,         // a download's destination could not be written
    tooLarge,     // the body grew past the most the request takes
};

std::string_view toString(HttpFailure failure);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;  // nothing: no body is sent
};

struct HttpResponse {
    int status = 0;  // 0 when no HTTP response arrived
    HttpHeaders headers;
    std::string body;
    HttpFailure failure = HttpFailure::none;
    std::string errorMessage;  // describes `failure`
};

struct DownloadRequest {
    std::string url;
    HttpHeaders headers;
    std::filesystem::path destination;  // created or truncated; holds the received body
    // A body larger than this fails as too large (what was written stays at the destination); nothing: the
    // client's own limit for bodies of no known size.
    std::optional<std::int64_t> maxBytes = std::nullopt;
};

struct DownloadProgress {
    std::int64_t received = 0;
    std::int64_t expected = -1;  // -1 while the size is unknown
    // 0...1 of the expected size, 0 while it is unknown.
    double fraction() const {
        return expected > 0 ? static_cast<double>(received) / static_cast<double>(expected) : 0.0;
    }
};

struct DownloadResponse {
    int status = 0;
    HttpHeaders headers;
    std::int64_t bytes = 0;  // bytes written to the destination
    HttpFailure failure = HttpFailure::none;
    std::string errorMessage;
};

// Handle of a request under way. Cancelling or destroying it aborts the transfer; the completion and
// progress handlers are then never called.
using HttpCall = CancelToken;

class Http {
  public:
    virtual ~Http() = default;

    // A request follows no redirect: a 3xx reply is its response, so its headers (the screen's credential
    // among them) reach no host but the one addressed. A download follows up to 10 redirects with its
    // headers, never from https to http.
    [[nodiscard]] virtual HttpCall send(HttpRequest request,
                                        std::function<void(HttpResponse)> completion) = 0;
    [[nodiscard]] virtual HttpCall download(DownloadRequest request,
                                            std::function<void(DownloadProgress)> progress,
                                            std::function<void(DownloadResponse)> completion) = 0;
};

}  // namespace tarvello
