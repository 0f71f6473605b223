/*
 * Opens and closes the USB or network link, gates and runs the exchanges of the reads, and
 * translates between unit codes and model values. Connect opens a link and then tests it with the
 * first status reads; Disconnect clears the state that this set up. A read passes Precheck, then
 * Exchange, and its reply may be decoded only when reply.received is set. The connection, link
 * kind, socket, pause and no-acknowledge fields are shared by these steps and decide whether and
 * how a command goes out.
 */
#include "device/protocol/device_protocol.h"

#include "device/link_packet.h"
#include "device/protocol/read_decode.h"
#include "device/protocol/setup_backup.h"
#include "device/wifi_module.h"
#include "model/setup/wifi_module_settings.h"

#include <algorithm>
#include <cstring>

namespace device {

namespace {

// The position is the output index and the value its channel code, and both lookups use this one
// table: index 6 gives 43, and 43 gives 6. Reordering it changes both directions.
constexpr int kChannelCodes[20] = {40, 48, 72, 80, 96, 128, 43, 51,  41,  49,
                                   44, 52, 75, 83, 76, 84,  99, 100, 168, 176};

bool SocketOpen(int socket) {
    return socket != 0 && socket != -1;
}

} // namespace

// The default turns 0x94 into 0x04. Opcodes below 0x90 would wrap around in the subtraction, 0x34
// to 0xA4 for instance, so they need cases of their own.
uint8_t ReplyCodeOf(uint8_t op) {
    switch (op) {
    case 0x34:
        return 0x14;
    case 0x39:
        return 0x19;
    case 0x3C:
        return 0x5C;
    case 0xD1:
        return 0x50;
    case 0xF1:
        return 0x6F;
    case 0xF4:
        return 0x73;
    default:
        return static_cast<uint8_t>(op - 0x90);
    }
}

DeviceProtocol::DeviceProtocol(ProtocolHost* application, int firmwareType, LinkClock& clock)
    : application_(application), session_(std::make_unique<LinkSession>(clock)), firmwareType_(firmwareType) {
}

// CloseNetworkLink still uses the session and, when there is one, the application, so it must run
// before the session is released, and the application must outlive this object.
DeviceProtocol::~DeviceProtocol() {
    CloseNetworkLink();
    session_.reset();
}

// ---- frame ----

int DeviceProtocol::WorkingMode() const {
    return application_ ? application_->GetSwMode() : 0;
}

// The order of the tests decides which result is reported. In working mode 0, which also applies
// when there is no application, a command ends with Ok and nothing is sent, so Ok alone does not
// prove that the unit answered.
int DeviceProtocol::Precheck(unsigned skip) const {
    if (!(skip & kSkipMode) && WorkingMode() == 0)
        return Ok;
    if (!session_->IsOpen())
        return LinkNotOpen;
    if (!connected_)
        return NotConnected;
    if (!(skip & kSkipPause) && paused_)
        return Paused;
    return -1;
}

int DeviceProtocol::Exchange(std::vector<uint8_t> request, size_t replyLength, uint8_t code, Reply& reply) {
    // The buffer gets its full length before the transaction, because the session is handed a raw
    // pointer into it.
    reply.bytes.assign(replyLength, 0);
    reply.received = false;
    const int rc = session_->Transact(linkKind_, socket_, kUnitAddress, std::move(request), replyLength, code,
                                      noAck_ != 0, reply.bytes.data(), true, kCommandTimeoutMs, 1, false);
    // Without acknowledgements nothing comes back, so there is nothing to decode.
    reply.received = rc == Ok && !noAck_;
    return rc;
}

int DeviceProtocol::Read(std::vector<uint8_t> request, size_t replyLength, uint8_t code, Reply& reply,
                         unsigned skip) {
    // Cleared ahead of the gate, since Precheck can return Ok without an exchange and a reused
    // reply would then still look received.
    reply.received = false;
    if (int rc = Precheck(skip); rc >= 0)
        return rc;
    return Exchange(std::move(request), replyLength, code, reply);
}

int DeviceProtocol::ReadOpcodeOnly(uint8_t opcode, size_t replyLength, Reply& reply, unsigned skip) {
    return Read({opcode}, replyLength, ReplyCodeOf(opcode), reply, skip);
}

// ---- build gates ----

int DeviceProtocol::GetFirmwareBuild() const {
    // A connected unit is judged by its own build. Offline, the fourth number of the program
    // version stands in, so the feature gates also give an answer without a unit.
    if (connected_)
        return version_[3];
    return application_ ? application_->GetProgramVersion()[3] : 0;
}

// A feature number is normally its own minimum build; the cases are those where the two differ.
// Feature 214 needs build 211, while feature 200 needs build 200.
int DeviceProtocol::MinBuildForFeature(int feature) {
    switch (feature) {
    case 173:
        return 178;
    case 213:
        return 197;
    case 214:
        return 211;
    case 220:
        return 231;
    case 234:
        return 236;
    case 255:
        return 256;
    case 283:
        return 282;
    case 288:
        return 290;
    case 292:
        return 293;
    case 307:
        return 212;
    default:
        return feature;
    }
}

bool DeviceProtocol::HasFeature(int feature) const {
    return BuildHasFeature(Build(), feature);
}

// ---- conversions ----

double DeviceProtocol::GainByteToDb(uint8_t b) {
    // Half-decibel steps with 120 as 0 dB: byte 100 is -10 dB and byte 0 is -60 dB.
    return (b - 120) / 2.0;
}

uint8_t DeviceProtocol::DbToGainByte(double db) {
    if (db <= -60.0)
        return 0;
    if (db >= 0.0)
        return 120;
    // The cast cuts off the fraction, so a value between two steps goes to the lower one: -10.3 dB
    // gives 99.4, is sent as 99 and reads back as -10.5 dB.
    return static_cast<uint8_t>(static_cast<int>(db * 2.0 + 120.0));
}

double DeviceProtocol::LevelByteToDb(uint8_t b) {
    // Half-decibel steps again, but with 36 as +6 dB: byte 24 is 0 dB and byte 0 is -12 dB.
    return (b - 36) / 2.0 + 6.0;
}

uint8_t DeviceProtocol::DbToLevelByte(double db) {
    if (db <= -12.0)
        return 0;
    if (db >= 6.0)
        return 36;
    // The clamps above keep the result within 0 to 36, and the fraction is cut off here too: -3.2
    // dB gives 17.6, is sent as 17 and reads back as -3.5 dB.
    return static_cast<uint8_t>(static_cast<int>((db - 6.0) * 2.0 + 36.0));
}

int DeviceProtocol::UnitToModelFilterType(int unitType) {
    switch (unitType) {
    case 1:
        return 7;
    case 2:
        return 5;
    case 3:
        return 6;
    case 4:
        return 0;
    case 5:
        return 4;
    default:
        return 2;
    }
}

// Not an exact inverse of UnitToModelFilterType, because several model types share a unit type.
// Model type 3 is sent as 4 and reads back as 0; model type 1 is sent as 5 and reads back as 4.
int DeviceProtocol::ModelToUnitFilterType(int modelType) {
    switch (modelType) {
    case 0:
    case 3:
        return 4;
    case 1:
    case 4:
        return 5;
    case 5:
        return 2;
    case 6:
        return 3;
    case 7:
        return 1;
    default:
        return 0;
    }
}

int DeviceProtocol::OutputIndexToChannelCode(int index) {
    // An index outside 0 to 19 gives 0, which is not in the table, so converting it back yields
    // 255.
    return index >= 0 && index < 20 ? kChannelCodes[index] : 0;
}

int DeviceProtocol::ChannelCodeToOutputIndex(int code) {
    for (int i = 0; i < 20; ++i)
        if (kChannelCodes[i] == code)
            return i;
    return 255;
}

void DeviceProtocol::DeviceCodeToSpeaker(int code, int flag, int* group, int* role) {
    // Group 255 with role 31 is the answer for a code that matches nothing below.
    int g = 255, r = 31;
    // The front and rear codes: base 40, 48, 72, 80 for the four groups, then the role offset.
    static const int kBases[4] = {40, 48, 72, 80};
    for (int k = 0; k < 4; ++k) {
        const int offset = code - kBases[k];
        // The first two groups use offsets 0 to 6, the other two only 0 to 4, so code 78 stays
        // unmatched. Code 51 is too far from base 40 but lies 3 above 48, which gives group 32 and
        // role 1.
        const int maxOffset = k < 2 ? 6 : 4;
        if (offset < 0 || offset > maxOffset)
            continue;
        g = k * 32;
        switch (offset) {
        case 0:
            r = flag ? 16 : 14;
            break;
        case 1:
            r = 3;
            break;
        case 2:
            r = 5;
            break;
        case 3:
            r = 1;
            break;
        case 4:
            r = flag ? 12 : 20;
            break;
        case 5:
            r = 0;
            break;
        case 6:
            r = 7;
            break;
        }
        break;
    }
    // None of these codes lies in the ranges handled by the loop, so the two steps never overwrite
    // each other. The flag plays no part here.
    switch (code) {
    case 96:
        g = 128, r = 16;
        break;
    case 99:
        g = 128, r = 1;
        break;
    case 100:
        g = 128, r = 20;
        break;
    case 128:
        g = 160, r = 24;
        break;
    case 136:
        g = 160, r = 23;
        break;
    case 144:
        g = 160, r = 25;
        break;
    case 168:
        g = 192, r = 20;
        break;
    case 176:
        g = 224, r = 20;
        break;
    default:
        break;
    }
    *group = g;
    *role = r;
}

// A combination without a code leaves both outputs untouched, so the caller must preset them.
// Several roles can share a code: in group 0, roles 3, 4 and 6 all give 41, which
// DeviceCodeToSpeaker turns back into role 3.
void DeviceProtocol::SpeakerToDeviceCode(int group, int role, int* code, int* flag) {
    auto set = [&](int c, int f) {
        *code = c;
        *flag = f;
    };
    if (group == 0 || group == 32) {
        const int base = group == 0 ? 40 : 48;
        if (role == 0)
            set(base + 5, 0);
        else if (role == 1 || role == 2)
            set(base + 3, 0);
        else if (role == 3 || role == 4 || role == 6)
            set(base + 1, 0);
        else if (role == 5)
            set(base + 2, 0);
        else if (role >= 7 && role <= 10)
            set(base + 6, 1);
        else if (role == 11 || role == 13 || role == 15 || role == 16)
            set(base, 1);
        else if (role == 12)
            set(base + 4, 1);
        else if (role == 14 || (role >= 17 && role <= 20))
            set(base + 4, 0);
        else if (role == 21 || role == 22)
            set(base, 0);
        return;
    }
    if (group == 64 || group == 96) {
        const int base = group == 64 ? 72 : 80;
        switch (role) {
        case 1:
            set(base + 3, 0);
            break;
        case 3:
            set(base + 1, 0);
            break;
        case 5:
            set(base + 2, 0);
            break;
        case 12:
            set(base + 4, 1);
            break;
        case 16:
            set(base, 1);
            break;
        case 20:
            set(base + 4, 0);
            break;
        case 14:
            set(base, 0);
            break;
        default:
            break;
        }
        return;
    }
    if (group == 128) {
        if (role == 1)
            set(99, 0);
        else if (role == 16)
            set(96, 1);
        else if (role == 20)
            set(100, 0);
        return;
    }
    if (group == 160) {
        if (role == 23)
            set(136, 0);
        else if (role == 24)
            set(128, 0);
        else if (role == 25)
            set(144, 0);
        return;
    }
    if (group == 192 && role == 20)
        set(168, 0);
    if (group == 224 && role == 20)
        set(176, 0);
}

// ---- connection ----

int DeviceProtocol::Connect(int linkChoice) {
    int result = UnitNotConnected;
    bool ok = false;
    // Without acknowledgements Exchange never marks a reply as received, so the mode is dropped
    // before the first reads of a new connection.
    noAck_ = 0;
    WifiModuleSettings* wifi = application_ ? &application_->WifiRecord() : nullptr;

    if (linkChoice == 0) {
        linkKind_ = kLinkUsb;
        ok = session_->OpenUsb();
        // An attached unit this user may not open is told apart from no unit at all.
        if (!ok && session_->LastUsbOpenFailure() == UsbOpenFailure::NoPermission)
            result = NoPermission;
    } else if (linkChoice == 1 && wifi) {
        // A socket that is already open is reused: the search and the module query are skipped and
        // only the status reads below test it.
        if (SocketOpen(wifi->socket)) {
            ok = true;
        } else {
            linkKind_ = kLinkTcp;
            UnitAddress address;
            if (!session_->FindUnitAddress(&address)) {
                result = UnitNotFound;
            } else {
                // A port set through SetUnitPort replaces the one found and is also what the model
                // records.
                if (unitPort_ != 0)
                    address.port = unitPort_;
                std::copy(address.unit.begin(), address.unit.end(), wifi->address);
                wifi->port = address.port;
                wifi->socket = session_->OpenTcp(address.local, address);
                if (SocketOpen(wifi->socket)) {
                    socket_ = wifi->socket;
                    const auto program = application_->GetProgramVersion();
                    std::array<uint16_t, 4> version{};
                    for (size_t i = 0; i < 4; ++i)
                        version[i] = static_cast<uint16_t>(program[i]);
                    // A module that does not answer is not ready, whatever an earlier answer said.
                    WifiModuleInfo info;
                    const bool answered =
                        WifiModuleCommands(*session_, socket_).ReadModuleInfo(version, &info) == Ok;
                    if (answered) {
                        wifi->state = info.state;
                        for (size_t i = 0; i < 4; ++i)
                            wifi->versions[i] = info.version[i];
                        std::copy(info.networkName.begin(), info.networkName.end(), wifi->networkName);
                        std::copy(info.networkKey.begin(), info.networkKey.end(), wifi->networkKey);
                        std::copy(info.textS.begin(), info.textS.end(), wifi->text1);
                        std::copy(info.textT.begin(), info.textT.end(), wifi->text2);
                    }
                    ok = answered && wifi->state == 2;
                }
            }
        }
    }

    if (ok) {
        // Set before the first reads because Precheck answers NotConnected while it is 0. If one
        // of them fails, Disconnect clears it again.
        connected_ = 1;
        result = ReadDeviceStatus();
        if (result == Ok)
            result = ReadOptionLevel();
        if (result == Ok) {
            application_->SetSwMode(application_->GetSwMode());
        } else {
            // Nothing sensible can follow a unit that does not answer its first reads: close
            // the link so that the next attempt starts afresh.
            Disconnect(0);
        }
        return result;
    }
    if (!wifi || !SocketOpen(wifi->socket))
        Disconnect(0);
    return result;
}

int DeviceProtocol::Disconnect(int notify) {
    // Connect passes 0 when it cleans up, so a failed attempt leaves the working mode as it was.
    if (notify && application_)
        application_->SetSwMode(0);
    if (application_)
        application_->ResetWizardPagesAfter();
    session_->CloseLink();
    // A closed link leaves the connection handle behind in the model; forget it too, or the
    // next network connect would take it for an open link and open nothing.
    if (linkKind_ == kLinkTcp && SocketOpen(socket_))
        session_->CloseSocket(socket_);
    if (linkKind_ == kLinkTcp && application_) {
        WifiModuleSettings& wifi = application_->WifiRecord();
        // The model's handle is cleared only if it is the one this object used; a different socket
        // stored there is kept.
        if (wifi.socket == socket_)
            wifi.socket = 0;
    }
    if (linkKind_ == kLinkTcp)
        socket_ = 0;
    connected_ = 0;
    // The next connection may reach another unit, so a setup read earlier no longer counts.
    setupRead_ = 0;
    return Ok;
}

// A USB connection survives this call and stays marked as connected, but the application's Wi-Fi
// settings are reset for either kind of link.
void DeviceProtocol::CloseNetworkLink() {
    session_->CloseSocket(socket_);
    // A unit reached through that socket is gone with it: polls and edits would otherwise go
    // on into the closed link without a word while the unit still counted as connected.
    if (linkKind_ == kLinkTcp) {
        connected_ = 0;
        socket_ = 0;
    }
    if (application_)
        application_->ResetWifiModuleSettings();
}

int DeviceProtocol::SetPaused(int on) {
    // Reduced to 0 or 1 first, so that 5 after 1 counts as no change and sends nothing.
    on = on ? 1 : 0;
    if (paused_ == on)
        return 0;
    paused_ = on;
    // Only entering the pause is sent from here; leaving it just clears the flag. WritePcMode
    // skips the pause test, otherwise the flag set above would block this very command.
    if (on)
        WritePcMode(1, application_ ? application_->GetPcModeBit() : 0);
    return 1;
}

int DeviceProtocol::SetNoAckMode(int on) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    noAck_ = on ? 1 : 0;
    std::vector<uint8_t> out(1, 0);
    // The switch itself runs with an acknowledgement expected, whichever way the mode is being
    // changed, unlike later commands, which follow the new flag.
    return session_->Transact(linkKind_, socket_, kUnitAddress,
                              {kOpSetNoAckMode, static_cast<uint8_t>(noAck_)}, 1, kAckLower, false,
                              out.data(), true, kCommandTimeoutMs, 1, false);
}

int DeviceProtocol::WritePcMode(int pause, int pcMode) {
    if (int rc = Precheck(kSkipPause); rc >= 0)
        return rc;
    // Feature 214 means build 211 or later. For an older unit the command is left out and still
    // counts as a success.
    if (!HasFeature(214))
        return Ok;
    // With both arguments set, build 250 is sent 1, since feature 288 starts at build 290; build
    // 290 is sent 3.
    const uint8_t bits = static_cast<uint8_t>((pause ? 1 : 0) | (pcMode && HasFeature(288) ? 2 : 0));
    const int rc = session_->Transact(linkKind_, socket_, kUnitAddress, {kOpWritePcMode, bits}, 1, kAckLower,
                                      noAck_ != 0, nullptr, true, kCommandTimeoutMs, 1, false);
    return rc;
}

} // namespace device
