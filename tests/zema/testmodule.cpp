// A module library for the engine tests. It answers every action with recognisable values,
// hands out blocks for the variable answers and records everything it receives; the tests read
// that record through the extra exports below.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "tests/zema/testmodule.h"
#include "zema/zebinding.h"
#include "zema/zemoduleutility.h"

namespace {

// Guards g_events and g_liveBlocks, which the message handler changes and the exports at the end
// of the file read or clear.
std::mutex g_lock;
std::vector<TestEvent> g_events;
// Answer blocks handed out and not yet returned: Block adds one, ACT_RELEASE_ANSWER takes one off.
// Zero means the engine has given back every block it received.
int g_liveBlocks = 0;
int g_modules = 0;

// The event keeps the full size even when the data is longer than its byte array, so e.size can
// exceed what was copied. The bytes past a short record stay zero. The copy is made before the
// lock is taken, so the lock covers just the append.
void Record(uint32_t kind, int32_t code, const void* data, size_t size, uint64_t module) {
    TestEvent e{};
    e.kind = kind;
    e.code = code;
    e.size = static_cast<uint32_t>(size);
    e.module = module;
    size_t n = size < sizeof e.bytes ? size : sizeof e.bytes;
    if (data && n)
        std::memcpy(e.bytes, data, n);
    std::lock_guard<std::mutex> g(g_lock);
    g_events.push_back(e);
}

// Copies the data to the heap so that callers may pass arrays from their own stack. It has to be
// malloc, because ACT_RELEASE_ANSWER returns the block with free.
void* Block(const void* data, size_t size) {
    void* b = std::malloc(size);
    std::memcpy(b, data, size);
    std::lock_guard<std::mutex> g(g_lock);
    ++g_liveBlocks;
    return b;
}

double StreamerDouble(uint32_t) {
    return 512.0;
}
int32_t GraphOnStart(ZeModuleId, uint64_t, double, uint32_t, void*) {
    return 1;
}

// The tests build this library twice: as a streamer and as a graph manager.
#ifndef TEST_MODULE_KIND
#define TEST_MODULE_KIND 4
#endif
// Decides the name and kind the library reports and which side of the ACT_ADD_ZARAZ_TO_STREAMER
// exchange it plays.
constexpr uint32_t kTestModuleKind = TEST_MODULE_KIND;

class TestModule : public ZeModule {
public:
    explicit TestModule(const ZeModuleLoadRecord* r) : ZeModule(r) { ++g_modules; }
    ~TestModule() override { --g_modules; }

    // The two pointers change meaning with the kind: for an action, answer is normally written and
    // request read, while the other kinds use them as noted below. A return of 1 means the message
    // was taken, 0 that its kind is unknown here.
    int32_t OnMessage(uint32_t kind, int32_t code, void* answer, void* request) override {
        auto ucode = static_cast<uint32_t>(code);
        // The low byte alone selects the kind; higher bits must go before the comparisons below.
        kind &= 0xFF;
        if (kind == KIND_ANSWER) {
            auto* h = static_cast<ZeMessageHeader*>(request);
            Record(kind, code, h->payload, h->size, id.module);
            return 1;
        }
        // For a notification the answer argument is no buffer: it carries the record's size, which
        // ArgSize extracts.
        if (kind == KIND_NOTIFY) {
            Record(kind, code, request, ArgSize(answer), id.module);
            return 1;
        }
        if (kind != KIND_ACTION)
            return 0;
        // Handled before the recording below, so releases never show up among a test's events. A
        // null request still succeeds but leaves the count alone.
        if (ucode == ACT_RELEASE_ANSWER) {
            if (request) {
                std::free(request);
                std::lock_guard<std::mutex> g(g_lock);
                --g_liveBlocks;
            }
            return 1;
        }
        const ActionInfo* info = FindAction(ucode);
        // Unknown actions, and those listed with size 0, are recorded as 64 bytes, so their
        // requests must be at least that long.
        size_t seen = info && info->requestSize ? info->requestSize : 64;
        // These requests have a variable tail: 88 fixed bytes plus the data length at offset 60.
        // With 8 bytes of data, 96 are recorded.
        if (ucode == ACT_ADD_NOTIFICATION || ucode == ACT_REMOVE_NOTIFICATION)
            seen = 88 + GetU32(request, 60);
        if (ucode == NTF_ZETS_ADDED)
            seen = 600 + kReportBlockSize * GetU32(request, 588);
        if (ucode == ACT_MODULE_ADD_REGISTRATION) {
            Record(kind, code, answer, seen, id.module); // reversed: the request comes third
            auto* a = static_cast<uint8_t*>(request);
            SetModuleId(a, 56, GetModuleId(answer, routing::kSource));
            SetU32(a, 72, 1);
            return 1;
        }
        Record(kind, code, request, seen, id.module);
        auto* a = static_cast<uint8_t*>(answer);
        auto* p = static_cast<uint8_t*>(request);
        // A null answer marks this leg, so it must be caught before the general null return below;
        // otherwise OnStart would stay empty and the streamer build would refuse the binding.
        if (ucode == ACT_ADD_ZARAZ_TO_STREAMER && !a) {
            // The graph manager's first leg: it writes its callbacks before the streamer sees them.
            auto* b = static_cast<ZarazStreamerBinding*>(request);
            b->zaraz.OnStart = &GraphOnStart;
            b->context = this;
            return 1;
        }
        if (!a)
            return 1; // reports without an answer
        switch (ucode) {
        case ACT_GET_ZETS_INFO: {
            // sizeof counts bytes and includes the terminator: "Analyzer" takes 9 units of 2
            // bytes, so its block is 18 bytes.
            static const char16_t path[] = u"C:\\fx\\sorvik.dll";
            static const char16_t name[] = u"Analyzer";
            SetU32(a, 56, 0xF);
            SetU32(a, 88, 1);
            SetU32(a, 112, 2);
            SetU32(a, 116, 5);
            *AnswerBlockSlot(a, ucode, 0) = Block(path, sizeof path);
            *AnswerBlockSlot(a, ucode, 1) = Block(name, sizeof name);
            break;
        }
        case ACT_GET_STREAMER_INFO: {
            // Driver list of two: {count, slot, entries {index, length, slot}}, then the names.
            uint8_t data[8 + 24 + 6 + 4] = {};
            // Entries are 12 bytes each, at offsets 8 and 20, so the names start at 32 and 38. The
            // lengths 6 and 4 include the terminators, the slots stay zero, and the whole list is
            // 42 bytes.
            SetU32(data, 0, 2);
            SetU32(data, 8, 1);
            SetU32(data, 12, 6);
            SetU32(data, 20, 2);
            SetU32(data, 24, 4);
            std::memcpy(data + 32, "Alpha", 6);
            std::memcpy(data + 38, "Bet", 4);
            SetU64(a, 72, 1);
            SetU32(a, 80, 1);
            SetU32(a, 84, sizeof data);
            *AnswerBlockSlot(a, ucode, 0) = Block(data, sizeof data);
            break;
        }
        case ACT_GET_ZETS_LIST: {
            ZetsId list[2] = {{7, id}, {9, id}};
            SetU32(a, 60, 2);
            *AnswerBlockSlot(a, ucode, 0) = Block(list, sizeof list);
            break;
        }
        case ACT_USER_MESSAGE: {
            // Echoes the sender's data reversed.
            uint32_t n = GetU32(p, 60);
            const uint8_t* data = SlotData(p, 64);
            // An empty or null message gets no block, and the answer stays as it came. Otherwise
            // bytes 1 2 3 come back as 3 2 1.
            if (n && data) {
                std::vector<uint8_t> reply(data, data + n);
                std::vector<uint8_t> rev(reply.rbegin(), reply.rend());
                SetU32(a, 60, n);
                *AnswerBlockSlot(a, ucode, 0) = Block(rev.data(), n);
            }
            break;
        }
        case ACT_GET_RTWATCH_LIST: {
            // Of these, ACT_GET_RTWATCH_INFO gives a size to 50 alone; 51 and 52 report 0.
            uint32_t ids[3] = {50, 51, 52};
            SetU32(a, 56, 1);
            SetU32(a, 60, 3);
            *AnswerBlockSlot(a, ucode, 0) = Block(ids, sizeof ids);
            break;
        }
        case ACT_GET_RTWATCH_INFO:
            SetU32(a, 56, 1);
            SetU32(a, 384, GetU32(p, 56) == 50 ? 24 : 0); // parameter 50 is a 24-byte watch
            break;
        case ACT_GET_PARAMETER: {
            SetU32(a, 56, 1);
            uint32_t room = GetU32(a, 100);
            // Adds to the bytes already in the answer instead of overwriting them, so a test can
            // see that the caller's buffer travelled both ways. A 10 at index 2 becomes 13; sums
            // wrap at 256.
            for (uint32_t i = 0; i < room; ++i)
                a[104 + i] = static_cast<uint8_t>(a[104 + i] + i + 1);
            break;
        }
        case ACT_SET_PARAMETER:
            SetU32(a, 56, GetU32(p, 92)); // the value size it saw
            break;
        case ACT_ADD_ZETS:
            SetZetsId(a, 56, {5, id});
            SetU32(a, 80, 1);
            break;
        case ACT_CONNECT:
            SetU32(a, 72, 1);
            SetModuleId(a, 160, id);
            SetU64(a, 176, 1);
            break;
        case ACT_LISTEN_PARAMETER:
            SetU32(a, 88, GetU32(p, 88));
            break;
        case ACT_START_STREAMING:
        case ACT_STOP_STREAMING:
        case ACT_OPEN_STREAMER_DIALOG:
            SetU64(a, 64, 1);
            break;
        case ACT_IS_STREAMING:
            SetU64(a, 56, 1);
            SetU32(a, 64, 1);
            break;
        case ACT_GET_FRAMESIZE:
        case ACT_SET_FRAMESIZE:
        case ACT_GET_SAMPLERATE:
        case ACT_SET_SAMPLERATE:
            SetU64(a, 56, 1);
            // Four actions share this case; adding the code shows which of them was answered.
            SetF64(a, 64, 4096.0 + ucode);
            break;
        case ACT_GET_LATENCY:
            SetF64(a, 72, 128.0);
            break;
        case ACT_GET_NUM_IO:
            SetU32(a, 56, 1);
            // Depends on the request field at 88, so a 1 there yields 3 and proves the field
            // arrived.
            SetU32(a, 100, 2 + GetU32(p, 88));
            break;
        case ACT_ADD_NOTIFICATION:
        case ACT_REMOVE_NOTIFICATION:
            SetU32(a, 56, 1);
            break;
        // The streamer build fills in its callbacks if OnStart is set; the manager build, in phase
        // 1, reports whether GetFrameSize has arrived. A refusal shows only as an unset stored
        // flag, since the return value is still 1.
        case ACT_ADD_ZARAZ_TO_STREAMER: {
            auto* b = static_cast<ZarazStreamerBinding*>(request);
            if (kTestModuleKind & ZEMODULE_KIND_STREAMER) {
                // A binding without the graph's callbacks is refused.
                if (b->zaraz.OnStart) {
                    b->streamerCallbacks.GetFrameSize = &StreamerDouble;
                    b->streamerCallbacks.streamerId = 1;
                    SetU32(a, zaraz_answer::kStreamerStored, 1);
                }
            } else if (b->phase == 1) {
                SetU32(a, zaraz_answer::kManagerStored, b->streamerCallbacks.GetFrameSize ? 1 : 0);
            }
            break;
        }
        default:
            SetU32(a, 56, 1);
            break;
        }
        return 1;
    }
};

} // namespace

extern "C" {

TEST_MODULE_API void GetGeneralInfo(ZeModuleInfo* info) {
    std::strcpy(info->name, kTestModuleKind == ZEMODULE_KIND_GRAPH_MANAGER ? "TestGraph" : "TestModule");
    info->kind = kTestModuleKind;
}

TEST_MODULE_API ZeModule* LoadZeModule(const ZeModuleLoadRecord* record) {
    return new TestModule(record);
}

// Pairs with the new in LoadZeModule, so the module is freed by the library that created it.
TEST_MODULE_API void UnLoadZeModule(ZeModule* module) {
    delete module;
}

// Returns the number of events held, not the number copied, so a result above capacity means the
// copy was cut short. Reading removes nothing; TestModuleClear does that.
TEST_MODULE_API size_t TestModuleEvents(TestEvent* out, size_t capacity) {
    std::lock_guard<std::mutex> g(g_lock);
    for (size_t i = 0; i < g_events.size() && i < capacity; ++i)
        out[i] = g_events[i];
    return g_events.size();
}

TEST_MODULE_API void TestModuleClear() {
    std::lock_guard<std::mutex> g(g_lock);
    g_events.clear();
}

TEST_MODULE_API int TestModuleLiveBlocks() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_liveBlocks;
}

TEST_MODULE_API int TestModuleInstances() {
    return g_modules;
}

// With 1 it returns the streaming answer itself. With 2 it returns the request id, or -1 if the
// call gave a non-zero result. Other values send nothing and return 0.
TEST_MODULE_API int32_t TestModuleSend(ZeModule* ctx, uint32_t which, ZeModuleId target) {
    // Lets a test make a module of this library the sender of a request.
    if (which == 1)
        return static_cast<int32_t>(ZEMa_IsStreaming(ctx, target, 0, nullptr));
    if (which == 2) {
        uint32_t requestId = 0;
        int32_t r = static_cast<int32_t>(ZEMa_RemoveZeModule(ctx, nullptr, 0, &requestId));
        return r ? -1 : static_cast<int32_t>(requestId);
    }
    return 0;
}

} // extern "C"
