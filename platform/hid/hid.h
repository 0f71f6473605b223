#pragma once
// HID devices: enumeration, open, 65-byte report I/O with time-outs.
// Backends: hidraw + libudev (real devices) and an in-process fake registry for tests
// and simulators. Fake devices are listed before real ones; their paths start with "fake:".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::hid {

enum class DeviceClass { Hid, Usb };

struct DeviceInfo {
    std::string path; // what Open() takes
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    DeviceClass deviceClass = DeviceClass::Hid;
    // Windows-style hardware ids, e.g. "HID\VID_04D8&PID_F332&REV_0001", matched by
    // callers with a case-insensitive substring test such as "Vid_04D8&Pid_F332".
    std::vector<std::string> hardwareIds;
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// Result of I/O calls: >= 0 is a byte count; negative values are these errors.
enum : int {
    kErrTimeout = -1,
    kErrClosed = -2, // device gone (unplugged) or handle closed
    kErrIo = -3,
};

class Device {
public:
    virtual ~Device() = default;
    // Writes one report: data[0] is the report id (0 when the device uses none),
    // followed by the report bytes. Returns the bytes written or an error.
    virtual int Write(const uint8_t* data, size_t len, int timeoutMs) = 0;
    // Reads one input report into buf, always with the report-id byte first
    // (0 for devices without ids), so a 64-byte report arrives as 65 bytes.
    virtual int Read(uint8_t* buf, size_t cap, int timeoutMs) = 0;
    // Wakes any blocked Read/Write (they return kErrClosed) and releases the device.
    // Safe to call from another thread while a Read is in progress.
    virtual void Close() = 0;
};

// Devices of a class present now. Usb lists USB devices (the interface's parent).
std::vector<DeviceInfo> Enumerate(DeviceClass cls = DeviceClass::Hid);

// Opens a device by path; on failure returns null and sets *error (errno-style) when given.
std::unique_ptr<Device> Open(const std::string& path, int* error = nullptr);

// ---- fake backend (tests, simulators) ----

// Simulated device side: receives what the host writes and pushes input reports.
class FakeEndpoint {
public:
    virtual ~FakeEndpoint() = default;
    // Called on the writer's thread with the full report (id byte first).
    virtual void OnHostWrite(const uint8_t* data, size_t len) = 0;
};

struct FakeHandle; // opaque, returned by AddFakeDevice

// Registers a fake device; info.path is assigned ("fake:N") when empty.
std::shared_ptr<FakeHandle> AddFakeDevice(DeviceInfo info, std::shared_ptr<FakeEndpoint> endpoint);
// Queues an input report (id byte first) to every open handle of the device.
void FakePushInput(const std::shared_ptr<FakeHandle>& dev, const uint8_t* data, size_t len);
// Unplugs the device: it disappears from Enumerate, open handles fail with kErrClosed (after
// reading the reports already queued, as hidraw does) and the registry lets go of the endpoint.
void RemoveFakeDevice(const std::shared_ptr<FakeHandle>& dev);
std::string FakePath(const std::shared_ptr<FakeHandle>& dev);
// When true, Enumerate lists only fake devices (tests must not see the machine's devices).
void SetFakeOnly(bool fakeOnly);
// Makes every later host write fail with error (one of the kErr codes) without reaching the
// endpoint, as when a transfer cannot be started; 0 restores normal writes.
void FakeSetWriteError(const std::shared_ptr<FakeHandle>& dev, int error);

} // namespace plat::hid
