/*
 * Runs HTTP requests and file downloads on one worker thread that drives a libcurl multi handle,
 * and posts the results to the main loop. send and download build a Transfer, configure its easy
 * handle, arm it with a cancel state and submit it; run picks it up, and finish posts the
 * completion. The mutex guards the two queues and the stopping flag, while atomics carry the abort
 * flag and the progress figures. For TLS, each new connection's context is given its host and
 * evaluator, and the verify callback checks the chain's root key against them.
 */
#include "linux/CurlHttp.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/ThreadCheck.h"
#include "linux/RootKeyDigest.h"

namespace tarvello {

namespace {

std::once_flag globalInitOnce;

// What one connection's certificate chain is checked against: the host of the transfer's own address (not
// the TLS server name, which is not sent for an address like 127.0.0.1) and its evaluator, if it is pinned.
struct ConnectionPin {
    std::string host;
    const RootPinnedHostVerifiedTrustEvaluator* evaluator = nullptr;  // owned by the engine's options
};

// OpenSSL calls this when it frees the SSL_CTX, so a pin lives as long as the context it is stored
// in. A context without one passes null, which delete accepts.
void freeConnectionPin(void*, void* pin, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<ConnectionPin*>(pin);
}

int connectionPinIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeConnectionPin);
    return index;
}

// The host of an absolute URL as libcurl reads it; nothing when it has none.
std::optional<std::string> urlHost(const char* url) {
    if (!url)
        return std::nullopt;
    CURLU* parsed = curl_url();
    char* host = nullptr;
    std::optional<std::string> result;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
        result = host;
    curl_free(host);
    curl_url_cleanup(parsed);
    return result;
}

// The scheme of an absolute URL as libcurl reads it, lower-cased; empty when it has none.
std::string urlScheme(const std::string& url) {
    CURLU* parsed = curl_url();
    char* scheme = nullptr;
    std::string result;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK && scheme)
        result = scheme;
    curl_free(scheme);
    curl_url_cleanup(parsed);
    return result;
}

bool namesHost(X509* leaf, const std::string& host) {
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
    if (address) {
        ASN1_OCTET_STRING_free(address);
        return X509_check_ip_asc(leaf, host.c_str(), 0) == 1;
    }
    return X509_check_host(leaf, host.c_str(), host.size(), 0, nullptr) == 1;
}

// Runs for every certificate of the chain, root first, leaf (depth 0) last, after OpenSSL's own checks.
int verifyCallback(int preverifyOk, X509_STORE_CTX* store) {
    // A refusal by OpenSSL stands; this callback can add a refusal but not lift one.
    if (!preverifyOk)
        return 0;
    // With a chain of three this runs at depths 2, 1 and 0; the first two pass on OpenSSL's word,
    // and the pin is checked at the leaf, once the checks above it have passed.
    if (X509_STORE_CTX_get_error_depth(store) != 0)
        return 1;
    auto refuse = [&] {
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    };
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto* pin = ssl ? static_cast<const ConnectionPin*>(
                                SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), connectionPinIndex()))
                          : nullptr;
    if (!pin)
        return refuse();  // which host this is went unknown: never skip the pin
    if (!pin->evaluator)
        return 1;  // not pinned: the default verification stands

    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(store);
    if (!chain || sk_X509_num(chain) == 0)
        return refuse();
    // The verified chain runs from leaf to root, so of three certificates the root is index 2.
    // CURLSSLOPT_NO_PARTIALCHAIN, set in configure, keeps a chain from ending at an intermediate
    // certificate. The get0 call only lends the chain, so nothing here frees it.
    X509* root = sk_X509_value(chain, sk_X509_num(chain) - 1);
    auto digest = rootKeyDigest(root);
    if (!digest || !pin->evaluator->acceptsRootKey(*digest))
        return refuse();
    // A fresh host check of the leaf against the pinned name (libcurl checks again after the handshake).
    if (!namesHost(sk_X509_value(chain, 0), pin->host))
        return refuse();
    return 1;
}

// Called for each new connection, redirects included, while the transfer's address is that connection's.
CURLcode sslContextFunction(CURL* easy, void* sslContext, void* userData) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    const auto& trust = *static_cast<const ServerTrustManager*>(userData);
    const char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    const std::optional<std::string> host = urlHost(url);
    // failureOf turns this code into serverTrust: a connection whose host cannot be told is given
    // up rather than made without a pin.
    if (!host)
        return CURLE_PEER_FAILED_VERIFICATION;
    auto pin =
        std::make_unique<ConnectionPin>(ConnectionPin{normalizedHostName(*host), trust.evaluator(*host)});
    // Setting the slot does not free what it held, and freeConnectionPin runs when the context
    // itself goes, so an earlier pin is deleted here first.
    delete static_cast<ConnectionPin*>(SSL_CTX_get_ex_data(context, connectionPinIndex()));
    SSL_CTX_set_ex_data(context, connectionPinIndex(), pin.release());
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, verifyCallback);
    return CURLE_OK;
}

// One call from its start to its completion. Shared pointers keep it alive from the queues through
// active to the tasks posted to the main loop, and it must stay at one address, since libcurl
// holds raw pointers to it and to its buffers. The destructor closes a file that a cancelled
// download left open; it does not delete it.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool isDownload = false;
    // libcurl reads the body from here without copying it, so it must stay unchanged until the
    // transfer is over.
    std::string requestBody;
    bool hasBody = false;

    // Worker side.
    std::string body;
    HttpHeaders headers;
    std::FILE* file = nullptr;  // opened at the first byte, so that queued downloads hold no descriptor
    // Stays true after the file is closed, which tells a destination already complete from one not
    // yet opened.
    bool fileCreated = false;
    std::filesystem::path destination;
    std::int64_t bytes = 0;
    bool fileError = false;
    std::string fileProblem;
    bool bodyTooLarge = false;
    std::size_t maxBodyBytes = 0;       // requests
    std::int64_t maxDownloadBytes = 0;  // downloads
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // Shared between threads.
    std::atomic<bool> aborted{false};
    std::atomic<std::int64_t> received{0};
    std::atomic<std::int64_t> expected{-1};
    std::atomic<bool> progressPosted{false};

    // Main thread only (the thread that started the call), checked by `mainThread`.
    ThreadAffinity mainThread;
    std::shared_ptr<CancelState> state;
    std::function<void(HttpResponse)> completion;
    std::function<void(DownloadProgress)> progress;
    std::function<void(DownloadResponse)> downloadCompletion;

    ~Transfer() {
        if (file)
            std::fclose(file);
        if (headerList)
            curl_slist_free_all(headerList);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

// Creates or truncates the destination; false (with the problem noted) when it cannot be opened.
bool openDestination(Transfer& transfer) {
    transfer.file = std::fopen(transfer.destination.c_str(), "wb");
    if (!transfer.file) {
        transfer.fileError = true;
        transfer.fileProblem = std::string("cannot open the download destination: ") + std::strerror(errno);
        return false;
    }
    transfer.fileCreated = true;
    return true;
}

// Flushes and closes the destination; false (with the problem noted) when its last bytes could not be written.
bool closeDestination(Transfer& transfer) {
    // fclose writes out what stdio still buffers, so a full disk may show up only here. The stream
    // is gone even when the call fails, hence the pointer is cleared in both cases.
    const bool closed = std::fclose(transfer.file) == 0;
    transfer.file = nullptr;
    if (!closed) {
        transfer.fileError = true;
        transfer.fileProblem = "cannot write the download destination";
    }
    return closed;
}

HttpFailure failureOf(CURLcode code, const Transfer& transfer) {
    switch (code) {
        case CURLE_OK:
            return HttpFailure::none;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::timedOut;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return HttpFailure::serverTrust;
        case CURLE_URL_MALFORMAT:
            return HttpFailure::invalidUrl;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::tooLarge;
        // libcurl gives this code when writeCallback takes fewer bytes than it was offered, so the
        // flags set there tell why. Size is tested first; with neither flag set it counts as
        // transport.
        case CURLE_WRITE_ERROR:
            return transfer.bodyTooLarge ? HttpFailure::tooLarge
                   : transfer.fileError  ? HttpFailure::file
                                         : HttpFailure::transport;
        default:
            return HttpFailure::transport;
    }
}

}  // namespace

// Held by shared pointer so that arm can hand out weak ones: a call's cancel hook may outlive the
// engine. start must follow construction, and stop must come before destruction, because
// destroying a std::thread that is still joinable ends the program.
struct CurlHttp::Engine : std::enable_shared_from_this<CurlHttp::Engine> {
    MainLoop& loop;
    CurlHttpOptions options;
    curl_slist* resolveList = nullptr;
    CURLM* multi = nullptr;
    std::thread worker;

    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> incoming;
    std::vector<std::shared_ptr<Transfer>> cancelled;
    bool stopping = false;

    // Keyed by easy handle because libcurl's messages name that. An entry also holds the reference
    // that keeps the Transfer alive while libcurl has raw pointers into it.
    std::map<CURL*, std::shared_ptr<Transfer>> active;  // worker only

    Engine(MainLoop& mainLoop, CurlHttpOptions opts) : loop(mainLoop), options(std::move(opts)) {
        std::call_once(globalInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        const auto* version = curl_version_info(CURLVERSION_NOW);
        // sslContextFunction and verifyCallback work on OpenSSL's own types; under another TLS
        // library the context pointer would mean something else, so construction fails instead.
        // rfind from position 0 tests for a prefix.
        if (!version || !version->ssl_version ||
            std::string_view(version->ssl_version).rfind("OpenSSL", 0) != 0) {
            throw std::runtime_error("libcurl must use OpenSSL for certificate pinning");
        }
        for (const auto& entry : options.resolve)
            resolveList = curl_slist_append(resolveList, entry.c_str());
        multi = curl_multi_init();
        if (!multi)
            throw std::runtime_error("curl_multi_init failed");
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, options.maxHostConnections);
        curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, options.maxTotalConnections);
        curl_multi_setopt(multi, CURLMOPT_MAX_CONCURRENT_STREAMS, options.maxStreamsPerConnection);
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, options.maxIdleConnections);
    }

    ~Engine() {
        // The order matters: each easy handle leaves the multi handle before clear can destroy it,
        // the multi handle goes next, and the resolve list last, because the handles refer to it
        // without a copy.
        for (auto& [easy, transfer] : active)
            curl_multi_remove_handle(multi, easy);
        active.clear();
        curl_multi_cleanup(multi);
        curl_slist_free_all(resolveList);
    }

    void start() {
        worker = std::thread([this] { run(); });
    }

    // Waits for the worker, which leaves its loop when it next looks at stopping. Transfers still
    // queued or active get no completion; results posted earlier hold their own Transfer and do
    // not need the engine.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        if (worker.joinable())
            worker.join();
    }

    // From here on the easy handle belongs to the worker, so it must be fully configured before.
    // The wakeup ends the worker's poll early; without it a new transfer could wait up to 200 ms.
    void submit(std::shared_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex);
            incoming.push_back(std::move(transfer));
        }
        curl_multi_wakeup(multi);
    }

    void cancel(std::shared_ptr<Transfer> transfer) {
        // Set before queueing, so that the callbacks stop the transfer even while the worker is in
        // the middle of curl_multi_perform.
        transfer->aborted = true;
        {
            std::lock_guard lock(mutex);
            cancelled.push_back(std::move(transfer));
        }
        curl_multi_wakeup(multi);
    }

    void configure(Transfer& transfer, const std::string& url, const HttpHeaders& headers) {
        CURL* easy = transfer.easy;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
        // Keeps libcurl from using signals for its timeouts, which do not go well with several
        // threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Requests carry their headers to whatever host a redirect names, so only downloads follow one.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, sslContextFunction);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, static_cast<void*>(&options.trust));
        // The blob is not copied, so the PEM bytes must stay in options as long as transfers run.
        // The default file and folder of roots are switched off, so these roots alone count.
        if (options.trustedRootsPem) {
            curl_blob roots{options.trustedRootsPem->data(), options.trustedRootsPem->size(),
                            CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots);
            curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
        if (resolveList)
            curl_easy_setopt(easy, CURLOPT_RESOLVE, resolveList);
        for (const auto& [name, value] : headers) {
            transfer.headerList = curl_slist_append(transfer.headerList, (name + ": " + value).c_str());
        }
        // No "Expect: 100-continue" round trip for larger bodies.
        transfer.headerList = curl_slist_append(transfer.headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, headerCallback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, writeCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progressCallback);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    }

    // Gets one header line at a time, not null-terminated. "Content-Type: text/html" becomes a
    // name and the value text/html without the line end. Only the first colon splits, so a URL in
    // a value stays whole, and a repeated header gives another entry. The blank line that ends the
    // headers has no colon and is passed over.
    static size_t headerCallback(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            transfer.headers.clear();  // a new response (after a redirect or an interim reply)
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
                value.remove_suffix(1);
            transfer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        return size * count;
    }

    // A return other than the offered length makes libcurl end the transfer with
    // CURLE_WRITE_ERROR, so the refusals below note their reason in a flag first. A cancelled
    // transfer notes none, as its result goes to no one.
    static size_t writeCallback(char* data, size_t size, size_t count, void* user) {
        auto& transfer = *static_cast<Transfer*>(user);
        const size_t length = size * count;
        if (transfer.aborted)
            return 0;
        if (transfer.isDownload) {
            // Tested before anything is written: with a limit of 100 and 90 bytes taken so far, a
            // piece of 20 is refused whole and the file keeps its 90.
            if (transfer.bytes + static_cast<std::int64_t>(length) > transfer.maxDownloadBytes) {
                transfer.bodyTooLarge = true;
                return 0;
            }
            if (!transfer.file) {
                if (transfer.fileCreated) {  // closed at the announced length: nothing may follow
                    transfer.fileError = true;
                    transfer.fileProblem = "more bytes than the reply announced";
                    return 0;
                }
                if (!openDestination(transfer))
                    return 0;
            }
            if (std::fwrite(data, 1, length, transfer.file) != length) {
                transfer.fileError = true;
                transfer.fileProblem = "cannot write the download destination";
                return 0;
            }
            transfer.bytes += static_cast<std::int64_t>(length);
            // The last byte the reply announced: the file closes now, not when the transfer is finished,
            // which comes only once the client's current round over all transfers ends; with hundreds
            // queued and a fast server, that round can complete many, each holding its file open.
            curl_off_t announced = -1;
            curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced >= 0 && transfer.bytes == announced && !closeDestination(transfer))
                return 0;
            return length;
        }
        if (transfer.body.size() + length > transfer.maxBodyBytes) {
            transfer.bodyTooLarge = true;
            return 0;
        }
        transfer.body.append(data, length);
        return length;
    }

    // Lets a cancelled transfer stop between reads, even while no data moves.
    static int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(user)->aborted ? 1 : 0;
    }

    void reportProgress(const std::shared_ptr<Transfer>& transfer) {
        curl_off_t total = -1, now = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        curl_easy_getinfo(transfer->easy, CURLINFO_SIZE_DOWNLOAD_T, &now);
        // A download whose count has not moved since the last report posts nothing.
        if (now == transfer->received)
            return;
        transfer->received = now;
        transfer->expected = total > 0 ? total : -1;
        if (transfer->progressPosted.exchange(true))
            return;  // one report in flight carries the latest figures
        loop.post([transfer] {
            transfer->mainThread.check("a download's progress");
            // Cleared before the figures are read, so a newer count that arrives during the
            // callback posts a report of its own. If five sweeps with new counts pass while the
            // main loop is busy, one callback runs, with the fifth's figures.
            transfer->progressPosted = false;
            if (transfer->state->cancelled || transfer->state->finished || !transfer->progress)
                return;
            transfer->progress(DownloadProgress{transfer->received, transfer->expected});
        });
    }

    // Runs on the worker once the handle has left the multi handle. It settles the file first,
    // since opening or closing it can still turn success into failure, then the message, and posts
    // the completion last.
    void finish(const std::shared_ptr<Transfer>& transfer, CURLcode code) {
        long status = 0;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
        // An empty body still leaves its (empty) file.
        if (transfer->isDownload && code == CURLE_OK && !transfer->fileCreated && !openDestination(*transfer))
            code = CURLE_WRITE_ERROR;
        // An earlier error keeps its own code; a failed close replaces only success.
        if (transfer->file && !closeDestination(*transfer) && code == CURLE_OK)
            code = CURLE_WRITE_ERROR;
        HttpFailure failure = failureOf(code, *transfer);
        std::string message;
        if (failure != HttpFailure::none) {
            message = transfer->errorBuffer[0] ? transfer->errorBuffer : curl_easy_strerror(code);
            if (failure == HttpFailure::tooLarge && transfer->isDownload) {
                message = "download larger than " + std::to_string(transfer->maxDownloadBytes) + " bytes";
            } else if (failure == HttpFailure::tooLarge) {
                message = "reply body larger than " + std::to_string(transfer->maxBodyBytes) + " bytes";
                std::string().swap(transfer->body);  // what arrived of it is of no use to anyone
            } else if (failure == HttpFailure::file && !transfer->fileProblem.empty())
                message = transfer->fileProblem;
        }
        if (transfer->isDownload) {
            // Posted ahead of the completion, so the final count is reported even when the last
            // sweep came before the last bytes.
            reportProgress(transfer);
            DownloadResponse response{static_cast<int>(status), std::move(transfer->headers), transfer->bytes,
                                      failure, std::move(message)};
            loop.post([transfer, response = std::move(response)]() mutable {
                transfer->mainThread.check("a download's completion");
                if (transfer->state->cancelled)
                    return;
                // Set before the callback runs, so that a progress report still waiting in the
                // loop sees the call as over. Both callbacks leave the Transfer here, so what they
                // captured is released without waiting for its end.
                transfer->state->finished = true;
                auto completion = std::move(transfer->downloadCompletion);
                transfer->progress = nullptr;
                if (completion)
                    completion(std::move(response));
            });
        } else {
            HttpResponse response{static_cast<int>(status), std::move(transfer->headers),
                                  std::move(transfer->body), failure, std::move(message)};
            loop.post([transfer, response = std::move(response)]() mutable {
                transfer->mainThread.check("a request's completion");
                if (transfer->state->cancelled)
                    return;
                transfer->state->finished = true;
                auto completion = std::move(transfer->completion);
                if (completion)
                    completion(std::move(response));
            });
        }
    }

    void run() {
        constexpr auto progressInterval = std::chrono::milliseconds(100);
        auto lastProgressSweep = std::chrono::steady_clock::now();
        // One round takes the queues, drops the cancelled, adds the new, lets libcurl work,
        // finishes what is done, reports progress and then waits. The lock covers just the look at
        // stopping and the swap of the queues, so submit and cancel do not wait for network work.
        while (true) {
            std::vector<std::shared_ptr<Transfer>> added, removed;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
                added.swap(incoming);
                removed.swap(cancelled);
            }
            for (auto& transfer : removed) {
                // A transfer cancelled before it was added is not in active and has nothing to
                // remove from the multi handle; the loop below drops it by its aborted flag.
                // removed still holds a reference, so the easy handle stays valid after the erase.
                if (active.erase(transfer->easy))
                    curl_multi_remove_handle(multi, transfer->easy);
            }
            for (auto& transfer : added) {
                if (transfer->aborted)
                    continue;
                active.emplace(transfer->easy, transfer);
                curl_multi_add_handle(multi, transfer->easy);
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                auto found = active.find(message->easy_handle);
                if (found == active.end())
                    continue;
                auto transfer = found->second;
                active.erase(found);
                curl_multi_remove_handle(multi, transfer->easy);
                if (!transfer->aborted)
                    finish(transfer, message->data.result);
            }
            // Progress a few times a second: most of thousands of queued downloads have not begun.
            auto now = std::chrono::steady_clock::now();
            if (now - lastProgressSweep >= progressInterval) {
                lastProgressSweep = now;
                for (auto& [easy, transfer] : active) {
                    if (transfer->isDownload)
                        reportProgress(transfer);
                }
            }
            curl_multi_poll(multi, nullptr, 0, 200, nullptr);
        }
    }

    HttpCall arm(const std::shared_ptr<Transfer>& transfer) {
        transfer->mainThread.check("a call's start");
        transfer->state = std::make_shared<CancelState>();
        // Weak pointers, because the Transfer owns the state and the state owns this hook: a
        // strong one would keep the Transfer alive in a circle. aborted is set even if the engine
        // is gone.
        std::weak_ptr<Engine> weakEngine = weak_from_this();
        std::weak_ptr<Transfer> weakTransfer = transfer;
        transfer->state->onCancel = [weakEngine, weakTransfer] {
            auto transfer = weakTransfer.lock();
            if (!transfer)
                return;
            transfer->aborted = true;
            if (auto engine = weakEngine.lock())
                engine->cancel(std::move(transfer));
        };
        return HttpCall(transfer->state);
    }
};

CurlHttp::CurlHttp(MainLoop& loop, CurlHttpOptions options)
    : engine_(std::make_shared<Engine>(loop, std::move(options))) {
    engine_->start();
}

CurlHttp::~CurlHttp() {
    engine_->stop();
}

HttpCall CurlHttp::send(HttpRequest request, std::function<void(HttpResponse)> completion) {
    auto transfer = std::make_shared<Transfer>();
    transfer->easy = curl_easy_init();
    transfer->maxBodyBytes = engine_->options.maxBodyBytes;
    transfer->completion = std::move(completion);
    engine_->configure(*transfer, request.url, request.headers);
    // Limits the whole call, connecting included; download sets no such limit and goes by speed
    // instead.
    curl_easy_setopt(transfer->easy, CURLOPT_TIMEOUT, engine_->options.callTimeLimitSeconds);
    // Refused at once when the reply announces more; counted as it arrives when it does not.
    curl_easy_setopt(transfer->easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(engine_->options.maxBodyBytes));
    if (request.body) {
        // Moved in before its address is handed over, as libcurl keeps the pointer. The size is
        // given separately, so a body with zero bytes in it is sent whole. POSTFIELDS makes the
        // request a POST; another method, such as PUT, then replaces the name through
        // CUSTOMREQUEST.
        transfer->requestBody = std::move(*request.body);
        transfer->hasBody = true;
        curl_easy_setopt(transfer->easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(transfer->requestBody.size()));
        curl_easy_setopt(transfer->easy, CURLOPT_POSTFIELDS, transfer->requestBody.data());
        if (request.method != "POST")
            curl_easy_setopt(transfer->easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
        curl_easy_setopt(transfer->easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(transfer->easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(transfer->easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // Must come before submit: once submitted, the worker may finish the transfer at any moment,
    // and the task it posts reads the state that arm sets.
    auto call = engine_->arm(transfer);
    engine_->submit(transfer);
    return call;
}

HttpCall CurlHttp::download(DownloadRequest request, std::function<void(DownloadProgress)> progress,
                            std::function<void(DownloadResponse)> completion) {
    auto transfer = std::make_shared<Transfer>();
    transfer->easy = curl_easy_init();
    transfer->isDownload = true;
    transfer->destination = request.destination;
    // The request's own limit wins over the option, whether larger or smaller. The same number
    // goes to libcurl below, which refuses a reply that announces more, while writeCallback counts
    // the bytes of one that announces nothing.
    transfer->maxDownloadBytes = request.maxBytes.value_or(engine_->options.maxDownloadBytes);
    transfer->progress = std::move(progress);
    transfer->downloadCompletion = std::move(completion);
    engine_->configure(*transfer, request.url, request.headers);
    curl_easy_setopt(transfer->easy, CURLOPT_HTTPGET, 1L);
    // What began over TLS never goes on in the clear.
    curl_easy_setopt(transfer->easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(transfer->easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(transfer->easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     urlScheme(request.url) == "https" ? "https" : "http,https");
    // A download may take long; one that hardly moves is given up.
    curl_easy_setopt(transfer->easy, CURLOPT_LOW_SPEED_LIMIT, engine_->options.slowDownloadBytesPerSecond);
    curl_easy_setopt(transfer->easy, CURLOPT_LOW_SPEED_TIME, engine_->options.slowDownloadSeconds);
    curl_easy_setopt(transfer->easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(transfer->maxDownloadBytes));
    auto call = engine_->arm(transfer);
    engine_->submit(transfer);
    return call;
}

}  // namespace tarvello
