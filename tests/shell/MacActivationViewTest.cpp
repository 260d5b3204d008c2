/*
 * Checks the view model that MacActivationView builds from a Screen, a colour scheme, an activated
 * flag and the activation address. The code and its link appear together when the screen has a
 * code, and otherwise a waiting text shows unless the Mac is already activated. Whole models are
 * compared, so a change to any compared part shows up.
 */
#include <gtest/gtest.h>

#include "shell/MacActivationView.h"

namespace tarvello {
namespace {

struct PairingCase {
    const char* name;
    std::optional<std::string> code;
    bool activated;
    ColorScheme scheme;
    std::string activationURL;
    PairingViewModel expected;
};

TEST(MacActivationView, ShowsTheCodeVerbatimWithALinkOrWaitsForIt) {
    const std::string hint = "Enter this code to connect your Mac to your account.";
    const std::vector<PairingCase> cases = {
        {"no code yet, dark",
         std::nullopt,
         false,
         ColorScheme::dark,
         "https://app.example.com/activate",
         {"activationLogo", "Activate this Mac", std::nullopt, "Getting activation code…"}},
        {"paired: no code and nothing to wait for",
         std::nullopt,
         true,
         ColorScheme::dark,
         "https://app.example.com/activate",
         {"activationLogo", "Activate this Mac", std::nullopt, std::nullopt}},
        {"code, light, address with a host",
         " ab-12 Cd ",
         false,
         ColorScheme::light,
         "https://app.example.com:8443/activate?x=1",
         {"activationLogoDarkText", "Activate this Mac",
          PairingCodeView{" ab-12 Cd ", "Open app.example.com", "https://app.example.com:8443/activate?x=1",
                          hint},
          std::nullopt}},
        {"code, address without a host",
         "XY7Z",
         false,
         ColorScheme::dark,
         "activate",
         {"activationLogo", "Activate this Mac", PairingCodeView{"XY7Z", "Open activation", "activate", hint},
          std::nullopt}},
        {"code, empty address",
         "XY7Z",
         false,
         ColorScheme::dark,
         "",
         {"activationLogo", "Activate this Mac", PairingCodeView{"XY7Z", "Open activation", "", hint},
          std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.activationCode = c.code;
        // The extra parentheses keep the macro from splitting its argument at the commas inside
        // the braces.
        EXPECT_EQ((MacActivationView{screen, c.scheme, c.activated}.content(c.activationURL)), c.expected);
    }
}

}  // namespace
}  // namespace tarvello
