// What the pairing screen shows: the logo for the colour scheme, the title, and either the pairing code with
// the link to the activation page or, before the first code arrives, a waiting indicator. A screen that
// counts as activated waits for no code.
#pragma once

#include <string_view>

#include "model/Screen.h"
#include "platform/ControlWindowContent.h"

namespace tarvello {

// `activationURL` is the activation page of the endpoint configuration; `activated`: the screen counts as
// activated.
PairingViewModel pairingViewModel(const Screen& screen, bool activated, ColorScheme scheme,
                                  std::string_view activationURL);

}  // namespace tarvello
