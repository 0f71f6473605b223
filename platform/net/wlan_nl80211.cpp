/*
 * Asks the kernel for its wireless interfaces and cached scan results over generic netlink, with
 * the libnl functions looked up at run time. A query resolves the nl80211 family, dumps the
 * interfaces into a list and then dumps the scan cache once for each client interface, all over
 * one socket. Dump installs a callback and receives the reply before it returns, so the callbacks
 * fill objects owned by the caller on the same thread, without locking. The shared function table
 * must be complete before a query uses it.
 */
#include "platform/net/wlan_backend.h"

#include "base/system_library.h"

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>

#include <algorithm>
#include <memory>

namespace plat::net {

namespace {

// libnl is opened with the first wireless query, not at the program's start.
struct NlApi {
    // decltype takes the signatures from the libnl headers without referring to the functions
    // themselves, so these members need no link to the library.
    decltype(&nl_socket_alloc) nlSocketAlloc;
    decltype(&nl_socket_free) nlSocketFree;
    decltype(&genl_connect) genlConnect;
    decltype(&genl_ctrl_resolve) genlCtrlResolve;
    decltype(&nlmsg_alloc) nlmsgAlloc;
    decltype(&nlmsg_free) nlmsgFree;
    decltype(&nlmsg_data) nlmsgData;
    decltype(&nlmsg_hdr) nlmsgHdr;
    decltype(&genlmsg_put) genlmsgPut;
    decltype(&genlmsg_attrdata) genlmsgAttrdata;
    decltype(&genlmsg_attrlen) genlmsgAttrlen;
    decltype(&nla_parse) nlaParse;
    decltype(&nla_parse_nested) nlaParseNested;
    decltype(&nla_data) nlaData;
    decltype(&nla_len) nlaLen;
    decltype(&nla_get_string) nlaGetString;
    decltype(&nla_get_u32) nlaGetU32;
    decltype(&nla_put_u32) nlaPutU32;
    decltype(&nl_socket_modify_cb) nlSocketModifyCb;
    decltype(&nl_send_auto) nlSendAuto;
    decltype(&nl_recvmsgs_default) nlRecvmsgsDefault;
    bool complete;
};

const NlApi& Nl() {
    // Runs once, on the first call, even with several threads. The outcome stays for the life of
    // the process, so a failed lookup is not tried again.
    static const NlApi api = [] {
        // The generic-netlink library brings libnl itself as its dependency.
        SystemLibrary lib(QHD_NL_GENL_SONAME);
        // The values fill the members by position: a new function needs its entry at the same
        // place in both lists. The final false is replaced once all lookups are done.
        NlApi a{lib.Get<decltype(nl_socket_alloc)>("nl_socket_alloc"),
                lib.Get<decltype(nl_socket_free)>("nl_socket_free"),
                lib.Get<decltype(genl_connect)>("genl_connect"),
                lib.Get<decltype(genl_ctrl_resolve)>("genl_ctrl_resolve"),
                lib.Get<decltype(nlmsg_alloc)>("nlmsg_alloc"),
                lib.Get<decltype(nlmsg_free)>("nlmsg_free"),
                lib.Get<decltype(nlmsg_data)>("nlmsg_data"),
                lib.Get<decltype(nlmsg_hdr)>("nlmsg_hdr"),
                lib.Get<decltype(genlmsg_put)>("genlmsg_put"),
                lib.Get<decltype(genlmsg_attrdata)>("genlmsg_attrdata"),
                lib.Get<decltype(genlmsg_attrlen)>("genlmsg_attrlen"),
                lib.Get<decltype(nla_parse)>("nla_parse"),
                lib.Get<decltype(nla_parse_nested)>("nla_parse_nested"),
                lib.Get<decltype(nla_data)>("nla_data"),
                lib.Get<decltype(nla_len)>("nla_len"),
                lib.Get<decltype(nla_get_string)>("nla_get_string"),
                lib.Get<decltype(nla_get_u32)>("nla_get_u32"),
                lib.Get<decltype(nla_put_u32)>("nla_put_u32"),
                lib.Get<decltype(nl_socket_modify_cb)>("nl_socket_modify_cb"),
                lib.Get<decltype(nl_send_auto)>("nl_send_auto"),
                lib.Get<decltype(nl_recvmsgs_default)>("nl_recvmsgs_default"),
                false};
        a.complete = lib.Complete();
        return a;
    }();
    return api;
}

struct SocketDeleter {
    void operator()(nl_sock* s) const { Nl().nlSocketFree(s); }
};
using NlSocket = std::unique_ptr<nl_sock, SocketDeleter>;

struct MsgDeleter {
    void operator()(nl_msg* m) const { Nl().nlmsgFree(m); }
};

struct InterfaceEntry {
    std::string name;
    uint32_t index = 0;
    uint32_t type = 0;
};

// Runs for each interface message of the first dump. Attributes may be absent, which leaves their
// slots null. Without a type the entry keeps 0, which is neither station nor P2P client, so
// QueryNl80211 passes over it.
int OnInterface(nl_msg* msg, void* arg) {
    auto* list = static_cast<std::vector<InterfaceEntry>*>(arg);
    auto* header = static_cast<genlmsghdr*>(Nl().nlmsgData(Nl().nlmsgHdr(msg)));
    nlattr* attrs[NL80211_ATTR_MAX + 1] = {};
    Nl().nlaParse(attrs, NL80211_ATTR_MAX, Nl().genlmsgAttrdata(header, 0), Nl().genlmsgAttrlen(header, 0),
                  nullptr);
    if (!attrs[NL80211_ATTR_IFNAME] || !attrs[NL80211_ATTR_IFINDEX])
        return NL_SKIP;
    InterfaceEntry e;
    e.name = Nl().nlaGetString(attrs[NL80211_ATTR_IFNAME]);
    e.index = Nl().nlaGetU32(attrs[NL80211_ATTR_IFINDEX]);
    if (attrs[NL80211_ATTR_IFTYPE])
        e.type = Nl().nlaGetU32(attrs[NL80211_ATTR_IFTYPE]);
    list->push_back(e);
    return NL_SKIP;
}

int OnScanEntry(nl_msg* msg, void* arg) {
    auto* wlan = static_cast<WlanInterface*>(arg);
    auto* header = static_cast<genlmsghdr*>(Nl().nlmsgData(Nl().nlmsgHdr(msg)));
    nlattr* attrs[NL80211_ATTR_MAX + 1] = {};
    Nl().nlaParse(attrs, NL80211_ATTR_MAX, Nl().genlmsgAttrdata(header, 0), Nl().genlmsgAttrlen(header, 0),
                  nullptr);
    if (!attrs[NL80211_ATTR_BSS])
        return NL_SKIP;
    nlattr* bss[NL80211_BSS_MAX + 1] = {};
    if (Nl().nlaParseNested(bss, NL80211_BSS_MAX, attrs[NL80211_ATTR_BSS], nullptr) != 0)
        return NL_SKIP;
    if (!bss[NL80211_BSS_INFORMATION_ELEMENTS])
        return NL_SKIP;
    std::string ssid = SsidFromInformationElements(
        static_cast<const uint8_t*>(Nl().nlaData(bss[NL80211_BSS_INFORMATION_ELEMENTS])),
        static_cast<size_t>(Nl().nlaLen(bss[NL80211_BSS_INFORMATION_ELEMENTS])));
    // Nameless entries are dropped before their status is read, so they neither join the list nor
    // mark the interface as connected.
    if (ssid.empty())
        return NL_SKIP;
    if (bss[NL80211_BSS_STATUS]) {
        uint32_t status = Nl().nlaGetU32(bss[NL80211_BSS_STATUS]);
        if (status == NL80211_BSS_STATUS_ASSOCIATED || status == NL80211_BSS_STATUS_IBSS_JOINED) {
            wlan->connected = true;
            wlan->connectedNetwork = ssid;
        }
    }
    auto& nets = wlan->availableNetworks;
    // Several access points can carry the same network name; it is listed once.
    if (std::find(nets.begin(), nets.end(), ssid) == nets.end())
        nets.push_back(ssid);
    return NL_SKIP;
}

bool Dump(nl_sock* sock, int family, uint8_t command, uint32_t ifindex, nl_recvmsg_msg_cb_t handler,
          void* arg) {
    std::unique_ptr<nl_msg, MsgDeleter> msg(Nl().nlmsgAlloc());
    if (!msg)
        return false;
    if (!Nl().genlmsgPut(msg.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, command, 0))
        return false;
    if (ifindex != 0 && Nl().nlaPutU32(msg.get(), NL80211_ATTR_IFINDEX, ifindex) != 0)
        return false;
    // Replaces the handler of the previous dump on this socket, so it must be set before the reply
    // is read. arg has to stay alive until the receive call returns.
    if (Nl().nlSocketModifyCb(sock, NL_CB_VALID, NL_CB_CUSTOM, handler, arg) != 0)
        return false;
    if (Nl().nlSendAuto(sock, msg.get()) < 0)
        return false;
    // A dump reply is a series of messages; this call hands the valid ones to the handler and
    // returns after the closing one.
    return Nl().nlRecvmsgsDefault(sock) >= 0;
}

} // namespace

// Each element is an id byte, a length byte and that many data bytes. For the hex bytes 01 02 82
// 84 00 03 43 61 72 the first element moves pos to 4; there the id is 0 and 4 + 2 + 3 = 9 fits the
// length of 9, so the result is "Car". With a length of 8 the same element would overrun and give
// an empty name.
std::string SsidFromInformationElements(const uint8_t* elements, size_t length) {
    size_t pos = 0;
    while (pos + 2 <= length) {
        uint8_t id = elements[pos];
        size_t len = elements[pos + 1];
        if (pos + 2 + len > length)
            return {};
        if (id == 0)
            return std::string(reinterpret_cast<const char*>(elements + pos + 2), len);
        pos += 2 + len;
    }
    return {};
}

std::optional<std::vector<WlanInterface>> QueryNl80211() {
    // No value means that the wireless state could not be read; an empty list means that it was
    // read and held no client interface.
    if (!Nl().complete)
        return std::nullopt;
    NlSocket sock(Nl().nlSocketAlloc());
    if (!sock || Nl().genlConnect(sock.get()) != 0)
        return std::nullopt;
    int family = Nl().genlCtrlResolve(sock.get(), "nl80211");
    if (family < 0)
        return std::nullopt;
    std::vector<InterfaceEntry> entries;
    if (!Dump(sock.get(), family, NL80211_CMD_GET_INTERFACE, 0, OnInterface, &entries))
        return std::nullopt;

    std::vector<WlanInterface> out;
    for (const auto& e : entries) {
        if (e.type != NL80211_IFTYPE_STATION && e.type != NL80211_IFTYPE_P2P_CLIENT)
            continue;
        WlanInterface w;
        w.name = e.name;
        w.description = e.name;
        // A failed dump leaves the interface without networks: it is then simply not connected.
        Dump(sock.get(), family, NL80211_CMD_GET_SCAN, e.index, OnScanEntry, &w);
        out.push_back(std::move(w));
    }
    return out;
}

} // namespace plat::net
