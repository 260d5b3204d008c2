/*
 * Builds the decode options on first use and shares them from then on.
 */
#include "service/ServiceRecords.h"

#include "base/DateFormats.h"

namespace tarvello {

const DecodeOptions& serviceDecodeOptions() {
    static const DecodeOptions options{DateDecoding::service(parseServiceDate)};
    return options;
}

}  // namespace tarvello
