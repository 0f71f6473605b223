#pragma once
// The WiFi module's own command set: a letter, the letter with its 4-bit halves exchanged,
// then the command's payload, sent unframed to address 0 over the TCP link.

#include "device/link_packet.h"
#include "device/link_session.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace device {

constexpr uint32_t kWifiCommandTimeoutMs = 20000;
constexpr uint32_t kWifiFirmwareTimeoutMs = 500000000;
constexpr size_t kWifiReplyLength = 300;
constexpr uint8_t kWifiAck = 0x61;  // "a"
constexpr uint8_t kWifiInfo = 0x60; // answer to "P"
constexpr size_t kWifiNameLength = 34;
constexpr size_t kWifiKeyLength = 10;
constexpr size_t kWifiTextLength = 34;

// What the module reports about itself ("P").
struct WifiModuleInfo {
    std::array<uint16_t, 4> version{};
    plat::net::Ipv4 address{};
    uint8_t state = 0; // 2: ready for the unit link
    std::array<uint8_t, kWifiNameLength> networkName{};
    std::array<uint8_t, kWifiKeyLength> networkKey{};
    std::array<uint8_t, kWifiTextLength> textS{};
    std::array<uint8_t, kWifiTextLength> textT{};
};

// Request bytes of each command.
std::vector<uint8_t> WifiRequest(uint8_t letter, const std::vector<uint8_t>& payload = {});
std::vector<uint8_t> WifiReadInfoRequest(const std::array<uint16_t, 4>& programVersion);
std::vector<uint8_t> WifiSetNetworkRequest(const std::array<uint8_t, kWifiNameLength>& name,
                                           const std::array<uint8_t, kWifiKeyLength>& key);
std::vector<uint8_t> WifiSetTextRequest(uint8_t letter, const std::array<uint8_t, kWifiTextLength>& text);
std::vector<uint8_t> WifiSetFlagsRequest(const std::array<int, 6>& flags);
// A firmware piece; first marks the first piece of an image.
std::vector<uint8_t> WifiFirmwareBlockRequest(bool first, uint16_t piecesToFollow, const uint8_t* data,
                                              uint16_t length);

// Decodes the information reply; false when it is shorter than its fields or not one.
bool ParseWifiModuleInfo(const uint8_t* reply, size_t length, WifiModuleInfo* info);

// A reply as the log shows it ("0x60, 0x06, ..."), the network key masked.
std::string FormatWifiInfoLog(const uint8_t* reply, size_t length);

// Runs the commands over a session's TCP link. Each returns 19 and sends nothing while the
// connection handle is 0 or -1, else the transaction's result.
class WifiModuleCommands {
public:
    WifiModuleCommands(LinkSession& session, int socket) : session_(session), socket_(socket) {}

    // On success fills info; on failure info is left as it was.
    int ReadModuleInfo(const std::array<uint16_t, 4>& programVersion, WifiModuleInfo* info);
    int SetNetwork(const std::array<uint8_t, kWifiNameLength>& name,
                   const std::array<uint8_t, kWifiKeyLength>& key);
    int SetTextS(const std::array<uint8_t, kWifiTextLength>& text);
    int SetTextT(const std::array<uint8_t, kWifiTextLength>& text);
    int CommandV();
    int WriteFirmwareBlock(bool first, uint16_t piecesToFollow, const uint8_t* data, uint16_t length);
    int SetFlags(const std::array<int, 6>& flags);
    int CommandY(); // resets the module
    int ApplySettings();

private:
    int Run(std::vector<uint8_t> request, uint8_t expected, uint32_t timeoutMs, uint8_t* copyOut);

    LinkSession& session_;
    int socket_;
};

} // namespace device
