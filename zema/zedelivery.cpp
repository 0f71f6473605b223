// Delivery of the actions that reach this station: each routine checks that the request is for
// this station, finds its target, lets the module (or the station) fill the answer and sends the
// answer to the reply-to station. A request that cannot be delivered is not answered.

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/window/window.h"
#include "zema/logdbg.h"
#include "zema/zebinding.h"
#include "zema/zemodulemanager.h"
#include "zema/zestationmanager.h"
#include "zema/zeutil.h"

namespace {

// Answers larger than this are not built (a count a module reported cannot be right).
constexpr uint64_t kMaxAnswer = 64u << 20;

// Zero-filled buffer owned by the delivering routine, so fields that nobody sets reach the
// receiver as 0. It must live until SendAnswer has returned, since the header only points into it.
struct Answer {
    std::vector<uint8_t> bytes;
    explicit Answer(size_t size) : bytes(size, 0) {}
    uint8_t* data() { return bytes.data(); }
};

// Takes a 64-bit end so that callers can add a length from the request without wrapping. Length
// 0xFFFFFFF0 behind a 112-byte part would wrap to 96 in 32 bits and pass.
bool FitsIn(const ZeMessageHeader* request, uint64_t end) {
    return end <= request->size;
}

// Gives a block back to the module that supplied it. Call it after the contents have been copied,
// as the block must not be read afterwards.
void Release(ModuleRecord* target, const void* block) {
    if (target && target->module)
        target->module->OnMessage(KIND_ACTION, static_cast<int32_t>(ACT_RELEASE_ANSWER), nullptr,
                                  const_cast<void*>(block));
}

} // namespace

// Reads the routing block without a length check, relying on the size test in DispatchAction.
bool ZeStationManager::ForThisStation(const uint8_t* p) const {
    return GetU64(p, routing::kTargetStation) == stationId_;
}

// needObject is true where the module itself will be called. With false, a record without a module
// object is accepted, which suits routines that answer from the record alone.
ModuleRecord* ZeStationManager::TargetRecord(const uint8_t* p, bool needObject) {
    if (!moduleManager_)
        return nullptr;
    ModuleRecord* r = moduleManager_->FindById(GetModuleId(p, routing::kTarget));
    if (!r || (needObject && !r->module))
        return nullptr;
    return r;
}

int ZeStationManager::SendAnswer(ZeMessageHeader& answer, const uint8_t* request) {
    // Overwrites the answer's routing block with the request's, whatever a module wrote there. The
    // answer payload must therefore be at least routing::kSize bytes, and the request's routing
    // must still be intact at this point.
    std::memcpy(answer.payload, request, routing::kSize);
    ZeStationClient* link = FindClient(GetU64(request, routing::kReplyToStation));
    // Without a connection to the reply-to station the finished answer is dropped and 0 is
    // returned.
    if (!link)
        return 0;
    return link->Send(&answer, 0, nullptr);
}

namespace {

ZeMessageHeader AnswerHeader(const ZeMessageHeader* request, uint32_t code, uint8_t* payload, size_t size) {
    ZeMessageHeader h{};
    h.kind = KIND_ANSWER;
    // The request id is carried over so that the answer can be matched to its request. The payload
    // is borrowed, not copied.
    h.requestId = request->requestId;
    h.code = AnswerCodeFor(code);
    h.size = static_cast<uint32_t>(size);
    h.payload = payload;
    return h;
}

} // namespace

// Entry point for all routines here. It rejects wrong kinds, unknown codes and short payloads
// once, so the routines can read their fixed fields directly; data of variable length behind those
// fields is checked by the routines themselves.
int ZeStationManager::DispatchAction(ZeStationClient*, ZeMessageHeader* request) {
    if (!request || request->kind != KIND_ACTION || !request->payload)
        return 0;
    uint32_t code = request->code;
    const ActionInfo* info = FindAction(code);
    // ACT_RELEASE_ANSWER carries a raw block pointer from Release straight to a module, so it is
    // not accepted as a request.
    if (!info || code == ACT_RELEASE_ANSWER)
        return 0;
    // Every routine reads the fixed fields of its request: a shorter one is not delivered.
    if (request->size < routing::kSize || request->size < info->requestSize)
        return 0;
    switch (code) {
    case ACT_GETUIMODULE:
        return DeliverGetUIModule(request);
    case ACT_GETSTATIONLIST:
        return DeliverStationList(request);
    case ACT_GET_MODULE_LIST:
        return DeliverModuleList(request);
    case ACT_ADD_ZEMODULE:
        return DeliverAddModule(request);
    case ACT_REMOVE_ZEMODULE:
        return DeliverRemoveModule(request);
    case ACT_MODULE_ADD_REGISTRATION:
        return DeliverRegistration4096(request);
    case ACT_ADD_HOST_MODULE:
        return DeliverAddHostModule(request);
    case ACT_ADD_NOTIFICATION:
        return DeliverNotificationRegistration(request, true);
    case ACT_REMOVE_NOTIFICATION:
        return DeliverNotificationRegistration(request, false);
    case ACT_NOTIFY:
        return DeliverNotify(request);
    case ACT_ADD_ZARAZ_TO_STREAMER:
        return OnAddZarazToStreamer(request);
    case NTF_ZETS_ADDED:
    case NTF_ZETS_REMOVED:
    case NTF_ZETS_CHANGED:
    case NTF_CONNECTION_ADDED:
    case NTF_CONNECTION_REMOVED:
    case NTF_ZETS_DIALOG:
        // Reports are the group for which this station builds no answer; the result is what the
        // module returned.
        return DeliverReport(request);
    default:
        return DeliverToModule(request, code);
    }
}

// Common path for actions with a fixed-size answer: check the module's kind, fix up embedded data,
// let the module fill the answer, then send it. Actions whose answer size depends on the module
// branch off to DeliverVariable and DeliverGetParameter.
int ZeStationManager::DeliverToModule(ZeMessageHeader* request, uint32_t code) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p))
        return 0;
    ModuleRecord* target = TargetRecord(p, true);
    if (!target)
        return 0;
    uint32_t kind = target->info.kind;
    switch (code) {
    case ACT_START_STREAMING:
    case ACT_STOP_STREAMING:
    case ACT_OPEN_STREAMER_DIALOG:
        // Either kind bit is enough here, while ACT_IS_STREAMING below needs the streamer bit. A
        // mismatch leaves the request unanswered.
        if (!(kind & (ZEMODULE_KIND_GRAPH_MANAGER | ZEMODULE_KIND_STREAMER)))
            return 0;
        break;
    case ACT_IS_STREAMING:
        if (!(kind & ZEMODULE_KIND_STREAMER))
            return 0;
        break;
    case ACT_GET_ZETS_INFO:
    case ACT_GET_STREAMER_INFO:
    case ACT_GET_ZETS_LIST:
    case ACT_USER_MESSAGE:
    case ACT_GET_RTWATCH_LIST:
        return DeliverVariable(request, code, target);
    case ACT_GET_PARAMETER:
        return DeliverGetParameter(request, target);
    default:
        break;
    }
    // Embedded data must lie inside the request before a module is pointed at it.
    if (code == ACT_SET_PARAMETER) {
        // The slot at 88 tells whether data is present, 92 holds its length and the data starts at
        // 112. A length of 40 therefore needs a request of at least 152 bytes.
        if (GetU32(p, 88) && !FitsIn(request, 112ull + GetU32(p, 92)))
            return 0;
        RepointSlot(p, 88, 112);
    } else if (code == ACT_SET_STREAMER_INFO) {
        if (GetU32(p, 88)) {
            if (!FitsIn(request, 96ull + GetU32(p, 84)))
                return 0;
            // Whatever the sender left in the slot is replaced by the data's offset in this
            // payload, 96.
            SetU32(p, 88, 96);
            // With the values 1, 0, 1 the data block has a slot of its own at 104, whose data
            // starts at 108. The size test makes sure that this inner slot lies inside the request
            // before it is rewritten.
            if (GetU32(p, 72) == 1 && GetU32(p, 76) == 0 && GetU32(p, 80) == 1 && FitsIn(request, 96 + 12))
                RepointSlot(p, 96 + 8, 96 + 12);
        }
    } else if (code == ACT_START_STREAMING || code == ACT_STOP_STREAMING ||
               code == ACT_OPEN_STREAMER_DIALOG) {
        // Zero at offset 56 is turned into all 64 bits set. The request itself is changed, so the
        // module sees the new value, and it is also the one echoed in the answer below.
        if (GetU64(p, 56) == 0)
            SetU64(p, 56, ~0ull);
    }
    // FindAction cannot return null here, because DispatchAction already found the same code. The
    // routing block is copied in before the call so that the module can read it from the answer
    // too.
    Answer answer(FindAction(code)->answerSize);
    std::memcpy(answer.data(), p, routing::kSize);
    void* given = p;
    std::vector<uint8_t> copy;
    if (code == ACT_GET_NUM_IO || code == ACT_GET_RTWATCH_INFO) {
        // These modules get a copy of the request's fixed fields only.
        size_t n = code == ACT_GET_NUM_IO ? 92 : 88;
        copy.assign(p, p + n);
        // The copy is brought to the request's full length with zeros, so the module sees nothing
        // the sender put behind the fixed fields.
        copy.resize(request->size, 0);
        given = copy.data();
    }
    target->module->OnMessage(KindWord(*request), static_cast<int32_t>(code), answer.data(), given);
    // Echoes these 24 bytes after the call, so they replace whatever the module wrote at that
    // place, and any change the module made in the request is included.
    if (code == ACT_SET_ZETS_INFO)
        std::memcpy(answer.data() + 64, p + 64, 24);
    if (code == ACT_START_STREAMING || code == ACT_STOP_STREAMING || code == ACT_OPEN_STREAMER_DIALOG)
        SetU64(answer.data(), 56, GetU64(p, 56));
    ZeMessageHeader h = AnswerHeader(request, code, answer.data(), answer.bytes.size());
    return SendAnswer(h, p);
}

// Delivers in three steps: the module fills a fixed part and hands out pointers to blocks of its
// own, the fixed part and the blocks are joined into one contiguous answer with offsets in place
// of pointers, and the blocks go back to the module. The pointers mean nothing to the receiver, so
// they must not be sent.
int ZeStationManager::DeliverVariable(ZeMessageHeader* request, uint32_t code, ModuleRecord* target) {
    auto* p = static_cast<uint8_t*>(request->payload);
    // Room for the largest fixed part (128 bytes) and the two block slots behind it.
    alignas(8) uint8_t temp[128 + 16] = {};
    std::memcpy(temp, p, routing::kSize);
    // Sender data of a user message must lie inside the request.
    if (code == ACT_USER_MESSAGE) {
        // In a user message the length is at 60, the slot at 64 and the data at 72, so 10 bytes of
        // data need a request of at least 82.
        if (GetU32(p, 64) && !FitsIn(request, 72ull + GetU32(p, 60)))
            return 0;
        RepointSlot(p, 64, 72);
    }
    target->module->OnMessage(KindWord(*request), static_cast<int32_t>(code), temp, p);
    const uint8_t* t = temp;
    const void* block0 = *AnswerBlockSlot(temp, code, 0);
    const void* block1 = *AnswerBlockSlot(temp, code, 1);

    std::vector<uint8_t> real;
    bool built = true;
    switch (code) {
    case ACT_GET_ZETS_INFO: {
        auto* t1 = static_cast<const char16_t*>(block0);
        auto* t2 = static_cast<const char16_t*>(block1);
        // Node texts are paths and names; a longer one than this is cut.
        constexpr size_t kMaxTextChars = 32767;
        // Room for each text includes a two-byte terminator. Texts "ab" and "c" take 6 and 4
        // bytes, so the answer has 138 bytes with the texts at 128 and 134; a null text takes no
        // room and its slot stays 0.
        size_t room1 = t1 ? 2 * (WideLength(t1, kMaxTextChars) + 1) : 0;
        size_t room2 = t2 ? 2 * (WideLength(t2, kMaxTextChars) + 1) : 0;
        real.assign(t, t + 128); // the routing block is written when the answer is sent
        real.resize(128 + room1 + room2, 0);
        SetU32(real.data(), 120, 0);
        SetU32(real.data(), 124, 0);
        if (t1) {
            SetU32(real.data(), 120, 128);
            // Copies without the terminator; the buffer is already zero there, so a text that was
            // cut is terminated as well.
            std::memcpy(real.data() + 128, t1, room1 - 2);
        }
        if (t2) {
            SetU32(real.data(), 124, static_cast<uint32_t>(128 + room1));
            std::memcpy(real.data() + 128 + room1, t2, room2 - 2);
        }
        break;
    }
    case ACT_GET_STREAMER_INFO: {
        uint32_t n = GetU32(t, 84);
        // The sum is done in 64 bits because n comes from the module. The largest n that passes is
        // 67108768; beyond it no answer is built, but the block is still released below.
        if (96ull + n > kMaxAnswer) {
            built = false;
            break;
        }
        real.assign(96 + size_t{n}, 0);
        // These 16 bytes include the length at 84, so the receiver reads the same n that sized the
        // answer.
        std::memcpy(real.data() + 72, t + 72, 16);
        SetU32(real.data(), 88, 96);
        if (n > 0 && block0)
            std::memcpy(real.data() + 96, block0, n);
        break;
    }
    case ACT_GET_ZETS_LIST: {
        uint32_t n = GetU32(t, 60);
        if (72ull + 24ull * n > kMaxAnswer) {
            built = false;
            break;
        }
        // Entries are 24 bytes each: three of them give 72 + 72 = 144 bytes. If the module reports
        // a count but no block, the entries are sent as zeros.
        real.assign(72 + 24 * size_t{n}, 0);
        SetU32(real.data(), 60, n);
        SetU32(real.data(), 64, 72);
        if (n > 0 && block0)
            std::memcpy(real.data() + 72, block0, 24 * size_t{n});
        break;
    }
    case ACT_USER_MESSAGE: {
        uint32_t m = GetU32(t, 60);
        if (72ull + m > kMaxAnswer) {
            built = false;
            break;
        }
        real.assign(72 + size_t{m}, 0);
        // Taken from the request, not from what the module left in the fixed part.
        SetU32(real.data(), 56, GetU32(p, 56));
        SetU32(real.data(), 60, m);
        if (m > 0 && block0) {
            // Unlike the lists, the slot is set only when there is data, so an empty reply has 0
            // here.
            SetU32(real.data(), 64, 72);
            std::memcpy(real.data() + 72, block0, m);
        }
        break;
    }
    case ACT_GET_RTWATCH_LIST: {
        // The count is signed: a negative one yields a bare 72-byte answer, and the value itself
        // still reaches the receiver with the bytes copied from 56.
        auto n = static_cast<int32_t>(GetU32(t, 60));
        if (n > 0 && 72ull + 4ull * static_cast<uint32_t>(n) > kMaxAnswer) {
            built = false;
            break;
        }
        real.assign(n > 0 ? 72 + 4 * size_t(n) : 72, 0);
        std::memcpy(real.data() + 56, t + 56, 8);
        SetU32(real.data(), 64, 72);
        if (n > 0 && block0)
            std::memcpy(real.data() + 72, block0, 4 * size_t(n));
        break;
    }
    default:
        built = false;
        break;
    }
    int result = 0;
    if (built) {
        ZeMessageHeader h = AnswerHeader(request, code, real.data(), real.size());
        result = SendAnswer(h, p);
    }
    // The blocks are returned after sending, and also when no answer was built, since the module
    // has handed them out in either case. Node information returns both blocks, second one first,
    // even when a pointer is null; the other codes have a single block and skip a null one.
    if (code == ACT_GET_ZETS_INFO) {
        Release(target, block1);
        Release(target, block0);
    } else if (block0) {
        Release(target, block0);
    }
    return result;
}

// Answers with a value whose size comes from the caller's capacity or, if that is 0, from the
// module. The value starts at 104 in both request and answer.
int ZeStationManager::DeliverGetParameter(ZeMessageHeader* request, ModuleRecord* target) {
    auto* p = static_cast<uint8_t*>(request->payload);
    uint32_t capacity = GetU32(p, 96);
    if (GetU32(p, 100)) {
        if (!FitsIn(request, 104ull + capacity))
            return 0;
        SetU32(p, 100, 104);
    }
    uint32_t m = capacity;
    if (m == 0) {
        // Ask the node how large the parameter's value is when it is a real-time watch.
        std::vector<uint8_t> watch(400, 0);
        std::vector<uint8_t> query(p, p + 88);
        target->module->OnMessage(KindWord(*request), static_cast<int32_t>(ACT_GET_RTWATCH_INFO),
                                  watch.data(), query.data());
        // The size is used only if the module marked the query as answered at 56. Otherwise m
        // stays 0 and the answer is just the 104 fixed bytes.
        if (GetU32(watch.data(), 56) != 0 && GetU32(watch.data(), 384) > 0)
            m = GetU32(watch.data(), 384);
    }
    if (104ull + m > kMaxAnswer)
        return 0;
    Answer answer(104 + size_t{m});
    uint8_t* a = answer.data();
    std::memcpy(a, p, routing::kSize);
    // The two fields swap places between request and answer: the request has the size at 96 and
    // the data slot at 100, the answer has the offset at 96 and the size at 100.
    SetU32(a, 96, 104);
    SetU32(a, 100, m);
    // The caller's bytes are put into the answer first, so whatever the module does not overwrite
    // goes back as it came. A capacity of 16 with data needs a request of 120 bytes and gives an
    // answer of 120.
    if (m > 0 && GetU32(p, 100) && capacity <= m)
        std::memcpy(a + 104, p + 104, capacity);
    target->module->OnMessage(KindWord(*request), static_cast<int32_t>(ACT_GET_PARAMETER), a, p);
    ZeMessageHeader h = AnswerHeader(request, ACT_GET_PARAMETER, a, answer.bytes.size());
    return SendAnswer(h, p);
}

int ZeStationManager::DeliverGetUIModule(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p))
        return 0;
    // The window is kept in the record, so the module object is not needed.
    ModuleRecord* target = TargetRecord(p, false);
    if (!target)
        return 0;
    Answer answer(64);
    SetU32(answer.data(), 56, target->window);
    ZeMessageHeader h = AnswerHeader(request, ACT_GETUIMODULE, answer.data(), 64);
    return SendAnswer(h, p);
}

int ZeStationManager::DeliverStationList(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p) || !TargetRecord(p, false))
        return 0;
    uint32_t filter = GetU32(p, 56);
    std::vector<ZeStationClient*> pass;
    for (ZeStationClient* c : clients_) {
        // Filter 0 takes all clients, 1 those ready to receive, 2 those ready to send and 3 those
        // for which IsReady holds. Another value matches none and gives an empty list, which is
        // still answered.
        bool ok = filter == 0 || (filter == 1 && c->IsReceiverReady()) ||
                  (filter == 2 && c->IsSenderReady()) || (filter == 3 && c->IsReady());
        if (ok)
            pass.push_back(c);
    }
    // The matching clients are gathered first because their number fixes the size: two of them
    // give 72 + 32 = 104 bytes.
    Answer answer(72 + 16 * pass.size());
    uint8_t* a = answer.data();
    SetU32(a, 60, static_cast<uint32_t>(pass.size()));
    SetU32(a, 64, 72);
    for (size_t i = 0; i < pass.size(); ++i) {
        uint8_t* e = a + 72 + 16 * i;
        SetU64(e, station_list_entry::kStation, pass[i]->stationId());
        SetU32(e, station_list_entry::kReceiverReady, pass[i]->IsReceiverReady() ? 1 : 0);
        SetU32(e, station_list_entry::kSenderReady, pass[i]->IsSenderReady() ? 1 : 0);
    }
    ZeMessageHeader h = AnswerHeader(request, ACT_GETSTATIONLIST, a, answer.bytes.size());
    return SendAnswer(h, p);
}

int ZeStationManager::DeliverModuleList(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p))
        return 0;
    ZeModuleListEntry* list = nullptr;
    uint32_t n = 0;
    // The list is filled only when offset 56 holds 1; otherwise the requester gets an answer with
    // count 0.
    if (GetU32(p, 56) == 1 && moduleManager_)
        n = moduleManager_->ListModules(&list);
    // A count without a list is treated as empty, so the answer is not sized for entries that
    // cannot be copied.
    if (n && !list)
        n = 0;
    Answer answer(72 + sizeof(ZeModuleListEntry) * n);
    uint8_t* a = answer.data();
    SetU32(a, 60, n);
    SetU32(a, 64, 72);
    if (n)
        std::memcpy(a + 72, list, sizeof(ZeModuleListEntry) * n);
    // ListModules leaves the array to its caller, so it is freed here once copied; free accepts
    // the null of an empty result.
    std::free(list);
    ZeMessageHeader h = AnswerHeader(request, ACT_GET_MODULE_LIST, a, answer.bytes.size());
    return SendAnswer(h, p);
}

int ZeStationManager::DeliverAddModule(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p) || !moduleManager_)
        return 0;
    Answer answer(600);
    char16_t path[261] = {};
    // 520 bytes are 260 characters, one less than the array holds, so the path is terminated even
    // if the sender filled the whole field.
    std::memcpy(path, p + 56, 520);
    ModuleRecord* r = LoadModule(path, 0, 0);
    // If loading fails, the answer still goes out with 0 at 72 and an empty id.
    if (r) {
        SetU32(answer.data(), 72, 1);
        SetModuleId(answer.data(), 56, r->id);
    }
    ZeMessageHeader h = AnswerHeader(request, ACT_ADD_ZEMODULE, answer.data(), 600);
    int result = SendAnswer(h, p);
    // The requester is answered first and listeners are notified afterwards, whether or not the
    // answer could be sent.
    if (r)
        PrepareNotification(NTF_ADD_ZEMODULE, r->number(), 1);
    return result;
}

int ZeStationManager::DeliverRemoveModule(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p))
        return 0;
    ModuleRecord* target = TargetRecord(p, false);
    if (!target)
        return 0;
    // Number and station are copied out before RemoveModule runs, because the record may not be
    // used once the module is removed.
    uint32_t number = target->number();
    uint64_t station = target->id.station;
    Answer answer(64);
    if (moduleManager_)
        SetU32(answer.data(), 56, moduleManager_->RemoveModule(number, 0, station));
    ZeMessageHeader h = AnswerHeader(request, ACT_REMOVE_ZEMODULE, answer.data(), 64);
    int result = SendAnswer(h, p);
    // Reads the removal result back from the answer: listeners hear of the module only if it was
    // really removed.
    if (GetU32(answer.data(), 56))
        PrepareNotification(NTF_REMOVE_ZEMODULE, number, 1);
    return result;
}

int ZeStationManager::DeliverRegistration4096(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p) || !TargetRecord(p, false))
        return 0;
    Answer answer(80);
    std::memcpy(answer.data(), p, routing::kSize);
    if (moduleManager_)
        moduleManager_->DeliverRegistration(p, answer.data());
    ZeMessageHeader h = AnswerHeader(request, ACT_MODULE_ADD_REGISTRATION, answer.data(), 80);
    return SendAnswer(h, p);
}

int ZeStationManager::DeliverAddHostModule(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p) || !moduleManager_)
        return 0;
    // The start data must be present (580) and at least as long as the structure (584), because a
    // full ZeStartInfo is copied out below.
    if (GetU32(p, 584) < sizeof(ZeStartInfo) || GetU32(p, 580) == 0)
        return 0;
    ZeStartInfo info;
    std::memcpy(&info, p + 592, sizeof info);
    Answer answer(600);
    ModuleRecord* r = moduleManager_->AddHostModule(info.userValue, info.callback);
    if (r) {
        SetU32(answer.data(), 72, 1);
        SetModuleId(answer.data(), 56, r->id);
    }
    ZeMessageHeader h = AnswerHeader(request, ACT_ADD_HOST_MODULE, answer.data(), 600);
    int result = SendAnswer(h, p);
    // The station window is told with a posted message after the answer, and only if a module was
    // created; no notification is prepared here.
    if (r && stationWindow_)
        plat::PostMessage(stationWindow_, MSG_HOST_MODULE_ADDED, r->number(), 0);
    return result;
}

// Serves two kinds of listener. Registrations for modules being added to or removed from the
// station, sent to target module 0, are kept in registrations_ here; all others are passed to the
// target module. In both cases the record starts at 56 and its subject data at 88.
int ZeStationManager::DeliverNotificationRegistration(ZeMessageHeader* request, bool add) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p))
        return 0;
    uint32_t code = add ? ACT_ADD_NOTIFICATION : ACT_REMOVE_NOTIFICATION;
    const size_t rec = 56;
    uint32_t subjectSize = GetU32(p, rec + registration::kSubjectSize);
    bool hasSubject = GetU32(p, rec + registration::kSubject) != 0;
    if (hasSubject && !FitsIn(request, 88ull + subjectSize))
        return 0;
    uint32_t ntf = GetU32(p, rec + registration::kCode);
    if (GetU32(p, routing::kTargetModule) == 0 && (ntf == NTF_ADD_ZEMODULE || ntf == NTF_REMOVE_ZEMODULE)) {
        uint32_t result = 0;
        // The subject must be an 8-byte station id. Together with the size check above, this means
        // the request reaches at least byte 96, so the 40-byte record copied below lies inside it.
        // Removal also requires the station class, as only such entries are compared.
        bool subjectOk = hasSubject && subjectSize == 8 &&
                         (add || GetU32(p, rec + registration::kClass) == REG_CLASS_STATION);
        if (subjectOk) {
            SetU32(p, rec + registration::kSubject, 88);
            // Only this station's own id is accepted as subject; otherwise the result stays 0 but
            // is still sent.
            if (GetU64(p, 88) == stationId_) {
                if (add) {
                    Registration reg;
                    reg.record.assign(p + rec, p + rec + 40);
                    // The subject offset now counts from the start of the stored record instead of
                    // the request, so the record can be read on its own later.
                    SetU32(reg.record.data(), registration::kSubject, registration::kSubjectData);
                    registrations_.AddTail(std::move(reg));
                    result = 1;
                } else {
                    ZeModuleId listener = GetModuleId(p, rec + registration::kListener);
                    for (auto* node = registrations_.GetHead(); node; node = node->next) {
                        const uint8_t* r = node->item.record.data();
                        // An entry matches only if class, subject, code and listener all agree.
                        // The first match is removed and the loop ends at once, since the node
                        // must not be followed after its removal; a listener registered twice
                        // needs two requests.
                        if (GetU32(r, registration::kClass) == REG_CLASS_STATION &&
                            GetU32(r, registration::kSubjectSize) == 8 &&
                            GetU32(r, registration::kSubject) != 0 &&
                            GetU64(r, registration::kSubjectData) == GetU64(p, 88) &&
                            GetU32(r, registration::kCode) == ntf &&
                            SameModule(GetModuleId(r, registration::kListener), listener)) {
                            registrations_.Remove(node, true);
                            result = 1;
                            break;
                        }
                    }
                }
            }
        }
        Answer answer(64);
        SetU32(answer.data(), 56, result);
        ZeMessageHeader h = AnswerHeader(request, code, answer.data(), 64);
        return SendAnswer(h, p);
    }
    ModuleRecord* target = TargetRecord(p, true);
    if (!target)
        return 0;
    Answer answer(64);
    std::memcpy(answer.data(), p, routing::kSize);
    RepointSlot(p, rec + registration::kSubject, 88);
    target->module->OnMessage(KindWord(*request), static_cast<int32_t>(code), answer.data(), p);
    ZeMessageHeader h = AnswerHeader(request, code, answer.data(), 64);
    return SendAnswer(h, p);
}

int ZeStationManager::DeliverNotify(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p))
        return 0;
    uint32_t n = GetU32(p, 60);
    // The record must be present, have its minimum size and end inside the request; it starts at
    // 64. No answer is sent, and the result is that of SendNotification.
    if (!GetU32(p, 56) || n < notify_record::kMinSize || !FitsIn(request, 64ull + n))
        return 0;
    SetU32(p, 56, 64);
    return SendNotification(p + 64, n);
}

int ZeStationManager::DeliverReport(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    if (!ForThisStation(p))
        return 0;
    ModuleRecord* target = TargetRecord(p, true);
    if (!target)
        return 0;
    if (request->code == NTF_ZETS_ADDED && GetU32(p, 592)) {
        // The count at 588 is multiplied in 64 bits, so a huge count cannot wrap to a small size.
        // The blocks start at 600.
        if (!FitsIn(request, 600ull + uint64_t{kReportBlockSize} * GetU32(p, 588)))
            return 0;
        SetU32(p, 592, 600);
    }
    // The null pointer in the answer's place shows that a report has none.
    return target->module->OnMessage(KindWord(*request), static_cast<int32_t>(request->code), nullptr, p);
}

// Binds a graph manager to a streamer in two legs. The request first reaches the graph manager,
// which writes its callbacks in phase 0 and is then followed by a second request to the streamer.
// On that second pass the streamer stores the binding and the manager is called again in phase 1
// with the streamer's table. The streamer's answer travels back through the first leg to the
// original requester.
int ZeStationManager::OnAddZarazToStreamer(ZeMessageHeader* request) {
    auto* p = static_cast<uint8_t*>(request->payload);
    // binding and p are views of the same memory, so whatever a module writes through p is seen
    // through binding.
    auto* binding = reinterpret_cast<ZarazStreamerBinding*>(p);
    if (!ForThisStation(p))
        return 0;
    ModuleRecord* target = TargetRecord(p, true);
    if (!target)
        return 0;
    uint32_t kindWord = KindWord(*request);
    if (target->info.kind & ZEMODULE_KIND_GRAPH_MANAGER) {
        binding->phase = 0;
        target->module->OnMessage(kindWord, static_cast<int32_t>(ACT_ADD_ZARAZ_TO_STREAMER), nullptr, p);
        ZeStationClient* link = FindClient(binding->streamer.station);
        if (!link)
            return 0;
        ZarazStreamerBinding second;
        // The second leg uses a copy with new routing because SendAnswer needs the original
        // routing of p to reach the first requester. It is taken after phase 0, so it carries the
        // manager's callbacks.
        std::memcpy(&second, p, sizeof second);
        ZeModuleId manager = GetModuleId(p, routing::kTarget);
        WriteRouting(&second, 1, manager, binding->streamer, manager);
        second.graphManager = manager;
        ZeMessageHeader leg{};
        leg.kind = KIND_ACTION;
        leg.size = sizeof second;
        leg.code = ACT_ADD_ZARAZ_TO_STREAMER;
        leg.payload = &second;
        ZeMessageHeader got{};
        got.kind = KIND_ANSWER;
        got.code = ACT_ADD_ZARAZ_TO_STREAMER;
        int sent = link->Send(&leg, 1, &got);
        int result = 0;
        // A missing or short answer from the streamer leaves the first request unanswered; nothing
        // is read from such a payload.
        if (sent && got.payload && got.size >= zaraz_answer::kSize) {
            Answer answer(zaraz_answer::kSize);
            // Copies the 40 bytes from 56 to 96: the two module ids and the two stored flags. The
            // routing comes from the first request instead.
            std::memcpy(answer.data() + 56, static_cast<uint8_t*>(got.payload) + 56,
                        zaraz_answer::kSize - 56);
            ZeMessageHeader h =
                AnswerHeader(request, ACT_ADD_ZARAZ_TO_STREAMER, answer.data(), zaraz_answer::kSize);
            result = SendAnswer(h, p);
        }
        // The received payload belongs to this routine and is freed whether or not it was used; it
        // may still be null if sending failed.
        std::free(got.payload);
        return result;
    }
    if (target->info.kind & ZEMODULE_KIND_STREAMER) {
        Answer answer(zaraz_answer::kSize);
        std::memcpy(answer.data(), p, routing::kSize);
        target->module->OnMessage(kindWord, static_cast<int32_t>(ACT_ADD_ZARAZ_TO_STREAMER), answer.data(),
                                  p);
        // The manager is called back only after the streamer has confirmed that it stored the
        // binding. The phase must be set before that call, as it tells the manager that the
        // streamer's table is now filled in. Both calls share one answer, so it can hold the
        // outcome of both sides.
        if (GetU32(answer.data(), zaraz_answer::kStreamerStored)) {
            ModuleRecord* manager = moduleManager_->FindById(binding->graphManager);
            if (manager && manager->module) {
                binding->phase = 1;
                manager->module->OnMessage(kindWord, static_cast<int32_t>(ACT_ADD_ZARAZ_TO_STREAMER),
                                           answer.data(), p);
            }
        }
        ZeMessageHeader h =
            AnswerHeader(request, ACT_ADD_ZARAZ_TO_STREAMER, answer.data(), zaraz_answer::kSize);
        return SendAnswer(h, p);
    }
    // A target that is neither graph manager nor streamer gets no answer.
    return 0;
}
