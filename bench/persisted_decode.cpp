// Decoding time of a large saved state (about 5 MB): the restore at launch must stay far below 100 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fixtures/SavedStateFixture.h"
#include "model/PersistedData.h"

int main() {
    using namespace tarvello;
    const std::size_t targetBytes = 5 * 1024 * 1024;
    Result<std::string> bytes = encodePersistedData(fixtures::largeSavedState(targetBytes));
    if (!bytes) {
        std::fprintf(stderr, "encoding failed: %s\n", bytes.error().message.c_str());
        return 1;
    }

    constexpr int runs = 9;
    std::vector<double> millis;
    std::size_t items = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        Result<PersistedData> data = decodePersistedData(*bytes);
        auto stop = std::chrono::steady_clock::now();
        if (!data) {
            std::fprintf(stderr, "decoding failed: %s\n", data.error().message.c_str());
            return 1;
        }
        items = data->itemsById.size();
        millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(millis.begin(), millis.end());
    std::printf("persisted_decode: %.2f MB, %zu items, median %.1f ms (min %.1f, max %.1f) over %d runs\n",
                static_cast<double>(bytes->size()) / (1024.0 * 1024.0), items, millis[runs / 2],
                millis.front(), millis.back(), runs);
    return 0;
}
