/*
 * Checks how an Info's bundle identifier and run-mode dictionary, combined with a Deployment,
 * decide the service addresses. A mode that is absent, empty or not a string leads to the
 * production hosts, while the preview mode needs one particular bundle identifier and addresses
 * equal to those derived from its environment number. Small builders make an Info that would pass
 * and then spoil one part of it, so a table row points at a single rule. The other tests cover
 * malformed production hosts, the parser for preview names and the fatal exit on an error.
 */
#include "service/EndpointConfiguration.h"

#include <gtest/gtest.h>

#include "TestDeployment.h"

namespace tarvello {
namespace {

Info previewInfo(const std::string& environment) {
    Info info;
    info.bundleIdentifier = "app.tarvello.dev1";
    info.dictionary = {{"QDRunMode", "testflight-preview"},
                       {"QDRunPreviewEnvironment", environment},
                       {"QDRunAPIBaseURL", "https://api-pr-" + environment.substr(3) + ".staging.test/api"},
                       {"QDRunActivationURL", "https://pr-" + environment.substr(3) + ".staging.test"}};
    return info;
}

struct LoadCase {
    const char* name;
    Info info;
    const char* error;  // nullptr: success
    // Both addresses are read only when error is null, so a refused row leaves them out and a
    // successful row must set them.
    const char* apiBaseURL = nullptr;
    const char* activationURL = nullptr;
};

// The mode is taken as JSON rather than as a string so that a value of the wrong type, such as 3,
// can be tried too.
Info withMode(nlohmann::json mode, std::optional<std::string> bundle = "app.tarvello") {
    Info info;
    info.dictionary["QDRunMode"] = std::move(mode);
    info.bundleIdentifier = std::move(bundle);
    return info;
}

// Works on its own copy of the Info. An empty value removes the key altogether, which is how the
// "missing" rows are made.
Info changed(Info info, const std::string& key, std::optional<nlohmann::json> value) {
    if (value)
        info.dictionary[key] = *value;
    else
        info.dictionary.erase(key);
    return info;
}

TEST(EndpointConfiguration, LoadTable) {
    const char* unknown = "QDRunMode must be empty, 'managed-local', or 'testflight-preview'";
    const char* dev1 = "QDRunMode=testflight-preview is allowed only for the Dev1 target (app.tarvello.dev1)";
    const char* badEnv = "QDRunPreviewEnvironment must match pr-<positive number> exactly";
    // Everything but the bundle identifier is valid here, so the expected message can only come
    // from the bundle rule.
    Info noBundle = previewInfo("pr-7");
    noBundle.bundleIdentifier.reset();
    Info wrongBundle = previewInfo("pr-7");
    wrongBundle.bundleIdentifier = "app.tarvello";
    Info noDictionary;
    // A JSON null in place of the dictionary must give the production addresses, just as a missing
    // key does.
    noDictionary.dictionary = nullptr;

    // A wrong type is treated differently by key: the mode 3 counts as no mode, but the
    // environment 7 or the activation address true is an error. Addresses are compared exactly
    // with those built from the environment, so for pr-7 both a trailing slash and the otherwise
    // well-formed pr-8 address are refused. managed-local gives the same message with either
    // bundle.
    const LoadCase cases[] = {
        {"no key", Info{}, nullptr, "https://api.example.test/api", "https://activate.example.test"},
        {"no dictionary", noDictionary, nullptr, "https://api.example.test/api",
         "https://activate.example.test"},
        {"empty", withMode(""), nullptr, "https://api.example.test/api", "https://activate.example.test"},
        {"number", withMode(3), nullptr, "https://api.example.test/api", "https://activate.example.test"},
        {"capitals", withMode("TestFlight-Preview"), unknown},
        {"production word", withMode("production"), unknown},
        {"managed-local", withMode("managed-local"),
         "QDRunMode=managed-local is allowed only in Debug builds"},
        {"managed-local dev1", withMode("managed-local", "app.tarvello.dev1"),
         "QDRunMode=managed-local is allowed only in Debug builds"},
        {"preview other bundle", wrongBundle, dev1},
        {"preview no bundle", noBundle, dev1},
        {"preview 7", previewInfo("pr-7"), nullptr, "https://api-pr-7.staging.test/api",
         "https://pr-7.staging.test"},
        {"preview 1024", previewInfo("pr-1024"), nullptr, "https://api-pr-1024.staging.test/api",
         "https://pr-1024.staging.test"},
        {"env missing", changed(previewInfo("pr-7"), "QDRunPreviewEnvironment", std::nullopt), badEnv},
        {"env number", changed(previewInfo("pr-7"), "QDRunPreviewEnvironment", 7), badEnv},
        {"env pr-0", changed(previewInfo("pr-7"), "QDRunPreviewEnvironment", "pr-0"), badEnv},
        {"api trailing slash",
         changed(previewInfo("pr-7"), "QDRunAPIBaseURL", "https://api-pr-7.staging.test/api/"),
         "QDRunAPIBaseURL must be exactly https://api-pr-7.staging.test/api"},
        {"api missing", changed(previewInfo("pr-7"), "QDRunAPIBaseURL", std::nullopt),
         "QDRunAPIBaseURL must be exactly https://api-pr-7.staging.test/api"},
        {"api other environment",
         changed(previewInfo("pr-7"), "QDRunAPIBaseURL", "https://api-pr-8.staging.test/api"),
         "QDRunAPIBaseURL must be exactly https://api-pr-7.staging.test/api"},
        {"activation missing", changed(previewInfo("pr-7"), "QDRunActivationURL", std::nullopt),
         "QDRunActivationURL must be exactly https://pr-7.staging.test"},
        {"activation not a string", changed(previewInfo("pr-7"), "QDRunActivationURL", true),
         "QDRunActivationURL must be exactly https://pr-7.staging.test"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = EndpointConfiguration::load(c.info, testDeployment());
        if (c.error) {
            // The assertion must come before error() is read, and it ends the whole test, so rows
            // after a failing one are not run.
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().message, c.error);
        } else {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(result->apiBaseURL, c.apiBaseURL);
            EXPECT_EQ(result->activationURL, c.activationURL);
            EXPECT_FALSE(result->isManagedLocal);
        }
    }
}

TEST(EndpointConfiguration, MalformedProductionConstantsFail) {
    auto deployment = testDeployment();
    // The space makes the host unusable in an address. Info{} has no mode, so load takes the
    // production path and the failure comes from the constants.
    deployment.productionApiHost = "bad host";
    auto result = EndpointConfiguration::load(Info{}, deployment);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Existing endpoint constants are malformed");
}

TEST(EndpointConfiguration, ParsePreviewEnvironment) {
    EXPECT_EQ(parsePreviewEnvironment("pr-7"), "7");
    EXPECT_EQ(parsePreviewEnvironment("pr-1024"), "1024");
    // Thirty digits do not fit a 64-bit integer, which holds at most twenty, so the number has to
    // be checked and returned as text.
    EXPECT_EQ(parsePreviewEnvironment("pr-123456789012345678901234567890"), "123456789012345678901234567890");
    // The whole string must match: zero, leading zeros, capitals, surrounding spaces and trailing
    // letters are refused, and only ASCII digits count. The last two entries are UTF-8 bytes of
    // characters that a Unicode-aware digit test would accept.
    for (const char* refused :
         {"pr-0", "pr-07", "pr-", "PR-7", "pr-7a", " pr-7", "pr-7 ", "pr--7", "",
          "pr-\xd9\xa7" /* Arabic-Indic seven */, "pr-\xef\xbc\x97" /* fullwidth 7 */}) {
        EXPECT_EQ(parsePreviewEnvironment(refused), std::nullopt) << refused;
    }
}

// EXPECT_DEATH runs the call in a child process and matches the text against its standard error,
// so the test program survives. googletest runs suites whose names end in DeathTest before the
// others.
TEST(EndpointConfigurationDeathTest, FatalMessageEndsTheProcess) {
    EXPECT_DEATH(
        failEndpointConfiguration(makeError("QDRunMode=managed-local is allowed only in Debug builds")),
        "Endpoint configuration error: QDRunMode=managed-local is allowed only in Debug builds");
}

}  // namespace
}  // namespace tarvello
