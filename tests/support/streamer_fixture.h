/*
 * Stands in for both neighbours of a streamer module: requests are laid out byte by byte and
 * handed to its OnMessage, and what it notifies comes back through RecordingEntry into a list
 * shared by the whole process. A RecordingGraph plays the graph's side, bound by passing its
 * callbacks and its own address as context. A test makes the module itself, usually from
 * LoadRecord(), before it calls the helpers, which use it unchecked. Notifications may wait in the
 * message queue, so Sent() pumps before it looks.
 */
#pragma once
// Runs a streamer module object inside the test, with a recording engine entry in place of the
// engine, and a settings store of its own in a temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/utf16.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "streamer/streamermodule.h"

constexpr uint64_t kStation = 0x0000004200000001ull;
// The three ids share one station and differ only in the module number, so a swapped sender,
// target or subject shows up in a comparison.
constexpr ZeModuleId kStreamerModuleId{5, kStation};
constexpr ZeModuleId kListenerId{3, kStation};
constexpr ZeModuleId kGraphManagerId{7, kStation};

struct SentRecord {
    ZeModuleId target;
    std::vector<uint8_t> record;
    // The code is the record's first four bytes, so a record must hold at least those.
    uint32_t code() const { return GetU32(record.data(), 0); }
};

inline std::vector<SentRecord>& SentRecords() {
    static std::vector<SentRecord> sent;
    return sent;
}

inline int32_t RecordingEntry(ZeModule*, int32_t code, ZeMessageHeader*, ZeMessageHeader* request) {
    if (static_cast<uint32_t>(code) != ACT_NOTIFY || !request || !request->payload)
        return 0;
    auto* p = static_cast<const uint8_t*>(request->payload);
    // The record's length stands at 60 and its bytes start at 64: a length of 16 copies bytes 64
    // to 79. The copy lets the entry outlive the request.
    uint32_t n = GetU32(p, 60);
    SentRecords().push_back({GetModuleId(p, routing::kTarget), std::vector<uint8_t>(p + 64, p + 64 + n)});
    return 1;
}

inline void SetSetting(const std::string& name, const std::string& value) {
    std::u16string n = Utf8ToUtf16(name), v = Utf8ToUtf16(value);
    // A failed ASSERT returns only from this function; the calling test is marked failed but runs
    // on.
    ASSERT_EQ(SetRegistryString(n.c_str(), v.c_str()), 0);
}

// A settings folder of the test's own, removed at the end.
class SettingsFolder {
public:
    SettingsFolder() {
        // The process id keeps parallel test binaries apart and the counter keeps folders within
        // one process apart: the first ends in -0, the next in -1.
        path_ = std::filesystem::temp_directory_path() /
                ("qhd-streamer-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
        setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
    }
    ~SettingsFolder() {
        std::error_code ec;
        // With an error code passed in, a failed removal is ignored rather than thrown out of the
        // destructor.
        std::filesystem::remove_all(path_, ec);
    }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

// Request and answer payloads as the station hands them to a module.
struct Payload {
    std::vector<uint8_t> bytes;
    explicit Payload(size_t size) : bytes(size, 0) {
        // Answers get this header too, since they are also built as Payload. The size must leave
        // room for it; all other bytes start as zero.
        WriteRouting(bytes.data(), 0, kListenerId, kStreamerModuleId, kListenerId);
    }
    uint8_t* data() { return bytes.data(); }
    uint8_t* operator+(size_t at) { return bytes.data() + at; }
};

inline void WriteEndpoint(uint8_t* at, uint32_t direction, uint32_t index, uint64_t mask, uint32_t node = 0) {
    SetU32(at, endpoint::kDirection, direction);
    SetU32(at, endpoint::kIndex, index);
    SetU64(at, endpoint::kZets, node);
    SetU64(at, endpoint::kStreamerMask, mask);
}

inline void PumpMessages() {
    plat::Msg msg;
    while (plat::PeekMessage(&msg))
        plat::DispatchMessage(&msg);
}

// A graph's side of a binding that records what the streamer calls.
struct RecordingGraph {
    int starts = 0, stops = 0, processes = 0, removed = 0, frameChanges = 0, rateChanges = 0;
    double startRate = 0;
    uint32_t startFrames = 0;
    // Only start, stop and removed are entered here; process calls and format changes are merely
    // counted.
    std::vector<std::string> order;
    StreamerCallbacks streamer{};
    // Runs inside OnProcess on the audio thread, when set.
    void (*onProcess)(RecordingGraph*, void** inputs, uint32_t inCount, void** outputs,
                      uint32_t outCount) = nullptr;

    static RecordingGraph* G(void* c) { return static_cast<RecordingGraph*>(c); }
    static int32_t OnStart(ZeModuleId, uint64_t, double rate, uint32_t frames, void* c) {
        G(c)->starts++;
        G(c)->startRate = rate;
        G(c)->startFrames = frames;
        G(c)->order.push_back("start");
        return 0;
    }
    static int32_t OnStop(ZeModuleId, uint64_t, void* c) {
        G(c)->stops++;
        G(c)->order.push_back("stop");
        return 0;
    }
    static int32_t OnProcess(ZeModuleId, uint64_t, void* c, void** in, uint32_t ni, void** out, uint32_t no) {
        G(c)->processes++;
        // The call is counted before the hook runs, so the hook sees 1 in processes on the first
        // call. The result is 1 whatever the hook does.
        if (G(c)->onProcess)
            G(c)->onProcess(G(c), in, ni, out, no);
        return 1;
    }
    static int32_t OnFrameSizeChanged(ZeModuleId, uint64_t, uint32_t, uint32_t, void* c) {
        G(c)->frameChanges++;
        return 1;
    }
    static int32_t OnSampleRateChanged(ZeModuleId, uint64_t, double, double, void* c) {
        G(c)->rateChanges++;
        return 1;
    }
    static void OnStreamerRemoved(ZeModuleId, void* c) {
        G(c)->removed++;
        G(c)->order.push_back("removed");
    }

    // Binds through ACT_ADD_ZARAZ_TO_STREAMER; returns the answer's stored flag.
    uint32_t Bind(ZeModule* module, bool withProcess = true) {
        ZarazStreamerBinding b{};
        WriteRouting(&b, 1, kGraphManagerId, kStreamerModuleId, kGraphManagerId);
        b.streamer = kStreamerModuleId;
        b.graphManager = kGraphManagerId;
        b.zaraz = ZarazCallbacks{OnStart,
                                 OnStop,
                                 withProcess ? OnProcess : nullptr,
                                 OnFrameSizeChanged,
                                 OnSampleRateChanged,
                                 OnStreamerRemoved};
        // Every callback casts this pointer back through G(), so the graph must stay at this
        // address while it is bound.
        b.context = this;
        uint8_t answer[zaraz_answer::kSize] = {};
        EXPECT_EQ(module->OnMessage(KIND_ACTION, ACT_ADD_ZARAZ_TO_STREAMER, answer, &b), 1);
        EXPECT_TRUE(SameModule(GetModuleId(answer, zaraz_answer::kStreamer), kStreamerModuleId));
        EXPECT_TRUE(SameModule(GetModuleId(answer, zaraz_answer::kGraphManager), kGraphManagerId));
        // The streamer's callbacks are read back from the request itself and copied out, because b
        // ends with this call. They stay null if the module fills in nothing.
        streamer = b.streamerCallbacks;
        return GetU32(answer, zaraz_answer::kStreamerStored);
    }
};

class StreamerModuleTest : public ::testing::Test {
public:
    void TearDown() override {
        // The module goes first, while the graphs it notifies are still alive. Pumping then
        // delivers what it left queued, and clearing comes last so that none of it reaches the
        // next test.
        module.reset();
        PumpMessages();
        SentRecords().clear();
    }

    Payload Act(uint32_t code, Payload& request, size_t answerSize = 256) {
        Payload answer(answerSize);
        EXPECT_EQ(module->OnMessage(KIND_ACTION, static_cast<int32_t>(code), answer.data(), request.data()),
                  1);
        return answer;
    }

    // ACT_CONNECT of two channels; returns the connection id, 0 on failure.
    uint64_t Connect(uint32_t dirA, uint32_t idxA, uint32_t dirB, uint32_t idxB, uint64_t maskA = 1,
                     uint64_t maskB = 1, uint32_t node = 0) {
        Payload r(152);
        // The first endpoint takes bytes 72 to 111 and the second 112 to 151, which fills the 152
        // bytes. Only the first carries the node.
        WriteEndpoint(r + 72, dirA, idxA, maskA, node);
        WriteEndpoint(r + 112, dirB, idxB, maskB);
        Payload a = Act(ACT_CONNECT, r);
        // A zero flag at 72 means refused; then the module id at 160 and the connection id at 176,
        // bytes 160 to 183 together, must be zero too.
        if (!GetU32(a.data(), 72)) {
            for (int i = 160; i < 184; ++i)
                EXPECT_EQ(a.bytes[static_cast<size_t>(i)], 0);
            return 0;
        }
        EXPECT_TRUE(SameModule(GetModuleId(a.data(), 160), kStreamerModuleId));
        return GetU64(a.data(), 176);
    }

    uint32_t DisconnectByHandle(uint64_t cid) {
        Payload r(136);
        SetModuleId(r.data(), 112, kStreamerModuleId);
        // The connection is named by module id and connection id alone; the bytes before 112, past
        // the routing header, stay zero.
        SetU64(r.data(), 128, cid);
        return GetU32(Act(ACT_DISCONNECT, r).data(), 56);
    }

    // Registers (or removes) a listener of this module for a code.
    uint32_t Listen(uint32_t code, bool add = true, bool withSubject = true) {
        Payload r(104);
        SetU32(r.data(), 56, 1);
        SetU32(r.data(), 60, 16);
        // 88 is where the subject's id lies in this request; 0 says there is no subject, although
        // the id is still written there.
        SetU32(r.data(), 64, withSubject ? 88 : 0);
        SetU32(r.data(), 68, code);
        SetModuleId(r.data(), 72, kListenerId);
        SetModuleId(r.data(), 88, kStreamerModuleId);
        return GetU32(Act(add ? ACT_ADD_NOTIFICATION : ACT_REMOVE_NOTIFICATION, r).data(), 56);
    }

    std::vector<SentRecord> Sent(uint32_t code) {
        PumpMessages();
        std::vector<SentRecord> out;
        // The list is not emptied, so a later call returns the earlier matches again, in order of
        // arrival.
        for (const auto& s : SentRecords())
            if (s.code() == code)
                out.push_back(s);
        return out;
    }

    uint64_t StartStop(uint32_t code, uint64_t mask) {
        Payload r(64);
        SetU64(r.data(), 56, mask);
        // Act() would supply a fresh answer with zeros at 64, where an untouched field could not
        // be told from a written 0.
        Payload a(96);
        SetU64(a.data(), 64, 0xDEADBEEF); // stays when the action writes nothing
        EXPECT_EQ(module->OnMessage(KIND_ACTION, static_cast<int32_t>(code), a.data(), r.data()), 1);
        return GetU64(a.data(), 64);
    }

    ZeModuleLoadRecord LoadRecord() {
        return ZeModuleLoadRecord{&RecordingEntry,           nullptr, kStreamerModuleId.module,
                                  kStreamerModuleId.station, 0,       0};
    }

    // Graphs outlive the module, which tells them of its removal when it goes.
    RecordingGraph& NewGraph() { return graphs.emplace_back(); }

    SettingsFolder settings;
    // A deque keeps its elements in place when it grows at the end, so adding a graph leaves the
    // addresses of bound ones valid.
    std::deque<RecordingGraph> graphs;
    // Declared last and so destroyed first, before the graphs and the settings folder.
    std::unique_ptr<ZeModule> module;
};
