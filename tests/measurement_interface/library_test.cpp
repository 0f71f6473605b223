/*
 * Tests the library's entry points that open, query and close the device, which has two sides: the
 * audio driver, loaded as a shared library, and the micro, reached over HID. InitComm opens both
 * and starts the worker if both succeed, GetInfo hands out what was read, and DisposeComm stops
 * the worker and closes the audio device. A fake driver library records its calls and a simulator
 * plays the micro, so each side can be made to fail alone.
 */
#include "measurement_interface/library.h"

#include "tests/measurement_interface/test_support.h"

using namespace tarvis;
using namespace tarvis_test;

namespace {

class InitCommTest : public TarvisTest {
protected:
    // A fresh driver state per test: the process-wide one would carry over between tests.
    DriverApi driver_{Env()};
};

} // namespace

TEST_F(InitCommTest, ResultCodesFollowWhichSideOpened) {
    enum Driver { kNone, kComplete, kIncomplete, kEnumFails, kNoDevice };
    // The codes combine both sides. The micro's failure alone is returned as it is: 259 without a
    // device, -1 for a null handle. The driver's failure alone adds 20000 to its own 2, 3 or 4. If
    // both fail, 30000 is added to the micro's code: 30000 + 259 = 30259 and 30000 - 1 = 29999.
    struct Case {
        const char* name;
        Driver driver;
        bool micro;
        bool nullHandle;
        int32_t expected;
        bool workerRuns;
        int audioOpenAfter;
    } cases[] = {
        {"nothing", kNone, false, false, 30259, false, 0},
        {"audio only", kComplete, false, false, 259, false, 1},
        {"both", kComplete, true, false, 0, true, 1},
        {"micro only, no driver", kNone, true, false, 20002, false, 0},
        {"driver lacks an entry point", kIncomplete, true, false, 20002, false, 0},
        {"enumeration fails", kEnumFails, true, false, 20003, false, 0},
        {"no audio device", kNoDevice, true, false, 20004, false, 0},
        {"null handle, audio open", kComplete, true, true, -1, false, 1},
        {"null handle, no driver", kNone, true, true, 29999, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings, fake driver and simulator start anew, so a fault set for one case does not
        // reach the next.
        NewScene();
        FakeTusbAudio* fake = nullptr;
        if (c.driver != kNone)
            fake = InstallDriver(c.driver == kIncomplete ? "incomplete" : "complete");
        if (fake && c.driver == kEnumFails)
            fake->enumerateDefault = 1;
        if (fake && c.driver == kNoDevice)
            fake->countDefault = 0;
        if (c.micro)
            sim_->Plug();
        TargetImpl* handle = c.nullHandle ? nullptr : NewHandle();
        EXPECT_EQ(InitComm(handle, driver_), c.expected);
        if (handle) {
            // A micro that opened is not enough: without the audio device no worker starts.
            EXPECT_EQ(handle->core().WorkerRunning(), c.workerRuns);
        }
        EXPECT_EQ(driver_.DeviceOpen(), c.audioOpenAfter == 1);
        if (fake && c.driver != kIncomplete) {
            std::lock_guard lock(fake->mu);
            // Counts the handles in the driver itself, so a device left open after a failure would
            // show even if DeviceOpen denied it.
            EXPECT_EQ(fake->openHandles.size(), static_cast<size_t>(c.audioOpenAfter));
        }
        // driver_ is shared by all cases. It has to be closed after each one, with a null handle
        // too, or the next case would begin with an open device.
        DisposeComm(handle, driver_);
        if (handle) {
            EXPECT_FALSE(handle->core().WorkerRunning());
        }
    }
}

TEST_F(InitCommTest, OpenCallsTheDriverInOrderAndDisposeClosesIt) {
    FakeTusbAudio* fake = InstallDriver();
    sim_->Plug();
    TargetImpl* handle = NewHandle();
    ASSERT_EQ(InitComm(handle, driver_), 0);
    EXPECT_EQ(DisposeComm(handle, driver_), 1);
    std::lock_guard lock(fake->mu);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"EnumerateDevices", "GetDeviceCount",
                                                     "OpenDeviceByIndex", "GetApiVersion", "CloseDevice"}));
    EXPECT_TRUE(fake->openHandles.empty());
}

TEST_F(InitCommTest, InstallPathMustNameARegularFile) {
    // A folder where the library should be is refused, not handed to the loader.
    std::filesystem::create_directories(configDir_ + "/driver/tusbaudioapi.so");
    ASSERT_EQ(SetRegistryString(kInstallPathSetting, Utf8ToUtf16(configDir_ + "/driver").c_str()), 0);
    // With the micro present only the driver side fails, which gives 20002 and not a 30000 code.
    sim_->Plug();
    EXPECT_EQ(InitComm(NewHandle(), driver_), 20002);
}

TEST_F(InitCommTest, StartReadsVersionIdentityAndStatus) {
    InstallDriver();
    sim_->SetVersion({2, 1, 7, 9});
    sim_->SetIdentity({'T', 'A', 'R', 'V', 'I', 'S', '-', '0', '0', '0', '1', 0, 0, 1});
    sim_->SetStatus({1, 2, 3, 4, 5, 6, 7});
    sim_->Plug();
    TargetImpl* handle = NewHandle();
    uint8_t version[4], identity[14], status[7];
    GetInfo(handle, version, identity, status, nullptr, driver_);
    // Before the start the status reads as all FF and the version as zeros, so the caller's
    // uninitialised arrays are filled even when nothing has been read.
    EXPECT_EQ(std::vector<uint8_t>(status, status + 7), std::vector<uint8_t>(7, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(version, version + 4), std::vector<uint8_t>(4, 0));

    ASSERT_EQ(InitComm(handle, driver_), 0);
    GetInfo(handle, version, identity, status, nullptr, driver_);
    EXPECT_EQ(std::vector<uint8_t>(version, version + 4), (std::vector<uint8_t>{2, 1, 7, 9}));
    EXPECT_EQ(identity[0], 'T');
    EXPECT_EQ(identity[13], 1);
    EXPECT_EQ(std::vector<uint8_t>(status, status + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    auto cmds = sim_->Commands();
    // At least three, because the worker goes on polling with 0x81 after the start. The first
    // three are the reads of version, identity and status, done by the time InitComm returns.
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(cmds.begin(), cmds.begin() + 3), (std::vector<uint8_t>{0xCC, 0x24, 0x81}));
    // A second InitComm on a started handle keeps its one worker.
    EXPECT_EQ(InitComm(handle, driver_), 0);
    EXPECT_TRUE(handle->core().WorkerRunning());
    DisposeComm(handle, driver_);
}

TEST_F(InitCommTest, PropertyWordOnlyWhenAskedAndOpen) {
    FakeTusbAudio* fake = InstallDriver();
    fake->propertyWord = 0x12345678;
    // The word is input and output at once: its value on entry decides whether the driver is
    // asked. The 5 shows that without an open device the result is set to 0.
    int32_t word = 5;
    GetInfo(nullptr, nullptr, nullptr, nullptr, &word, driver_);
    EXPECT_EQ(word, 0); // no audio device open
    sim_->Plug();
    TargetImpl* handle = NewHandle();
    ASSERT_EQ(InitComm(handle, driver_), 0);
    word = 0;
    EXPECT_EQ(GetInfo(handle, nullptr, nullptr, nullptr, &word, driver_), 1);
    EXPECT_EQ(word, 0x12345678);
    // With -1 on entry the property is not wanted: the value stays and the driver gets no call at
    // all.
    word = -1;
    {
        std::lock_guard lock(fake->mu);
        fake->calls.clear();
    }
    GetInfo(handle, nullptr, nullptr, nullptr, &word, driver_);
    EXPECT_EQ(word, -1);
    {
        std::lock_guard lock(fake->mu);
        EXPECT_TRUE(fake->calls.empty());
    }
    DisposeComm(handle, driver_);
}

TEST_F(InitCommTest, NullHandleExportsAndFreshHandleDefaults) {
    EXPECT_EQ(ResetXMOS(nullptr, driver_), 1);
    // 0 for a null handle, where closing a started one returns 1.
    EXPECT_EQ(DisposeComm(nullptr, driver_), 0);
    TargetImpl* handle = NewHandle();
    EXPECT_EQ(handle->GetSelectedMic(), 0);
    EXPECT_EQ(handle->GetCommunicationState(), 0);
    // Without a worker the waiting reads give up at once instead of hanging.
    uint8_t block[29];
    // A value no read would leave by chance: a read that gives up must not touch the caller's
    // variable.
    int32_t reading = -5;
    EXPECT_EQ(handle->GetData(block), 0);
    EXPECT_EQ(handle->CheckKXRMic(&reading), 0);
    EXPECT_EQ(reading, -5);
}
