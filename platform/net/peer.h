#pragma once
// Addresses of a connected TCP socket.

#include "platform/net/net.h"

namespace plat::net {

// The remote end's IPv4 address and port; false when the socket is not connected.
bool PeerAddress(const TcpSocket& socket, Ipv4* address, uint16_t* port);

} // namespace plat::net
