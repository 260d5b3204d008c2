/*
 * Fills in the title and logo, then takes one of two ways: without a code it returns early, with a
 * waiting label only if not activated; with a code it adds the link and hint, whatever activated
 * says.
 */
#include "shell/MacActivationView.h"

#include "base/Url.h"
#include "shell/ShellTexts.h"

namespace tarvello {

PairingViewModel MacActivationView::content(std::string_view activationURL) const {
    namespace texts = shell_texts;
    PairingViewModel model;
    model.logoImage =
        std::string(colorScheme == ColorScheme::dark ? texts::pairingLogoDark : texts::pairingLogoLight);
    model.title = std::string(texts::pairingTitle);
    if (!screen.activationCode) {
        // Once paired there is no code to wait for; a spinner kept going would redraw for ever.
        if (!activated)
            model.waitingLabel = std::string(texts::pairingWaiting);
        return model;
    }
    // The host alone goes into the visible link text, without port or path; the link itself keeps
    // the full URL.
    const auto url = parseHttpUrl(activationURL);
    const std::string host =
        url && !url->host.empty() ? url->host : std::string(texts::pairingLinkHostFallback);
    model.code = PairingCodeView{*screen.activationCode, std::string(texts::pairingLinkPrefix) + host,
                                 std::string(activationURL), std::string(texts::pairingHint)};
    return model;
}

}  // namespace tarvello
