// The screen's one summary of its connection to the service, as the network monitor publishes it and the
// presentation reads it (no loading indicator over a missing file while offline).
#pragma once

namespace tarvello {

enum class ConnectionStatus { connected, disconnected, offline, down, error, storageFull };

}  // namespace tarvello
