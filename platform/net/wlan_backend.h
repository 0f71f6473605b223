#pragma once
// Wireless interfaces from the kernel (nl80211); kept apart so tests feed the parsers bytes.

#include "platform/net/net.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat::net {

// Wireless interfaces with the networks in the kernel's scan cache; nothing is sent on air.
std::optional<std::vector<WlanInterface>> QueryNl80211();

// The network name (SSID element, id 0) of a beacon's information elements; empty when absent
// or when an element runs past the end.
std::string SsidFromInformationElements(const uint8_t* elements, size_t length);

} // namespace plat::net
