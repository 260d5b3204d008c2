// What the pairing screen shows: the logo for the colour scheme, the title, and either the pairing code with
// the link to the activation page or, before the first code arrives, a waiting indicator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/Screen.h"

namespace tarvello {

enum class ColorScheme { light, dark };

struct PairingCodeView {
    std::string code;  // exactly as received
    std::string linkTitle;
    std::string linkAddress;
    std::string hint;
    bool operator==(const PairingCodeView&) const = default;
};

struct PairingViewModel {
    std::string logoImage;
    std::string title;
    std::optional<PairingCodeView> code;
    // The label of the indeterminate progress indicator; shown when there is no code.
    std::optional<std::string> waitingLabel;
    bool operator==(const PairingViewModel&) const = default;
};

// `activationURL` is the activation page of the endpoint configuration.
PairingViewModel pairingViewModel(const Screen& screen, ColorScheme scheme, std::string_view activationURL);

}  // namespace tarvello
