/*
 * Turns a short text of name=value fields into a simulated network with one adapter and one
 * connected wireless interface of the same name. The environment lookup feeds the variable to the
 * parser on each call and separates three outcomes: unset gives no value, valid text gives the
 * described network, and malformed text gives an empty network. Only the record of messages
 * already printed is kept between calls, under a mutex.
 */
#include "platform/net/wlan_standin.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

namespace plat::net {

namespace {

constexpr const char* kAdapterName = "standin0";

} // namespace

std::optional<FakeNetwork> ParseStandInWlan(const std::string& text, std::string* error) {
    std::optional<std::string> network;
    std::optional<Ipv4> gateway, local;
    std::istringstream in(text);
    std::string field;
    // Empty fields are skipped, so a trailing or doubled ';' does no harm.
    while (std::getline(in, field, ';')) {
        if (field.empty())
            continue;
        const size_t equals = field.find('=');
        if (equals == std::string::npos) {
            *error = "'" + field + "' is not name=value";
            return std::nullopt;
        }
        // The split is at the first '=', so a network name may itself contain '='.
        const std::string name = field.substr(0, equals), value = field.substr(equals + 1);
        if (name == "network") {
            if (network) {
                *error = "network is given twice";
                return std::nullopt;
            }
            if (value.empty()) {
                *error = "the network name is empty";
                return std::nullopt;
            }
            network = value;
        } else if (name == "gateway" || name == "local") {
            // Both addresses share the same checks; an optional that is already filled reveals a
            // repeated field.
            std::optional<Ipv4>& slot = name == "gateway" ? gateway : local;
            if (slot) {
                *error = name + " is given twice";
                return std::nullopt;
            }
            Ipv4 address{};
            if (!ParseIpv4(value, &address)) {
                *error = name + " '" + value + "' is not an IPv4 address";
                return std::nullopt;
            }
            slot = address;
        } else {
            *error = "unknown field '" + name + "' (network, gateway and local are known)";
            return std::nullopt;
        }
    }
    // Reports the first missing field in the order network, gateway, local, and makes the
    // dereferences below valid.
    for (const auto& [missing, name] :
         {std::pair{!network, "network"}, std::pair{!gateway, "gateway"}, std::pair{!local, "local"}}) {
        if (missing) {
            *error = std::string(name) + " is missing";
            return std::nullopt;
        }
    }
    FakeNetwork out;
    Adapter adapter;
    adapter.name = adapter.description = kAdapterName;
    adapter.addresses = {*local};
    adapter.masks = {{255, 255, 255, 0}};
    adapter.gateway = *gateway;
    out.adapters = {adapter};
    WlanInterface wlan;
    wlan.name = wlan.description = kAdapterName;
    wlan.connected = true;
    wlan.connectedNetwork = *network;
    wlan.availableNetworks = {*network};
    out.wlan = std::vector<WlanInterface>{wlan};
    return out;
}

std::optional<FakeNetwork> StandInWlanFromEnvironment() {
    const char* text = std::getenv(kStandInWlanVariable);
    if (!text)
        return std::nullopt;
    std::string error;
    if (auto network = ParseStandInWlan(text, &error))
        return network;
    // Falling back to the machine's own network would hide the mistake and might reach a real
    // unit: the program sees no network at all instead.
    static std::mutex mutex;
    // Remembers the refused texts themselves, so a different malformed value is still reported
    // once.
    static std::set<std::string> reported;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (reported.insert(text).second)
            std::fprintf(stderr, "%s refused: %s; no network is used\n", kStandInWlanVariable, error.c_str());
    }
    // Returned as a present value, because an empty optional would tell the caller that the
    // variable is unset.
    FakeNetwork none;
    none.wlan = std::nullopt;
    return none;
}

} // namespace plat::net
