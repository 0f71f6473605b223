#pragma once
// The program's wrapper around the measurement interface's library TarvisComm.so: loads it
// from the program folder, opens the interface when its ASIO driver becomes the input, and
// switches the microphone input on and off around each analyzer run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "measurement_interface/tarvis_comm.h"

namespace plat {
class Library;
}

namespace measure {

// Message ids shown when opening fails (texts come from the language packs).
constexpr int kMsgTarvisWrongVersion = 107;
constexpr int kMsgTarvisBootloader = 108;
constexpr int kMsgTarvisNotFound = 109;

class TarvisCommClient {
public:
    // Shows a language message as a warning (icon 0, button set 0).
    using ShowMessageFn = std::function<void(int messageId)>;

    // Loads "TarvisComm.so" from folder and binds its 19 entry points; the interface is not
    // opened. A missing library or entry point leaves the client unloaded: Open then fails
    // with message 109 and the other operations do nothing.
    explicit TarvisCommClient(ShowMessageFn showMessage, const std::string& folder = {});
    ~TarvisCommClient();
    TarvisCommClient(const TarvisCommClient&) = delete;
    TarvisCommClient& operator=(const TarvisCommClient&) = delete;

    // 1 when the interface is open and ready (version 2.1, not in its boot-loader).
    int Open();
    int Close();
    int IsOpen() const { return open_; }
    int IsBootloader() const { return bootloader_; }
    // Microphone on, reading taken, matching input selected.
    int PrepareMic();
    int ReleaseMic();
    void* GetDeviceHandle();
    // Class of a KXR reading: 0, 1, 2, 3 or -1 (bounds inclusive).
    static int ClassifyMic(int32_t reading);

    bool IsLoaded() const { return loaded_; }
    // Why the library is not loaded (empty when it is).
    const std::string& LoadError() const { return loadError_; }

private:
    struct Api {
        decltype(&::InitComm) InitComm = nullptr;
        decltype(&::DisposeComm) DisposeComm = nullptr;
        decltype(&::GetHandle) GetHandle = nullptr;
        decltype(&::GetInfo) GetInfo = nullptr;
        decltype(&::SetRcvdWnd) SetRcvdWnd = nullptr;
        decltype(&::SetRange) SetRange = nullptr;
        decltype(&::EnableInternalLoop) EnableInternalLoop = nullptr;
        decltype(&::ResetXMOS) ResetXMOS = nullptr;
        decltype(&::EnableMic) EnableMic = nullptr;
        decltype(&::SelectMic) SelectMic = nullptr;
        decltype(&::GetSourceClockInfo) GetSourceClockInfo = nullptr;
        decltype(&::UpdateXMOSFirmware) UpdateXMOSFirmware = nullptr;
        decltype(&::UpdateMicroFirmware) UpdateMicroFirmware = nullptr;
        decltype(&::GetData) GetData = nullptr;
        decltype(&::PutData) PutData = nullptr;
        decltype(&::GetCommunicationState) GetCommunicationState = nullptr;
        decltype(&::GetSelectedMic) GetSelectedMic = nullptr;
        decltype(&::CheckKXRMic) CheckKXRMic = nullptr;
        decltype(&::Set176Mode) Set176Mode = nullptr;
    };

    int Fail(int messageId);

    ShowMessageFn showMessage_;
    std::unique_ptr<plat::Library> library_;
    Api api_;
    bool loaded_ = false;
    std::string loadError_;
    void* deviceHandle_ = nullptr;
    bool initCalled_ = false; // InitComm called since the last DisposeComm
    int open_ = 0;
    int bootloader_ = 0;
};

} // namespace measure
