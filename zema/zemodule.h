#pragma once
// The module contract: the base class every engine module derives from, the records a module
// library exchanges with the engine, and the engine entry through which modules send messages.

#include <cstddef>
#include <cstdint>

#include "zema/zemessages.h"

class ZeModule;

extern "C" {

// The one function through which modules reach the engine. For ACT_RELEASE_ANSWER the fourth
// argument is not a header but an answer payload the engine handed out.
typedef int32_t (*ZeEngineEntry)(ZeModule* sender, int32_t code, ZeMessageHeader* answer,
                                 ZeMessageHeader* request);

// The host program's handler of every message addressed to its wrapper module.
typedef int32_t (*HostMessageCallback)(uint32_t kind, int32_t code, void* answer, void* request);

struct ZeStartInfo {
    uint32_t userValue; // the main program passes 8
    HostMessageCallback callback;
};

// Filled by a library's GetGeneralInfo into a zeroed block; 52 bytes.
struct ZeModuleInfo {
    char name[32]; // NUL-terminated, at most 31 characters
    uint32_t reserved0;
    uint32_t kind;        // ZEMODULE_KIND_* bits
    uint32_t windowFlags; // bit 0: give the module a window; bit 1: show it
    uint8_t reserved1[8];
};

// Built by the engine on its stack for LoadZeModule; valid only during that call. Carries two
// real addresses, so it has native widths (40 bytes on a 64-bit build, 32 with 32-bit pointers).
struct ZeModuleLoadRecord {
    ZeEngineEntry entry;
    void* manager;
    uint64_t moduleId;
    uint64_t stationId;
    uint32_t valueA;
    uint32_t valueB;
};

// One entry of the module list; 592 bytes.
struct ZeModuleListEntry {
    char16_t path[260];
    uint32_t reserved;
    ZeModuleInfo info;
    ZeModuleId id;
};

// Exports of a module library, looked up by name.
typedef void (*GetGeneralInfoFn)(ZeModuleInfo* info);
typedef ZeModule* (*LoadZeModuleFn)(const ZeModuleLoadRecord* record);
typedef void (*UnLoadZeModuleFn)(ZeModule* module);

} // extern "C"

static_assert(sizeof(ZeModuleInfo) == 52);
static_assert(offsetof(ZeModuleInfo, kind) == 36);
static_assert(offsetof(ZeModuleInfo, windowFlags) == 40);
static_assert(sizeof(ZeModuleListEntry) == 592);
static_assert(offsetof(ZeModuleListEntry, info) == 524);
static_assert(offsetof(ZeModuleListEntry, id) == 576);

// Request of ACT_ADD_HOST_MODULE: the start information sits at +592 with its native width.
constexpr uint32_t kAddHostModuleRequestSize = 592 + sizeof(ZeStartInfo);

// Base class of every module object. Its fields are read by the client functions through the
// module pointer a caller passes, so their order is part of the interface.
class ZeModule {
public:
    explicit ZeModule(const ZeModuleLoadRecord* record);
    virtual ~ZeModule();
    ZeModule(const ZeModule&) = delete;
    ZeModule& operator=(const ZeModule&) = delete;

    // The module's single message entry. What answer and request carry depends on kind:
    // 1 ACTION (answer payload, request payload; for ACT_MODULE_ADD_REGISTRATION reversed: the
    // request payload, then the answer payload to fill; for ACT_RELEASE_ANSWER null and the
    // block to free), 3 ANSWER (payload size, answer header), 4 NOTIFY (record size, record),
    // 5 window message (wParam, lParam).
    // The default, by the low byte of kind, is the dispatch of the graph manager and the
    // streamers: actions go to HandleAction; permissions, answers and KIND_RESERVED get 1
    // unread; notifications, window messages and any other kind get 0.
    virtual int32_t OnMessage(uint32_t kind, int32_t code, void* answer, void* request);
    // The actions of the default OnMessage, with its argument order; the base handles none (0).
    virtual int32_t HandleAction(uint32_t code, uint8_t* answer, uint8_t* request);

    uint32_t reserved = 0;
    ZeEngineEntry entry = nullptr;
    void* manager = nullptr;
    ZeModuleId id{};
};

// Sizes as pointer-sized arguments of OnMessage.
inline void* SizeArg(uint32_t size) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(size));
}
inline uint32_t ArgSize(const void* arg) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
}

// Variable answers (ACT_GET_ZETS_INFO, ACT_GET_STREAMER_INFO, ACT_GET_ZETS_LIST,
// ACT_USER_MESSAGE, ACT_GET_RTWATCH_LIST): a module fills the fixed part of the answer it is
// given and hands out its own blocks through native pointer slots that follow the fixed part:
// slot 0 is the block named at +64 (lists, replies), +88 (streamer information) or +120 (the
// path of ACT_GET_ZETS_INFO), slot 1 the name of ACT_GET_ZETS_INFO (+124). The engine copies the
// blocks into the real answer and gives each back with ACT_RELEASE_ANSWER.
uint32_t VariableAnswerFixedSize(uint32_t code); // 0 for a code without a variable answer
inline const void** AnswerBlockSlot(void* answer, uint32_t code, int which) {
    return reinterpret_cast<const void**>(static_cast<uint8_t*>(answer) + VariableAnswerFixedSize(code) +
                                          8 * which);
}
