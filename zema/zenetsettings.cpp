/*
 * Looks each setting up again on every call and keeps no copy here, falling back to the closed
 * choice: mode off, loopback, no remote loading.
 */
#include "zema/zenetsettings.h"

#include <string>

#include "base/settings.h"

namespace {

constexpr plat::net::Ipv4 kLoopback{127, 0, 0, 1};

} // namespace

bool NetworkModeEnabled() {
    return GetRegistryInt(u"ZEMaNetworkMode", 0) == 1;
}

plat::net::Ipv4 NetInterfaceAddress() {
    char16_t text[64] = u"";
    GetRegistryString(u"ZEMaNetInterface", text, 64);
    std::string narrow;
    for (const char16_t* p = text; *p; ++p) {
        // The cast below keeps only the low byte, so U+0131 would turn into the digit '1'.
        if (*p > 0x7F)
            return kLoopback;
        narrow.push_back(static_cast<char>(*p));
    }
    plat::net::Ipv4 address{};
    if (narrow.empty() || !plat::net::ParseIpv4(narrow, &address))
        return kLoopback;
    return address;
}

bool RemoteLoadAllowed() {
    return GetRegistryInt(u"ZEMaAllowRemoteLoad", 0) == 1;
}
