#include "app/DeploymentFile.h"

#include <gtest/gtest.h>

#include "FileTestSupport.h"
#include "fixtures/TestCertificates.h"

namespace tarvello::testing {
namespace {

TEST(DeploymentFile, TheFirstFileThatExistsCountsAndAnUnreadableOneIsAnError) {
    const auto directory = makeTestDirectory("deployment-file");
    const auto system = directory / "etc" / "deployment.json";
    const auto user = directory / "config" / "deployment.json";

    auto none = readDeploymentSettings({system, user});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value()) << "no file: the build's values";

    writeText(user, R"({"webAppURL": "https://user.test/"})");
    auto userOnly = readDeploymentSettings({system, user});
    ASSERT_TRUE(userOnly && userOnly->has_value());
    EXPECT_EQ((*userOnly)->webAppURL, "https://user.test/");

    writeText(system, R"({"webAppURL": "https://admin.test/"})");
    auto both = readDeploymentSettings({system, user});
    ASSERT_TRUE(both && both->has_value());
    EXPECT_EQ((*both)->webAppURL, "https://admin.test/") << "the administrator's file wins";

    writeText(system, R"({"webAppURL": "http://admin.test/"})");
    auto broken = readDeploymentSettings({system, user});
    ASSERT_FALSE(broken) << "a broken file never falls back to the next";
    EXPECT_EQ(broken.error().message, system.string() + ": \"webAppURL\" must be an https address");
}

}  // namespace
}  // namespace tarvello::testing
