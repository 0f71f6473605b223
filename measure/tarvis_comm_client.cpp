/*
 * Loads the interface library at construction, then drives it through function pointers bound by
 * name. Open fetches the device handle once, starts communication and accepts the interface only
 * after its info passes the boot-loader and version checks; PrepareMic and ReleaseMic use that
 * same handle. loaded_ guards the pointers, so after a failed load Open reports through Fail and
 * the other operations return 1 without a call. initCalled_ marks a start that still needs
 * DisposeComm, which the destructor supplies when the client is not open.
 */
#include "measure/tarvis_comm_client.h"

#include "measure/gui_wait.h"
#include "measure/kept_libraries.h"
#include "platform/process/library.h"

namespace measure {

namespace {

constexpr char kLibraryName[] = "TarvisComm.so";

// Stores the pointer even when it is null, and keeps only the first missing name for the load
// error.
template <typename Fn> bool Bind(const plat::Library& lib, const char* name, Fn* out, std::string* missing) {
    *out = lib.Function<Fn>(name);
    if (!*out && missing->empty())
        *missing = name;
    return *out != nullptr;
}

} // namespace

TarvisCommClient::TarvisCommClient(ShowMessageFn showMessage, const std::string& folder)
    : showMessage_(std::move(showMessage)) {
    std::string error;
    if (folder.empty())
        library_ = plat::Library::OpenFromProgramFolder(kLibraryName, &error);
    else
        library_ = plat::Library::OpenPath(folder + "/" + kLibraryName, &error);
    if (!library_) {
        loadError_ = error.empty() ? std::string(kLibraryName) + " not found" : error;
        return;
    }
    std::string missing;
    const plat::Library& lib = *library_;
    // In the library's bind order; every one must be there.
    bool all = Bind(lib, "InitComm", &api_.InitComm, &missing);
    // &= evaluates its right side even after a miss, so the remaining pointers are still looked
    // up; && would stop at the first.
    all &= Bind(lib, "DisposeComm", &api_.DisposeComm, &missing);
    all &= Bind(lib, "GetHandle", &api_.GetHandle, &missing);
    all &= Bind(lib, "GetInfo", &api_.GetInfo, &missing);
    all &= Bind(lib, "SetRcvdWnd", &api_.SetRcvdWnd, &missing);
    all &= Bind(lib, "SetRange", &api_.SetRange, &missing);
    all &= Bind(lib, "EnableInternalLoop", &api_.EnableInternalLoop, &missing);
    all &= Bind(lib, "ResetXMOS", &api_.ResetXMOS, &missing);
    all &= Bind(lib, "EnableMic", &api_.EnableMic, &missing);
    all &= Bind(lib, "SelectMic", &api_.SelectMic, &missing);
    all &= Bind(lib, "GetSourceClockInfo", &api_.GetSourceClockInfo, &missing);
    all &= Bind(lib, "UpdateXMOSFirmware", &api_.UpdateXMOSFirmware, &missing);
    all &= Bind(lib, "UpdateMicroFirmware", &api_.UpdateMicroFirmware, &missing);
    all &= Bind(lib, "GetData", &api_.GetData, &missing);
    all &= Bind(lib, "PutData", &api_.PutData, &missing);
    all &= Bind(lib, "GetCommunicationState", &api_.GetCommunicationState, &missing);
    all &= Bind(lib, "GetSelectedMic", &api_.GetSelectedMic, &missing);
    all &= Bind(lib, "CheckKXRMic", &api_.CheckKXRMic, &missing);
    all &= Bind(lib, "Set176Mode", &api_.Set176Mode, &missing);
    // loaded_ stays false here, so GetDeviceHandle gives null and the partly filled table is not
    // called.
    if (!all) {
        loadError_ = library_->Path() + " lacks " + missing;
        return;
    }
    loaded_ = true;
}

TarvisCommClient::~TarvisCommClient() {
    if (open_) {
        Close();
        ServeMessagesFor(100);
    } else if (initCalled_) {
        // A failed open may have left the library's worker running: it must end before the
        // library is unloaded below.
        api_.DisposeComm(deviceHandle_);
    }
    // The library keeps its handles until the process ends, so it stays loaded.
    KeepLoaded(std::move(library_));
}

void* TarvisCommClient::GetDeviceHandle() {
    if (!deviceHandle_ && loaded_)
        deviceHandle_ = api_.GetHandle();
    return deviceHandle_;
}

int TarvisCommClient::Fail(int messageId) {
    open_ = 0;
    if (showMessage_)
        showMessage_(messageId);
    return 0;
}

int TarvisCommClient::Open() {
    bootloader_ = 0;
    void* h = GetDeviceHandle();
    if (!h)
        return Fail(kMsgTarvisNotFound);
    // Set before the call, so the destructor disposes even when InitComm itself fails.
    initCalled_ = true;
    if (api_.InitComm(h) != 0)
        return Fail(kMsgTarvisNotFound);
    uint8_t version[4] = {};
    uint8_t identity[14] = {};
    uint8_t status[7] = {};
    int32_t property = 0;
    if (api_.GetInfo(h, version, identity, status, &property) == 0)
        return Fail(kMsgTarvisNotFound);
    // Boot-loader mode shows as all seven status bytes being AA; a single other byte clears the
    // flag.
    bootloader_ = 1;
    for (uint8_t b : status)
        bootloader_ &= b == 0xAA ? 1 : 0;
    if (bootloader_)
        return Fail(kMsgTarvisBootloader);
    // A microphone or loop found on is switched off, even if the version check below then refuses
    // the interface.
    if (status[4] == 1)
        api_.EnableMic(h, 0);
    if (status[5] == 1)
        api_.EnableInternalLoop(h, 0);
    if (version[0] != 2 || version[1] != 1)
        return Fail(kMsgTarvisWrongVersion);
    open_ = 1;
    return 1;
}

// The handle is kept, so a later Open reuses it and calls InitComm again.
int TarvisCommClient::Close() {
    open_ = 0;
    if (!loaded_ || !deviceHandle_)
        return 1;
    api_.EnableMic(deviceHandle_, 0);
    api_.EnableInternalLoop(deviceHandle_, 0);
    api_.DisposeComm(deviceHandle_);
    initCalled_ = false;
    return 1;
}

int TarvisCommClient::PrepareMic() {
    if (!loaded_ || !deviceHandle_)
        return 1;
    void* h = deviceHandle_;
    api_.EnableMic(h, 1);
    int32_t reading = -1;
    if (api_.CheckKXRMic(h, &reading) == 0)
        reading = -1; // no reading: the input for unknown microphones

    const int cls = ClassifyMic(reading);
    api_.GetSelectedMic(h);
    // Reading 560 is class 3 and selects input 2; reading 95 is class 1 and selects input 11, as
    // do classes 2 and -1.
    api_.SelectMic(h, cls == 0 || cls == 3 ? 2 : 11);
    return 1;
}

int TarvisCommClient::ReleaseMic() {
    if (loaded_ && deviceHandle_)
        api_.EnableMic(deviceHandle_, 0);
    return 1;
}

// The three bands reach 20 either side of 94, 366 and 558; other readings up to 900 give -1. The
// first test is exclusive: 900 gives -1, 901 gives 0.
int TarvisCommClient::ClassifyMic(int32_t reading) {
    if (reading > 900)
        return 0;
    if (reading >= 74 && reading <= 114)
        return 1;
    if (reading >= 346 && reading <= 386)
        return 2;
    if (reading >= 538 && reading <= 578)
        return 3;
    return -1;
}

} // namespace measure
