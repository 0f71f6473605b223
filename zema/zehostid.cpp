/*
 * Derives a 32-bit host number from the first non-loopback IPv4 address that the machine's own
 * name resolves to. Failing that, it uses part of the first Ethernet hardware address; 0 means
 * neither source gave a number.
 */
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "zema/zeregistry.h"

uint32_t GetHostId() {
    char name[1025] = {};
    if (::gethostname(name, sizeof name - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo* list = nullptr;
        if (::getaddrinfo(name, nullptr, &hints, &list) == 0) {
            uint32_t found = 0;
            for (addrinfo* a = list; a && !found; a = a->ai_next) {
                const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
                uint8_t bytes[4];
                std::memcpy(bytes, &sin->sin_addr, 4);
                // Hosts files often map the machine's name to 127.x.x.x, which would give
                // different hosts the same number.
                if (bytes[0] == 127)
                    continue;
                std::memcpy(&found, bytes, 4); // network-order bytes read as little-endian
            }
            ::freeaddrinfo(list);
            if (found)
                return found;
        }
    }
    ifaddrs* ifs = nullptr;
    uint32_t id = 0;
    if (::getifaddrs(&ifs) == 0) {
        for (ifaddrs* i = ifs; i; i = i->ifa_next) {
            // getifaddrs leaves ifa_addr null for an interface without an address.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET)
                continue;
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            if (ll->sll_hatype != ARPHRD_ETHER || ll->sll_halen != 6)
                continue;
            // Drops the first two of six bytes: 02:00:11:22:33:44 gives 0x44332211 on a
            // little-endian machine.
            std::memcpy(&id, ll->sll_addr + 2, 4);
            break;
        }
        ::freeifaddrs(ifs);
    }
    return id;
}
