#pragma once
// Reading the kernel's IPv4 routing table (/proc/net/route); kept apart so tests feed it text.

#include "platform/net/net.h"

#include <string>
#include <utility>
#include <vector>

namespace plat::net {

// Default routes (destination and mask 0.0.0.0, gateway flag set) in table order:
// interface name and gateway address.
std::vector<std::pair<std::string, Ipv4>> ParseDefaultGateways(const std::string& routeTable);

} // namespace plat::net
