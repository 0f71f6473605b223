// The unit's firmware update from a firmware file: the file is checked whole (header, sum,
// every HEX record of both images, their end records) before the first block goes to the
// unit, then the images are sent record by record to the unit's boot loader.
#include "app/file_message.h"
#include "app/message_box_ui.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"

#include "base/file_read.h"
#include "base/scramble.h"
#include "base/settings.h"
#include "base/utf16.h"
#include "base/utilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace app {
namespace {

constexpr char16_t kFirmwareMagic[] = u"QUENTAHD_FWFILE";
// Fifteen characters of two bytes each; the closing zero of the literal is not compared.
constexpr size_t kMagicBytes = 30;
// Also the place where the second offset starts (30 + 1 + 4 + 16 + 4 + 4), so the header itself
// ends four bytes later, at 63.
constexpr size_t kHeaderBytes = 59; // magic, sum, version, file version, flags, two offsets
constexpr int kMinHeaderVersion = 217;
// FinishFirmwareUpdate shows these codes to the user in hexadecimal: 36 appears as 0x0024.
constexpr int kCodeBadMagic = 36;
constexpr int kCodeBadSum = 2;
constexpr int kCodeOld = 17;
constexpr int kCodeNotHex = 15;
// The temporary file could not be written or read back: reported as a read error.
constexpr int kCodeTempFile = 15;
// Far beyond both images of any unit; a larger file is no firmware.
constexpr size_t kMaxFirmwareFileBytes = size_t{64} << 20;

// The text goes through a temporary file of its own, in a folder only this user can enter,
// and is read back; the file and folder are removed at once. false when either step fails.
bool RoundTripThroughPrivateFile(const std::vector<uint8_t>& text, std::vector<uint8_t>* out) {
    std::error_code ec;
    // mkdtemp and mkstemp replace the X's in place, so both strings must be writable and hold the
    // real paths afterwards.
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "qhd-fw-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data()))
        return false;
    std::string file = pattern + "/image-XXXXXX";
    const int fd = mkstemp(file.data());
    bool ok = fd >= 0;
    // write may take fewer bytes than asked, so the loop goes on from done; a result of zero or
    // less ends it as a failure.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // close stands first in the condition so that it runs even after a failed write; its own
    // failure counts too.
    if (fd >= 0)
        ok = close(fd) == 0 && ok;
    if (ok)
        ok = ReadRegularFile(file, text.size(), out) == 0 && out->size() == text.size();
    std::filesystem::remove_all(pattern, ec);
    return ok;
}

} // namespace

int Quenta2App::CompareVersions(unsigned aMajor, unsigned aMinor, unsigned, unsigned, unsigned bMajor,
                                unsigned bMinor, unsigned, unsigned) {
    if (aMajor != bMajor)
        return aMajor > bMajor ? 1 : -1;
    if (aMinor != bMinor)
        return aMinor > bMinor ? 1 : -1;
    return 0;
}

// Turns one image into records and returns 0 or one of the codes above. On a nonzero result
// records may hold only part of the image, or what it held before, and must not be used.
int Quenta2App::ParseFirmwareImage(const uint8_t* image, size_t length, std::vector<HexRecord>* records) {
    // Unscramble works in place, so it gets a copy and the caller's file bytes stay as they were.
    std::vector<uint8_t> scrambled(image, image + length);
    Unscramble(scrambled.data(), scrambled.size());
    std::vector<uint8_t> text;
    if (!RoundTripThroughPrivateFile(scrambled, &text))
        return kCodeTempFile;
    records->clear();
    bool ended = false;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\r' || text[i] == '\n') {
            ++i;
            continue;
        }
        // Nothing may follow the end record but blank space.
        if (text[i] != ':' || ended)
            return kCodeNotHex;
        // Each record must end in CR LF, the last one included.
        size_t eol = i + 1;
        while (eol < text.size() && text[eol] != '\r')
            ++eol;
        if (eol + 1 >= text.size() || text[eol + 1] != '\n')
            return kCodeNotHex;
        // Ten digits make the shortest record: count, two address bytes, type and sum, with no
        // data.
        const size_t digits = eol - i - 1;
        if (digits < 10 || digits % 2 != 0)
            return kCodeNotHex;
        std::vector<uint8_t> bytes;
        for (size_t k = i + 1; k < eol; k += 2) {
            const int hi = HexDigitValue(static_cast<unsigned char>(text[k])),
                      lo = HexDigitValue(static_cast<unsigned char>(text[k + 1]));
            if (hi < 0 || lo < 0)
                return kCodeNotHex;
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        HexRecord r;
        r.count = bytes[0];
        if (bytes.size() != size_t(r.count) + 5)
            return kCodeNotHex;
        // All bytes, the sum included, must add up to 0 modulo 256. In :00000001FF the count is 0,
        // five bytes are present, and 01 + FF wraps to 0.
        uint8_t sum = 0;
        for (uint8_t b : bytes)
            sum = static_cast<uint8_t>(sum + b);
        if (sum != 0)
            return kCodeBadSum;
        // The address comes high byte first: 12 34 gives 0x1234.
        r.address = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
        r.type = bytes[3];
        r.data.assign(bytes.begin() + 4, bytes.end() - 1);
        if (r.type == 1)
            ended = true;
        records->push_back(std::move(r));
        i = eol + 2;
    }
    // An image cut short lacks its end record: refused before anything is sent.
    return ended ? 0 : kCodeNotHex;
}

// Checks the header, then both images, and fills out along the way, so out is complete only when
// the result is 0. The size tests come before the reads that rely on them.
int Quenta2App::CheckFirmwareFile(const std::vector<uint8_t>& file, FirmwareFile* out) {
    bool magic = file.size() >= kMagicBytes;
    // The file holds the magic as 16-bit characters, low byte first, so every second byte must be
    // 0.
    for (size_t i = 0; magic && i < 15; ++i)
        magic = file[2 * i] == static_cast<uint8_t>(kFirmwareMagic[i]) && file[2 * i + 1] == 0;
    if (!magic)
        return kCodeBadMagic;
    // From here on the 63 header bytes are there, which the fixed offsets below need.
    if (file.size() < kHeaderBytes + 4)
        return kCodeNotHex;
    // The sum at byte 30 covers everything after it, modulo 256, but not the magic or itself.
    uint8_t sum = 0;
    for (size_t i = kMagicBytes + 1; i < file.size(); ++i)
        sum = static_cast<uint8_t>(sum + file[i]);
    if (sum != file[kMagicBytes])
        return kCodeBadSum;
    if (ReadLe32(file.data() + 31) < kMinHeaderVersion)
        return kCodeOld;
    for (int k = 0; k < 4; ++k)
        out->version[k] = ReadLe32(file.data() + 35 + 4 * static_cast<size_t>(k));
    out->flags = ReadLe32(file.data() + 51);
    // Data offsets count from the sum byte; both images must lie inside the file.
    const auto dataLength = static_cast<int64_t>(file.size() - kMagicBytes);
    const int64_t main = ReadLe32(file.data() + 55), micro = ReadLe32(file.data() + 59);
    // This is 33, the first byte past the header when counted from the sum byte.
    const int64_t headerEnd = static_cast<int64_t>(kHeaderBytes + 4 - kMagicBytes);
    // A micro offset of 0 means that there is no second image; any other must lie behind main,
    // because main ends where micro starts.
    if (main < headerEnd || main >= dataLength || (micro != 0 && (micro <= main || micro >= dataLength)))
        return kCodeNotHex;
    const uint8_t* data = file.data() + kMagicBytes;
    // With dataLength 1000, main 33 and micro 600, the main image has 567 bytes and the micro
    // image 400.
    const int64_t mainEnd = micro ? micro : dataLength;
    if (micro) {
        if (int rc = ParseFirmwareImage(data + micro, static_cast<size_t>(dataLength - micro), &out->micro))
            return rc;
    } else {
        // An empty list tells SendFirmwareImages to skip this image.
        out->micro.clear();
    }
    return ParseFirmwareImage(data + main, static_cast<size_t>(mainEnd - main), &out->main);
}

// Joins data records with consecutive addresses into larger blocks and sends records of other
// types singly, after the data waiting before them. The first nonzero result ends the transfer at
// once.
int Quenta2App::SendHexRecords(const std::vector<HexRecord>& records, int segment, int progressStart,
                               int progressTotal) {
    device::DeviceProtocol& p = *protocol_;
    HexRecord pending;
    bool havePending = false;
    int first = 1;
    // Sends the waiting block, if there is one. It must run before any record that is not data, or
    // the unit would get them out of order.
    auto flush = [&]() {
        if (!havePending)
            return 0;
        havePending = false;
        const int rc = p.WriteFirmwareBlock(pending.address, segment, pending.type, first,
                                            pending.data.data(), static_cast<int>(pending.data.size()));
        first = 0;
        return rc;
    };
    for (size_t k = 0; k < records.size(); ++k) {
        const HexRecord& r = records[k];
        int rc = 0;
        if (r.type == 0) {
            if (!havePending) {
                // Joining stops below 54 bytes: three 16-byte records make 48, and a fourth would
                // make 64. The sum is wider than 16 bits, so 0xFFF0 plus 16 gives 0x10000, which
                // matches no record address, and no block runs across the end of the address
                // range.
                pending = r, havePending = true;
            } else if (pending.data.size() + r.data.size() < 54 &&
                       static_cast<unsigned>(pending.address) + pending.data.size() == r.address) {
                pending.data.insert(pending.data.end(), r.data.begin(), r.data.end());
            } else {
                rc = flush();
                pending = r, havePending = true;
            }
        } else {
            rc = flush();
            // Of several type 4 records in a row only the last is sent, as each replaces the upper
            // address set by the one before.
            const bool skip = r.type == 4 && k + 1 < records.size() && records[k + 1].type == 4;
            if (rc == 0 && !skip) {
                // Acknowledgement is switched back on before the end record goes out, so that this
                // block is sent in the normal mode.
                if (r.type == 1)
                    rc = p.SetNoAckMode(0);
                if (rc == 0)
                    rc = p.WriteFirmwareBlock(r.address, segment, r.type, first, r.data.data(),
                                              static_cast<int>(r.data.size()));
                // No-ack mode starts after the image's first block, and only when that block is
                // not data: flush has already cleared first otherwise.
                if (rc == 0 && first) {
                    rc = p.SetNoAckMode(1);
                }
                first = 0;
            }
        }
        if (rc != 0)
            return rc;
        SetWaitProgress(progressTotal > 0 ? double(progressStart + static_cast<int>(k)) / progressTotal
                                          : 0.0);
    }
    // Nothing is left waiting here: ParseFirmwareImage accepts only images that finish with an end
    // record, and that record has flushed the last data.
    return 0;
}

// Sends the micro image, if any, as segment 0 and then the main image as segment 1. It leaves the
// update flag set, so FinishFirmwareUpdate has to follow on success and failure alike.
int Quenta2App::SendFirmwareImages(const FirmwareFile& images) {
    device::DeviceProtocol& p = *protocol_;
    p.SetFirmwareUpdateFlag(1);
    // A unit already in its boot loader needs no restart.
    if (!p.bootLoader) {
        if (int rc = p.RestartUnit(1, 1))
            return rc;
    }
    SetWaitProgress(0.01);
    // With 100 micro and 300 main records the divisor is 401: micro runs from 1/401 to 100/401 and
    // main from 101/401 to 400/401, so the bar moves on evenly across both images.
    const int total = static_cast<int>(images.micro.size() + images.main.size());
    if (!images.micro.empty()) {
        if (int rc = SendHexRecords(images.micro, 0, 1, total + 1))
            return rc;
    }
    const int rc = SendHexRecords(images.main, 1, static_cast<int>(images.micro.size()) + 1, total + 1);
    if (rc == 0)
        modified_ = 0;
    return rc;
}

// Ends an update, whether sent or refused, and undoes the busy state and update flag before any
// message. A comparison of -1 means that the file was refused as too old; it gets its own message
// without a code, and the link is cut only if the update began while connecting.
void Quenta2App::FinishFirmwareUpdate(int code, int comparison, int fromConnect) {
    SetBusy(0, 0, 0);
    device::DeviceProtocol& p = *protocol_;
    p.SetFirmwareUpdateFlag(0);
    if (code == 0) {
        p.RestartUnit(0, 0);
        ShowMessage(30, kIconInformation, kButtonsOk, MessageText(30));
        return;
    }
    // SendHexRecords may have stopped in the middle of an image with no-ack mode still on.
    p.SetNoAckMode(0);
    if (comparison == -1) {
        if (fromConnect)
            p.Disconnect(1);
        ShowMessage(56, kIconWarning, kButtonsOk, MessageText(56));
        return;
    }
    char code16[32];
    std::snprintf(code16, sizeof code16, "\nCode [0x%04X]", code);
    ShowMessage(31, kIconError, kButtonsOk, MessageText(31) + Utf8ToUtf16(code16));
    p.Disconnect(1);
    RefreshBatteryVoltage();
    RefreshDeviceInfo();
}

void Quenta2App::StartFirmwareUpdate(const std::string& path, int fromConnect) {
    std::vector<uint8_t> file;
    // Nothing has been set busy yet, so this error needs no FinishFirmwareUpdate.
    if (const int error = ReadRegularFile(path, kMaxFirmwareFileBytes, &file)) {
        ShowMessage(11, kIconError, kButtonsOk, FileMessageText(*this, 11, path, FileErrorText(error)));
        return;
    }
    SetBusy(1, 2, 1);
    auto images = std::make_unique<FirmwareFile>();
    if (const int rc = CheckFirmwareFile(file, images.get()))
        return FinishFirmwareUpdate(rc, 0, fromConnect);
    device::DeviceProtocol& p = *protocol_;
    const std::array<int, 4>& unit = p.GetVersion();
    const auto* v = images->version;
    // In swMode 2 an older file is let through.
    if (model_->swMode != 2 &&
        CompareVersions(unsigned(v[0]), unsigned(v[1]), unsigned(v[2]), unsigned(v[3]), unsigned(unit[0]),
                        unsigned(unit[1]), unsigned(unit[2]), unsigned(unit[3])) == -1)
        return FinishFirmwareUpdate(kCodeOld, -1, fromConnect);
    const int flags = images->flags;
    const auto stored = static_cast<unsigned>(p.GetFirmwareImageVersion()[3]);
    // Any one of these conditions makes the user's answer necessary. The low 16 bits of flags are
    // compared with the stored version number, and bits 16 to 19 with the firmware type. For flags
    // 0x00020190 these are 400 and 2, so a stored 380 is enough to ask.
    const bool reset = flags == 0 || static_cast<unsigned>(v[3]) < stored ||
                       (static_cast<unsigned>(v[3]) <
                            static_cast<unsigned>(device::DeviceProtocol::MinBuildForFeature(220)) &&
                        ((flags >> 16) & 0xF) != p.GetFirmwareType()) ||
                       (flags & 0xFFFF) > static_cast<int>(stored);
    if (!reset) {
        const int rc = SendFirmwareImages(*images);
        return FinishFirmwareUpdate(rc, 0, fromConnect);
    }
    // The images wait here for OnAnswerResetData, which takes them over once the answer is known.
    pendingFirmware_ = std::move(images);
    pendingFirmwareFromConnect_ = fromConnect;
    const int remembered = askAnswers_[kUpdFWResetData];
    // -1 means that no answer is remembered, so the question is shown.
    if (remembered == -1) {
        if (model_->swMode == 2)
            ShowMessage(71, kIconWarning, kButtonsOkCancel, MessageText(71));
        else
            ShowMessage(70, kIconWarning, kButtonsYesNo, MessageText(70));
        return;
    }
    // swMode 2 goes on as OK, whatever answer was remembered.
    OnAnswerResetData(model_->swMode == 2 ? kAnswerOk : remembered, 0);
}

void Quenta2App::OnAnswerResetData(int answer, int remember) {
    // Taken out first, so a second answer finds nothing to send.
    std::unique_ptr<FirmwareFile> images = std::move(pendingFirmware_);
    RememberAnswer(kUpdFWResetData, answer == kAnswerYes ? kAnswerYes : kAnswerNo, remember);
    if (!images)
        return;
    if (answer == kAnswerYes) {
        // Yes saves the setup before the update. A setup not yet read is fetched first, and if
        // that fails nothing is sent.
        if (!protocol_->IsSetupRead() && unit::SendOn(*this, unit::JobReadSetup, -1, 1) != 0)
            return;
        SaveSetupDialog();
    }
    // Any other answer, such as Cancel, sends nothing and the images are freed on return.
    if (answer == kAnswerOk || answer == kAnswerYes || answer == kAnswerNo) {
        SetBusy(1, 2, 1);
        const int rc = SendFirmwareImages(*images);
        FinishFirmwareUpdate(rc, 0, pendingFirmwareFromConnect_);
    }
}

} // namespace app
