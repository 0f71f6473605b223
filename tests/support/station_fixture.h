#pragma once
// A running engine station in the test process, with the test effect library loaded and the
// host's notifications recorded: the ground the graph manager's and the streamers' station tests
// stand on. TEST_EFFECT_PATH names the test effect library.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/testeffect.h"
#include "zema/zemadll.h"
#include "zema/zemoduleutility.h"
#include "zema/zeregistry.h"

struct ReceivedNotification {
    uint32_t code;
    std::vector<uint8_t> record;
};

inline std::vector<ReceivedNotification>& HostNotifications() {
    static std::vector<ReceivedNotification> v;
    return v;
}

inline int32_t StationHostCallback(uint32_t kind, int32_t code, void* answer, void* request) {
    if ((kind & 0xFF) == KIND_NOTIFY) {
        auto* r = static_cast<uint8_t*>(request);
        HostNotifications().push_back(
            {static_cast<uint32_t>(code), std::vector<uint8_t>(r, r + ArgSize(answer))});
    }
    return 0;
}

inline std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

template <typename Fn> Fn Export(void* lib, const char* name) {
    return reinterpret_cast<Fn>(dlsym(lib, name));
}

class StationFixture : public ::testing::Test {
protected:
    // Each test binary takes its own station registry, so parallel test runs never meet.
    explicit StationFixture(std::string registryPrefix) : registryPrefix_(std::move(registryPrefix)) {}

    void SetUp() override {
        SetStationRegistryName(registryPrefix_ + std::to_string(getpid()));
        HostNotifications().clear();
        effects = dlopen(TEST_EFFECT_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(effects, nullptr);
        Export<TestEffectResetFn>(effects, "TestEffectReset")();
        ZEMa_Start({8, &StationHostCallback});
        ctx = ZEMa_GetZeModulePtr();
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override {
        ZEMa_Stop(0);
        Export<TestEffectResetFn>(effects, "TestEffectReset")();
        dlclose(effects);
    }
    TestEffectState* State(int i) { return Export<TestEffectStateFn>(effects, "TestEffectGetState")(i); }

    ZeModule* ctx = nullptr;
    void* effects = nullptr;

private:
    std::string registryPrefix_;
};
