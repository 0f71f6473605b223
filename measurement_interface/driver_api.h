#pragma once
// The audio processor's side, shared by every handle: the driver's API library and the one
// open audio device.

#include <cstdint>
#include <mutex>
#include <string>

#include "measurement_interface/environment.h"
#include "platform/usbaudio/usbaudio.h"

namespace tarvis {

class TargetCore;

// Settings value naming the driver's install folder; the API library is looked for in it.
inline constexpr char16_t kInstallPathSetting[] = u"TUSBAudioInstallPath";
inline constexpr char16_t kInternalClockName[] = u"Corvane Tarvis Internal Clock";
inline constexpr char16_t kSpdifClockName[] = u"Corvane Tarvis S/PDIF Clock";

class DriverApi {
public:
    explicit DriverApi(Environment& env = Env()) : env_(env) {}

    bool Load();
    // 0 open, 2 API not available, 3 enumeration failed, 4 no device.
    int OpenDevice();
    void CloseAndUnload();
    // The device property word, 0 without an open device.
    int32_t PropertyWord();
    // Closes the device, has core queue the processor reset, reopens: 1, 20001 or 20004.
    int32_t ResetXMOS(TargetCore* core);
    int32_t GetSourceClockInfo(int32_t* internalClockId, int32_t* spdifClockId);
    int32_t UpdateXMOSFirmware(const char* imagePath);
    bool DeviceOpen();

private:
    bool DeviceOpenLocked() const { return device_ != 0 && device_ != 255; }
    bool LoadLocked();
    void CloseDeviceLocked();
    // One open attempt; code 4 after a successful enumeration, 0 once device 0 is open.
    int TryOpen(int code);
    // Polls the DFU status every pollMs until done() holds; false when the bound ran out.
    template <typename Done> bool PollDfu(int pollMs, bool readFirst, Done done);
    void Trace(const char* format, ...);

    Environment& env_;
    std::mutex mu_;
    plat::usbaudio::DriverLibrary library_;
    plat::usbaudio::DeviceHandle device_ = 0;
    uint32_t dfuState_ = 0, bytesDone_ = 0, bytesTotal_ = 0;
};

DriverApi& Driver();

} // namespace tarvis
