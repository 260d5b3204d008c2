// Everything that survives a restart, saved whole as one JSON record (media files live in the media cache).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/JsonCodec.h"
#include "base/Result.h"
#include "model/Account.h"
#include "model/Media.h"
#include "model/Playlist.h"
#include "model/ScheduledEvent.h"
#include "model/Screen.h"
#include "model/Theme.h"

namespace tarvello {

struct PersistedData {
    Screen screen{};
    std::optional<Account> account{};
    std::map<std::string, Playlist> playlistsById{};
    std::map<std::string, PlaylistItem> itemsById{};
    std::map<std::string, Media> mediaById{};
    std::vector<ScheduledEvent> events{};
    Theme theme{};
    // The playlist that was on screen in the media player when the state was saved.
    std::optional<std::string> autoStartPlaylistId{};

    // No identity, no account, no content, the empty theme.
    static PersistedData empty() { return PersistedData{}; }

    bool operator==(const PersistedData&) const = default;

    template <class Self, class Fields>
    static void jsonFields(Self& self, Fields& fields) {
        fields.required("screen", self.screen);
        fields.optional("account", self.account);
        fields.required("playlistsById", self.playlistsById);
        fields.required("itemsById", self.itemsById);
        fields.required("mediaById", self.mediaById);
        fields.required("events", self.events);
        fields.required("theme", self.theme);
        fields.optional("autoStartPlaylistId", self.autoStartPlaylistId);
    }
};

// The saved bytes (compact JSON, dates as numbers). Fails on a value that JSON cannot hold (a non-finite
// number); the caller then keeps the previous saved state.
Result<std::string> encodePersistedData(const PersistedData& data);
// Any failure (malformed JSON, a required member missing, a nested record that does not decode) is an
// error; the caller starts from PersistedData::empty().
Result<PersistedData> decodePersistedData(std::string_view bytes);

}  // namespace tarvello
