// The one service client. It holds the device identity, builds every JSON call from the endpoint
// configuration, accepts only a successful JSON reply, decodes it strictly, and on the main loop logs the
// call, updates the network monitor's service flags and completes. Downloads go through it as well.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/Guard.h"
#include "base/JsonCodec.h"
#include "base/Result.h"
#include "base/Task.h"
#include "base/WorkerPool.h"
#include "platform/Http.h"
#include "platform/Info.h"
#include "platform/Settings.h"
#include "platform/SystemFacts.h"
#include "service/EndpointConfiguration.h"
#include "service/NetworkMonitor.h"
#include "service/ServiceRecords.h"
#include "service/SyncRecords.h"

namespace tarvello {

struct ApiError {
    enum class Kind {
        transport,
        timedOut,
        serverTrust,
        invalidUrl,
        file,
        status,
        tooLarge,
        contentType,
        emptyBody,
        decoding
    };
    Kind kind = Kind::transport;
    int status = 0;  // the HTTP status when a response arrived, else 0
    std::string message;
    // A readable form for the callers' error lines.
    std::string description() const;
};

// A call's reply, or why it failed.
template <class T>
using ApiResult = Result<T, ApiError>;

// Awaits one call started by `start`; the call is cancelled when the awaiting frame goes away.
// `ApiResult<R> reply = co_await ApiAwaiter<R>([&](auto done) { return api.syncData(std::move(done)); });`
template <class R>
class [[nodiscard]] ApiAwaiter {
  public:
    using Start = std::function<HttpCall(std::function<void(ApiResult<R>)>)>;
    explicit ApiAwaiter(Start start) : start_(std::move(start)) {}
    ApiAwaiter(ApiAwaiter&&) = default;
    ApiAwaiter& operator=(ApiAwaiter&&) = delete;

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        state_ = std::make_shared<State>();
        state_->handle = handle;
        call_ = start_([state = state_](ApiResult<R> result) {
            state->result.emplace(std::move(result));
            if (state->suspended)
                state->handle.resume();
        });
        if (state_->result)
            return false;  // completed at once
        state_->suspended = true;
        return true;
    }
    ApiResult<R> await_resume() { return std::move(*state_->result); }

  private:
    struct State {
        std::coroutine_handle<> handle;
        std::optional<ApiResult<R>> result;
        bool suspended = false;
    };
    Start start_;
    std::shared_ptr<State> state_;
    HttpCall call_;
};

struct ApiDependencies {
    MainLoop& loop;
    Http& apiHttp;       // JSON calls
    Http& downloadHttp;  // file downloads
    Settings& settings;  // "deviceId" and the managed configuration
    Info info;
    EndpointConfiguration endpoint;
    std::string webAppUrl;  // "Referer"
    SystemFacts facts;
    NetworkMonitor* monitor = nullptr;
    // Where replies are parsed and decoded, so that a large one does not hold up the main loop; nothing: on
    // the main loop. It must outlive the client.
    WorkerPool* replyDecoding = nullptr;
};

class API {
  public:
    explicit API(ApiDependencies dependencies);
    API(const API&) = delete;
    API& operator=(const API&) = delete;

    // The shared instance, installed by the program before first use.
    static API* shared() { return shared_; }
    static void setShared(API* api) { shared_ = api; }

    const std::string& deviceId() const { return deviceId_; }
    const std::string& oldDeviceId() const { return oldDeviceId_; }
    const std::string& bundleId() const { return bundleId_; }
    const std::string& buildNumber() const { return buildNumber_; }
    const std::string& appVersion() const { return appVersion_; }
    const std::string& osVersion() const { return osVersion_; }
    const std::string& hostName() const { return hostName_; }
    const std::string& hardwareModelIdentifier() const { return hardwareModelIdentifier_; }
    const std::string& referer() const { return webAppUrl_; }

    // The device headers of every JSON call, in order; building them prints them (the device id masked).
    HttpHeaders headers() const;

    // Hooks into the sync: while a sync runs, a successful call asks the heartbeat to sync again.
    std::function<bool()> isSyncing;
    std::function<void()> markRetrySyncNextCheck;

    // One JSON call. `body` nothing: no body (GET "/sync/"). The reply's JSON is decoded strictly into R
    // with the service's date texts, off the main loop when the client has a pool for it. The completion
    // runs on the main loop after the log line and the flags.
    template <class R>
    [[nodiscard]] HttpCall call(std::string path, std::string method, std::optional<Json> body,
                                std::function<void(ApiResult<R>)> completion) {
        auto decoded = std::make_shared<std::optional<R>>();
        return perform(
            std::move(path), std::move(method), std::move(body),
            [decoded](const Json& json) -> Result<void> {
                Result<R> value = decodeFromJson<R>(json, serviceDecodeOptions());
                if (!value)
                    return value.error();
                decoded->emplace(std::move(value).value());
                return {};
            },
            [decoded, completion = std::move(completion)](std::optional<ApiError> error) {
                if (error)
                    completion(std::move(*error));
                else
                    completion(std::move(**decoded));
            });
    }

    // The calls of the system. Request records hold only text, integers, flags and maps of them, so
    // encoding them cannot fail.
    HttpCall activationCheck(const ActivationCheckParameters& p,
                             std::function<void(ApiResult<ActivationCheckResult>)> c) {
        return call<ActivationCheckResult>("/activation/check", "POST", encodeJson(p), std::move(c));
    }
    HttpCall syncCheck(const UpdateStatusParameters& p,
                       std::function<void(ApiResult<UpdateStatusResult>)> c) {
        return call<UpdateStatusResult>("/sync/check", "POST", encodeJson(p), std::move(c));
    }
    HttpCall syncData(std::function<void(ApiResult<SyncDataResult>)> c) {
        return call<SyncDataResult>("/sync/", "GET", std::nullopt, std::move(c));
    }
    HttpCall syncItems(const SyncItemParameters& p, std::function<void(ApiResult<SyncItemResults>)> c) {
        return call<SyncItemResults>("/sync/items", "POST", encodeJson(p), std::move(c));
    }
    HttpCall syncMedia(const SyncMediaParameters& p, std::function<void(ApiResult<SyncMediaResults>)> c) {
        return call<SyncMediaResults>("/sync/media", "POST", encodeJson(p), std::move(c));
    }
    HttpCall syncMediaStatus(const SyncMediaStatusParameters& p,
                             std::function<void(ApiResult<SyncMediaStatusResult>)> c) {
        return call<SyncMediaStatusResult>("/sync/mediaStatus", "POST", encodeJson(p), std::move(c));
    }
    HttpCall syncFinished(const SyncFinishedParameters& p,
                          std::function<void(ApiResult<SyncFinishedResult>)> c) {
        return call<SyncFinishedResult>("/sync/finished", "POST", encodeJson(p), std::move(c));
    }
    HttpCall syncFailed(const SyncFinishedParameters& p,
                        std::function<void(ApiResult<SyncFinishedResult>)> c) {
        return call<SyncFinishedResult>("/sync/failed", "POST", encodeJson(p), std::move(c));
    }

    // Coroutine forms of the calls above.
    template <class R>
    ApiAwaiter<R> callAsync(std::string path, std::string method, std::optional<Json> body) {
        return ApiAwaiter<R>([this, path = std::move(path), method = std::move(method),
                              body = std::move(body)](std::function<void(ApiResult<R>)> done) mutable {
            return call<R>(std::move(path), std::move(method), std::move(body), std::move(done));
        });
    }
    ApiAwaiter<ActivationCheckResult> activationCheck(const ActivationCheckParameters& p) {
        return callAsync<ActivationCheckResult>("/activation/check", "POST", encodeJson(p));
    }
    ApiAwaiter<UpdateStatusResult> syncCheck(const UpdateStatusParameters& p) {
        return callAsync<UpdateStatusResult>("/sync/check", "POST", encodeJson(p));
    }
    ApiAwaiter<SyncDataResult> syncData() { return callAsync<SyncDataResult>("/sync/", "GET", std::nullopt); }
    ApiAwaiter<SyncItemResults> syncItems(const SyncItemParameters& p) {
        return callAsync<SyncItemResults>("/sync/items", "POST", encodeJson(p));
    }
    ApiAwaiter<SyncMediaResults> syncMedia(const SyncMediaParameters& p) {
        return callAsync<SyncMediaResults>("/sync/media", "POST", encodeJson(p));
    }
    ApiAwaiter<SyncMediaStatusResult> syncMediaStatus(const SyncMediaStatusParameters& p) {
        return callAsync<SyncMediaStatusResult>("/sync/mediaStatus", "POST", encodeJson(p));
    }
    ApiAwaiter<SyncFinishedResult> syncFinished(const SyncFinishedParameters& p) {
        return callAsync<SyncFinishedResult>("/sync/finished", "POST", encodeJson(p));
    }
    ApiAwaiter<SyncFinishedResult> syncFailed(const SyncFinishedParameters& p) {
        return callAsync<SyncFinishedResult>("/sync/failed", "POST", encodeJson(p));
    }

    // A GET of `url` with only the "Referer" header into `destination` (created or replaced). A transport
    // failure, a status outside 200...299 or a body past `maxBytes` (nothing: the client's own limit) removes
    // the file and fails. `progress` gets the fraction (0...1).
    [[nodiscard]] HttpCall download(const std::string& url, const std::filesystem::path& destination,
                                    std::optional<std::int64_t> maxBytes,
                                    std::function<void(double)> progress,
                                    std::function<void(std::optional<ApiError>)> completion);

  private:
    HttpCall perform(std::string path, std::string method, std::optional<Json> body,
                     std::function<Result<void>(const Json&)> decode,
                     std::function<void(std::optional<ApiError>)> completion);
    void finishCall(const std::string& path, const std::string& method, int status,
                    std::optional<ApiError> error,
                    const std::function<void(std::optional<ApiError>)>& completion);
    void print(const std::string& line) const;

    static inline API* shared_ = nullptr;

    ApiDependencies deps_;
    std::string deviceId_;
    std::string oldDeviceId_;
    std::string bundleId_;
    std::string buildNumber_;
    std::string appVersion_;
    std::string osVersion_;
    std::string hostName_;
    std::string hardwareModelIdentifier_;
    std::string webAppUrl_;
    // Decoded replies that come back from the pool find the client gone once this is.
    Lifetime lifetime_;
};

// The bundle identifier reported to the service for a running one, given the managed "app.tarvello.pro".
std::string reportedBundleId(const std::string& runningBundleId, bool managedPro);
// A new random UUID in upper-case text form (36 characters).
std::string makeUuidString();
// The credential as logs may show it: all but the last 4 characters replaced by '*'.
std::string maskedSecret(std::string_view secret);

}  // namespace tarvello
