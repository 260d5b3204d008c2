// The service side of a quick first start: the first sync reply carries a one-off event that the screen arms
// for the first whole minute a few seconds after that reply, and later replies keep it as it was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>

#include "base/Calendar.h"
#include "fixtures/FakeService.h"
#include "model/ScheduledEvent.h"
#include "service/ServiceRecords.h"
#include "service/SyncApply.h"
#include "service/SyncRecords.h"

namespace tarvello::testing {
namespace {

// When the screen would start the event of that id in a "/sync/" reply; nothing when it carries none.
std::optional<Date> occurrenceIn(httplib::Client& client, const std::string& id, Date now) {
    const auto reply = client.Get("/api/sync/");
    if (!reply || reply->status != 200)
        return std::nullopt;
    const auto decoded =
        decodeFromJson<SyncDataResult>(nlohmann::json::parse(reply->body), serviceDecodeOptions());
    if (!decoded.ok())
        return std::nullopt;
    for (const ScheduledEvent& event : syncDataContent(decoded.value()).events) {
        if (event.id() == id && event.playlistId() == "playlist-demo")
            return nextOccurrence(event, now, Calendar::current());
    }
    return std::nullopt;
}

TEST(FirstSyncEvent, StartsThePlaylistAtTheFirstWholeMinuteAFewSecondsAfterTheFirstSync) {
    FakeService service;
    service.startAfterFirstSync("playlist-demo", 3);
    httplib::Client client(service.origin());
    const Date asked = Date::fromUnix(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    const auto first = occurrenceIn(client, "event-first-sync", asked);
    ASSERT_TRUE(first);
    const double lead = first->secondsSince(asked);
    EXPECT_GE(lead, 3);
    EXPECT_LT(lead, 3 + 60 + 1);
    EXPECT_EQ(std::fmod(first->unixTime(), 60.0), 0.0) << "not a whole minute";
    EXPECT_EQ(occurrenceIn(client, "event-first-sync", asked), first) << "a later sync moved it";
}

}  // namespace
}  // namespace tarvello::testing
