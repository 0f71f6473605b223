#pragma once
// TarvisComm: the measurement interface's library. Its whole interface is these 19 plain C
// functions; the program loads TarvisComm.so from its own folder and binds them by name.
// A handle comes from GetHandle and lives until the process ends. No function throws.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Status notifications (MSG_TARVIS_STATUS): wParam 0 when a status byte changed (and once
// when the sink is set), 1 when a status poll failed; lParam is 0. Posted from the library's
// worker thread, so the sink must hand the message over to its own thread's queue.
// The sink takes the place of a notification window: there are no window handles here.
typedef void (*TarvisStatusPost)(void* context, int32_t wParam, int32_t lParam);
typedef struct TarvisStatusSink {
    TarvisStatusPost post;
    void* context;
} TarvisStatusSink;

void* GetHandle(void);
// 0; the HID open error (259: no device) with the audio side open; -1 null handle with the
// audio side open; 20000 + audio code; 30000 + HID error; 29999 null handle, audio failed.
int32_t InitComm(void* handle);
int32_t DisposeComm(void* handle);
int32_t GetInfo(void* handle, uint8_t* version4, uint8_t* identity14, uint8_t* status7,
                int32_t* deviceProperty);
// The sink is copied; null stops notifications.
int32_t SetRcvdWnd(void* handle, const TarvisStatusSink* sink);
int32_t SetRange(void* handle, int32_t value);
int32_t EnableInternalLoop(void* handle, int32_t value);
int32_t ResetXMOS(void* handle);
int32_t EnableMic(void* handle, int32_t value);
int32_t SelectMic(void* handle, int32_t index);
int32_t GetSelectedMic(void* handle);
int32_t CheckKXRMic(void* handle, int32_t* reading);
int32_t Set176Mode(void* handle, int32_t value);
int32_t UpdateMicroFirmware(void* handle, const char* hexPath);
int32_t GetSourceClockInfo(int32_t* internalClockId, int32_t* spdifClockId);
int32_t UpdateXMOSFirmware(const char* imagePath);
int32_t GetData(void* handle, uint8_t* block29);
int32_t PutData(void* handle, const uint8_t* block29);
int32_t GetCommunicationState(void* handle);

#ifdef __cplusplus
}
#endif
