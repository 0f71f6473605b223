#pragma once
// The PC's network as the simulated unit needs it: one WiFi adapter on loopback, connected to
// the unit's network, so that the network link finds the unit on this machine.

#include "platform/net/net.h"

#include <vector>

namespace testnet {

inline void UseSimulatedUnitNetwork() {
    plat::net::FakeNetwork net;
    plat::net::Adapter adapter;
    adapter.name = adapter.description = "wlan0";
    adapter.addresses = {{127, 0, 0, 1}};
    adapter.masks = {{255, 0, 0, 0}};
    adapter.gateway = {127, 0, 0, 1};
    net.adapters = {adapter};
    plat::net::WlanInterface wlan;
    wlan.name = wlan.description = "wlan0";
    wlan.connected = true;
    wlan.connectedNetwork = "DIRECT-GO-SIM";
    net.wlan = std::vector<plat::net::WlanInterface>{wlan};
    plat::net::SetFakeNetwork(net);
}

} // namespace testnet
