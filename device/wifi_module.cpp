/*
 * Builds the module's request bytes, decodes its information reply and runs each command as one
 * transaction. The request builders all go through WifiRequest, which makes the two leading bytes.
 * The command methods hand a built request and the reply letter they expect to Run, the one place
 * that uses the session. Numbers of 16 bits go out low byte first, but the version in the reply
 * arrives high byte first.
 */
#include "device/wifi_module.h"

#include <algorithm>
#include <cstdio>

namespace device {

namespace {

uint8_t Swap(uint8_t b) {
    // 'P' is 0x50 and gives 0x05.
    return static_cast<uint8_t>((b << 4) | (b >> 4));
}

void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Offsets into the information reply. Each field starts where the one before it ends, for example
// the name at 15 plus 34 bytes gives the key at 49, so a changed field length moves all offsets
// after it.
constexpr size_t kInfoVersion = 2;
constexpr size_t kInfoAddress = 10;
constexpr size_t kInfoState = 14;
constexpr size_t kInfoName = 15;
constexpr size_t kInfoKey = 49;
constexpr size_t kInfoTextS = 59;
constexpr size_t kInfoTextT = 93;
constexpr size_t kInfoEnd = 127;

} // namespace

std::vector<uint8_t> WifiRequest(uint8_t letter, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out(2 + payload.size());
    out[0] = letter;
    out[1] = Swap(letter);
    std::copy(payload.begin(), payload.end(), out.begin() + 2);
    return out;
}

std::vector<uint8_t> WifiReadInfoRequest(const std::array<uint16_t, 4>& programVersion) {
    // A fixed 2 comes before the four version parts, which makes 11 bytes with the two leading
    // ones.
    std::vector<uint8_t> payload{2};
    for (uint16_t part : programVersion)
        PutLe16(payload, part);
    return WifiRequest('P', payload);
}

std::vector<uint8_t> WifiSetNetworkRequest(const std::array<uint8_t, kWifiNameLength>& name,
                                           const std::array<uint8_t, kWifiKeyLength>& key) {
    // Both fields go out at full width with no length or separator, 46 bytes in all.
    std::vector<uint8_t> payload(name.begin(), name.end());
    payload.insert(payload.end(), key.begin(), key.end());
    return WifiRequest('Q', payload);
}

std::vector<uint8_t> WifiSetTextRequest(uint8_t letter, const std::array<uint8_t, kWifiTextLength>& text) {
    return WifiRequest(letter, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> WifiSetFlagsRequest(const std::array<int, 6>& f) {
    // Only the lowest bit of each flag counts. Flags 1, 0, 1, 0, 1, 1 give the bytes 5 and 6.
    uint8_t a = static_cast<uint8_t>((f[0] & 1) | ((f[1] & 1) << 1) | ((f[2] & 1) << 2));
    uint8_t b = static_cast<uint8_t>((f[3] & 1) | ((f[4] & 1) << 1) | ((f[5] & 1) << 2));
    return WifiRequest('X', {a, b});
}

std::vector<uint8_t> WifiFirmwareBlockRequest(bool first, uint16_t piecesToFollow, const uint8_t* data,
                                              uint16_t length) {
    uint16_t pieces = piecesToFollow;
    if (first)
        pieces = static_cast<uint16_t>((pieces | 0x8000) & ~0x1000);
    // The sum covers the data bytes alone and wraps at 65536; the bytes FF and 02 give 0x0101.
    uint16_t sum = 0;
    for (uint16_t i = 0; i < length; ++i)
        sum = static_cast<uint16_t>(sum + data[i]);
    std::vector<uint8_t> payload;
    PutLe16(payload, pieces);
    PutLe16(payload, length);
    PutLe16(payload, sum);
    payload.insert(payload.end(), data, data + length);
    return WifiRequest('W', payload);
}

bool ParseWifiModuleInfo(const uint8_t* r, size_t length, WifiModuleInfo* info) {
    // The length is tested before any byte is read, and info is not touched until all three tests
    // pass.
    if (length < kInfoEnd || r[0] != kWifiInfo || r[1] != Swap(kWifiInfo))
        return false;
    for (size_t i = 0; i < 4; ++i)
        info->version[i] =
            static_cast<uint16_t>((r[kInfoVersion + 2 * i] << 8) | r[kInfoVersion + 2 * i + 1]);
    std::copy_n(r + kInfoAddress, 4, info->address.begin());
    info->state = r[kInfoState];
    std::copy_n(r + kInfoName, kWifiNameLength, info->networkName.begin());
    std::copy_n(r + kInfoKey, kWifiKeyLength, info->networkKey.begin());
    std::copy_n(r + kInfoTextS, kWifiTextLength, info->textS.begin());
    std::copy_n(r + kInfoTextT, kWifiTextLength, info->textT.begin());
    return true;
}

std::string FormatWifiInfoLog(const uint8_t* reply, size_t length) {
    std::string out;
    char item[8];
    for (size_t i = 0; i < length; ++i) {
        // Masking goes by position, bytes 49 to 58, whatever kind of reply is given.
        const bool secret = i >= kInfoKey && i < kInfoKey + kWifiKeyLength;
        if (secret)
            std::snprintf(item, sizeof item, "0x**");
        else
            std::snprintf(item, sizeof item, "0x%02X", reply[i]);
        if (i > 0)
            out += ", ";
        out += item;
    }
    return out;
}

int WifiModuleCommands::Run(std::vector<uint8_t> request, uint8_t expected, uint32_t timeoutMs,
                            uint8_t* copyOut) {
    if (socket_ == 0 || socket_ == -1)
        return NotConnected;
    // Only ReadModuleInfo passes a buffer, as long as the reply length asked for here. The other
    // commands pass null, as they need nothing beyond the result.
    return session_.Transact(kLinkTcp, socket_, kWifiModuleAddress, std::move(request), kWifiReplyLength,
                             expected, false, copyOut, true, timeoutMs, 1, true);
}

int WifiModuleCommands::ReadModuleInfo(const std::array<uint16_t, 4>& programVersion, WifiModuleInfo* info) {
    std::array<uint8_t, kWifiReplyLength> reply{};
    int result = Run(WifiReadInfoRequest(programVersion), kWifiInfo, kWifiCommandTimeoutMs, reply.data());
    // A transaction can succeed with a reply that is not valid information, for example when the
    // second byte is not 0x06; that becomes UnknownReply.
    if (result == Ok && !ParseWifiModuleInfo(reply.data(), reply.size(), info))
        result = UnknownReply;
    return result;
}

int WifiModuleCommands::SetNetwork(const std::array<uint8_t, kWifiNameLength>& name,
                                   const std::array<uint8_t, kWifiKeyLength>& key) {
    return Run(WifiSetNetworkRequest(name, key), kWifiAck, kWifiCommandTimeoutMs, nullptr);
}

int WifiModuleCommands::SetTextS(const std::array<uint8_t, kWifiTextLength>& text) {
    return Run(WifiSetTextRequest('S', text), kWifiAck, kWifiCommandTimeoutMs, nullptr);
}

int WifiModuleCommands::SetTextT(const std::array<uint8_t, kWifiTextLength>& text) {
    return Run(WifiSetTextRequest('T', text), kWifiAck, kWifiCommandTimeoutMs, nullptr);
}

int WifiModuleCommands::CommandV() {
    return Run(WifiRequest('V'), kWifiAck, kWifiCommandTimeoutMs, nullptr);
}

int WifiModuleCommands::WriteFirmwareBlock(bool first, uint16_t piecesToFollow, const uint8_t* data,
                                           uint16_t length) {
    // The data is copied into the request before the transaction starts. Firmware pieces have a
    // far longer timeout than the other commands.
    return Run(WifiFirmwareBlockRequest(first, piecesToFollow, data, length), kWifiAck,
               kWifiFirmwareTimeoutMs, nullptr);
}

int WifiModuleCommands::SetFlags(const std::array<int, 6>& flags) {
    return Run(WifiSetFlagsRequest(flags), kWifiAck, kWifiCommandTimeoutMs, nullptr);
}

int WifiModuleCommands::CommandY() {
    return Run(WifiRequest('Y'), kWifiAck, kWifiCommandTimeoutMs, nullptr);
}

int WifiModuleCommands::ApplySettings() {
    // With no payload the request is just the two bytes 5A A5.
    return Run(WifiRequest('Z'), kWifiAck, kWifiCommandTimeoutMs, nullptr);
}

} // namespace device
