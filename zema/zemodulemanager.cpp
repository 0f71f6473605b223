/*
 * Loads module libraries, gives each module a number and an optional window, and carries messages
 * between modules and stations. A module's request enters through ZeEngineEntryFn and Route, which
 * corrects its source address, sends it over the target station's link and, for a synchronous
 * request, returns a copy of the answer. Incoming registrations and notifications go the other
 * way, to a module's OnMessage. All of this works on records_, whose entries hold the library, the
 * module object and the window. Loading and removing are refused outside the engine thread.
 */
#include "zema/zemodulemanager.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "base/utf16.h"
#include "base/utilities.h"
#include "platform/window/window.h"
#include "zema/logdbg.h"
#include "zema/zestationmanager.h"
#include "zema/zeutil.h"

// Modules hold only a plain function pointer to the engine, so the entry function finds its
// manager through this variable. The constructor sets it and the destructor clears it.
ZeModuleManager* g_moduleManager = nullptr;

// The address of this function goes into the load record of every module. Calls made while no
// manager exists return 0.
extern "C" int32_t ZeEngineEntryFn(ZeModule* sender, int32_t code, ZeMessageHeader* answer,
                                   ZeMessageHeader* request) {
    if (!g_moduleManager)
        return 0;
    return g_moduleManager->Route(sender, code, answer, request);
}

WrapZeModule::WrapZeModule(const ZeModuleLoadRecord* record, uint32_t value, HostMessageCallback cb)
    : ZeModule(record), userValue(value), callback(cb) {}

// Replaces the default dispatch entirely, so the host callback also sees answers, notifications
// and permissions. Only the low byte of kind is passed on; without a callback the result is 0.
int32_t WrapZeModule::OnMessage(uint32_t kind, int32_t code, void* answer, void* request) {
    return callback ? callback(kind & 0xFF, code, answer, request) : 0;
}

namespace {

constexpr const char* kModuleWindowClass = "DIALOGUIMODULE";
constexpr const char* kListenerClass = "ZEMA.WND.SERVER.LISTENER";

bool OnEngineThread(ZeStationManager* station) {
    return plat::CurrentThreadId() == station->engineThreadId();
}

std::u16string ProgramFolder() {
    return Utf8ToUtf16(plat::GetProgramFolder());
}

// Only a leading slash or backslash counts; an empty path is relative and resolves against the
// program folder.
bool IsAbsolute(const std::u16string& path) {
    return !path.empty() && (path[0] == u'/' || path[0] == u'\\');
}

} // namespace

ZeModuleManager::ZeModuleManager(uint64_t stationId, ZeStationManager* station)
    : stationId_(stationId), station_(station) {
    g_moduleManager = this;
    plat::RegisterClass({kListenerClass, 0, &ListenerWindowProc, 0});
    // The window is created under the message-only parent, so it is never shown. Passing this as
    // the creation parameter lets ListenerWindowProc store the manager in the window's user data.
    listenerWindow_ = plat::CreateWindowEx(0, kListenerClass, "", plat::ws::Disabled, 0, 0, 0, 0,
                                           plat::kHwndMessage, 0, this);
}

ZeModuleManager::~ZeModuleManager() {
    // Must come first: modules may call the engine while they are being unloaded, and with
    // station_ null Route returns 0 at once instead of using the station.
    station_ = nullptr;
    if (listenerWindow_)
        plat::DestroyWindow(listenerWindow_);
    for (auto& r : records_) {
        // Unloading before the window is destroyed leaves module null, so the window's last
        // messages get default handling. RemoveModule uses the opposite order.
        Unload(r.get());
        if (r->window)
            plat::DestroyWindow(r->window);
    }
    records_.clear();
    // Another manager may have been constructed since; its pointer is then left alone.
    if (g_moduleManager == this)
        g_moduleManager = nullptr;
}

plat::LResult ZeModuleManager::ListenerWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w,
                                                  plat::LParam l) {
    if (msg == plat::wm::Create) {
        auto* cs = reinterpret_cast<plat::CreateStruct*>(l);
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(cs->createParams));
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

// Returns the current number and advances the counter. When the increment wraps to 0 the counter
// moves on to 1, because target 0 means every module in DeliverNotification and must not be the
// number of one module.
uint32_t ZeModuleManager::TakeNumber() {
    uint32_t n = moduleCounter_++;
    if (moduleCounter_ == 0)
        moduleCounter_ = 1;
    return n;
}

void ZeModuleManager::Unload(ModuleRecord* r) {
    // By now the record may be outside records_, as in RemoveModule or after a failed window.
    // Through removing_, Route still accepts messages that the module sends while it shuts down.
    removing_ = r;
    if (r->module) {
        // A module goes back to the library that made it when that library exports UnLoadZeModule.
        // Otherwise it is deleted here, as is the host wrapper, which was created with new.
        if (r->unload)
            r->unload(r->module);
        else
            delete r->module;
        r->module = nullptr;
    }
    removing_ = nullptr;
    // The library goes last, since the module's code, including its destructor, lives in it.
    r->library.reset();
}

ModuleRecord* ZeModuleManager::LoadModule(const char16_t* path, uint32_t valueA, uint32_t valueB) {
    std::string shown = WideToLog(path);
    if (!station_) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [station_manager not valid]", shown.c_str());
        return nullptr;
    }
    // records_ is changed without a lock here, so loading keeps to the one engine thread.
    if (!OnEngineThread(station_)) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [not in main thread]", shown.c_str());
        return nullptr;
    }
    if (!path)
        return nullptr;
    // Absolute paths load as given; any other path only from the program folder, never from
    // the current directory.
    std::u16string given(path, WideLength(path, 260));
    // resolved serves the existence check and the stored path; the library itself is opened from
    // the path as given.
    std::u16string resolved = IsAbsolute(given) ? given : ProgramFolder() + u"/" + given;
    if (resolved.size() > 260)
        resolved.resize(260);
    if (!FileExists(resolved.c_str())) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [file not exist]", WideToLog(resolved.c_str()).c_str());
        return nullptr;
    }
    // The manager's own station must already be known to the station manager, because modules get
    // its id as part of their address.
    if (!station_->FindClient(stationId_)) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [station [%" PRIX64 "] not exists]", shown.c_str(),
             stationId_);
        return nullptr;
    }
    std::string error;
    std::unique_ptr<plat::Library> lib =
        IsAbsolute(given) ? plat::Library::OpenPath(NativePath(given.c_str()), &error)
                          : plat::Library::OpenFromProgramFolder(NativePath(given.c_str()), &error);
    if (!lib) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [load library error: %s]", shown.c_str(), error.c_str());
        return nullptr;
    }
    auto getInfo = lib->Function<GetGeneralInfoFn>("GetGeneralInfo");
    auto load = lib->Function<LoadZeModuleFn>("LoadZeModule");
    auto unload = lib->Function<UnLoadZeModuleFn>("UnLoadZeModule");
    // UnLoadZeModule is optional, so only the other two exports are required. On this and the
    // later early returns, lib closes the library when it goes out of scope.
    if (!getInfo || !load) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [getInfo: 0x%" PRIXPTR " - loader 0x%" PRIXPTR "]",
             shown.c_str(), reinterpret_cast<uintptr_t>(getInfo), reinterpret_cast<uintptr_t>(load));
        return nullptr;
    }
    // Starts zeroed, so fields that the library does not fill read as 0, which for windowFlags
    // means no window.
    ZeModuleInfo info{};
    getInfo(&info);
    // The name is later printed as a C string, so byte 31 is forced to NUL in case the library
    // filled all 32 bytes.
    info.name[sizeof info.name - 1] = 0;
    if (!info.name[0])
        std::strcpy(info.name, "unknonwn_module");
    // Offers the counter's current value without using it up; TakeNumber consumes it only after
    // load succeeds. The id the module sees and the id in the record therefore agree as long as no
    // other number is taken in between.
    ZeModuleLoadRecord rec{&ZeEngineEntryFn, this, moduleCounter_, stationId_, valueA, valueB};
    // The module is not in records_ yet, so messages it sends from inside load are refused by
    // Route with "invalid source".
    ZeModule* module = load(&rec);
    if (!module) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [loader return NULL]", shown.c_str());
        return nullptr;
    }
    auto record = std::make_unique<ModuleRecord>();
    record->getInfo = getInfo;
    record->load = load;
    record->unload = unload;
    record->library = std::move(lib);
    record->info = info;
    record->id = {TakeNumber(), stationId_};
    record->module = module;
    record->path = resolved;
    // Needs id and module already set in the record: the title shows the number, and
    // ModuleWindowProc forwards the Create message only when both are present.
    if (!CreateModuleWindow(record.get())) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [GUI not valid] -> purge node", shown.c_str());
        if (record->window)
            plat::DestroyWindow(record->window);
        // Called explicitly so that the module is destroyed before the record, and the library
        // with it, goes away.
        Unload(record.get());
        return nullptr;
    }
    // Taken before the move. The record lives on the heap, so this pointer stays valid when
    // records_ grows.
    ModuleRecord* r = record.get();
    records_.push_back(std::move(record));
    // Sent only once the record is listed, so that requests the module makes in response pass the
    // source check in Route. The message reaches OnMessage through ModuleWindowProc.
    if (r->window)
        plat::SendMessage(r->window, MSG_DELAYED_NOTIFY, 0, 0);
    ZLOG(LOG_INFO, "ZeModule %s(%u) loaded [GUI: 0x%X] in station [%" PRIX64 "]!!", r->info.name, r->number(),
         r->window, stationId_);
    return r;
}

// Makes the same checks as LoadModule, except those on path and file, and registers a WrapZeModule
// in place of a library. The record has no window.
ModuleRecord* ZeModuleManager::AddHostModule(uint32_t userValue, HostMessageCallback callback) {
    if (!station_) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [station_manager not valid]", kHostModuleName);
        return nullptr;
    }
    if (!OnEngineThread(station_)) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [not in main thread]", kHostModuleName);
        return nullptr;
    }
    if (!station_->FindClient(stationId_)) {
        ZLOG(LOG_ERROR, "ZeModule %s not loaded [station [%" PRIX64 "] not exists]", kHostModuleName,
             stationId_);
        return nullptr;
    }
    ZeModuleLoadRecord rec{&ZeEngineEntryFn, this, moduleCounter_, stationId_, 0, 0};
    auto record = std::make_unique<ModuleRecord>();
    std::strncpy(record->info.name, kHostModuleName, sizeof record->info.name - 1);
    // FindHostRecord looks for this bit. As the reports bit is not set, Route refuses codes 2048
    // to 2053 from the host.
    record->info.kind = ZEMODULE_KIND_HOST;
    record->module = new WrapZeModule(&rec, userValue, callback);
    record->id = {TakeNumber(), stationId_};
    ModuleRecord* r = record.get();
    records_.push_back(std::move(record));
    ZLOG(LOG_INFO, "ZeModule %s(%u) loaded [GUI: 0x%X] in station [%" PRIX64 "]!!", r->info.name, r->number(),
         r->window, stationId_);
    return r;
}

// Returns true when the module asked for no window as well, so false means only that creation
// failed.
bool ZeModuleManager::CreateModuleWindow(ModuleRecord* r) {
    if (!(r->info.windowFlags & 1))
        return true;
    plat::RegisterClass({kModuleWindowClass, plat::cs::DblClks | plat::cs::HRedraw | plat::cs::VRedraw,
                         &ModuleWindowProc, plat::LoadCursor(plat::idc::Arrow)});
    // Large enough for the longest title: 31 name characters, two brackets and a 10-digit number
    // make 43, plus the NUL.
    char title[64];
    if (r->info.name[0])
        std::snprintf(title, sizeof title, "%s(%u)", r->info.name, r->number());
    else
        std::snprintf(title, sizeof title, "Module(%u)", r->number());
    // The record travels as the creation parameter, and ModuleWindowProc stores it during Create.
    r->window = plat::CreateWindowEx(0, kModuleWindowClass, title,
                                     plat::ws::ClipSiblings | plat::ws::ClipChildren | plat::ws::Caption, 0,
                                     0, 400, 300, 0, 0, r);
    if (!r->window)
        return false;
    plat::ShowWindow(r->window, (r->info.windowFlags & 2) ? plat::sw::Show : plat::sw::Hide);
    plat::UpdateWindow(r->window);
    return true;
}

plat::LResult ZeModuleManager::ModuleWindowProc(plat::Hwnd hwnd, uint32_t msg, plat::WParam w,
                                                plat::LParam l) {
    if (msg == plat::wm::Create) {
        auto* r = static_cast<ModuleRecord*>(reinterpret_cast<plat::CreateStruct*>(l)->createParams);
        plat::SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(r));
        // The module sees Create, but its result is ignored, so it cannot refuse the window this
        // way.
        if (r && r->number() && r->module)
            r->module->OnMessage(KIND_WINDOW_MESSAGE, static_cast<int32_t>(msg), reinterpret_cast<void*>(w),
                                 reinterpret_cast<void*>(l));
        return plat::DefWindowProc(hwnd, msg, w, l);
    }
    // Swallowed before the module sees it. Default handling would destroy the window, which has to
    // last as long as its record.
    if (msg == plat::wm::Close)
        return 0;
    auto* r = reinterpret_cast<ModuleRecord*>(plat::GetWindowUserData(hwnd));
    // Messages that arrive before Create has stored the record, or after Unload has cleared the
    // module, fall through to default handling.
    if (r && r->module) {
        int32_t res = r->module->OnMessage(KIND_WINDOW_MESSAGE, static_cast<int32_t>(msg),
                                           reinterpret_cast<void*>(w), reinterpret_cast<void*>(l));
        // A nonzero result means the module handled the message and becomes the window's result; 0
        // asks for default handling.
        if (res)
            return res;
    }
    return plat::DefWindowProc(hwnd, msg, w, l);
}

int ZeModuleManager::RemoveModule(uint32_t number, uint32_t, uint64_t stationId) {
    if (!station_) {
        ZLOG(LOG_ERROR, "ZeModule [%" PRIX64 ":%u] not removed [station_manager not valid]", stationId,
             number);
        return 0;
    }
    if (!OnEngineThread(station_)) {
        ZLOG(LOG_ERROR, "ZeModule [%" PRIX64 ":%u] not removed [not in main thread]", stationId, number);
        return 0;
    }
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        // Both parts must match: number 3 of another station is a different module.
        if ((*it)->number() != number || (*it)->id.station != stationId)
            continue;
        // Takes the record out of the list before any module code runs, so notifications and
        // lookups no longer find it. The move must precede erase, which would otherwise destroy
        // the record and invalidates the iterator.
        std::unique_ptr<ModuleRecord> r = std::move(*it);
        records_.erase(it);
        // The module object still exists here, so it receives its window's destruction messages.
        if (r->window)
            plat::DestroyWindow(r->window);
        r->window = 0;
        Unload(r.get());
        return 1;
    }
    return 0;
}

// Compares addresses only and never reads through module, so Route can use it to test a sender
// pointer it does not know.
ModuleRecord* ZeModuleManager::FindByObject(const ZeModule* module) {
    for (auto& r : records_)
        if (r->module == module)
            return r.get();
    return nullptr;
}

// Ignores the high half of id.module but compares the whole station id.
ModuleRecord* ZeModuleManager::FindById(const ZeModuleId& id) {
    for (auto& r : records_)
        if (r->number() == LowPart(id.module) && r->id.station == id.station)
            return r.get();
    return nullptr;
}

ModuleRecord* ZeModuleManager::FindHostRecord() {
    for (auto& r : records_)
        if (r->info.kind & ZEMODULE_KIND_HOST)
            return r.get();
    return nullptr;
}

// With a null out it only counts. When the list is empty, out is left untouched. Otherwise the
// caller gets one calloc block to release with free; three modules take 3 * 592 = 1776 bytes.
uint32_t ZeModuleManager::ListModules(ZeModuleListEntry** out) {
    auto count = static_cast<uint32_t>(records_.size());
    if (!out || count == 0)
        return count;
    auto* entries = static_cast<ZeModuleListEntry*>(std::calloc(count, sizeof(ZeModuleListEntry)));
    // Reports 0 so that the caller does not read entries that were never allocated.
    if (!entries)
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ModuleRecord& r = *records_[i];
        // The limit of 259 leaves the last unit of the zeroed 260-unit field as the terminator.
        CopyWideField(entries[i].path, r.path.c_str(), 259);
        entries[i].info = r.info;
        entries[i].id = r.id;
    }
    *out = entries;
    return count;
}

// Returns 0 when the addressed module is not in records_, otherwise whatever the module answers.
int ZeModuleManager::DeliverRegistration(uint8_t* request, uint8_t* answer) {
    ModuleRecord* r = FindById(GetModuleId(request, routing::kTarget));
    if (!r || !r->module)
        return 0;
    return r->module->OnMessage(KIND_ACTION, ACT_MODULE_ADD_REGISTRATION, request, answer);
}

// Returns 1 only for a synchronous request whose answer was copied out. An accepted asynchronous
// request returns 0, just like an error, so callers must not take 0 as failure there.
int32_t ZeModuleManager::Route(ZeModule* sender, int32_t code, ZeMessageHeader* answer,
                               ZeMessageHeader* request) {
    if (!station_)
        return 0;
    auto ucode = static_cast<uint32_t>(code);
    // Report codes need the reports bit in the sender's kind. A sender without a record passes
    // this test and is judged by the source check below.
    if (ucode >= NTF_ZETS_ADDED && ucode <= NTF_ZETS_DIALOG) {
        ModuleRecord* r = FindByObject(sender);
        if (r && !(r->info.kind & ZEMODULE_KIND_REPORTS))
            return 0;
    }
    // Must precede the header checks: for this code request is an answer payload, and reading size
    // or payload from it would take data for a header. free matches the malloc below.
    if (ucode == ACT_RELEASE_ANSWER) {
        std::free(request);
        return 0;
    }
    if (!request || request->size < routing::kSize || !request->payload) {
        ZLOG(LOG_ERROR, "<< msg error -> invalid data act_msg");
        return 0;
    }
    ModuleRecord* src = FindByObject(sender);
    // A module that is being unloaded may no longer be listed but can still send its last
    // messages.
    if (!src && removing_ && removing_->module == sender)
        src = removing_;
    if (!src) {
        ZLOG(LOG_ERROR, "<< msg error -> invalid source");
        return 0;
    }
    auto* p = static_cast<uint8_t*>(request->payload);
    uint64_t srcModule = GetU64(p, routing::kSource);
    // The sender cannot speak for another module: its low half is replaced and the high half kept.
    // For module 5, source 0x0000000100000009 becomes 0x0000000100000005.
    if (LowPart(srcModule) != src->number())
        SetU64(p, routing::kSource, (srcModule & 0xFFFFFFFF00000000ull) | src->number());
    if (GetU64(p, routing::kSource + 8) != src->id.station)
        SetU64(p, routing::kSource + 8, src->id.station);
    // A zero station stands for the manager's own, which lets modules address local targets
    // without knowing the id.
    if (GetU64(p, routing::kTargetStation) == 0)
        SetU64(p, routing::kTargetStation, stationId_);
    uint64_t targetStation = GetU64(p, routing::kTargetStation);
    ZeStationClient* link = station_->FindClient(targetStation);
    if (!link) {
        ZLOG(LOG_ERROR, "<< msg error -> invalid destination station [%" PRIX64 "] ", targetStation);
        return 0;
    }
    // Whatever the caller put in these header fields is overwritten, so ids come from the one
    // station-wide sequence.
    request->requestId = station_->NextMessageId();
    request->code = ucode;
    request->kind = KIND_ACTION;
    ZLOG_MSG(LOG_INFO, *request, 0, "ready to be sent to [%" PRIX64 ":%u] from [%" PRIX64 ":%u]",
             targetStation, GetU32(p, routing::kTargetModule), src->id.station, src->number());
    ZeMessageHeader local{};
    int wait = GetU32(p, routing::kAsync) == 0 ? 1 : 0;
    if (!link->Send(request, wait, &local)) {
        ZLOG_MSG(LOG_ERROR, *request, 0, "not completed");
        return 0;
    }
    if (GetU32(p, routing::kAsync) == 0) {
        // The caller must pass an answer header with a null payload. This is tested after sending,
        // so the request may have taken effect even though 0 is returned.
        if (!answer || answer->payload) {
            ZLOG_MSG(LOG_ERROR, *request, 0, "invalid answer message passed");
            std::free(local.payload);
            return 0;
        }
        if (!local.payload || local.size == 0) {
            ZLOG_MSG(LOG_ERROR, *request, 0, "invalid answer message received (size error)");
            std::free(local.payload);
            return 0;
        }
        void* copy = std::malloc(local.size);
        if (!copy) {
            std::free(local.payload);
            return 0;
        }
        std::memcpy(copy, local.payload, local.size);
        // Ownership of the copy passes to the caller, who returns it through ACT_RELEASE_ANSWER.
        // Only payload and size are set here; the other header fields keep the caller's values.
        answer->payload = copy;
        answer->size = local.size;
        std::free(local.payload);
        ZLOG_MSG(LOG_INFO, *request, 0, "completed [Sync] -> [%" PRIX64 ":%u]", targetStation,
                 GetU32(p, routing::kTargetModule));
        return 1;
    }
    ZLOG_MSG(LOG_INFO, *request, 0, "completed [Async]-> Answer delayed");
    // Gives the caller the request id by which the later answer can be matched. payload is not
    // touched.
    if (answer) {
        answer->requestId = request->requestId;
        answer->code = request->code;
        answer->kind = request->kind;
        answer->size = 0;
    }
    return 0;
}

namespace {

// Offset just after the NUL of the wide text at 'from', or 0 when the record holds no NUL.
uint32_t AfterText(const uint8_t* record, uint32_t size, uint32_t from) {
    // Both bytes of a unit must lie inside the record, so an odd last byte is ignored. With from =
    // 120 and the text "ab", the NUL is at 124 and the result is 126.
    for (uint32_t at = from; at + 2 <= size; at += 2)
        if (record[at] == 0 && record[at + 1] == 0)
            return at + 2;
    return 0;
}

// Re-points the two text slots of node reports; false when the first text runs off the record.
bool RepointTexts(uint8_t* record, uint32_t size, uint32_t first, uint32_t second, uint32_t data) {
    // The texts are packed one after the other. If the first slot is empty it has no bytes at all,
    // so the second text starts at data itself.
    uint32_t secondAt = data;
    if (GetU32(record, first) != 0) {
        SetU32(record, first, data);
        secondAt = AfterText(record, size, data);
        if (secondAt == 0)
            return false;
    }
    RepointSlot(record, second, secondAt);
    return true;
}

// Type and size are tested separately, not as a pair.
bool ValueBlockValid(uint32_t type, uint32_t size) {
    if (type < 1 || type > 6)
        return false;
    return size == 32 || size == 40 || size == 572 || size == 296 || size == 16;
}

void RepointValueBlock(uint8_t* record, uint32_t size, uint32_t blockAt) {
    if (GetU32(record, 360) == 0)
        return;
    // A block that does not fit in the record cannot be read: it counts as invalid.
    if (size < blockAt + 8 || !ValueBlockValid(GetU32(record, blockAt), GetU32(record, blockAt + 4))) {
        // Clearing the slot makes receivers see no value; the notification itself is still
        // delivered.
        SetU32(record, 360, 0);
        return;
    }
    SetU32(record, 360, blockAt);
    // This combination holds a slot of its own at +12, with its data right behind the 16-byte
    // block. For a block at 384, the slot at 396 gets 400, counted from the start of the record
    // and not of the block.
    if (GetU32(record, blockAt) == 2 && GetU32(record, blockAt + 4) == 16 && size >= blockAt + 16 &&
        GetU32(record, blockAt + 8) > 0 && GetU32(record, blockAt + 12) != 0)
        SetU32(record, blockAt + 12, blockAt + 16);
}

} // namespace

// Checks the record, re-points its slots in place, then hands it to one module or to all. A wrong
// kind or a null record gives 0; records dropped as too short or with a broken first text give 1,
// the same as a missing target.
int ZeModuleManager::DeliverNotification(uint8_t kind, uint32_t, uint32_t size, uint32_t code,
                                         uint8_t* record) {
    if (kind != KIND_NOTIFY || !record)
        return 0;
    // Guards the fixed offsets used below, which are read and written without further size checks.
    if (size < MinNotificationSize(code))
        return 1;
    switch (code) {
    case NTF_PARAMETER_CHANGED:
        RepointSlot(record, parameter_changed::kValue, parameter_changed::kSize);
        break;
    case NTF_ZETS_ADDED:
    case NTF_ZETS_REMOVED:
        if (!RepointTexts(record, size, 112, 116, 120))
            return 1;
        break;
    case NTF_ZETS_CHANGED:
        if (!RepointTexts(record, size, 120, 124, 128))
            return 1;
        break;
    case NTF_PARAMETER_DECLARED:
        RepointValueBlock(record, size, 384);
        break;
    case NTF_PARAMETER_UPDATED:
        RepointValueBlock(record, size, 392);
        break;
    case NTF_PIN_COUNT_CHANGED:
        RepointSlot(record, 88, 96);
        break;
    default:
        break;
    }
    // Only the low half of the target module is used; the target station is not compared here.
    uint32_t target = GetU32(record, notify_record::kTargetModule);
    if (target == 0) {
        // Results are combined bit by bit, so 1, 1 and 0 give 0. One module with the default
        // OnMessage, which answers notifications with 0, is enough for that.
        int result = 1;
        // An index with the size read again on each pass stays within bounds if a handler adds or
        // removes modules, where an iterator could become invalid.
        for (size_t i = 0; i < records_.size(); ++i) {
            ModuleRecord* r = records_[i].get();
            if (r->module)
                result &=
                    r->module->OnMessage(KIND_NOTIFY, static_cast<int32_t>(code), SizeArg(size), record);
        }
        return result;
    }
    for (auto& r : records_)
        if (r->number() == target)
            return r->module
                       ? r->module->OnMessage(KIND_NOTIFY, static_cast<int32_t>(code), SizeArg(size), record)
                       : 1;
    return 1;
}

int ZeModuleManager::NotifyModuleRemoved(uint64_t moduleId, uint64_t stationId) {
    if (!station_)
        return 0;
    // The 40-byte common start plus the 16-byte address of the removed module. The zeroed target
    // means every module when the record is delivered.
    uint8_t rec[56] = {};
    SetU32(rec, notify_record::kCode, NTF_REMOVE_ZEMODULE);
    // Module 0 names the station itself as the source, since the removed module can no longer be
    // one.
    SetModuleId(rec, notify_record::kSource, {0, stationId_});
    SetU64(rec, 40, moduleId);
    SetU64(rec, 48, stationId);
    return station_->SendNotification(rec, sizeof rec);
}
