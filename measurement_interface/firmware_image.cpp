/*
 * Turns a HEX file into the packets that reprogram the microcontroller and sends them. The text
 * becomes records with absolute byte addresses; the device's query reply defines the memory
 * regions and one FF-filled buffer for each; the records are copied into those buffers, which are
 * then cut into program packets. The order matters: a query replaces the buffers, so records have
 * to be loaded after it and before programming. Reading the file first means a bad one is refused
 * before the device is touched.
 */
#include "measurement_interface/firmware_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "base/utilities.h"
#include "measurement_interface/command_table.h"
#include "measurement_interface/hid_link.h"

namespace tarvis {

namespace {

constexpr uint8_t kQuery = 0x02, kErase = 0x04, kProgram = 0x05, kProgramComplete = 0x06, kReset = 0x08,
                  kEnterBootloader = 0x30;
constexpr int kDataField = 58; // program request bytes 6..63

// Needs four bytes from at onwards. The top byte is made unsigned before its shift, so values from
// 0x80 up do not pass through a negative int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool Fail(std::string* error, int lineNo, const char* what) {
    *error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
}

bool SendCommand(HidLink& link, uint8_t command) {
    std::vector<uint8_t> req = BuildReadRequest(command);
    return !req.empty() && link.Write(req.data(), req.size());
}

} // namespace

// On failure records may still hold the lines read before the bad one, so the caller must discard
// them.
bool ParseHex(std::string_view text, std::vector<HexRecord>* records, std::string* error) {
    records->clear();
    uint32_t upper = 0;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        ++lineNo;
        size_t eol = std::min(text.find('\n', pos), text.size()); // the last line may lack one
        std::string line;
        for (size_t i = pos; i < eol; ++i)
            if (text[i] != ' ')
                line += text[i];
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] != ':')
            return Fail(error, lineNo, "line does not start with ':'");
        // The shortest record is ':' plus five bytes, as in :00000001FF with 11 characters. The
        // colon plus digit pairs makes a valid length odd.
        if (line.size() < 11 || line.size() % 2 == 0)
            return Fail(error, lineNo, "bad length");
        std::vector<uint8_t> bytes;
        for (size_t i = 1; i < line.size(); i += 2) {
            int hi = HexDigitValue(static_cast<unsigned char>(line[i])),
                lo = HexDigitValue(static_cast<unsigned char>(line[i + 1]));
            if (hi < 0 || lo < 0)
                return Fail(error, lineNo, "not a hex digit");
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
        size_t n = bytes[0];
        if (bytes.size() != n + 5)
            return Fail(error, lineNo, "byte count does not match the line");
        // The checksum is the two's complement of the sum of the other bytes: for :00000001FF the
        // sum is 1 and its negation FF.
        uint8_t sum = 0;
        for (size_t i = 0; i < n + 4; ++i)
            sum = static_cast<uint8_t>(sum + bytes[i]);
        if (static_cast<uint8_t>(-sum) != bytes[n + 4])
            return Fail(error, lineNo, "bad checksum");
        uint32_t address = (bytes[1] << 8) | bytes[2];
        uint8_t type = bytes[3];
        if (type == 0) {
            records->push_back(
                {upper * 65536u + address, std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 4 + n)});
        } else if (type == 1) {
            break;
        } else if (type == 4) {
            if (n != 2)
                return Fail(error, lineNo, "bad extended address record");
            // Stays in force for the data records that follow, until the next such record: upper 1
            // and address 0x0200 give 0x10200.
            upper = (bytes[4] << 8) | bytes[5];
        }
    }
    if (records->empty()) {
        *error = "no data records";
        return false;
    }
    return true;
}

// Opened as binary, since ParseHex deals with the CR itself. An empty file ends there as one
// without data records.
bool ReadHexFile(const std::string& path, std::vector<HexRecord>* records, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return ParseHex(text.str(), records, error);
}

// Regions are gathered in a local list and the members replaced after the last check, so a refused
// reply leaves the earlier state intact. Entries are nine bytes from offset 3: type, start,
// length; type FF ends the list.
bool MicroFirmwareImage::ParseQuery(const std::vector<uint8_t>& reply) {
    if (reply.size() < 64 || reply[0] != kQuery)
        return false;
    int bpp = reply[1];
    if (bpp < 1 || bpp > kDataField)
        return false;
    std::vector<MemoryRegion> regions;
    for (size_t i = 0; i < 6; ++i) {
        size_t at = 3 + 9 * i;
        if (reply[at] == 0xFF)
            break;
        MemoryRegion r{reply[at], Le32(reply, at + 1), Le32(reply, at + 5)};
        // Computed in 64 bits, so a length of 0xFFFFFFFF cannot wrap. The limit on start + length
        // below also keeps the 32-bit sums in the other methods from wrapping.
        uint64_t bytes = (static_cast<uint64_t>(r.length) + 1) * kBytesPerAddress;
        if (r.length == 0 || bytes > kMaxRegionBytes ||
            static_cast<uint64_t>(r.start) + r.length > 0x7FFFFFFFu)
            return false;
        regions.push_back(r);
    }
    if (regions.empty())
        return false;
    bytesPerPacket_ = bpp;
    regions_ = std::move(regions);
    buffers_.clear();
    for (const MemoryRegion& r : regions_)
        buffers_.emplace_back((static_cast<size_t>(r.length) + 1) * kBytesPerAddress, 0xFF);
    return true;
}

// A device address covers two bytes, so start 0x1000 with length 0x10 takes records from 0x2000 up
// to 0x201F. A record that starts inside but runs on is cut where the buffer ends and not carried
// into another region. Later records overwrite earlier ones.
size_t MicroFirmwareImage::LoadHexRecords(const std::vector<HexRecord>& records) {
    size_t placed = 0;
    for (const HexRecord& rec : records) {
        for (size_t r = 0; r < regions_.size(); ++r) {
            uint64_t lo = 2ull * regions_[r].start, hi = 2ull * (regions_[r].start + regions_[r].length);
            if (rec.byteAddress < lo || rec.byteAddress >= hi)
                continue;
            std::vector<uint8_t>& buf = buffers_[r];
            size_t offset = rec.byteAddress - lo;
            size_t n = std::min(rec.data.size(), buf.size() - offset);
            std::copy_n(rec.data.begin(), n, buf.begin() + static_cast<std::ptrdiff_t>(offset));
            placed += n;
            break;
        }
    }
    return placed;
}

std::vector<std::vector<uint8_t>> MicroFirmwareImage::ProgramRequests() const {
    std::vector<std::vector<uint8_t>> out;
    const std::vector<uint8_t> complete{kProgramComplete};
    const int bpp = bytesPerPacket_;
    // Carried across regions, so blanks at the end of one also put a 0x06 before the next packet
    // sent.
    bool gap = false;
    for (size_t r = 0; r < regions_.size(); ++r) {
        const uint32_t end = regions_[r].start + regions_[r].length;
        const std::vector<uint8_t>& buf = buffers_[r];
        uint32_t address = regions_[r].start;
        int byteInAddress = 1;
        size_t next = 0;
        while (address < end) {
            std::vector<uint8_t> req(64, 0);
            req[0] = kProgram;
            const uint32_t packetAddress = address;
            int n = 0;
            bool blank = true;
            for (;;) {
                uint8_t byte = buf[next++];
                // Right-aligns the data in the 58-byte field: with 56 bytes per packet it fills
                // request bytes 8 to 63.
                req[6 + kDataField - bpp + n] = byte;
                // The second byte of an odd address is unimplemented flash: it never makes data.
                bool ignored = byteInAddress == 2 && (address & 1);
                // Such a byte is still sent; it just cannot save a packet from being skipped. FF
                // FF FF 00 from an even address counts as blank.
                if (byte != 0xFF && !ignored)
                    blank = false;
                if (byteInAddress == 2) {
                    ++address;
                    byteInAddress = 1;
                } else {
                    byteInAddress = 2;
                }
                ++n;
                if (address >= end) {
                    // A short last packet is right-aligned too.
                    auto first = req.begin() + 6 + kDataField - bpp;
                    // Copied out first because the old and new positions can overlap. A full
                    // packet ending the region lands where it was.
                    std::vector<uint8_t> data(first, first + n);
                    std::fill(req.begin() + 6, req.end(), 0);
                    std::copy(data.begin(), data.end(), req.end() - n);
                    break;
                }
                if (n == bpp)
                    break;
            }
            if (blank) {
                gap = true;
                continue;
            }
            if (gap) {
                out.push_back(complete);
                gap = false;
            }
            // Uses the address saved at the packet's start, as address has moved on by now.
            for (int i = 0; i < 4; ++i)
                req[1 + i] = static_cast<uint8_t>(packetAddress >> (8 * i));
            req[5] = static_cast<uint8_t>(n);
            out.push_back(std::move(req));
        }
        out.push_back(complete);
    }
    return out;
}

bool MicroFirmwareImage::QueryDevice(HidLink& link, int timeoutMs) {
    std::vector<uint8_t> reply;
    return SendCommand(link, kQuery) && link.ReadReply(kQuery, &reply, timeoutMs) && ParseQuery(reply);
}

// The query reply is awaited but its content is not parsed. Program packets get no reply, and a
// failed write stops the sequence with the erase already sent.
bool MicroFirmwareImage::Program(HidLink& link, int eraseTimeoutMs) const {
    std::vector<uint8_t> reply;
    // The boot-loader answers the query only once the erase has finished.
    if (!SendCommand(link, kErase) || !SendCommand(link, kQuery) ||
        !link.ReadReply(kQuery, &reply, eraseTimeoutMs))
        return false;
    for (const std::vector<uint8_t>& req : ProgramRequests())
        if (!link.Write(req.data(), req.size()))
            return false;
    return true;
}

int RunMicroFirmwareUpdate(MicroFirmwareImage& image, const std::string& path, HidLink& link,
                           bool bootloaderMode, const Environment& env, const std::atomic<bool>* abort) {
    const Timings& t = env.timings;
    std::vector<HexRecord> records;
    std::string error;
    if (!ReadHexFile(path, &records, &error))
        return -1;

    if (!bootloaderMode) {
        std::vector<uint8_t> reply;
        int openError = 0;
        if (!SendCommand(link, kEnterBootloader) ||
            !link.ReadReply(kEnterBootloader, &reply, t.readTimeoutMs))
            return -1;
        // The device restarts as a boot-loader, so the old handle is dropped and Open searches for
        // it again.
        link.Close();
        if (!env.clock->Sleep(t.bootloaderRestartMs, abort) || !link.Open(&openError))
            return -1;
    }
    if (!image.QueryDevice(link, t.readTimeoutMs))
        return -1;
    // Nothing of the file lands in the device's memory: erasing would only blank it.
    if (image.LoadHexRecords(records) == 0)
        return -1;
    // Last look at abort: from the erase on it is not consulted, so programming runs to its end or
    // to a failure.
    if ((abort && abort->load()) || !image.Program(link, t.eraseTimeoutMs))
        return -2;
    if (!SendCommand(link, kReset))
        return -3;
    link.Close();
    return 1;
}

} // namespace tarvis
