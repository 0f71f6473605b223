#include "platform/net/wlan_backend.h"

#include <linux/nl80211.h>
#include <netlink/genl/ctrl.h>
#include <netlink/genl/genl.h>
#include <netlink/netlink.h>

#include <algorithm>
#include <memory>

namespace plat::net {

namespace {

struct SocketDeleter {
    void operator()(nl_sock* s) const { nl_socket_free(s); }
};
using NlSocket = std::unique_ptr<nl_sock, SocketDeleter>;

struct MsgDeleter {
    void operator()(nl_msg* m) const { nlmsg_free(m); }
};

struct InterfaceEntry {
    std::string name;
    uint32_t index = 0;
    uint32_t type = 0;
};

int OnInterface(nl_msg* msg, void* arg) {
    auto* list = static_cast<std::vector<InterfaceEntry>*>(arg);
    auto* header = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(msg)));
    nlattr* attrs[NL80211_ATTR_MAX + 1] = {};
    nla_parse(attrs, NL80211_ATTR_MAX, genlmsg_attrdata(header, 0), genlmsg_attrlen(header, 0), nullptr);
    if (!attrs[NL80211_ATTR_IFNAME] || !attrs[NL80211_ATTR_IFINDEX])
        return NL_SKIP;
    InterfaceEntry e;
    e.name = nla_get_string(attrs[NL80211_ATTR_IFNAME]);
    e.index = nla_get_u32(attrs[NL80211_ATTR_IFINDEX]);
    if (attrs[NL80211_ATTR_IFTYPE])
        e.type = nla_get_u32(attrs[NL80211_ATTR_IFTYPE]);
    list->push_back(e);
    return NL_SKIP;
}

int OnScanEntry(nl_msg* msg, void* arg) {
    auto* wlan = static_cast<WlanInterface*>(arg);
    auto* header = static_cast<genlmsghdr*>(nlmsg_data(nlmsg_hdr(msg)));
    nlattr* attrs[NL80211_ATTR_MAX + 1] = {};
    nla_parse(attrs, NL80211_ATTR_MAX, genlmsg_attrdata(header, 0), genlmsg_attrlen(header, 0), nullptr);
    if (!attrs[NL80211_ATTR_BSS])
        return NL_SKIP;
    nlattr* bss[NL80211_BSS_MAX + 1] = {};
    if (nla_parse_nested(bss, NL80211_BSS_MAX, attrs[NL80211_ATTR_BSS], nullptr) != 0)
        return NL_SKIP;
    if (!bss[NL80211_BSS_INFORMATION_ELEMENTS])
        return NL_SKIP;
    std::string ssid = SsidFromInformationElements(
        static_cast<const uint8_t*>(nla_data(bss[NL80211_BSS_INFORMATION_ELEMENTS])),
        static_cast<size_t>(nla_len(bss[NL80211_BSS_INFORMATION_ELEMENTS])));
    if (ssid.empty())
        return NL_SKIP;
    if (bss[NL80211_BSS_STATUS]) {
        uint32_t status = nla_get_u32(bss[NL80211_BSS_STATUS]);
        if (status == NL80211_BSS_STATUS_ASSOCIATED || status == NL80211_BSS_STATUS_IBSS_JOINED) {
            wlan->connected = true;
            wlan->connectedNetwork = ssid;
        }
    }
    auto& nets = wlan->availableNetworks;
    if (std::find(nets.begin(), nets.end(), ssid) == nets.end())
        nets.push_back(ssid);
    return NL_SKIP;
}

bool Dump(nl_sock* sock, int family, uint8_t command, uint32_t ifindex, nl_recvmsg_msg_cb_t handler,
          void* arg) {
    std::unique_ptr<nl_msg, MsgDeleter> msg(nlmsg_alloc());
    if (!msg)
        return false;
    if (!genlmsg_put(msg.get(), NL_AUTO_PORT, NL_AUTO_SEQ, family, 0, NLM_F_DUMP, command, 0))
        return false;
    if (ifindex != 0 && nla_put_u32(msg.get(), NL80211_ATTR_IFINDEX, ifindex) != 0)
        return false;
    if (nl_socket_modify_cb(sock, NL_CB_VALID, NL_CB_CUSTOM, handler, arg) != 0)
        return false;
    if (nl_send_auto(sock, msg.get()) < 0)
        return false;
    return nl_recvmsgs_default(sock) >= 0;
}

} // namespace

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
    NlSocket sock(nl_socket_alloc());
    if (!sock || genl_connect(sock.get()) != 0)
        return std::nullopt;
    int family = genl_ctrl_resolve(sock.get(), "nl80211");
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
