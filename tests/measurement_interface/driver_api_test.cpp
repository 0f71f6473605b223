/*
 * Tests DriverApi, and the reset and firmware update built on it, against a fake USB-audio driver.
 * A test scripts the fake's answers, makes a call and compares the recorded driver calls with the
 * expected order or number. Open clears that record, so it starts with the call under test. Pauses
 * are measured on the fixture's clock, which lets their total be compared exactly. One test also
 * plugs in the simulated interface to see which request reaches it.
 */
#include "measurement_interface/driver_api.h"

#include "measurement_interface/library.h"
#include "tests/measurement_interface/test_support.h"

using namespace tarvis;
using namespace tarvis_test;

namespace {

class DriverTest : public TarvisTest {
protected:
    void SetUp() override {
        TarvisTest::SetUp();
        fake_ = InstallDriver();
        ASSERT_NE(fake_, nullptr);
    }
    // Closes the driver while the base fixture, and with it the environment that driver_ was built
    // on, is still up.
    void TearDown() override {
        driver_.CloseAndUnload();
        TarvisTest::TearDown();
    }
    void Open() {
        ASSERT_EQ(driver_.OpenDevice(), 0);
        std::lock_guard lock(fake_->mu);
        fake_->calls.clear();
    }
    // Returns a copy taken under the fake's lock, so callers can search it without holding the
    // lock.
    std::vector<std::string> Calls() {
        std::lock_guard lock(fake_->mu);
        return fake_->calls;
    }
    size_t Count(const std::string& call) {
        auto calls = Calls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

    FakeTusbAudio* fake_ = nullptr;
    DriverApi driver_{Env()};
};

} // namespace

TEST_F(DriverTest, ClockSourcesByExactNameFromAtMostTwoRecords) {
    Open();
    fake_->clockSources = {{11, u"Corvane Tarvis S/PDIF Clock"},
                           {12, u"Corvane Tarvis internal clock"},
                           {13, u"Corvane Tarvis Internal Clock"}};
    // Both start at -1 so that a 0 for a name that was not found is seen to be written by the
    // call.
    int32_t internal = -1, spdif = -1;
    // The result 1 means that the query worked, not that both names were found: internal comes
    // back as 0 here.
    EXPECT_EQ(driver_.GetSourceClockInfo(&internal, &spdif), 1);
    EXPECT_EQ(spdif, 11);
    EXPECT_EQ(internal, 0); // other case does not match; the third record is never read

    // The same two names in the opposite order, showing that the name decides and not the
    // position.
    fake_->clockSources = {{21, u"Corvane Tarvis Internal Clock"}, {22, u"Corvane Tarvis S/PDIF Clock"}};
    EXPECT_EQ(driver_.GetSourceClockInfo(&internal, &spdif), 1);
    EXPECT_EQ(internal, 21);
    EXPECT_EQ(spdif, 22);

    // A name filling its whole record, without a terminator, is read only up to the record's end.
    fake_->clockSources = {{31, std::u16string(200, u'x')}};
    EXPECT_EQ(driver_.GetSourceClockInfo(&internal, &spdif), 1);
    EXPECT_EQ(internal, 0);
}

TEST_F(DriverTest, FailedClockQueryReopensOnceWithoutWaiting) {
    Open();
    fake_->clockSourcesStatus = 5;
    int32_t internal = -1, spdif = -1;
    int64_t t0 = clock_.now();
    EXPECT_EQ(driver_.GetSourceClockInfo(&internal, &spdif), 0);
    EXPECT_EQ(internal, 0);
    EXPECT_EQ(spdif, 0);
    // The query appears once: after the device has been reopened it is not repeated, so this call
    // still returns 0 although the device is open again.
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"GetSupportedClockSources", "CloseDevice", "EnumerateDevices",
                                        "GetDeviceCount", "OpenDeviceByIndex", "GetApiVersion"}));
    EXPECT_EQ(clock_.now(), t0);
    EXPECT_TRUE(driver_.DeviceOpen());
    // Without a device nothing is asked.
    driver_.CloseAndUnload();
    EXPECT_EQ(driver_.GetSourceClockInfo(&internal, &spdif), 0);
}

TEST_F(DriverTest, ResetReopensUpToFiveTimes) {
    struct Case {
        const char* name;
        // The two queues script successive attempts. An empty queue stands for success, so {1, 1}
        // fails twice and lets the third attempt through.
        std::deque<uint32_t> enumerate;
        std::deque<uint32_t> count;
        int32_t result;
        size_t attempts;
    } cases[] = {
        {"first attempt", {}, {}, 1, 1},
        {"third attempt", {1, 1}, {}, 1, 3},
        {"enumeration never succeeds", {1, 1, 1, 1, 1}, {}, 20001, 5},
        {"device gone", {}, {0, 0, 0, 0, 0}, 20004, 5},
        {"enumeration then no device", {0, 1, 1, 1, 1}, {0}, 20004, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        fake_->enumerateResults = c.enumerate;
        fake_->countResults = c.count;
        TargetCore core;
        int64_t t0 = clock_.now();
        // In the last case the first attempt enumerates but counts no device, and the other four
        // fail to enumerate. The result is still 20004, so a later enumeration failure does not
        // replace the missing-device result.
        EXPECT_EQ(driver_.ResetXMOS(&core), c.result);
        EXPECT_EQ(Count("EnumerateDevices"), c.attempts);
        EXPECT_EQ(Calls().front(), "CloseDevice");
        EXPECT_EQ(driver_.DeviceOpen(), c.result == 1);
        // A pause of 200 follows each failed attempt, including the fifth. Success on the third
        // attempt gives 2 pauses, 400 in total; five failures give 1000.
        int pauses = c.result == 1 ? static_cast<int>(c.attempts) - 1 : 5;
        EXPECT_EQ(clock_.now() - t0, 200 * pauses);
        driver_.CloseAndUnload();
    }
}

TEST_F(DriverTest, ResetQueuesTheProcessorResetOnlyWithAnOpenDevice) {
    sim_->Plug();
    TargetImpl* handle = NewHandle();
    // No audio device: 1, and nothing reaches the microcontroller.
    EXPECT_EQ(tarvis::ResetXMOS(handle, driver_), 1);
    // This also opens the audio device through driver_, which is what lets the second reset
    // through to the microcontroller.
    ASSERT_EQ(InitComm(handle, driver_), 0);
    sim_->ClearLog();
    EXPECT_EQ(tarvis::ResetXMOS(handle, driver_), 1);
    // The reset is queued and not sent within the call, so the log has to be polled.
    ASSERT_TRUE(WaitUntil([&] {
        auto cmds = sim_->Commands();
        return std::find(cmds.begin(), cmds.end(), 0x88) != cmds.end();
    }));
    auto log = sim_->Log();
    // The wait above has already seen a 0x88 request, so the search finds an entry.
    auto reset = std::find_if(log.begin(), log.end(), [](auto& r) { return r.payload[0] == 0x88; });
    EXPECT_EQ(std::vector<uint8_t>(reset->payload.begin(), reset->payload.begin() + 3),
              (std::vector<uint8_t>{0x88, 0x00, 0xFF}));
    DisposeComm(handle, driver_);
}

TEST_F(DriverTest, DfuUpdateRevertsThenDownloads) {
    Open();
    // One entry is used per GetDfuStatus call: the state, then the amount done and the total.
    // State 2 keeps the polling going and 5 ends it as done. The six entries match the six status
    // calls expected below.
    fake_->dfuScript = {{0, 0, 0},    // idle before the revert
                        {2, 0, 0},    // reverting
                        {5, 0, 0},    // revert done
                        {0, 0, 0},    // idle before the download
                        {2, 10, 100}, // downloading
                        {5, 100, 100}};
    std::vector<std::string> traces;
    // The trace lambda captures nothing and reaches the local vector through this static pointer.
    static std::vector<std::string>* sink;
    sink = &traces;
    Env().trace = [](const char* line) { sink->push_back(line); };
    EXPECT_EQ(driver_.UpdateXMOSFirmware("/images/tarvis \xC3\xA9.bin"), 1);
    // The two UTF-8 bytes C3 A9 must arrive as the single UTF-16 unit 00E9.
    EXPECT_EQ(fake_->loadedImage, u"/images/tarvis \u00e9.bin");
    // Both phases finish with EndDfuProc, and the image is loaded only once the revert has been
    // ended.
    EXPECT_EQ(Calls(), (std::vector<std::string>{
                           "GetDfuStatus", "StartDfuRevertToFactoryImage", "GetDfuStatus", "GetDfuStatus",
                           "EndDfuProc", "LoadFirmwareImageFromFile", "GetDfuStatus", "StartDfuDownload",
                           "GetDfuStatus", "GetDfuStatus", "EndDfuProc"}));
    // One line comes from the revert and three from the download, which goes from state 0 to state
    // 5.
    ASSERT_EQ(traces.size(), 4u);
    EXPECT_EQ(traces[0], "\nTUSBAUDIO_StartDfuRevertToFactoryImage attempt 0");
    EXPECT_EQ(traces[1], "\nTUSBAUDIO_StartDfuDownload attempt 0, ret 0, state 0, perc 0.00");
    EXPECT_EQ(traces[3], "\nTUSBAUDIO_StartDfuDownload attempt 0, ret 0, state 5, perc 100.00");
}

TEST_F(DriverTest, DfuFailureOutcomes) {
    // A revert that fails ten times returns 0 without downloading.
    Open();
    std::deque<FakeTusbAudio::DfuStatus> script;
    // Each attempt uses two entries: idle before the start, then state 6, which ends it as failed.
    for (int i = 0; i < 10; ++i) {
        script.push_back({0, 0, 0});
        script.push_back({6, 0, 0});
    }
    fake_->dfuScript = script;
    EXPECT_EQ(driver_.UpdateXMOSFirmware("/img.bin"), 0);
    EXPECT_EQ(Count("StartDfuRevertToFactoryImage"), 10u);
    EXPECT_EQ(Count("LoadFirmwareImageFromFile"), 0u);

    // A complete transfer whose EndDfuProc fails twice returns 0 at once.
    fake_->Reset();
    Open();
    fake_->dfuScript = {{0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {5, 100, 100}};
    // The first 0 belongs to the end of the revert; the two failures belong to the download. That
    // makes three EndDfuProc calls and one download.
    fake_->endDfuResults = {0, 1, 1};
    EXPECT_EQ(driver_.UpdateXMOSFirmware("/img.bin"), 0);
    EXPECT_EQ(Count("StartDfuDownload"), 1u);
    EXPECT_EQ(Count("EndDfuProc"), 3u);

    // An incomplete transfer is retried after a pause; ten of them give 0.
    fake_->Reset();
    Open();
    // The revert's pair of entries stands here once, since a retry repeats the download and not
    // the revert. Each download then stops in state 6 at 50 of 100.
    script = {{0, 0, 0}, {5, 0, 0}};
    for (int i = 0; i < 10; ++i) {
        script.push_back({0, 0, 0});
        script.push_back({6, 50, 100});
    }
    fake_->dfuScript = script;
    EXPECT_EQ(driver_.UpdateXMOSFirmware("/img.bin"), 0);
    EXPECT_EQ(Count("StartDfuDownload"), 10u);

    // A driver stuck in a running state does not hang the update.
    fake_->Reset();
    Open();
    // With the wait cut to 5000 ms, the limit of 52 status calls means that polls must lie roughly
    // 100 ms apart.
    Env().timings.dfuMaxWaitMs = 5000;
    fake_->dfuScript = {{2, 0, 0}};
    EXPECT_EQ(driver_.UpdateXMOSFirmware("/img.bin"), 0);
    EXPECT_LE(Count("GetDfuStatus"), 52u);

    // Without a device, or with a path too long for the driver: 0, nothing started.
    fake_->Reset();
    Open();
    // A path of 261 characters is turned down before the revert, so the device keeps its firmware.
    EXPECT_EQ(driver_.UpdateXMOSFirmware(std::string(261, 'a').c_str()), 0);
    driver_.CloseAndUnload();
    EXPECT_EQ(driver_.UpdateXMOSFirmware("/img.bin"), 0);
    EXPECT_EQ(Count("StartDfuRevertToFactoryImage"), 0u);
}
