#pragma once
// The station's owner of every module: loading module libraries, wrapping the host, module
// windows, listing and removing modules, the routing of requests that modules send through the
// engine entry, and the hand-off of notifications to modules.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/process/library.h"
#include "platform/window/types.h"
#include "zema/zemodule.h"

class ZeStationManager;

struct ModuleRecord {
    ZeModuleId id{}; // number in the low 32 bits
    ZeModule* module = nullptr;
    std::unique_ptr<plat::Library> library; // null for the host wrapper
    std::u16string path;
    ZeModuleInfo info{};
    plat::Hwnd window = 0;
    GetGeneralInfoFn getInfo = nullptr;
    LoadZeModuleFn load = nullptr;
    UnLoadZeModuleFn unload = nullptr;
    uint32_t number() const { return static_cast<uint32_t>(id.module); }
};

// The host program's module: hands every message to the host's callback.
class WrapZeModule : public ZeModule {
public:
    WrapZeModule(const ZeModuleLoadRecord* record, uint32_t userValue, HostMessageCallback callback);
    int32_t OnMessage(uint32_t kind, int32_t code, void* answer, void* request) override;

    uint32_t userValue;
    HostMessageCallback callback;
};

// Name of the host wrapper module in lists and logs.
inline constexpr const char* kHostModuleName = "HostModule";

class ZeModuleManager {
public:
    ZeModuleManager(uint64_t stationId, ZeStationManager* station);
    ~ZeModuleManager();
    ZeModuleManager(const ZeModuleManager&) = delete;
    ZeModuleManager& operator=(const ZeModuleManager&) = delete;

    ModuleRecord* LoadModule(const char16_t* path, uint32_t valueA, uint32_t valueB);
    ModuleRecord* AddHostModule(uint32_t userValue, HostMessageCallback callback);
    int RemoveModule(uint32_t moduleNumber, uint32_t ignored, uint64_t stationId);
    ModuleRecord* FindByObject(const ZeModule* module);
    ModuleRecord* FindById(const ZeModuleId& id);
    ModuleRecord* FindHostRecord();
    // Count of modules; with out and a count above 0, a new malloc'ed array of list entries.
    uint32_t ListModules(ZeModuleListEntry** out);
    int DeliverRegistration(uint8_t* request, uint8_t* answer);
    int32_t Route(ZeModule* sender, int32_t code, ZeMessageHeader* answer, ZeMessageHeader* request);
    int DeliverNotification(uint8_t kind, uint32_t requestId, uint32_t size, uint32_t code, uint8_t* record);
    int NotifyModuleRemoved(uint64_t moduleId, uint64_t stationId);

    const std::vector<std::unique_ptr<ModuleRecord>>& records() const { return records_; }
    uint64_t stationId() const { return stationId_; }
    // Number the next module gets (for tests of the counter's wrap).
    uint32_t& moduleCounter() { return moduleCounter_; }

private:
    bool CreateModuleWindow(ModuleRecord* record);
    void Unload(ModuleRecord* record);
    uint32_t TakeNumber();
    static plat::LResult ModuleWindowProc(plat::Hwnd, uint32_t, plat::WParam, plat::LParam);
    static plat::LResult ListenerWindowProc(plat::Hwnd, uint32_t, plat::WParam, plat::LParam);

    std::vector<std::unique_ptr<ModuleRecord>> records_;
    ModuleRecord* removing_ = nullptr;
    uint64_t stationId_;
    ZeStationManager* station_;
    uint32_t moduleCounter_ = 1;
    plat::Hwnd listenerWindow_ = 0;
};

// The one module manager of the process, null when there is none.
extern ZeModuleManager* g_moduleManager;

extern "C" int32_t ZeEngineEntryFn(ZeModule* sender, int32_t code, ZeMessageHeader* answer,
                                   ZeMessageHeader* request);
