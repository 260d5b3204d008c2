// The commands through which the service link changes the state: the stages of a sync, the answer of an
// enrollment poll and the reply to a status report.
#include "engine/AppStateParts.h"

namespace tarvello {

namespace {

// Removes what a report carried; plays counted while it was under way stay for the next one.
void subtractSent(Published<std::map<std::string, std::int64_t>>& counts,
                  const std::map<std::string, std::int64_t>& sent) {
    counts.mutate([&](std::map<std::string, std::int64_t>& current) {
        for (const auto& [id, plays] : sent) {
            auto found = current.find(id);
            if (found == current.end())
                continue;
            found->second -= plays;
            if (found->second <= 0)
                current.erase(found);
        }
    });
}

}  // namespace

void AppState::applySyncAccountStage(SyncAccountStage stage) {
    account = std::move(stage.account);
    // Observers see the name, the version and the orientation change one after the other.
    Screen updated = screen.get();
    updated.name = std::move(stage.screenName);
    screen = updated;
    updated.version = stage.screenVersion;
    screen = updated;
    updated.orientation = stage.screenOrientation;
    screen = updated;
    if (stage.theme)
        theme = std::move(*stage.theme);
    persist();
}

void AppState::applySyncPlaylistStage(SyncPlaylistStage stage) {
    playlistsById = std::move(stage.playlistsById);
    itemsById = std::move(stage.itemsById);
    events = std::move(stage.events);
    scheduleEvents();
    persist();
}

void AppState::applySyncMediaStage(std::map<std::string, Media> media) {
    mediaById = std::move(media);
    persist();
}

void AppState::markMediaCached(const std::string& mediaId, std::optional<bool> subtitleCached) {
    mediaById.mutate([&](std::map<std::string, Media>& media) {
        auto found = media.find(mediaId);
        if (found == media.end())
            return;
        CacheableMedia* record = found->second.cacheable();
        if (!record)
            return;
        record->isCached = true;
        if (subtitleCached)
            record->isSubtitleCached = *subtitleCached;
    });
}

void AppState::applyEnrollmentReply(const EnrollmentReply& reply) {
    Screen identified = screen.get();
    identified.id = reply.screenId;
    identified.activationCode = reply.activationCode;
    identified.name = reply.name;
    screen = identified;
    if (reply.activated) {
        activated = true;
        // Pairing, or the loading screen that a refused status report left, gives way to home.
        const CardStack& stack = cards();
        if (!stack.empty() && (stack.front() == Card::activation || stack.front() == Card::loading))
            setCards({Card::home});
    } else {
        activated = false;
        setCards({Card::activation});
        theme = Theme{};
        Screen reset = screen.get();
        reset.version = 0;
        screen = reset;
    }
    persist();
}

void AppState::applyStatusReply(const ReportedPlays& sent) {
    subtractSent(mediaPlayCountById, sent.media);
    subtractSent(externalMediaPlayCountById, sent.externalMedia);
}

}  // namespace tarvello
