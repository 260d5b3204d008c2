// The Http port on libcurl + OpenSSL. One background thread drives a curl multi handle; every completion
// and progress report is posted to the main loop. Pinned hosts (ServerTrustManager) are checked in an
// OpenSSL verify callback on every connection, redirects included.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "platform/Http.h"
#include "platform/Pinning.h"

namespace tarvello {

// How long one JSON call may take in all, waiting for a free connection included.
inline constexpr long jsonCallTimeLimitSeconds = 60;

struct CurlHttpOptions {
    ServerTrustManager trust;
    // PEM certificates that verify servers instead of the system's roots; handed to libcurl as they are,
    // so that no path is opened again after it was checked.
    std::optional<std::string> trustedRootsPem;
    std::vector<std::string> resolve;  // CURLOPT_RESOLVE entries "host:port:address" (tests)
    long connectTimeoutSeconds = 30;
    long callTimeLimitSeconds = jsonCallTimeLimitSeconds;
    // A download slower than this many bytes per second for `slowDownloadSeconds` is aborted.
    long slowDownloadBytesPerSecond = 1024;
    long slowDownloadSeconds = 60;
    // Requests are all started at once; those beyond these limits wait inside libcurl for a connection,
    // so thousands of downloads use a handful of sockets and open files.
    long maxHostConnections = 8;
    long maxTotalConnections = 32;
    long maxStreamsPerConnection = 8;      // HTTP/2: each stream of a download holds its destination open
    long maxIdleConnections = 32;          // kept for reuse
    std::size_t maxBodyBytes = 32u << 20;  // in-memory replies larger than this fail
    // Downloads that give no limit of their own (pictures, captions) fail past this many bytes, so that a
    // host that keeps sending cannot fill the disk.
    std::int64_t maxDownloadBytes = std::int64_t{256} << 20;
};

class CurlHttp final : public Http {
  public:
    // Throws std::runtime_error when libcurl does not use OpenSSL (pinning depends on it).
    CurlHttp(MainLoop& loop, CurlHttpOptions options);
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    HttpCall send(HttpRequest request, std::function<void(HttpResponse)> completion) override;
    HttpCall download(DownloadRequest request, std::function<void(DownloadProgress)> progress,
                      std::function<void(DownloadResponse)> completion) override;

    struct Engine;

  private:
    std::shared_ptr<Engine> engine_;
};

}  // namespace tarvello
