// The screens of the card stack; the last card of the stack is the one on top.
#pragma once

#include <string_view>
#include <vector>

namespace tarvello {

enum class Card { loading, activation, home, playlist, mediaPlayer };

constexpr std::string_view cardName(Card card) {
    switch (card) {
        case Card::loading:
            return "loading";
        case Card::activation:
            return "activation";
        case Card::home:
            return "home";
        case Card::playlist:
            return "playlist";
        case Card::mediaPlayer:
            return "mediaPlayer";
    }
    return "loading";
}

using CardStack = std::vector<Card>;

}  // namespace tarvello
