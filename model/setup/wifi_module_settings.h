#pragma once

#include "model/setup/body_io.h"

#include <cstdint>

// Settings of the unit's WiFi module. The network key is kept as the setup
// file format holds it (in the clear); nothing may log or show it.
struct WifiModuleSettings {
    int enabled = 0;
    int state = 0;
    uint8_t address[4] = {};
    int port = 0;
    int versions[4] = {};
    int socket = 0;
    int options[3] = {1, 1, 1};
    uint8_t networkName[34] = {};
    uint8_t networkKey[10] = {};
    uint8_t text1[34] = {};
    uint8_t text2[34] = {};

    void Write(BodyWriter& out) const;
};

constexpr size_t kWifiRecordBytes = 160;
constexpr size_t kOldWifiRecordBytes = 204;
