#pragma once
// Entry points of the engine library ZEMa_DLL.so, bound by name by the host program.

#include <cstdint>

#include "zema/zemodule.h"

#if defined(ZEMA_EXPORTS)
#define ZEMA_API __attribute__((visibility("default")))
#else
#define ZEMA_API
#endif

// Timer of the engine window that would write the station table to the log.
constexpr uintptr_t kStationTableTimer = 12304;
constexpr uint32_t kStationTablePeriodMs = 25000;
constexpr uintptr_t kLogRedrawTimer = 12340;

extern "C" {

// Starts this process's engine station on the calling thread, which becomes the engine thread
// and must keep running a message loop afterwards. Returns the host wrapper module's address,
// all zeros on failure.
ZEMA_API ZeModuleId ZEMa_Start(ZeStartInfo info);
ZEMA_API uint32_t ZEMa_Stop(uint32_t ignored);
// Frees a block the engine handed out (lists, copies of answers); 1, or 0 for null.
ZEMA_API uint32_t ZEMa_ReleaseData(void* block);
ZEMA_API ZeModule* ZEMa_GetZeModulePtr();
ZEMA_API ZeModuleId ZEMa_GetMyZeModuleHandle();

} // extern "C"
