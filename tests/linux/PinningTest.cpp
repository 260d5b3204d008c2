#include <gtest/gtest.h>

#include <cstdio>

#include "FileTestSupport.h"
#include "fixtures/FakeService.h"
#include "fixtures/PumpedMainLoop.h"
#include "fixtures/TestCertificates.h"
#include "linux/CurlHttp.h"
#include "linux/RootKeyDigest.h"

namespace tarvello {
namespace {

using namespace tarvello::testing;

// The .test domain is reserved for testing and has no public addresses, so these names work only
// through the resolve entries of the requests.
const std::string pinnedApi = "api.pinned.test";
const std::string pinnedCdn = "cdn.pinned.test";
const std::string unpinned = "preview.unpinned.test";

// Returns what the command prints, without trailing line ends. The result is empty if the shell
// cannot be started, and the exit status is not looked at.
std::string runShell(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[256];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// The pins, computed with the openssl command line rather than the product's code.
std::string cliRsaPin(const std::filesystem::path& pem) {
    // -RSAPublicKey_out writes the bare key, modulus and exponent, without the
    // SubjectPublicKeyInfo wrapper. The pin is the base64 text of the SHA-256 digest of those
    // bytes.
    return runShell("openssl x509 -in " + pem.string() +
                    " -pubkey -noout | openssl rsa -pubin -RSAPublicKey_out -outform DER 2>/dev/null | "
                    "openssl dgst -sha256 -binary | base64 -w0");
}
// Those 65 bytes are one format byte and two coordinates of 32 bytes. Forcing the uncompressed
// form keeps that length fixed, which the tail command depends on.
std::string cliEcPointPin(const std::filesystem::path& pem) {
    // The uncompressed P-256 point is the last 65 bytes of the SubjectPublicKeyInfo.
    return runShell("openssl x509 -in " + pem.string() +
                    " -pubkey -noout | openssl ec -pubin -outform DER -conv_form uncompressed 2>/dev/null | "
                    "tail -c 65 | openssl dgst -sha256 -binary | base64 -w0");
}
// Hashes the whole SubjectPublicKeyInfo, including the algorithm identifier, so for the same key
// it gives another pin than the two functions above.
std::string cliSpkiPin(const std::filesystem::path& pem) {
    return runShell(
        "openssl x509 -in " + pem.string() +
        " -pubkey -noout | openssl pkey -pubin -outform DER | openssl dgst -sha256 -binary | base64 -w0");
}

// Members are initialised in the order they are declared, so issuers must stay above the
// certificates they sign, and directory above the two store paths.
struct Pki {
    TestCertificate rsaRoot = makeRootCertificate("Pinned RSA Root", KeyKind::rsa);
    TestCertificate ecRoot = makeRootCertificate("Pinned EC Root", KeyKind::ec);
    TestCertificate wrongRoot = makeRootCertificate("Other Root", KeyKind::rsa);
    TestCertificate intermediate = makeIntermediateCertificate("Pinned Intermediate", rsaRoot);
    TestCertificate pinnedLeaf = makeLeafCertificate({pinnedApi, pinnedCdn}, intermediate);
    TestCertificate ecLeaf = makeLeafCertificate({pinnedApi}, ecRoot);
    // Names a pinned and an unpinned host, so one and the same chain can be tried under both
    // rules.
    TestCertificate wrongRootLeaf = makeLeafCertificate({pinnedApi, unpinned}, wrongRoot);
    TestCertificate selfSigned = makeSelfSignedLeaf({pinnedApi});
    // Both validity offsets are negative, so the period is already over. Issuer and name are good,
    // which leaves the date as the only reason to refuse it.
    TestCertificate expiredLeaf = makeLeafCertificate({pinnedApi}, intermediate, KeyKind::ec, -7200, -3600);
    TestCertificate wrongNameLeaf = makeLeafCertificate({"elsewhere.test"}, intermediate);

    std::filesystem::path directory = makeTestDirectory("pki");
    std::filesystem::path trustStore = directory / "roots.pem";
    std::filesystem::path intermediateStore = directory / "intermediate.pem";
    std::string rsaPin, ecPin, ecSpkiPin, wrongPin, intermediatePin;

    Pki() {
        // All three roots are trusted, the wrong one included. A chain to wrongRoot therefore
        // passes ordinary verification, and only the pin can refuse it.
        writeTextFile(trustStore,
                      rsaRoot.certificatePem() + ecRoot.certificatePem() + wrongRoot.certificatePem());
        // This store holds the intermediate and no root, for the case where a chain could only end
        // at a certificate that is not a root.
        writeTextFile(intermediateStore, intermediate.certificatePem());
        auto pemFile = [&](const TestCertificate& certificate, const char* name) {
            auto path = directory / name;
            writeTextFile(path, certificate.certificatePem());
            return path;
        };
        rsaPin = cliRsaPin(pemFile(rsaRoot, "rsa.pem"));
        ecPin = cliEcPointPin(pemFile(ecRoot, "ec.pem"));
        // Reads the file that the line before has written, so the two must stay in this order.
        ecSpkiPin = cliSpkiPin(directory / "ec.pem");
        wrongPin = cliRsaPin(pemFile(wrongRoot, "wrong.pem"));
        intermediatePin = cliRsaPin(pemFile(intermediate, "intermediate-pin.pem"));
    }

    // TLS expects the leaf first and then the certificates that lead up to the root. The root
    // itself is not added: the client has to find it in its own trust store.
    static TlsIdentity identity(const TestCertificate& leaf, std::vector<const TestCertificate*> chain = {}) {
        std::string pem = leaf.certificatePem();
        for (const auto* certificate : chain)
            pem += certificate->certificatePem();
        return {pem, leaf.keyPem()};
    }
};

Pki& pki() {
    // Built by the first test that asks, so the key generation and the openssl commands run once
    // per process.
    static Pki instance;
    return instance;
}

struct Outcome {
    HttpResponse response;
    std::size_t requestsSeen = 0;
};

Outcome fetch(const TlsIdentity& identity, const std::string& host, std::vector<std::string> pins,
              const std::filesystem::path& trustStore) {
    // Declared first, so it outlives the service and the client that use it.
    PumpedMainLoop loop;
    FakeService service(identity);
    CurlHttpOptions options;
    // Both hosts are pinned whatever host is requested, so a request to the unpinned name also
    // shows that pins do not spread to other hosts.
    options.trust = ServerTrustManager({pinnedApi, pinnedCdn}, std::move(pins));
    options.trustedRootsPem = readText(trustStore);
    // The entry reads host:port:address. The connection goes to the local service, while the URL
    // keeps the test name for the certificate check.
    options.resolve = {host + ":" + std::to_string(service.port()) + ":127.0.0.1"};
    CurlHttp http(loop, options);
    std::optional<HttpResponse> result;
    auto call = http.send({"GET", service.apiBaseUrl(host) + "/sync/", {}, std::nullopt},
                          [&](HttpResponse response) { result = std::move(response); });
    // An ASSERT cannot be used in a function that returns a value, so a timeout is recorded here
    // and a default response returned below.
    EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20));
    return {result.value_or(HttpResponse{}), service.requestCount()};
}

TEST(RootKeyDigest, MatchesTheCommandLineForBothKeyTypes) {
    auto& p = pki();
    // A SHA-256 digest has 32 bytes, which base64 turns into 44 characters. This catches an empty
    // pin before it is compared.
    ASSERT_EQ(p.rsaPin.size(), 44u);
    ASSERT_EQ(p.ecPin.size(), 44u);
    EXPECT_EQ(rootKeyDigest(p.rsaRoot.certificate.get()), p.rsaPin);
    EXPECT_EQ(rootKeyDigest(p.ecRoot.certificate.get()), p.ecPin);
    // If the two forms were equal, the case with the SPKI pin in the next test would prove
    // nothing.
    EXPECT_NE(p.ecPin, p.ecSpkiPin);
}

TEST(Pinning, AcceptsOrRefusesEachChain) {
    auto& p = pki();
    struct Case {
        const char* name;
        TlsIdentity identity;
        std::string host;
        std::vector<std::string> pins;
        std::filesystem::path trustStore;
        bool accepted;
    };
    // Refused cases are built to fail for one reason. With the intermediate store, for example,
    // the pin matches the intermediate and the store contains it, so what remains to refuse is
    // that it is not a root. The last two cases show that an unpinned host ignores the pins but
    // still needs a trusted issuer.
    const Case cases[] = {
        {"pinned RSA root via intermediate",
         Pki::identity(p.pinnedLeaf, {&p.intermediate}),
         pinnedApi,
         {p.rsaPin},
         p.trustStore,
         true},
        {"second pinned host",
         Pki::identity(p.pinnedLeaf, {&p.intermediate}),
         pinnedCdn,
         {p.rsaPin},
         p.trustStore,
         true},
        {"pinned EC root", Pki::identity(p.ecLeaf), pinnedApi, {p.ecPin}, p.trustStore, true},
        {"EC pin over SPKI does not match",
         Pki::identity(p.ecLeaf),
         pinnedApi,
         {p.ecSpkiPin},
         p.trustStore,
         false},
        {"trusted root that is not pinned",
         Pki::identity(p.wrongRootLeaf),
         pinnedApi,
         {p.rsaPin},
         p.trustStore,
         false},
        {"self-signed leaf", Pki::identity(p.selfSigned), pinnedApi, {p.rsaPin}, p.trustStore, false},
        {"expired leaf",
         Pki::identity(p.expiredLeaf, {&p.intermediate}),
         pinnedApi,
         {p.rsaPin},
         p.trustStore,
         false},
        {"leaf naming another host",
         Pki::identity(p.wrongNameLeaf, {&p.intermediate}),
         pinnedApi,
         {p.rsaPin},
         p.trustStore,
         false},
        {"intermediate in the store cannot act as root",
         Pki::identity(p.pinnedLeaf, {&p.intermediate}),
         pinnedApi,
         {p.intermediatePin},
         p.intermediateStore,
         false},
        {"unpinned host gets default verification",
         Pki::identity(p.wrongRootLeaf),
         unpinned,
         {p.rsaPin},
         p.trustStore,
         true},
        {"unpinned host still needs a trusted chain",
         Pki::identity(p.selfSigned),
         unpinned,
         {p.rsaPin},
         p.trustStore,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service is started for each case, so its request count starts at zero.
        auto outcome = fetch(c.identity, c.host, c.pins, c.trustStore);
        if (c.accepted) {
            EXPECT_EQ(outcome.response.failure, HttpFailure::none) << outcome.response.errorMessage;
            EXPECT_EQ(outcome.response.status, 200);
            EXPECT_EQ(outcome.requestsSeen, 1u);
        } else {
            EXPECT_EQ(outcome.response.failure, HttpFailure::serverTrust) << outcome.response.errorMessage;
            // A status of 0 means that no HTTP answer was received.
            EXPECT_EQ(outcome.response.status, 0);
            EXPECT_EQ(outcome.requestsSeen, 0u) << "a refused handshake must carry no request";
        }
    }
}

// The pin is looked up by the host of the request's own address: an address like 127.0.0.1 sends no TLS
// server name, and a pinned name written in capitals or with the trailing dot of a full name is still it.
TEST(Pinning, HostsAreMatchedByTheRequestsOwnAddressInAnySpelling) {
    auto& p = pki();
    // Signed by the pinned intermediate, so its chain ends at the RSA root just like that of
    // pinnedLeaf.
    const TestCertificate addressLeaf = makeLeafCertificate({"127.0.0.1"}, p.intermediate);
    struct Case {
        const char* name;
        std::string pinnedHost;
        std::string requestHost;
        std::string pin;
        bool accepted;
    };
    // The cases with the wrong pin are the telling ones. Their chain is trusted, so if the host
    // were not recognised as pinned, default verification would accept it and the answer would be
    // 200. The cases with the right pin show that the refusals come from the pin and not from the
    // spelling.
    const Case cases[] = {
        {"pinned address, wrong root", "127.0.0.1", "127.0.0.1", p.wrongPin, false},
        {"pinned address, pinned root", "127.0.0.1", "127.0.0.1", p.rsaPin, true},
        {"pinned name in capitals with a dot", "API.Pinned.Test.", pinnedApi, p.wrongPin, false},
        {"request to the full name", pinnedApi, pinnedApi + ".", p.wrongPin, false},
        {"request to the full name, pinned root", pinnedApi, pinnedApi + ".", p.rsaPin, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PumpedMainLoop loop;
        FakeService service(
            Pki::identity(c.requestHost == "127.0.0.1" ? addressLeaf : p.pinnedLeaf, {&p.intermediate}));
        CurlHttpOptions options;
        options.trust = ServerTrustManager({c.pinnedHost}, {c.pin});
        options.trustedRootsPem = readText(p.trustStore);
        options.resolve = {c.requestHost + ":" + std::to_string(service.port()) + ":127.0.0.1"};
        CurlHttp http(loop, options);
        std::optional<HttpResponse> result;
        auto call = http.send({"GET", service.apiBaseUrl(c.requestHost) + "/sync/", {}, std::nullopt},
                              [&](HttpResponse response) { result = std::move(response); });
        // Has to stop the test on a timeout, because result is dereferenced below.
        ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20));
        if (c.accepted) {
            EXPECT_EQ(result->status, 200) << result->errorMessage;
        } else {
            EXPECT_EQ(result->failure, HttpFailure::serverTrust) << result->errorMessage;
            EXPECT_EQ(service.requestCount(), 0u);
        }
    }
}

TEST(Pinning, RedirectToAPinnedHostIsCheckedForThatHost) {
    auto& p = pki();
    for (bool pinnedChain : {true, false}) {
        SCOPED_TRACE(pinnedChain ? "pinned chain behind the redirect" : "unpinned chain behind the redirect");
        PumpedMainLoop loop;
        FakeService front(Pki::identity(p.wrongRootLeaf));  // an unpinned host, default verification
        // The second chain also names the pinned host and ends at a trusted root, so only a pin
        // check made anew for the redirect's target can refuse it.
        FakeService target(pinnedChain ? Pki::identity(p.pinnedLeaf, {&p.intermediate})
                                       : Pki::identity(p.wrongRootLeaf));
        CurlHttpOptions options;
        options.trust = ServerTrustManager({pinnedApi, pinnedCdn}, {p.rsaPin});
        options.trustedRootsPem = readText(p.trustStore);
        // The two services listen on ports of their own, so each host needs its own entry.
        options.resolve = {unpinned + ":" + std::to_string(front.port()) + ":127.0.0.1",
                           pinnedApi + ":" + std::to_string(target.port()) + ":127.0.0.1"};
        CurlHttp http(loop, options);
        std::optional<DownloadResponse> result;
        auto call =
            http.download({front.origin(unpinned) + "/redirect?to=" + target.origin(pinnedApi) + "/files/f",
                           {},
                           p.directory / "redirected"},
                          nullptr, [&](DownloadResponse response) { result = std::move(response); });
        ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }, 20));
        // The first hop succeeds in both rounds, so a refusal below belongs to the second
        // connection.
        EXPECT_EQ(front.requestCount(), 1u);
        if (pinnedChain) {
            EXPECT_EQ(result->status, 200) << result->errorMessage;
            EXPECT_EQ(target.requestCount(), 1u);
        } else {
            EXPECT_EQ(result->failure, HttpFailure::serverTrust);
            // The redirect was followed as far as the handshake, but the request must not reach a
            // target with the wrong root.
            EXPECT_EQ(target.requestCount(), 0u);
        }
    }
}

}  // namespace
}  // namespace tarvello
