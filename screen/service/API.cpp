/*
 * Sends JSON calls and file downloads to the service and turns each outcome into success or one
 * ApiError. A JSON call enters perform, which adds the device headers prepared by the constructor;
 * validate checks and decodes its reply, on the worker pool when there is one, and finishCall ends
 * it on the main loop. Downloads take a shorter path with no log line and no monitor update. For
 * JSON calls, claim decides from the state shared with the caller whether the result is still
 * wanted, and a lifetime guard drops replies that outlive the client.
 */
#include "service/API.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "base/Log.h"
#include "base/Utf8.h"

namespace tarvello {

namespace {

// The media type of a Content-Type value, without parameters and blanks, lower-cased.
std::string mediaType(std::string_view contentType) {
    // Without a ';' find gives npos and substr keeps the whole value. " Application/JSON ;
    // charset=utf-8" is cut to " Application/JSON " here and ends as "application/json".
    auto type = contentType.substr(0, contentType.find(';'));
    // The cast matters because isspace is undefined for negative values, which a plain char above
    // 0x7F can have.
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front())))
        type.remove_prefix(1);
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())))
        type.remove_suffix(1);
    return asciiLowered(type);
}

// Meant for a response that did fail: HttpFailure::none would also land in the default and come
// out as transport, so callers test for it first.
ApiError::Kind kindOf(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::timedOut:
            return ApiError::Kind::timedOut;
        case HttpFailure::serverTrust:
            return ApiError::Kind::serverTrust;
        case HttpFailure::invalidUrl:
            return ApiError::Kind::invalidUrl;
        case HttpFailure::file:
            return ApiError::Kind::file;
        case HttpFailure::tooLarge:
            return ApiError::Kind::tooLarge;
        default:
            return ApiError::Kind::transport;
    }
}

// The reply checks of a JSON call, in order: transport, status, content type, body, JSON, record.
std::optional<ApiError> validate(const HttpResponse& response,
                                 const std::function<Result<void>(const Json&)>& decode) {
    if (response.failure != HttpFailure::none) {
        return ApiError{kindOf(response.failure), response.status, response.errorMessage};
    }
    if (response.status < 200 || response.status > 299) {
        return ApiError{ApiError::Kind::status, response.status,
                        "Response status code was unacceptable: " + std::to_string(response.status)};
    }
    // The header is demanded only when there is a body, so a 204 without content is reported as
    // emptyBody below and not as a missing Content-Type.
    if (!response.body.empty()) {
        auto contentType = findHeader(response.headers, "Content-Type");
        if (!contentType) {
            return ApiError{ApiError::Kind::contentType, response.status,
                            "Response Content-Type was missing"};
        }
        if (mediaType(*contentType) != "application/json") {
            return ApiError{ApiError::Kind::contentType, response.status,
                            "Response Content-Type \"" + *contentType + "\" was unacceptable"};
        }
    }
    if (response.body.empty()) {
        // No result record has an empty value, so an empty reply fails whatever its status.
        return ApiError{ApiError::Kind::emptyBody, response.status,
                        "Response could not be serialized: empty body"};
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which has to
    // be tested before decode sees it.
    auto json = Json::parse(response.body, nullptr, false);
    if (json.is_discarded()) {
        return ApiError{ApiError::Kind::decoding, response.status,
                        "Response could not be decoded: malformed JSON"};
    }
    // The decoder stores the record in a slot shared with the completion that call() built, so
    // only success or the error text passes through here.
    if (Result<void> decoded = decode(json); !decoded) {
        return ApiError{ApiError::Kind::decoding, response.status,
                        "Response could not be decoded: " + decoded.error().message};
    }
    return std::nullopt;
}

// Whether the caller still waits for its call; marks the call as done when so.
bool claim(const std::weak_ptr<CancelState>& caller) {
    // The pointer is weak, so a caller that has let go of its handle counts the same as one that
    // cancelled: the reply is dropped without log line, flags or completion.
    auto state = caller.lock();
    if (!state || state->cancelled)
        return false;
    state->finished = true;
    return true;
}

}  // namespace

std::string ApiError::description() const {
    // Indexed by the enum's value, so the names must stay in the order of ApiError::Kind; a new
    // kind needs its name at the same position.
    static const char* names[] = {"transport", "timedOut", "serverTrust", "invalidUrl", "file",
                                  "status",    "tooLarge", "contentType", "emptyBody",  "decoding"};
    return std::string(names[static_cast<int>(kind)]) + " (" + std::to_string(status) + "): " + message;
}

std::string reportedBundleId(const std::string& running, bool managedPro) {
    // Identifiers not listed here are reported unchanged.
    std::string mapped = running;
    if (running == "app.tarvello.mac-debug")
        mapped = "app.tarvello";
    else if (running == "app.tarvello.beta")
        mapped = "app.tarvello.in-house.beta";
    else if (running == "app.tarvello.dev1")
        mapped = "app.tarvello.in-house.alpha";
    // Tests the mapped name, not the running one, so a managed "app.tarvello.mac-debug" also
    // becomes "app.tarvello.in-house", while the beta and dev1 names keep their own in-house
    // forms.
    if (managedPro && mapped == "app.tarvello")
        mapped = "app.tarvello.in-house";
    return mapped;
}

std::string makeUuidString() {
    std::random_device device;
    // The distribution draws int because the standard does not allow character types for it; each
    // draw is then narrowed to a byte.
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char bytes[16];
    for (auto& b : bytes)
        b = static_cast<unsigned char>(byte(device));
    // The masks keep the random bits and fix the rest: 0xAB in byte 6 becomes 0x4B, and 0xFF in
    // byte 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminating null.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string maskedSecret(std::string_view secret) {
    std::string masked(secret);
    // The size test keeps end() - 4 inside the string. A 36-character device id comes out as 32
    // stars and its last 4 characters.
    if (masked.size() > 4)
        std::fill(masked.begin(), masked.end() - 4, '*');
    return masked;
}

API::API(ApiDependencies dependencies) : deps_(std::move(dependencies)) {
    // Facts of the machine go into JSON bodies, which must be UTF-8.
    hardwareModelIdentifier_ = deps_.facts.hardwareModelIdentifier.empty()
                                   ? "unknown"
                                   : repairedUtf8(deps_.facts.hardwareModelIdentifier);
    // The stored id wins, so the screen keeps its identity across restarts. A missing or empty one
    // is replaced by a new UUID, which is written back at once for the next start.
    if (auto stored = deps_.settings.value("deviceId"); stored && !stored->empty()) {
        deviceId_ = *stored;
    } else {
        deviceId_ = makeUuidString();
        deps_.settings.setValue("deviceId", deviceId_);
    }
    osVersion_ = repairedUtf8(deps_.facts.osVersion);
    hostName_ = repairedUtf8(deps_.facts.hostName);
    auto managed = deps_.settings.managedConfiguration();
    // The object test comes first because the configuration may be any JSON value. Only the
    // presence of a string under the key counts, not what it says.
    bool managedPro = managed.is_object() && managed.contains("app.tarvello.pro") &&
                      managed["app.tarvello.pro"].is_string();
    bundleId_ = reportedBundleId(deps_.info.bundleIdentifier.value_or(""), managedPro);
    buildNumber_ = deps_.info.string("CFBundleVersion").value_or("unknown");
    appVersion_ = deps_.info.string("CFBundleShortVersionString").value_or("unknown");
    webAppUrl_ = deps_.webAppUrl;
}

void API::print(const std::string& line) const {
    consoleLine(line);
}

HttpHeaders API::headers() const {
    HttpHeaders headers = {{"X-Device-Id", deviceId_},
                           {"X-Bundle-Id", bundleId_},
                           {"X-Build-Number", buildNumber_},
                           {"Referer", webAppUrl_}};
    for (const auto& [name, value] : headers) {
        // The device id is the screen's credential: never printed in full.
        print(name + ": " + (name == "X-Device-Id" ? maskedSecret(value) : value));
    }
    return headers;
}

HttpCall API::perform(std::string path, std::string method, std::optional<Json> body,
                      std::function<Result<void>(const Json&)> decode,
                      std::function<void(std::optional<ApiError>)> completion) {
    HttpRequest request;
    request.method = method;
    // The path is appended as it stands, so it has to bring its own leading slash, as in
    // "/sync/check".
    request.url = deps_.endpoint.apiBaseURL + path;
    if (body) {
        // Text that is not UTF-8 is sent replaced (U+FFFD) rather than failing every call that carries it.
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
        request.headers.emplace_back("Content-Type", "application/json");
    }
    for (auto& header : headers())
        request.headers.push_back(std::move(header));
    // The caller's handle: cancelling it stops the transfer or, once the reply is in, drops the decoded one.
    auto handle = std::make_shared<CancelState>();
    // Created before the transfer starts so that onCancel can already point to it; the assignment
    // from send fills it in afterwards.
    auto transfer = std::make_shared<HttpCall>();
    handle->onCancel = [transfer] { transfer->cancel(); };
    *transfer = deps_.apiHttp.send(
        std::move(request),
        guarded(lifetime_, [this, caller = std::weak_ptr<CancelState>(handle), path = std::move(path),
                            method = std::move(method), decode = std::move(decode),
                            completion = std::move(completion)](HttpResponse response) mutable {
            // Without a pool the claim comes first, which spares decoding a reply that was
            // cancelled.
            if (!deps_.replyDecoding) {
                if (claim(caller))
                    finishCall(path, method, response.status, validate(response, decode), completion);
                return;
            }
            // This job may run while the client is being destroyed, so it uses `this` only inside
            // the guarded post. The loop is captured by its own reference for the same reason,
            // since reaching it through deps_ would touch the client.
            deps_.replyDecoding->submit([this, &loop = deps_.loop, alive = lifetime_.watch(), caller,
                                         path = std::move(path), method = std::move(method),
                                         decode = std::move(decode), completion = std::move(completion),
                                         response = std::move(response)]() mutable {
                std::optional<ApiError> error = validate(response, decode);
                // Copied out because the next line resets the response.
                const int status = response.status;
                response = HttpResponse{};  // a large body is freed here, not on the main loop
                loop.post(
                    guarded(alive, [this, caller, path = std::move(path), method = std::move(method), status,
                                    error = std::move(error), completion = std::move(completion)]() mutable {
                        // Claimed only now, back on the main loop, so a cancel made while the pool
                        // was decoding still takes effect.
                        if (claim(caller))
                            finishCall(path, method, status, std::move(error), completion);
                    }));
            });
        }));
    return HttpCall(std::move(handle));
}

void API::finishCall(const std::string& path, const std::string& method, int status,
                     std::optional<ApiError> error,
                     const std::function<void(std::optional<ApiError>)>& completion) {
    print(quoted("API " + method + ": " + path + ": " + std::to_string(status)));
    if (auto* monitor = deps_.monitor) {
        // Status 0 means that no HTTP response arrived. A 500 therefore leaves the service
        // reachable but down, while a timeout without a response makes it both unreachable and
        // down.
        monitor->setTarvelloReachable(status != 0);
        if (!error) {
            monitor->setTarvelloDown(false);
            monitor->setTarvelloError(false);
        } else {
            monitor->setTarvelloDown(true);
        }
        // Both hooks are optional, and calling an empty std::function would throw. They are
        // consulted only when a monitor is set, because its down flag is part of the condition.
        if (!monitor->tarvelloDown() && isSyncing && isSyncing() && markRetrySyncNextCheck) {
            markRetrySyncNextCheck();
        }
    }
    // Runs last, so the caller's code already sees the updated monitor flags.
    completion(std::move(error));
}

HttpCall API::download(const std::string& url, const std::filesystem::path& destination,
                       std::optional<std::int64_t> maxBytes, std::function<void(double)> progress,
                       std::function<void(std::optional<ApiError>)> completion) {
    DownloadRequest request{url, {{"Referer", webAppUrl_}}, destination, maxBytes};
    // Stays empty when the caller wants no progress, rather than wrapping an empty function that
    // would throw when called.
    std::function<void(DownloadProgress)> onProgress;
    if (progress)
        onProgress = [progress = std::move(progress)](DownloadProgress p) { progress(p.fraction()); };
    return deps_.downloadHttp.download(
        std::move(request), std::move(onProgress),
        [destination, completion = std::move(completion)](DownloadResponse response) {
            std::optional<ApiError> error;
            if (response.failure != HttpFailure::none) {
                error = ApiError{kindOf(response.failure), response.status, response.errorMessage};
            } else if (response.status < 200 || response.status > 299) {
                error = ApiError{ApiError::Kind::status, response.status,
                                 "Response status code was unacceptable: " + std::to_string(response.status)};
            }
            if (error) {
                // The error_code overload does not throw when the removal fails, so the completion
                // still runs and reports the download's own error.
                std::error_code ignored;
                std::filesystem::remove(destination, ignored);
            }
            completion(std::move(error));
        });
}

}  // namespace tarvello
