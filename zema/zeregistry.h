#pragma once
// The station registry of this computer: shared memory "ZEMA.ID.GENERATOR" under the lock
// "ZEMA.ID.GENERATOR.MUTEX", with station windows reached through cross-process endpoints.

#include <cstdint>
#include <memory>
#include <string>

#include "zema/stationmap.h"

// Opens (creating on first use) the registry shared by every station of this computer. Null
// when the shared memory or its lock cannot be had.
std::unique_ptr<StationMap> OpenStationRegistry(uint32_t slots);
// Tests give their processes a registry of their own so that parallel runs do not meet.
void SetStationRegistryName(const std::string& name);
// This computer's host id: its first IPv4 address outside 127/8 from its own host name, else
// bytes 2 to 5 of the first Ethernet adapter's hardware address, else 0.
uint32_t GetHostId();
