#pragma once
// Whom a --listen address lets in. RFC 2217 has no authentication: whoever
// reaches the port drives the board.
#include "sim/net_server.h"

namespace sim {

// The loopback address, which --listen PORT serves.
inline constexpr const char* kLoopbackHost = "127.0.0.1";

// True unless every address the host stands for is a loopback address: an
// unspecified address (0.0.0.0, ::, no host at all), a LAN address or a name
// that resolves to one. A host that does not resolve counts as reachable;
// the listen then fails and says why.
bool ReachableFromOtherMachines(const ListenAddress& address);

}  // namespace sim
