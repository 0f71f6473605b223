#pragma once
// Settings of the engine's network mode, read from the program's settings store.
//   ZEMaNetworkMode      1: stations of this computer talk to other computers (default 0)
//   ZEMaNetInterface     IPv4 address of the interface that the station server and discovery
//                        use (default "127.0.0.1", so nothing is reachable from outside unless
//                        the user names an interface)
//   ZEMaAllowRemoteLoad  1: stations of other computers may load modules and effect libraries
//                        here (default 0)

#include "platform/net/net.h"

bool NetworkModeEnabled();
// The configured interface address; loopback when unset or not a dotted IPv4 address.
plat::net::Ipv4 NetInterfaceAddress();
bool RemoteLoadAllowed();
