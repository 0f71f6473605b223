/*
 * Starts a station for each test with a callback that logs what the host receives, and drives it
 * by dispatching window messages on the test's own thread. A test loads a module through the
 * fixture, pumps until a condition holds, then checks two records: the host's event list, and the
 * events the module library kept, read through functions looked up in that library. The host list
 * is one static vector for the process, so it is emptied before each start.
 */
#pragma once
// Runs an engine station on the test's thread and pumps its messages.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/window/window.h"
#include "tests/zema/testmodule.h"
#include "zema/zemadll.h"
#include "zema/zemodulemanager.h"
#include "zema/zemoduleutility.h"
#include "zema/zeregistry.h"
#include "zema/zestationmanager.h"
#include <string>
#include <unistd.h>

struct HostEvent {
    uint32_t kind;
    int32_t code;
    uint32_t size;
    std::vector<uint8_t> bytes;
};

inline std::vector<HostEvent>& HostEvents() {
    static std::vector<HostEvent> events;
    return events;
}

// Payloads are copied into the event, so tests can compare them after the callback has returned.
// An answer takes its size and bytes from the header in request; a notification has its size
// encoded in answer and its bytes at request. Other kinds are logged with size 0 and no bytes.
inline int32_t RecordingHostCallback(uint32_t kind, int32_t code, void* answer, void* request) {
    HostEvent e{kind, code, 0, {}};
    if (kind == KIND_ANSWER) {
        auto* h = static_cast<ZeMessageHeader*>(request);
        e.size = h->size;
        if (h->payload)
            e.bytes.assign(static_cast<uint8_t*>(h->payload), static_cast<uint8_t*>(h->payload) + h->size);
    } else if (kind == KIND_NOTIFY) {
        e.size = ArgSize(answer);
        e.bytes.assign(static_cast<uint8_t*>(request), static_cast<uint8_t*>(request) + e.size);
    }
    HostEvents().push_back(std::move(e));
    return 0;
}

// Dispatches this thread's messages until pred holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& pred, int ms = 2000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the deadline, so one that already holds returns true without
    // dispatching anything. The time is checked only between passes, so a slow handler can overrun
    // ms.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        plat::Msg msg;
        while (plat::PeekMessage(&msg)) {
            plat::TranslateMessage(&msg);
            plat::DispatchMessage(&msg);
        }
        plat::Sleep(1);
    }
    return true;
}

inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// The test module library's recording exports.
struct TestModuleLib {
    void* handle = nullptr;
    size_t (*events)(TestEvent*, size_t) = nullptr;
    void (*clear)() = nullptr;
    int (*liveBlocks)() = nullptr;
    int (*instances)() = nullptr;
    int32_t (*send)(ZeModule*, uint32_t, ZeModuleId) = nullptr;

    bool Bind(const char* path = ZEMA_TEST_MODULE) {
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so Bind fails
        // until the module has been loaded. Success adds a reference, which the destructor gives
        // back.
        handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return false;
        events = reinterpret_cast<decltype(events)>(dlsym(handle, "TestModuleEvents"));
        clear = reinterpret_cast<decltype(clear)>(dlsym(handle, "TestModuleClear"));
        liveBlocks = reinterpret_cast<decltype(liveBlocks)>(dlsym(handle, "TestModuleLiveBlocks"));
        instances = reinterpret_cast<decltype(instances)>(dlsym(handle, "TestModuleInstances"));
        send = reinterpret_cast<decltype(send)>(dlsym(handle, "TestModuleSend"));
        // Only these two exports are required; the other pointers may stay null after a successful
        // bind.
        return events && clear;
    }
    ~TestModuleLib() {
        if (handle)
            dlclose(handle);
    }
    std::vector<TestEvent> All() {
        std::vector<TestEvent> out(256);
        size_t n = events(out.data(), out.size());
        // Caps the count at the buffer: a reported 300 still gives 256 events.
        out.resize(std::min(n, out.size()));
        return out;
    }
};

// A registry of this test process only, so that tests running in parallel do not share one.
inline void UseOwnRegistry() {
    SetStationRegistryName("ZEMA.TEST." + std::to_string(getpid()));
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name must be set before ZEMa_Start.
        UseOwnRegistry();
        HostEvents().clear();
        host = ZEMa_Start({8, &RecordingHostCallback});
        ctx = ZEMa_GetZeModulePtr();
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override { ZEMa_Stop(0); }

    ZeModuleId LoadTestModule() {
        ZeModuleId id = ZEMa_AddZeModule(ctx, kTestModulePath().c_str(), 0, 0, 0, 0, nullptr);
        // Binding follows the load because Bind cannot load the library itself.
        if (!lib.handle)
            lib.Bind();
        return id;
    }
    ZeModuleId LoadTestGraph() {
        std::string s = ZEMA_TEST_GRAPH;
        // Widens byte by byte, which is right only for ASCII paths.
        std::u16string path(s.begin(), s.end());
        ZeModuleId id = ZEMa_AddZeModule(ctx, path.c_str(), 0, 0, 0, 0, nullptr);
        if (!graph.handle)
            graph.Bind(ZEMA_TEST_GRAPH);
        return id;
    }
    static const std::u16string& kTestModulePath() {
        static std::u16string p = [] {
            std::string s = ZEMA_TEST_MODULE;
            return std::u16string(s.begin(), s.end());
        }();
        return p;
    }

    ZeModuleId host{};
    ZeModule* ctx = nullptr;
    TestModuleLib lib;
    TestModuleLib graph;
};
