// The pairing screen: the logo for the colour scheme, the title, and either the pairing code with the link to
// the activation page or, before the first code arrives, a waiting indicator. A screen that counts as
// activated waits for no code. Its platform side (the GTK pairing view) draws what it works out.
#pragma once

#include <string_view>

#include "model/Screen.h"
#include "platform/ControlWindowContent.h"

namespace tarvello {

struct MacActivationView {
    // The state's screen when the control window is drawn; only its pairing code is read.
    Screen screen;
    ColorScheme colorScheme = ColorScheme::light;
    // The screen counts as activated.
    bool activated = false;

    // What it shows; `activationURL` is the activation page of the endpoint configuration.
    PairingViewModel content(std::string_view activationURL) const;
};

}  // namespace tarvello
