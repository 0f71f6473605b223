#pragma once
// One handle's conversation with the microcontroller: the identity read at start, then a
// worker thread that serves the raised requests one per cycle and polls the status when idle.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "measurement_interface/environment.h"
#include "measurement_interface/firmware_image.h"
#include "measurement_interface/hid_link.h"
#include "measurement_interface/tarvis_comm.h"

namespace tarvis {

class TargetCore {
public:
    explicit TargetCore(Environment& env = Env());
    ~TargetCore();
    TargetCore(const TargetCore&) = delete;
    TargetCore& operator=(const TargetCore&) = delete;

    // 0, or the HID open error. A running worker is kept (no second one is started).
    int32_t Start();
    int32_t Stop();
    void GetInfo(uint8_t* version, uint8_t* identity, uint8_t* status);
    void SetRcvdWnd(const TarvisStatusSink* sink);
    int32_t SetRange(int32_t value);
    int32_t EnableInternalLoop(int32_t value);
    int32_t ResetXMOS(); // the microcontroller's part: queue 0x88
    int32_t Set176Mode(int32_t value);
    int32_t EnableMic(int32_t value);
    int32_t SelectMic(int32_t index);
    int32_t GetSelectedMic();
    int32_t CheckKXRMic(int32_t* reading);
    int32_t UpdateMicroFirmware(const char* path);
    int32_t GetCommunicationState();
    int32_t GetData(uint8_t* block);
    int32_t PutData(const uint8_t* block);

    bool WorkerRunning();
    bool BootloaderMode();

    static uint8_t MicMask(int32_t index);

private:
    enum Request {
        kFirmwareUpdate,
        kRange,
        kInternalLoop,
        kAudioReset,
        k176Mode,
        kMicEnable,
        kMicSelect,
        kDataWrite,
        kDataRead,
        kKxrRead,
        kRequestCount
    };

    int32_t Queue(Request r, int32_t* field, int32_t value);
    int32_t WaitServed(Request r);
    void ReadIdentity(HidLink& link);
    bool PollStatus(HidLink& link, bool* changed);
    void Worker(std::shared_ptr<HidLink> link);
    void Serve(Request r, HidLink& link);
    void Post(int32_t wParam);

    Environment& env_;
    std::mutex startMu_; // Start and Stop of this handle
    std::thread worker_;
    std::atomic<bool> stop_{true};

    std::mutex mu_; // everything below
    std::condition_variable served_;
    std::shared_ptr<HidLink> workerLink_;
    std::optional<TarvisStatusSink> sink_;
    int32_t communicationState_ = 0;
    std::array<uint8_t, 14> identity_{};
    std::array<uint8_t, 4> version_{};
    int32_t range_ = 0, internalLoop_ = 0, mode176_ = 0, micEnable_ = 0, micMask_ = 0;
    int32_t selectedMic_ = 0;
    std::array<uint8_t, 29> data_{};
    int32_t kxrReading_ = 0;
    bool bootloader_ = false;
    std::string firmwarePath_;
    MicroFirmwareImage firmware_;
    std::array<uint8_t, 7> status_;
    std::array<bool, kRequestCount> raised_{};
    int serving_ = -1; // the read request the worker is inside, if any
};

} // namespace tarvis
