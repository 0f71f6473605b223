#pragma once
// The stand-in wireless network: one WLAN adapter connected to a named network, with a gateway
// and a local address, described by the environment variable QHD_STANDIN_WLAN. It lets the
// program reach a simulated unit on a loopback address as it would reach a unit on the air.
//
//   QHD_STANDIN_WLAN="network=DIRECT-GO-CAR;gateway=127.1.2.1;local=127.1.2.2"

#include "platform/net/net.h"

#include <optional>
#include <string>

namespace plat::net {

constexpr const char* kStandInWlanVariable = "QHD_STANDIN_WLAN";

// The network the text describes; nullopt with *error saying what is wrong. Every field is
// needed once; the network name may not be empty or hold ';'.
std::optional<FakeNetwork> ParseStandInWlan(const std::string& text, std::string* error);

// The stand-in chosen by the environment: nullopt when the variable is unset. A malformed
// variable gives a network without adapters or wireless service (never the machine's own),
// and says why on stderr once.
std::optional<FakeNetwork> StandInWlanFromEnvironment();

} // namespace plat::net
