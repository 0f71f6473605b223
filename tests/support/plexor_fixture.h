/*
 * A test helper fills a request at fixed byte offsets, hands it to the module's OnMessage and
 * reads the result out of the answer bytes. Act is the usual way through, while GetParameter and
 * Bind call the module directly because they prepare their answers themselves. In the other
 * direction the module calls RecordingEntry, which appends to the one shared Log, and Sent picks
 * notifications out of it. The log is cleared and both effect libraries are opened before the
 * module is made, and the module is destroyed before the streamers and libraries are let go.
 */
#pragma once
// Runs a Plexor object inside the test, with a recording engine entry in place of the engine:
// actions are delivered as the station would deliver them, and every notification the module
// sends is kept.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "plexor/plexor.h"
#include "plexor/zetsitem.h"
#include "tests/plexor/fakestreamer.h"
#include "tests/support/testeffect.h"

constexpr uint64_t kStation = 0x0000004200000001ull;
constexpr ZeModuleId kPlexorId{7, kStation};
constexpr ZeModuleId kClientId{3, kStation};

struct SentNotification {
    ZeModuleId target;
    // A copy of the notification's own bytes, since the payload it came in belongs to the caller.
    // Its first four bytes are the code, so a record must be at least that long.
    std::vector<uint8_t> record;
    uint32_t code() const { return GetU32(record.data(), 0); }
};

struct EngineLog {
    std::vector<SentNotification> notifications;
    std::vector<uint32_t> userValues; // 32-bit values of user messages sent to streamers
};

// The entry is a plain function without a pointer to the fixture, so it and the tests meet in this
// one static object. It outlives a single test, which is why SetUp empties it.
inline EngineLog& Log() {
    static EngineLog log;
    return log;
}

// The engine entry the module object is given.
inline int32_t RecordingEntry(ZeModule*, int32_t code, ZeMessageHeader* answer, ZeMessageHeader* request) {
    // Here the request argument is itself the block to free, not a header with a payload, so this
    // case must come before the check below reads request->payload.
    if (static_cast<uint32_t>(code) == ACT_RELEASE_ANSWER) {
        std::free(request);
        return 0;
    }
    if (!request || !request->payload)
        return 0;
    auto* p = static_cast<const uint8_t*>(request->payload);
    if (static_cast<uint32_t>(code) == ACT_NOTIFY) {
        // The record's length stands at 60 and the record starts at 64: a length of 24 keeps bytes
        // 64 to 87.
        uint32_t n = GetU32(p, 60);
        Log().notifications.push_back(
            {GetModuleId(p, routing::kTarget), std::vector<uint8_t>(p + 64, p + 64 + n)});
        return 1;
    }
    // Without an answer header there is nowhere to put the reply, so the message is neither
    // recorded nor answered and the entry returns 0.
    if (static_cast<uint32_t>(code) == ACT_USER_MESSAGE && answer) {
        Log().userValues.push_back(GetU32(p, 72));
        // The streamer replies with 4 bytes: 0xBEEF.
        auto* a = static_cast<uint8_t*>(std::calloc(1, 76));
        // The reply keeps the request's first 56 bytes, then gives the length 4 and the offset 72
        // of its value, which makes 72 + 4 = 76 bytes in all. The block comes from calloc because
        // the release case above ends it with free.
        std::memcpy(a, p, 56);
        SetU32(a, 60, 4);
        SetU32(a, 64, 72);
        SetU32(a, 72, 0xBEEF);
        answer->payload = a;
        answer->size = 76;
        return 1;
    }
    return 0;
}

// The test effect libraries' paths and their control exports.
struct EffectLibrary {
    void* handle = nullptr;
    TestEffectConfigureFn configure = nullptr;
    TestEffectStateFn state = nullptr;
    TestEffectCountFn count = nullptr;
    TestEffectResetFn reset = nullptr;

    bool Open(const char* path) {
        // Within a process dlopen gives the same loaded image for the same file, so what is set
        // through the exports found here also holds for other code that opens this path.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        configure = reinterpret_cast<TestEffectConfigureFn>(dlsym(handle, "TestEffectConfigure"));
        state = reinterpret_cast<TestEffectStateFn>(dlsym(handle, "TestEffectGetState"));
        count = reinterpret_cast<TestEffectCountFn>(dlsym(handle, "TestEffectCount"));
        reset = reinterpret_cast<TestEffectResetFn>(dlsym(handle, "TestEffectReset"));
        // A library that lacks one of the four exports counts as not opened, so the fixture stops
        // in SetUp instead of calling a null pointer later.
        return configure && state && count && reset;
    }
    void Close() {
        if (handle) {
            // The reset has to come before dlclose, after which the function may no longer be
            // mapped.
            reset();
            dlclose(handle);
        }
        handle = nullptr;
    }
};

// What the host's message loop does: handle every message of this thread, the module's and the
// nodes' windows included.
inline void PumpMessages() {
    // Runs until the queue is empty, so messages posted by the handlers themselves are dispatched
    // in the same call.
    plat::Msg msg;
    while (plat::PeekMessage(&msg))
        plat::DispatchMessage(&msg);
}

// Widens byte by byte without decoding UTF-8, so it is meant for ASCII text such as plain library
// paths.
inline std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Payloads as the station hands them to a module.
struct Payload {
    // Starts out as zeros, so a field that a helper doesn't set reads as 0. The size must leave
    // room for the routing part, which the constructor writes at once.
    std::vector<uint8_t> bytes;
    explicit Payload(size_t size, const ZeModuleId& source = kClientId) : bytes(size, 0) {
        WriteRouting(bytes.data(), 0, source, kPlexorId, source);
    }
    uint8_t* data() { return bytes.data(); }
    uint8_t* operator+(size_t at) { return bytes.data() + at; }
};

inline void WriteEndpoint(uint8_t* at, uint32_t direction, uint32_t index, uint32_t zets, uint64_t mask) {
    SetU32(at, endpoint::kDirection, direction);
    SetU32(at, endpoint::kIndex, index);
    // With zets 0 the node id keeps the zeros of the payload, and the endpoint names no node.
    if (zets)
        SetZetsId(at, endpoint::kZets, ZetsId{zets, kPlexorId});
    SetU64(at, endpoint::kStreamerMask, mask);
}

class PlexorTest : public ::testing::Test {
public:
    void SetUp() override {
        // Cleared before the module is constructed, so anything it sends from its constructor on
        // is kept for the test.
        Log() = EngineLog{};
        ASSERT_TRUE(effects.Open(TEST_EFFECT_PATH)) << dlerror();
        effects.reset();
        ASSERT_TRUE(defprops.Open(TEST_EFFECT_DEFPROPS_PATH)) << dlerror();
        defprops.reset();
        ZeModuleLoadRecord record{&RecordingEntry, nullptr, kPlexorId.module, kPlexorId.station, 0, 0};
        plexor = std::make_unique<Plexor>(&record);
    }
    void TearDown() override {
        // The module goes first, while the streamers bound to it still exist and the effect
        // libraries are still open here.
        plexor.reset();
        streamers.clear();
        effects.Close();
        defprops.Close();
    }

    void Configure(const TestEffectConfig& c) { effects.configure(&c); }
    TestEffectState* State(int instance) { return effects.state(instance); }

    Payload Act(uint32_t code, Payload& request, size_t answerSize = 0) {
        // Unless the caller gives a size, it comes from the action table plus 16 spare bytes; the
        // code must then be one that FindAction knows, as its result is used unchecked.
        Payload answer(answerSize ? answerSize : FindAction(code)->answerSize + 16);
        std::memcpy(answer.data(), request.data(), routing::kSize);
        EXPECT_EQ(plexor->OnMessage(KIND_ACTION, static_cast<int32_t>(code), answer.data(), request.data()),
                  1);
        // Work the action left in the message queue is done before the caller looks at the answer
        // or at the log.
        PumpMessages();
        return answer;
    }

    // Adds a node by library path; returns its id, 0 on failure.
    uint32_t AddZets(const std::string& path) {
        Payload r(600);
        std::u16string w = Wide(path);
        // At most 260 units are copied: 56 + 2 * 260 = 576 of the 600 bytes, so zeros always
        // follow the path and end it.
        std::memcpy(r + 56, w.data(), 2 * std::min<size_t>(w.size(), 260));
        Payload a = Act(ACT_ADD_ZETS, r);
        return GetU32(a.data(), 80) ? GetU32(a.data(), 56) : 0;
    }
    uint32_t AddTestEffect() { return AddZets(TEST_EFFECT_PATH); }

    uint32_t RemoveZets(uint32_t zets) {
        Payload r(96);
        SetZetsId(r.data(), 72, ZetsId{zets, kPlexorId});
        return GetU32(Act(ACT_REMOVE_ZETS, r).data(), 80);
    }

    // ACT_CONNECT; returns the connection id, 0 on failure.
    uint64_t ConnectEnds(uint32_t dirA, uint32_t idxA, uint32_t zetsA, uint64_t maskA, uint32_t dirB,
                         uint32_t idxB, uint32_t zetsB, uint64_t maskB) {
        // The two endpoints take 40 bytes each, at 72 and 112, which ends the request at 152.
        Payload r(152);
        WriteEndpoint(r + 72, dirA, idxA, zetsA, maskA);
        WriteEndpoint(r + 112, dirB, idxB, zetsB, maskB);
        Payload a = Act(ACT_CONNECT, r);
        return GetU32(a.data(), 72) ? GetU64(a.data(), 176) : 0;
    }
    uint64_t ConnectNodes(uint32_t outNode, uint32_t outPin, uint32_t inNode, uint32_t inPin) {
        // Direction 1 is the output end and 0 the input end. Both streamer masks are 0, as the
        // ends are named by node.
        return ConnectEnds(1, outPin, outNode, 0, 0, inPin, inNode, 0);
    }

    uint32_t SetParameter(uint32_t zets, uint32_t id, const void* value, uint32_t size, uint32_t direct = 0,
                          uint32_t lock = 0) {
        // The value follows the fixed part, and the request carries its offset 112 and its size: a
        // 4-byte value makes a payload of 116 bytes.
        Payload r(112 + size);
        SetU32(r.data(), 56, id);
        SetZetsId(r.data(), 64, ZetsId{zets, kPlexorId});
        SetU32(r.data(), 88, 112);
        SetU32(r.data(), 92, size);
        SetU32(r.data(), 100, direct);
        SetU32(r.data(), 104, lock);
        std::memcpy(r + 112, value, size);
        return GetU32(Act(ACT_SET_PARAMETER, r).data(), 56);
    }

    // ACT_GET_PARAMETER with the answer room the engine would prepare.
    uint32_t GetParameter(uint32_t zets, uint32_t id, void* out, uint32_t capacity, uint32_t direct = 0,
                          uint32_t lock = 0) {
        Payload r(104);
        SetU32(r.data(), 56, id);
        SetZetsId(r.data(), 64, ZetsId{zets, kPlexorId});
        SetU32(r.data(), 88, direct);
        SetU32(r.data(), 92, lock);
        SetU32(r.data(), 96, capacity);
        // A guard zone behind the room shows writes past the capacity.
        Payload a(104 + capacity + 64);
        std::memcpy(a.data(), r.data(), 56);
        std::memset(a + 104 + capacity, 0xA5, 64);
        SetU32(a.data(), 96, 104);
        SetU32(a.data(), 100, capacity);
        EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_GET_PARAMETER, a.data(), r.data()), 1);
        for (size_t i = 0; i < 64; ++i)
            EXPECT_EQ(a.bytes[104 + capacity + i], 0xA5) << "written past the room";
        // The whole capacity is copied whatever the module wrote, so out must hold that many
        // bytes; those left unwritten arrive as 0.
        std::memcpy(out, a + 104, capacity);
        return GetU32(a.data(), 56);
    }

    // Registers a listener of this module (class 1) or of one node (class 2).
    uint32_t Listen(uint32_t code, uint32_t zets = 0, bool add = true, ZeModuleId listener = kClientId) {
        // The subject after the fixed 88 bytes is a node id of 24 bytes or a module id of 16, and
        // the size field must agree with the class.
        uint32_t size = zets ? 24 : 16;
        Payload r(88 + size);
        SetU32(r.data(), 56 + registration::kClass, zets ? REG_CLASS_ZETS : REG_CLASS_MODULE);
        SetU32(r.data(), 56 + registration::kSubjectSize, size);
        SetU32(r.data(), 56 + registration::kSubject, 88);
        SetU32(r.data(), 56 + registration::kCode, code);
        SetModuleId(r.data(), 56 + registration::kListener, listener);
        if (zets)
            SetZetsId(r.data(), 88, ZetsId{zets, kPlexorId});
        else
            SetModuleId(r.data(), 88, kPlexorId);
        return GetU32(Act(add ? ACT_ADD_NOTIFICATION : ACT_REMOVE_NOTIFICATION, r).data(), 56);
    }

    std::vector<SentNotification> Sent(uint32_t code) {
        // Notifications may still depend on queued messages, so these are handled first. The log
        // isn't emptied here: a second call returns the earlier notifications again.
        PumpMessages();
        std::vector<SentNotification> out;
        for (const auto& n : Log().notifications)
            if (n.code() == code)
                out.push_back(n);
        return out;
    }

    // A streamer bound through both phases of the binding.
    FakeStreamer* Bind(uint32_t streamerId = 1, uint32_t inputs = 2, uint32_t outputs = 2,
                       uint32_t frames = 256, double rate = 48000.0, uint32_t flags = 0) {
        int slot = static_cast<int>(streamers.size());
        // Module numbers count up from 20, clear of the module's 7 and the client's 3; the third
        // streamer gets 22.
        ZeModuleId sid{20u + static_cast<uint32_t>(slot), kStation};
        streamers.push_back(
            std::make_unique<FakeStreamer>(slot, streamerId, sid, inputs, outputs, frames, rate));
        FakeStreamer* s = streamers.back().get();
        ZarazStreamerBinding binding{};
        binding.streamer = sid;
        binding.graphManager = kPlexorId;
        binding.phase = 0;
        EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, nullptr, &binding), 1);
        // The streamer must see the binding between the phases: the same record then goes back to
        // the module, whose answer in phase 1 shows whether it stored the streamer's side.
        s->Bind(&binding, flags);
        binding.phase = 1;
        uint8_t answer[zaraz_answer::kSize] = {};
        EXPECT_EQ(plexor->OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, answer, &binding), 1);
        EXPECT_EQ(GetU32(answer, zaraz_answer::kManagerStored), 1u);
        return s;
    }
    // A streamer of one channel each way, bound, with one node without pins that runs in every frame.
    FakeStreamer* BindWithFreeNode() {
        FakeStreamer* s = Bind(1, 1, 1, 64);
        TestEffectConfig free;
        free.inputs = free.outputs = 0;
        // The setting without pins is in place before the node is made.
        Configure(free);
        AddTestEffect();
        return s;
    }

    uint64_t StartStop(uint32_t code, uint64_t mask) {
        Payload r(64);
        SetU64(r.data(), 56, mask);
        return GetU64(Act(code, r).data(), 64);
    }

    EffectLibrary effects;
    EffectLibrary defprops; // the form with QXZETSDefProps and no UnLoadEffect
    std::unique_ptr<Plexor> plexor;
    // Owns what Bind returns. The pointers stay good as the vector grows, because only the
    // unique_ptrs move, and end in TearDown.
    std::vector<std::unique_ptr<FakeStreamer>> streamers;
};
