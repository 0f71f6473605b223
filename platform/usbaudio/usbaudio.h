#pragma once
// The USB-audio driver's API library: twelve entry points loaded at run time from the file a
// caller names. Every status result is 0 on success. No such driver exists on Linux; a
// library with the same entry points (a vendor port, or the test fake) serves.

#include <cstdint>
#include <string>

namespace plat::usbaudio {

using DeviceHandle = uint32_t;

struct DriverCalls {
    uint32_t (*EnumerateDevices)();
    uint32_t (*GetDeviceCount)();
    uint32_t (*OpenDeviceByIndex)(uint32_t index, DeviceHandle* handle);
    uint32_t (*CloseDevice)(DeviceHandle handle);
    uint32_t (*GetApiVersion)();
    // record: 1552 bytes; the property word is the uint32 at offset 8.
    uint32_t (*GetDeviceProperties)(DeviceHandle handle, void* record);
    // records: capacity records of 340 bytes each: uint32 id at 16, UTF-16 name from 20.
    uint32_t (*GetSupportedClockSources)(DeviceHandle handle, uint32_t capacity, void* records,
                                         uint32_t* count);
    uint32_t (*GetDfuStatus)(uint32_t* state, uint32_t* bytesDone, uint32_t* bytesTotal, uint32_t* reserved);
    uint32_t (*StartDfuRevertToFactoryImage)(uint32_t a, uint32_t b);
    uint32_t (*LoadFirmwareImageFromFile)(const char16_t* path, uint32_t flags);
    uint32_t (*StartDfuDownload)(uint32_t a, uint32_t b, uint32_t c);
    uint32_t (*EndDfuProc)();
};

inline constexpr size_t kDevicePropertiesSize = 1552;
inline constexpr size_t kClockSourceRecordSize = 340;
inline constexpr size_t kClockSourceIdOffset = 16;
inline constexpr size_t kClockSourceNameOffset = 20;
// File name of the API library inside the driver's install folder.
inline constexpr char kApiLibraryName[] = "tusbaudioapi.so";

class DriverLibrary {
public:
    DriverLibrary() = default;
    ~DriverLibrary() { Unload(); }
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;

    // Loads path (a regular file only) and binds all twelve entry points; on any failure
    // nothing stays loaded and error tells why.
    bool Load(const std::string& path, std::string* error = nullptr);
    void Unload();
    bool loaded() const { return module_ != nullptr; }
    const DriverCalls& calls() const { return calls_; }

private:
    void* module_ = nullptr;
    DriverCalls calls_{};
};

} // namespace plat::usbaudio
