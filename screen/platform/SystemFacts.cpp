/*
 * Gathers machine facts from system files and the host name call, and finds the default route's
 * interface. Reading starts from the defaults in SystemFacts and overwrites a fact only when its
 * source yields something. Host name and model text are cleaned before they are stored, while the
 * version is rebuilt from parsed numbers.
 */
#include "platform/SystemFacts.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/Utf8.h"

namespace tarvello {

namespace {

std::optional<std::string> readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Up to the first NUL or line end, without surrounding blanks; control characters become '?' and bytes that
// are not UTF-8 U+FFFD, so that the text can go into a JSON body.
std::string cleanLine(std::string text) {
    // The explicit length 3 keeps the NUL in the search set; without it the literal would end at
    // its first character and nothing would be cut.
    text = text.substr(0, text.find_first_of(std::string("\0\n\r", 3)));
    auto begin = text.find_first_not_of(" \t");
    auto end = text.find_last_not_of(" \t");
    text = begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
    for (char& c : text) {
        // The cast keeps bytes from 0x80 up from counting as negative where char is signed, so
        // UTF-8 sequences reach the repair below intact.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            c = '?';
    }
    return repairedUtf8(text);
}

}  // namespace

std::optional<std::string> osVersionFromOsRelease(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0)
            continue;
        std::string value = line.substr(11);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::vector<long> numbers;
        std::istringstream parts(value);
        std::string part;
        while (numbers.size() < 3 && std::getline(parts, part, '.')) {
            // Stops at the first part that is not a plain number, keeping those before it:
            // "12.x.3" gives 12 and then "12.0.0". At most nine digits fit a 32-bit long, so stol
            // cannot throw.
            if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 9)
                break;
            numbers.push_back(std::stol(part));
        }
        if (numbers.empty())
            return std::nullopt;
        while (numbers.size() < 3)
            numbers.push_back(0);
        return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
               std::to_string(numbers[2]);
    }
    return std::nullopt;
}

std::optional<std::string> defaultRouteInterface(const std::filesystem::path& procNetRoute) {
    std::ifstream in(procNetRoute);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags;
        // The extraction order follows the table's columns; a row with fewer than four fields is
        // skipped.
        if (!(fields >> name >> destination >> gateway >> flags))
            continue;
        // Destination 0.0.0.0 with the route "up" flag (0x1).
        if (destination == "00000000" && (std::strtoul(flags.c_str(), nullptr, 16) & 0x1))
            return name;
    }
    return std::nullopt;
}

SystemFacts SystemFacts::read(const SystemFactsPaths& paths) {
    SystemFacts facts;
    if (auto text = readText(paths.osRelease))
        facts.osVersion = osVersionFromOsRelease(*text).value_or("0.0.0");
    char host[256] = {};
    // The zeroed buffer and the size less one leave a terminator even if the name is truncated.
    if (gethostname(host, sizeof host - 1) == 0)
        facts.hostName = cleanLine(host);
    // The first source with text left after cleaning wins, so a blank product name falls through
    // to the device tree.
    for (const auto& path : {paths.dmiProductName, paths.deviceTreeModel}) {
        if (auto text = readText(path)) {
            auto model = cleanLine(*text);
            if (!model.empty()) {
                facts.hardwareModelIdentifier = model;
                break;
            }
        }
    }
    return facts;
}

}  // namespace tarvello
