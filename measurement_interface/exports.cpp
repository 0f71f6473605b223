// The library's 19 entry points under their plain names.
#include "measurement_interface/tarvis_comm.h"

#include "measurement_interface/library.h"

// C linkage gives the plain names that the client binds, and default visibility exports them even
// when a build hides other symbols.
#define TARVIS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A void* has lost its type, so it is cast back to TargetImpl first and then converted to Target;
// a cast straight to Target would give a wrong address if that base did not sit at the start of
// the object. Null stays null.
tarvis::Target* T(void* handle) {
    return static_cast<tarvis::TargetImpl*>(handle);
}

} // namespace

TARVIS_EXPORT void* GetHandle(void) {
    return tarvis::NewHandle();
}

// A null handle is passed on here, as in DisposeComm, GetInfo and ResetXMOS, to the tarvis
// function of the same name.
TARVIS_EXPORT int32_t InitComm(void* handle) {
    return tarvis::InitComm(T(handle));
}

TARVIS_EXPORT int32_t DisposeComm(void* handle) {
    return tarvis::DisposeComm(T(handle));
}

TARVIS_EXPORT int32_t GetInfo(void* handle, uint8_t* version4, uint8_t* identity14, uint8_t* status7,
                              int32_t* deviceProperty) {
    return tarvis::GetInfo(T(handle), version4, identity14, status7, deviceProperty);
}

// Without a handle nothing is called and the result is 1, as in the other setters below.
TARVIS_EXPORT int32_t SetRcvdWnd(void* handle, const TarvisStatusSink* sink) {
    return handle ? T(handle)->SetRcvdWnd(sink) : 1;
}

TARVIS_EXPORT int32_t SetRange(void* handle, int32_t value) {
    return handle ? T(handle)->SetRange(value) : 1;
}

TARVIS_EXPORT int32_t EnableInternalLoop(void* handle, int32_t value) {
    return handle ? T(handle)->EnableInternalLoop(value) : 1;
}

TARVIS_EXPORT int32_t ResetXMOS(void* handle) {
    return tarvis::ResetXMOS(T(handle));
}

TARVIS_EXPORT int32_t EnableMic(void* handle, int32_t value) {
    return handle ? T(handle)->EnableMic(value) : 1;
}

TARVIS_EXPORT int32_t SelectMic(void* handle, int32_t index) {
    return handle ? T(handle)->SelectMic(index) : 1;
}

// A null handle gives 0, the same value as a selected index of 0 would.
TARVIS_EXPORT int32_t GetSelectedMic(void* handle) {
    return handle ? T(handle)->GetSelectedMic() : 0;
}

TARVIS_EXPORT int32_t CheckKXRMic(void* handle, int32_t* reading) {
    return handle ? T(handle)->CheckKXRMic(reading) : 1;
}

TARVIS_EXPORT int32_t Set176Mode(void* handle, int32_t value) {
    return handle ? T(handle)->Set176Mode(value) : 1;
}

TARVIS_EXPORT int32_t UpdateMicroFirmware(void* handle, const char* hexPath) {
    return handle ? T(handle)->UpdateMicroFirmware(hexPath) : 1;
}

// Takes no handle: the driver library and device are shared by the process, so this and
// UpdateXMOSFirmware depend on the state in Driver().
TARVIS_EXPORT int32_t GetSourceClockInfo(int32_t* internalClockId, int32_t* spdifClockId) {
    return tarvis::Driver().GetSourceClockInfo(internalClockId, spdifClockId);
}

TARVIS_EXPORT int32_t UpdateXMOSFirmware(const char* imagePath) {
    return tarvis::Driver().UpdateXMOSFirmware(imagePath);
}

// A null handle gives 0 here but 1 in PutData, and block29 is left untouched.
TARVIS_EXPORT int32_t GetData(void* handle, uint8_t* block29) {
    return handle ? T(handle)->GetData(block29) : 0;
}

TARVIS_EXPORT int32_t PutData(void* handle, const uint8_t* block29) {
    return handle ? T(handle)->PutData(block29) : 1;
}

TARVIS_EXPORT int32_t GetCommunicationState(void* handle) {
    return handle ? T(handle)->GetCommunicationState() : 0;
}
