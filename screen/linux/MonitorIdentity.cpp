/*
 * Derives display records from plain monitor facts, keeping no state between calls.
 * connectedDisplaysOf walks the list, passes over monitors it cannot identify, and fills each
 * record with an id from monitorUuid and a label from monitorName. The id is a hash of the
 * reported texts, so a change to their order, the separator or the hash gives every monitor a new
 * id.
 */
#include "linux/MonitorIdentity.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace tarvello {

namespace {

// The namespace of monitor ids; fixed forever, since every stored choice of display depends on it.
constexpr std::array<unsigned char, 16> monitorNamespace = {0x27, 0x1f, 0x4f, 0x19, 0x9a, 0xb6, 0x4f, 0x71,
                                                            0xaf, 0x83, 0x3f, 0xcb, 0xd0, 0x96, 0x05, 0x65};

std::array<unsigned char, 20> sha1(std::string_view name) {
    std::array<unsigned char, 20> digest{};
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned int length = 0;
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    EVP_DigestUpdate(context, monitorNamespace.data(), monitorNamespace.size());
    EVP_DigestUpdate(context, name.data(), name.size());
    EVP_DigestFinal_ex(context, digest.data(), &length);
    EVP_MD_CTX_free(context);
    return digest;
}

}  // namespace

std::string monitorUuid(std::string_view manufacturer, std::string_view model, std::string_view connector) {
    std::string name;
    // The separators stay even where a text is empty: a monitor that tells only its connector DP-1
    // is hashed as "||DP-1".
    name.append(manufacturer).append("|").append(model).append("|").append(connector);
    auto bytes = sha1(name);
    // The low four bits keep the hash and the high four become 5, so 0xA7 turns into 0x57.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x50);  // version 5
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string text;
    char hex[3];
    // Only the first 16 of the 20 digest bytes are used.
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

std::string monitorName(const MonitorFacts& monitor, std::size_t position) {
    if (!monitor.manufacturer.empty() && !monitor.model.empty())
        return monitor.manufacturer + " " + monitor.model;
    if (!monitor.connector.empty())
        return monitor.connector;
    return "Display " + std::to_string(position);
}

std::vector<ConnectedDisplay> connectedDisplaysOf(const std::vector<MonitorFacts>& monitors) {
    std::vector<ConnectedDisplay> displays;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const auto& monitor = monitors[i];
        if (monitor.model.empty() && monitor.connector.empty())
            continue;
        // Every connected monitor counts, also one left out for want of an id: it still shows the picture.
        const bool sameArea = std::any_of(monitors.begin(), monitors.end(), [&](const MonitorFacts& other) {
            // Compared by address, so a monitor never matches itself, while a second entry with
            // equal contents still does.
            return &other != &monitor && other.frame == monitor.frame;
        });
        ConnectedDisplay display;
        display.id = monitorUuid(monitor.manufacturer, monitor.model, monitor.connector);
        // The position counts skipped monitors too: the third monitor, telling only its model, is
        // "Display 3" even if the first was left out.
        display.name = monitorName(monitor, i + 1);
        display.frame = monitor.frame;
        display.workArea = monitor.workArea;
        display.mirrored = sameArea || monitor.drivesSeveralOutputs;
        displays.push_back(std::move(display));
    }
    return displays;
}

}  // namespace tarvello
