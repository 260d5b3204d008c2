// Where the saved state lives between launches: one JSON document, replaced whole at each save.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace tarvello {

class SavedStateStore {
  public:
    virtual ~SavedStateStore() = default;

    // The document of the last save; nothing when none was ever saved, an error when one is there but cannot
    // be read.
    virtual Result<std::optional<std::string>> load() const = 0;
    // Replaces the document whole; true once the new one is durably in place. A failure leaves the previous
    // document in place. Saves come from one background thread at a time, never during load().
    virtual bool save(std::string_view document) = 0;
};

}  // namespace tarvello
