// The one way the remote writes JSON for the control page: compact, the keys of every object in ascending
// byte order, "/" escaped as "\/", and only finite numbers. Equal values give equal bytes, so texts can be
// compared to tell whether anything the page shows has changed.
#pragma once

#include <string>

#include "base/JsonCodec.h"
#include "base/Result.h"

namespace tarvello {

// An error for a value that JSON cannot carry (a non-finite number, binary data). Text that is not valid
// UTF-8 is written with each bad sequence replaced by U+FFFD.
Result<std::string> writeCanonicalJson(const Json& value);

}  // namespace tarvello
