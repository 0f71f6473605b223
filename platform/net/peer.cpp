/*
 * Asks the kernel for the remote end of a socket and copies out whichever of address and port the
 * caller wants; both stay untouched when it returns false.
 */
#include "platform/net/peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace plat::net {

bool PeerAddress(const TcpSocket& socket, Ipv4* address, uint16_t* port) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (::getpeername(socket.Handle(), reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        sa.sin_family != AF_INET)
        return false;
    if (address)
        std::memcpy(address->data(), &sa.sin_addr.s_addr, 4);
    if (port)
        *port = ntohs(sa.sin_port);
    return true;
}

} // namespace plat::net
