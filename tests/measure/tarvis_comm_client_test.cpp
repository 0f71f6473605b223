/*
 * Runs TarvisCommClient against a test build of TarvisComm.so that carries a simulated measurement
 * interface. The fixture loads that library itself and fetches its control block, through which a
 * test plugs in an interface with a chosen version, status and microphone reading. Clients then
 * load the same file, so they talk to that same simulator, and the tests compare the message ids
 * they report and the requests the simulator logged. Effects on the device side arrive with a
 * delay and are mostly polled for. The classification test needs no device, and the last test uses
 * the shipped library instead.
 */
#include "measure/tarvis_comm_client.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/settings.h"
#include "base/utf16.h"
#include "tests/measure/tarvis_sim_control.h"
#include "tests/support/temp_folder.h"

using measure::TarvisCommClient;

namespace {

// The binary directory has to sit beside the tests folder, because the simulator library and the
// fake driver are found through this relative path.
const std::string kTests = std::string(QHD_BIN_DIR) + "/../tests";

// Polls pred about every 2 ms until it holds or ms have passed. The steady clock keeps the limit
// independent of changes to the system time.
template <typename Pred> bool WaitUntil(Pred pred, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        // The deadline is looked at after pred has failed, so a condition that came true during
        // the last sleep still counts.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class TarvisClientTest : public ::testing::Test {
protected:
    // The settings folder is redirected before the driver path is stored, so that the setting
    // lands in the temporary folder and not in the user's own.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        // The fake USB-audio driver, so that the interface's audio side opens too.
        ASSERT_EQ(SetRegistryString(u"TUSBAudioInstallPath",
                                    Utf8ToUtf16(kTests + "/sim/tusbaudio_complete").c_str()),
                  0);
        // Kept loaded for the whole test so the simulator outlives every client.
        module_ = dlopen((simFolder_ + "/TarvisComm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        // The function hands out a table that lives inside the library, so sim_ is valid just as
        // long as module_ stays loaded.
        auto fn = reinterpret_cast<TarvisSimControlFn>(dlsym(module_, TARVIS_SIM_CONTROL));
        ASSERT_NE(fn, nullptr);
        sim_ = fn();
    }
    // Also runs when SetUp stopped at a failed assertion, hence the null checks. The unplug has to
    // come before dlclose, since sim_ points into the library.
    void TearDown() override {
        if (sim_)
            sim_->unplug();
        if (module_)
            dlclose(module_);
        unsetenv("XDG_CONFIG_HOME");
    }

    // The callback keeps a pointer to the fixture and appends to messages_, so a client must be
    // gone before the fixture is.
    std::unique_ptr<TarvisCommClient> NewClient(const std::string& folder) {
        return std::make_unique<TarvisCommClient>([this](int id) { messages_.push_back(id); }, folder);
    }
    // The C interface takes bare pointers without lengths; the array types make sure that 4
    // version bytes and 7 status bytes are there.
    void Plug(std::array<uint8_t, 4> version, std::array<uint8_t, 7> status, bool bootloader = false,
              int kxr = 0, bool kxrNoReply = false) {
        sim_->plug(version.data(), status.data(), bootloader ? 1 : 0, kxr, kxrNoReply ? 1 : 0);
    }
    std::vector<uint32_t> Requests() {
        std::vector<uint32_t> out(512);
        // The control block returns the number of logged requests even when it exceeds the buffer.
        // With 600 logged, 512 were written, so the count is cut to 512.
        out.resize(std::min<int>(sim_->requests(out.data(), 512), 512));
        return out;
    }
    bool Received(uint32_t request) {
        auto r = Requests();
        return std::find(r.begin(), r.end(), request) != r.end();
    }

    TempFolder config_;
    std::string simFolder_ = kTests + "/measure/tarvis_sim";
    void* module_ = nullptr;
    const TarvisSimControl* sim_ = nullptr;
    std::vector<int> messages_;
};

} // namespace

// The table tests both edges of each band: 74 to 114 is class 1, 346 to 386 class 2, 538 to 578
// class 3, and class 0 starts at 901. Readings in the gaps, such as 900, give -1.
TEST(TarvisClassify, ReadingBoundsAreInclusive) {
    struct {
        int32_t reading;
        int cls;
    } cases[] = {{-1, -1},  {0, -1},   {73, -1},  {74, 1},   {114, 1},  {115, -1},
                 {345, -1}, {346, 2},  {386, 2},  {387, -1}, {537, -1}, {538, 3},
                 {578, 3},  {579, -1}, {900, -1}, {901, 0},  {65535, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TarvisCommClient::ClassifyMic(c.reading), c.cls) << c.reading;
}

TEST_F(TarvisClientTest, OpensPreparesTheMicrophoneForItsClassAndReleasesIt) {
    struct Case {
        const char* name;
        int reading;
        bool noReply;
        // Expected input: classes 0 and 3 take 2, while classes 1 and 2, an unclassified reading
        // and a missing reading take 11.
        int input;
    } cases[] = {
        {"class 0", 950, false, 2}, {"class 1", 94, false, 11},  {"class 2", 366, false, 11},
        {"class 3", 560, false, 2}, {"unknown", 700, false, 11}, {"no reading", 950, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        // Microphone and loop left on: the open switches both off.
        Plug({2, 1, 0, 0}, {0, 0, 0, 0, 1, 1, 0}, false, c.reading, c.noReply);
        auto client = NewClient(simFolder_);
        ASSERT_TRUE(client->IsLoaded()) << client->LoadError();
        ASSERT_EQ(client->Open(), 1);
        EXPECT_EQ(client->IsOpen(), 1);
        EXPECT_TRUE(messages_.empty());
        EXPECT_TRUE(WaitUntil([&] { return sim_->statusByte(0) == 0 && sim_->statusByte(1) == 0; }));

        // Drops the requests of the open, so that the searches below look at what was sent
        // afterwards.
        sim_->clearLog();
        EXPECT_EQ(client->PrepareMic(), 1);
        // Built the way the log packs a request: command 0x84, a zero byte, then the mask of the
        // input. The mask comes from the library's own code, so the test does not repeat that
        // table.
        const uint32_t select = 0x840000u | sim_->micMask(c.input);
        EXPECT_TRUE(WaitUntil([&] { return Received(select); })) << "input " << c.input;
        EXPECT_TRUE(Received(0x830001)); // microphone on
        EXPECT_TRUE(Received(0x87FF3F)); // reading asked for
        EXPECT_EQ(sim_->statusByte(0), 1);

        EXPECT_EQ(client->ReleaseMic(), 1);
        EXPECT_TRUE(WaitUntil([&] { return sim_->statusByte(0) == 0; }));
        client.reset(); // closes: the library's worker ends
        EXPECT_TRUE(messages_.empty());
    }
}

TEST_F(TarvisClientTest, FailedOpensShowTheirMessage) {
    struct Case {
        const char* name;
        std::array<uint8_t, 4> version;
        bool bootloader;
        bool plugged;
        int message;
    } cases[] = {
        {"version 2.0", {2, 0, 0, 0}, false, true, measure::kMsgTarvisWrongVersion},
        {"version 2.2", {2, 2, 0, 0}, false, true, measure::kMsgTarvisWrongVersion},
        {"version 1.1", {1, 1, 0, 0}, false, true, measure::kMsgTarvisWrongVersion},
        {"boot-loader", {2, 1, 0, 0}, true, true, measure::kMsgTarvisBootloader},
        {"absent", {2, 1, 0, 0}, false, false, measure::kMsgTarvisNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        Plug(c.version, {0, 0, 0, 0, 1, 0, 0}, c.bootloader);
        // An absent interface is made by plugging one in and removing it again. StatusByte then
        // answers -1, which is why the microphone check below is limited to plugged cases.
        if (!c.plugged)
            sim_->unplug();
        auto client = NewClient(simFolder_);
        EXPECT_EQ(client->Open(), 0);
        EXPECT_EQ(client->IsOpen(), 0);
        // Comparing the whole vector also proves that the message came exactly once.
        EXPECT_EQ(messages_, std::vector<int>{c.message});
        EXPECT_EQ(client->IsBootloader(), c.bootloader ? 1 : 0);
        if (c.plugged) {
            // A wrong version still has the microphone switched off; the boot-loader is left alone.
            int expected = c.bootloader ? 1 : 0;
            EXPECT_TRUE(WaitUntil([&] { return sim_->statusByte(0) == expected; }, 1000));
        }
    }
}

TEST_F(TarvisClientTest, LibraryLackingAnEntryPointIsNotUsed) {
    // Two ways of having no usable library: a file that lacks a function, and a folder that does
    // not exist.
    for (const std::string& folder : {kTests + "/measure/tarvis_incomplete", config_.path() + "/nowhere"}) {
        SCOPED_TRACE(folder);
        messages_.clear();
        auto client = NewClient(folder);
        EXPECT_FALSE(client->IsLoaded());
        EXPECT_FALSE(client->LoadError().empty());
        // A missing function is named in the error text; a missing folder has no such name to
        // give.
        if (folder.find("incomplete") != std::string::npos) {
            EXPECT_NE(client->LoadError().find("SelectMic"), std::string::npos) << client->LoadError();
        }
        // Open is the call that reports the problem. PrepareMic, ReleaseMic and Close answer 1
        // with nothing to act on, so a caller can run its usual sequence without checking for the
        // library first.
        EXPECT_EQ(client->Open(), 0);
        EXPECT_EQ(messages_, std::vector<int>{measure::kMsgTarvisNotFound});
        EXPECT_EQ(client->PrepareMic(), 1);
        EXPECT_EQ(client->ReleaseMic(), 1);
        EXPECT_EQ(client->Close(), 1);
        EXPECT_EQ(client->GetDeviceHandle(), nullptr);
    }
}

TEST_F(TarvisClientTest, ShippedLibraryBindsAndFindsNoInterfaceHere) {
    messages_.clear();
    // Replaces the fake driver path that SetUp stored, so this client does not pick up the fake
    // audio side.
    ASSERT_EQ(SetRegistryString(u"TUSBAudioInstallPath", u""), 0);
    auto client = NewClient(QHD_BIN_DIR);
    ASSERT_TRUE(client->IsLoaded()) << client->LoadError();
    EXPECT_NE(client->GetDeviceHandle(), nullptr);
    // The shipped library looks for real hardware, so a successful open says something about the
    // machine and the test is skipped, not failed.
    if (client->Open() == 1)
        GTEST_SKIP() << "a measurement interface is attached to this machine";
    EXPECT_EQ(messages_, std::vector<int>{measure::kMsgTarvisNotFound});
    client->Close();
}
