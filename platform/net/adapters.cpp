#include "platform/net/net.h"
#include "platform/net/route_table.h"
#include "platform/net/wlan_backend.h"
#include "platform/net/wlan_standin.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>

namespace plat::net {

namespace {

std::mutex gFakeMutex;
std::optional<FakeNetwork> gFake;

Ipv4 FromSockaddr(const sockaddr* sa) {
    Ipv4 out{};
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    std::memcpy(out.data(), &in->sin_addr.s_addr, 4);
    return out;
}

// Takes the lowest byte first: the table text 0101A8C0 becomes 192.168.1.1.
Ipv4 FromRouteHex(unsigned long value) {
    // The table prints the address as a host-order number of network-order bytes.
    Ipv4 out{};
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    return out;
}

// The reference lasts only until the next adapter is added, because push_back may move the
// elements. ListAdapters therefore fetches it anew for each entry.
Adapter& AdapterNamed(std::vector<Adapter>& list, const std::string& name) {
    auto it = std::find_if(list.begin(), list.end(), [&](const Adapter& a) { return a.name == name; });
    if (it != list.end())
        return *it;
    Adapter a;
    a.name = name;
    a.description = name;
    list.push_back(a);
    return list.back();
}

} // namespace

std::vector<std::pair<std::string, Ipv4>> ParseDefaultGateways(const std::string& routeTable) {
    constexpr unsigned kRouteGateway = 0x2; // RTF_GATEWAY
    std::vector<std::pair<std::string, Ipv4>> out;
    std::istringstream in(routeTable);
    std::string line;
    std::getline(in, line); // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refCount, use, metric, mask;
        // Lines with fewer than eight columns are skipped, as are those whose numbers do not parse
        // below.
        if (!(fields >> iface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        unsigned long dest = 0, gw = 0, fl = 0, msk = 0;
        try {
            dest = std::stoul(destination, nullptr, 16);
            gw = std::stoul(gateway, nullptr, 16);
            fl = std::stoul(flags, nullptr, 16);
            msk = std::stoul(mask, nullptr, 16);
        } catch (...) {
            continue;
        }
        // Only a default route through a gateway counts: flags 0003 contain the 0x2 bit, while
        // 0001 does not.
        if (dest == 0 && msk == 0 && (fl & kRouteGateway))
            out.emplace_back(iface, FromRouteHex(gw));
    }
    return out;
}

std::vector<Adapter> ListAdapters() {
    {
        std::lock_guard<std::mutex> lock(gFakeMutex);
        if (gFake)
            return gFake->adapters;
    }
    if (auto standIn = StandInWlanFromEnvironment())
        return standIn->adapters;
    std::vector<Adapter> list;
    ifaddrs* head = nullptr;
    if (getifaddrs(&head) != 0)
        return list;
    for (ifaddrs* ifa = head; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_name)
            continue;
        // Done before the address check, so an interface without any address is still listed.
        Adapter& a = AdapterNamed(list, ifa->ifa_name);
        if (!ifa->ifa_addr)
            continue;
        if (ifa->ifa_addr->sa_family == AF_INET) {
            a.addresses.push_back(FromSockaddr(ifa->ifa_addr));
            a.masks.push_back(ifa->ifa_netmask ? FromSockaddr(ifa->ifa_netmask) : Ipv4{});
        } else if (ifa->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
            // Limited to the six bytes an Adapter can hold; longer link addresses are cut.
            a.hardwareAddressLength = std::min<size_t>(ll->sll_halen, a.hardwareAddress.size());
            std::memcpy(a.hardwareAddress.data(), ll->sll_addr, a.hardwareAddressLength);
        }
    }
    freeifaddrs(head);

    std::ifstream routes("/proc/net/route");
    std::stringstream text;
    text << routes.rdbuf();
    for (const auto& [iface, gateway] : ParseDefaultGateways(text.str())) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Adapter& a) { return a.name == iface; });
        if (it != list.end() && it->gateway == Ipv4{})
            it->gateway = gateway;
    }
    return list;
}

std::optional<std::vector<WlanInterface>> ListWlanInterfaces() {
    {
        std::lock_guard<std::mutex> lock(gFakeMutex);
        // The fake's wlan may itself be nullopt, which reports the wireless service as unavailable
        // instead of falling through to the real query.
        if (gFake)
            return gFake->wlan;
    }
    if (auto standIn = StandInWlanFromEnvironment())
        return standIn->wlan;
    return QueryNl80211();
}

// Passing nullopt removes the fake, and later calls use the other sources again.
void SetFakeNetwork(std::optional<FakeNetwork> network) {
    std::lock_guard<std::mutex> lock(gFakeMutex);
    gFake = std::move(network);
}

} // namespace plat::net
