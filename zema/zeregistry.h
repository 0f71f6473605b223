#pragma once
// The station registry of this computer and the station windows it posts to.

#include <cstdint>
#include <memory>

#include "platform/window/types.h"
#include "zema/stationmap.h"

// Opens (creating on first use) the registry shared by every station of this computer.
std::unique_ptr<StationMap> OpenStationRegistry(uint32_t slots);
// The 32-bit handle other stations use to reach a station window.
uint32_t StationWindowHandle(plat::Hwnd window);
// This computer's host id: its first IPv4 address outside 127/8 from its own host name, else
// bytes 2 to 5 of the first Ethernet adapter's hardware address, else 0.
uint32_t GetHostId();
