/*
 * Checks how an operator's JSON text becomes settings that overlay the values built into a
 * Deployment. DeploymentSettings::parse gives either settings or an error with a message,
 * applyDeploymentSettings lays the settings over a Deployment, and endpointConfiguration takes
 * that merged Deployment together with the same settings to give the service addresses. The first
 * two tests walk this path with a full and a sparse file. The last one stops at parse and compares
 * exact error messages.
 */
#include "service/DeploymentSettings.h"

#include <gtest/gtest.h>

#include "TestDeployment.h"

namespace tarvello {
namespace {

// These values differ from those in the tests' JSON, so a replaced value can be told from a kept
// one. trustStore is left unset, which the sparse-file test relies on when it expects nullopt.
Deployment buildDeployment() {
    Deployment deployment = testDeployment();
    deployment.webAppUrl = "https://app.example.test/";
    deployment.pinnedHosts = {"api.example.test"};
    deployment.pinnedRootKeyHashes = {"BUILD="};
    return deployment;
}

TEST(DeploymentSettings, AFullFileReplacesTheBuildsServiceTrustAndPins) {
    auto settings = DeploymentSettings::parse(R"({
        "apiBaseURL": "https://signage.corp.test:8443/api",
        "activationURL": "https://signage.corp.test:8443/activate",
        "webAppURL": "https://signage.corp.test/",
        "trustStore": "/etc/ssl/corp-root.pem",
        "pinnedHosts": ["signage.corp.test"],
        "pinnedRootKeySHA256": ["Q09SUA=="]})");
    ASSERT_TRUE(settings) << settings.error().message;

    const Deployment deployment = applyDeploymentSettings(buildDeployment(), *settings);
    EXPECT_EQ(deployment.webAppUrl, "https://signage.corp.test/");
    EXPECT_EQ(deployment.trustStore, "/etc/ssl/corp-root.pem");
    // Equality with a one-element list shows that the file's pins replace the build's: appending
    // would have left api.example.test in front.
    EXPECT_EQ(deployment.pinnedHosts, std::vector<std::string>{"signage.corp.test"});
    EXPECT_EQ(deployment.pinnedRootKeyHashes, std::vector<std::string>{"Q09SUA=="});
    EXPECT_EQ(deployment.productionApiHost, "api.example.test") << "what the file leaves out stays";

    const auto endpoint = endpointConfiguration(Info{}, deployment, *settings);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(*endpoint, (EndpointConfiguration{"https://signage.corp.test:8443/api",
                                                "https://signage.corp.test:8443/activate", false}));
}

TEST(DeploymentSettings, AFileWithoutAddressesKeepsTheBuildsEndpointAndSystemTrust) {
    auto settings = DeploymentSettings::parse(R"({"webAppURL": "https://other.test/"})");
    ASSERT_TRUE(settings);
    const Deployment deployment = applyDeploymentSettings(buildDeployment(), *settings);
    EXPECT_EQ(deployment.trustStore, std::nullopt);
    EXPECT_EQ(deployment.pinnedRootKeyHashes, std::vector<std::string>{"BUILD="});
    const auto endpoint = endpointConfiguration(Info{}, deployment, *settings);
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->apiBaseURL, "https://api.example.test/api");
}

TEST(DeploymentSettings, RefusesWhatWouldWeakenOrSilentlyMissASetting) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Where two keys belong together, a row that tests the value of one also supplies the other,
    // so the "set together" rule cannot be what fails. The second row lacks its closing brace:
    // unparsable text gives the same message as valid JSON of the wrong kind.
    const Case cases[] = {
        {R"([])", "the deployment settings are not a JSON object"},
        {R"({"apiBaseURL": "https://a.test/api")", "the deployment settings are not a JSON object"},
        {R"({"apiBaseURL": "http://a.test/api", "activationURL": "https://a.test/"})",
         "\"apiBaseURL\" must be an https address"},
        {R"({"webAppURL": "ftp://a.test/"})", "\"webAppURL\" must be an https address"},
        {R"({"apiBaseURL": "https://a.test/api"})", "\"apiBaseURL\" and \"activationURL\" are set together"},
        {R"({"trustStore": "certs/root.pem"})", "\"trustStore\" must be an absolute path"},
        {R"({"trustStore": ""})", "\"trustStore\" must be a non-empty string"},
        {R"({"pinnedHosts": ["a.test"]})", "\"pinnedHosts\" and \"pinnedRootKeySHA256\" are set together"},
        {R"({"pinnedHosts": [], "pinnedRootKeySHA256": ["x"]})",
         "\"pinnedHosts\" must be a non-empty list of strings"},
        {R"({"pinnedHosts": ["a.test"], "pinnedRootKeySHA256": [1]})",
         "\"pinnedRootKeySHA256\" must be a non-empty list of strings"},
        {R"({"verifyPeer": false})", "unknown deployment setting \"verifyPeer\""},
    };
    for (const auto& c : cases) {
        auto settings = DeploymentSettings::parse(c.json);
        ASSERT_FALSE(settings) << c.json;
        EXPECT_EQ(settings.error().message, c.error) << c.json;
    }
}

}  // namespace
}  // namespace tarvello
