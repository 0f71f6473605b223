// The fake streamer as an engine module library (kind 4), for tests that run the graph manager
// inside a station. The tests drive it through the extra exports below.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/plexor/fakestreamer.h"
#include "zema/zemodule.h"

// C linkage and default visibility keep the export names plain, so they can be looked up by name
// in the loaded library.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

class FakeStreamerModule;
// Lets the exports, which take no module argument, reach the latest instance; it does not own it.
FakeStreamerModule* g_module = nullptr;

class FakeStreamerModule : public ZeModule {
public:
    // The base is built first, so its id is ready to pass on. Slot 0 is fixed, so a second
    // instance would take over both the slot and g_module.
    explicit FakeStreamerModule(const ZeModuleLoadRecord* r)
        : ZeModule(r), streamer(0, 1, id, 2, 2, 256, 48000.0) {
        g_module = this;
    }
    ~FakeStreamerModule() override {
        if (g_module == this)
            g_module = nullptr;
    }

    int32_t OnMessage(uint32_t kind, int32_t code, void* answer, void* request) override {
        // Only the low byte of kind selects the message class.
        if ((kind & 0xFF) != KIND_ACTION)
            return (kind & 0xFF) == KIND_ANSWER ? 1 : 0;
        auto* a = static_cast<uint8_t*>(answer);
        switch (static_cast<uint32_t>(code)) {
        case ACT_ADD_ZARAZ_TO_STREAMER:
            if (!a || !request)
                return 1;
            streamer.Bind(static_cast<ZarazStreamerBinding*>(request));
            SetU32(a, zaraz_answer::kStreamerStored, 1);
            return 1;
        case ACT_IS_STREAMING:
            if (!a)
                return 1;
            // The mask fills bytes 56 to 63, the flag follows at 64.
            SetU64(a, 56, streamer.mask());
            SetU32(a, 64, streamer.streaming ? 1 : 0);
            return 1;
        case ACT_USER_MESSAGE: {
            if (!a || !request)
                return 1;
            // Replies with the value it was sent, plus one.
            const uint8_t* data = SlotData(request, 64);
            // On the heap because the reply outlives this call; the receiver hands it back through
            // ACT_RELEASE_ANSWER. A sent 41 returns 42, and missing data counts as 0 and returns
            // 1.
            auto* reply = static_cast<uint8_t*>(std::malloc(4));
            SetU32(reply, 0, (data ? GetU32(data, 0) : 0) + 1);
            SetU32(a, 60, 4);
            *AnswerBlockSlot(a, ACT_USER_MESSAGE, 0) = reply;
            return 1;
        }
        // Here request is the block itself, freed by the library that allocated it.
        case ACT_RELEASE_ANSWER:
            std::free(request);
            return 1;
        default:
            return 0;
        }
    }

    FakeStreamer streamer;
};

} // namespace

FAKE_API void GetGeneralInfo(ZeModuleInfo* info) {
    // The name field must hold 13 bytes, terminator included.
    std::strcpy(info->name, "FakeStreamer");
    info->kind = ZEMODULE_KIND_STREAMER;
}
FAKE_API ZeModule* LoadZeModule(const ZeModuleLoadRecord* record) {
    return new FakeStreamerModule(record);
}
// Pairs with the new in LoadZeModule; the virtual destructor also clears g_module.
FAKE_API void UnLoadZeModule(ZeModule* module) {
    delete module;
}

FAKE_API int32_t FakeStreamerTick() {
    return g_module ? g_module->streamer.Tick() : 0;
}
FAKE_API int FakeStreamerWaitFrames(int frames, int ms) {
    return g_module && g_module->streamer.WaitFrames(frames, ms);
}
// The frame index starts at 0, so frame 0 is the first closed one. A missing module, unknown
// channel or frame not yet closed gives -1, while a closed frame without output gives NaN.
FAKE_API double FakeStreamerOutput(uint32_t channel, int frame) {
    if (!g_module)
        return -1;
    auto trace = g_module->streamer.OutputTrace(channel);
    return frame >= 0 && static_cast<size_t>(frame) < trace.size() ? trace[frame] : -1;
}
FAKE_API void FakeStreamerChangeFrameSize(uint32_t frames) {
    if (g_module)
        g_module->streamer.ChangeFrameSize(frames);
}
