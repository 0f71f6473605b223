#pragma once
// The microcontroller's firmware update through its HID boot-loader: Intel HEX reading,
// the memory regions the boot-loader reports, and the program packets.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "measurement_interface/environment.h"

namespace tarvis {

class HidLink;

struct MemoryRegion {
    uint8_t type = 0;
    uint32_t start = 0;  // device (word) address
    uint32_t length = 0; // in device addresses
};

// One data record at its absolute byte address (extended linear address applied).
struct HexRecord {
    uint32_t byteAddress = 0;
    std::vector<uint8_t> data;
};

// Reads a whole Intel HEX text and checks every line before anything is used: ':' first,
// hex digits only, the length the byte count implies, the checksum. Lines end in CR LF
// (a bare LF is also taken); spaces are dropped; reading stops at the end-of-file record.
// A file without data records is refused, since programming it would leave the device blank.
bool ParseHex(std::string_view text, std::vector<HexRecord>* records, std::string* error);
bool ReadHexFile(const std::string& path, std::vector<HexRecord>* records, std::string* error);

class MicroFirmwareImage {
public:
    static constexpr int kBytesPerAddress = 2;
    static constexpr size_t kMaxRegionBytes = 16u << 20; // far above any such part's flash

    // Takes the 64-byte query reply: bytes per packet (1..58) and up to six regions; the
    // buffers are replaced, filled with FF. Refuses replies that could not be programmed.
    bool ParseQuery(const std::vector<uint8_t>& reply);
    // Places data records in the first region that holds their start; returns the number
    // of bytes placed. Records outside every region are ignored.
    size_t LoadHexRecords(const std::vector<HexRecord>& records);
    // The requests after the erase, in order: 0x05 packets (64 bytes), a 0x06 before the
    // first packet after skipped blank ones, and a 0x06 after each region.
    std::vector<std::vector<uint8_t>> ProgramRequests() const;

    bool QueryDevice(HidLink& link, int timeoutMs);
    bool Program(HidLink& link, int eraseTimeoutMs) const;

    const std::vector<MemoryRegion>& regions() const { return regions_; }
    const std::vector<uint8_t>& buffer(size_t region) const { return buffers_[region]; }
    int bytesPerPacket() const { return bytesPerPacket_; }

private:
    int bytesPerPacket_ = 0;
    std::vector<MemoryRegion> regions_;
    std::vector<std::vector<uint8_t>> buffers_;
};

// The three phases (enter and load, program, reset) on the worker's link. Returns the
// communication state: 1 done, -1 entering/query/file, -2 erase/program, -3 reset.
// The file is read and checked before anything is sent; abort ends the waits.
int RunMicroFirmwareUpdate(MicroFirmwareImage& image, const std::string& path, HidLink& link,
                           bool bootloaderMode, const Environment& env, const std::atomic<bool>* abort);

} // namespace tarvis
