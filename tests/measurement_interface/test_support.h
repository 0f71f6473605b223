#pragma once
// Shared fixture of the measurement-interface tests: fake HID devices only, a virtual clock,
// short read time-outs, a private settings folder and the fake driver API library.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "base/settings.h"
#include "base/utf16.h"
#include "measurement_interface/driver_api.h"
#include "measurement_interface/environment.h"
#include "platform/hid/hid.h"
#include "tests/sim/tarvis/fake_tusbaudio.h"
#include "tests/sim/tarvis/tarvis_sim.h"

namespace tarvis_test {

// Time moves only when a thread sleeps; each sleep advances it and returns at once. While a
// Hold lives, sleepers wait instead: a test that holds the worker in its cycle's pause can make
// several requests, or look at what a call did, before the worker can serve any of them.
class VirtualClock : public tarvis::Clock {
public:
    bool Sleep(int ms, const std::atomic<bool>* abort) override {
        if (abort && abort->load())
            return false;
        {
            std::unique_lock lock(mu_);
            if (held_) {
                ++sleepers_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return !held_; });
                --sleepers_;
            }
        }
        now_ += ms;
        std::this_thread::yield();
        return !(abort && abort->load());
    }
    int64_t now() const { return now_; }

    class Hold {
    public:
        // Waits (in real time, bounded) until a thread sleeps on the clock.
        explicit Hold(VirtualClock& clock) : clock_(clock) {
            std::unique_lock lock(clock_.mu_);
            clock_.held_ = true;
            sleeping_ = clock_.changed_.wait_for(lock, std::chrono::seconds(10),
                                                 [this] { return clock_.sleepers_ > 0; });
        }
        ~Hold() {
            std::lock_guard lock(clock_.mu_);
            clock_.held_ = false;
            clock_.changed_.notify_all();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        bool sleeping() const { return sleeping_; }

    private:
        VirtualClock& clock_;
        bool sleeping_ = false;
    };

private:
    std::atomic<int64_t> now_{0};
    std::mutex mu_;
    std::condition_variable changed_;
    int sleepers_ = 0;
    bool held_ = false;
};

inline std::string FakeDriverFolder(const char* variant = "complete") {
    return std::string(QHD_BIN_DIR) + "/../tests/sim/tusbaudio_" + variant;
}

class TarvisTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::hid::SetFakeOnly(true);
        saved_ = tarvis::Env();
        tarvis::Env().clock = &clock_;
        tarvis::Timings& t = tarvis::Env().timings;
        t.readTimeoutMs = 150;
        t.writeTimeoutMs = 150;
        t.requestWaitMs = 3000;
        NewScene();
    }

    void TearDown() override {
        EndScene();
        tarvis::Env() = saved_;
    }

    // A clean world for one case: no settings, no driver, a new unplugged simulator.
    void NewScene() {
        EndScene();
        char tmpl[] = "/tmp/tarvis_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        configDir_ = tmpl;
        setenv("XDG_CONFIG_HOME", configDir_.c_str(), 1);
        sim_ = sim::TarvisSimulator::Create([this] { return clock_.now(); });
    }

    void EndScene() {
        if (sim_)
            sim_->Unplug();
        sim_.reset();
        if (fakeModule_)
            dlclose(fakeModule_);
        fakeModule_ = nullptr;
        if (!configDir_.empty())
            std::filesystem::remove_all(configDir_);
        configDir_.clear();
    }

    // Points the settings at a fake driver folder and returns the fake's control block,
    // reset. The test keeps the module loaded so the script survives the library's unloads.
    FakeTusbAudio* InstallDriver(const char* variant = "complete") {
        std::string folder = FakeDriverFolder(variant);
        EXPECT_EQ(SetRegistryString(tarvis::kInstallPathSetting, Utf8ToUtf16(folder).c_str()), 0);
        fakeModule_ = dlopen((folder + "/tusbaudioapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(fakeModule_, nullptr) << dlerror();
        if (!fakeModule_)
            return nullptr;
        auto control = reinterpret_cast<FakeTusbAudioControlFn>(dlsym(fakeModule_, kFakeTusbAudioControl));
        FakeTusbAudio* fake = control();
        fake->Reset();
        return fake;
    }

    VirtualClock clock_;
    tarvis::Environment saved_{};
    std::string configDir_;
    std::shared_ptr<sim::TarvisSimulator> sim_;
    void* fakeModule_ = nullptr;
};

} // namespace tarvis_test

namespace tarvis_test {

// Waits in real time for a condition that another thread makes true.
template <typename Pred> bool WaitUntil(Pred pred, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tarvis_test
