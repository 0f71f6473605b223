// The program's engine host on the real engine, in this process: Vandor on the test-signal
// driver (and on a dummy JACK server where one starts), Plexor, and the analyzer.
#include "measure/audio_engine_host.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "base/settings.h"
#include "base/utf16.h"
#include "measure/gui_wait.h"
#include "tests/support/engine_modules.h"
#include "tests/support/temp_folder.h"
#include "tests/vandor/jackserver.h"

// The JACK client library keeps a few allocations of every connection attempt for the life of
// the process (its property store's too), and the engine window's text drawing keeps font caches; they are
// not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjack.so\nleak:libdb-5.3.so\nleak:libfontconfig.so\nleak:libharfbuzz.so\nleak:libcairo."
           "so\n";
}

using measure::AudioEngineHost;

namespace {

void Set(const std::string& name, const std::string& value) {
    ASSERT_EQ(SetRegistryString(Utf8ToUtf16(name).c_str(), Utf8ToUtf16(value).c_str()), 0);
}

// Lists ASIO drivers {description, parameters} of one driver library in the settings.
void ListDrivers(const std::vector<std::pair<std::string, std::string>>& drivers, const char* library) {
    for (size_t n = 0; n < drivers.size(); ++n) {
        std::string base = "ASIO\\" + std::to_string(n) + "\\";
        Set(base + "Description", drivers[n].first);
        Set(base + "Library", library);
        Set(base + "Parameters", drivers[n].second);
    }
}

std::string Setting(const char16_t* name) {
    char16_t buffer[1000] = {};
    GetRegistryString(name, buffer, 1000);
    return Utf16ToUtf8(buffer);
}

class EngineHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        KeepEngineModulesMapped();
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    std::unique_ptr<AudioEngineHost> NewHost(const std::string& folder = QHD_BIN_DIR,
                                             bool startLater = false) {
        AudioEngineHost::Services s;
        s.folder = folder;
        s.startLater = startLater;
        s.showMessage = [this](int id) { messages_.push_back(id); };
        s.showError = [this](const std::string& text) { errors_.push_back(text); };
        s.note = [this](const std::string& text) { notes_.push_back(text); };
        return std::make_unique<AudioEngineHost>(std::move(s));
    }

    // Polls the band levels every 100 ms, as the analyzer panel does, until pred holds.
    bool PollUntil(AudioEngineHost& host, const std::function<bool(const std::vector<double>&, double)>& pred,
                   int ms = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            std::vector<double> bands(31, 1.0);
            double overall = 1.0;
            if (host.ReadBandLevels(bands.data(), 31, &overall) == 31 && pred(bands, overall)) {
                bands_ = bands;
                return true;
            }
            measure::ServeMessagesFor(100);
        }
        return false;
    }

    TempFolder config_;
    std::vector<int> messages_;
    std::vector<std::string> errors_;
    std::vector<std::string> notes_;
    std::vector<double> bands_;
};

} // namespace

#ifndef MEASURE_JACK_TEST
TEST_F(EngineHostTest, TestSignalSineReadsInItsBand) {
    ListDrivers({{"Other", "inputs=1;outputs=1;rate=48000"},
                 {"TestSignal", "inputs=2;outputs=2;rate=44100;frames=256;type=18;in0=sine:1000:0.5"}},
                TEST_SIGNAL_DRIVER_PATH);
    Set("AsioDriverName", "TestSignal");
    auto host = NewHost();
    ASSERT_TRUE(host->IsLoaded()) << host->LoadError();
    ASSERT_EQ(host->GetDeviceList().size(), 2u);
    EXPECT_EQ(host->GetDeviceName(1), "TestSignal");
    EXPECT_EQ(host->GetDeviceName(2), "");
    EXPECT_EQ(host->GetCurrentDeviceIndex(), 1);
    // The rate found is kept; the graph was switched to 48000 Hz.
    EXPECT_EQ(host->GetSampleRate(), 44100);
    EXPECT_EQ(host->IsTarvisSelected(), 0);

    std::vector<double> idle(31, 5.0);
    double overall = 5.0;
    EXPECT_EQ(host->ReadBandLevels(idle.data(), 31, &overall), 0);
    EXPECT_EQ(idle, std::vector<double>(31, -120.0));
    EXPECT_EQ(overall, -120.0);

    host->StartAnalyzer(2, 0);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(host->IsSlowSpeed(), 0);
    EXPECT_EQ(host->GetWeighting(), 0);
    host->SetSpeed(1);
    EXPECT_EQ(host->IsSlowSpeed(), 1);
    host->SetSpeed(0);
    // 1000 Hz is band 17; a 48000 Hz analysis of the 44100 Hz stream would put it elsewhere.
    ASSERT_TRUE(
        PollUntil(*host, [](const std::vector<double>& b, double) { return std::fabs(b[17] + 6.02) < 1.0; }))
        << "band 17 reads " << (bands_.empty() ? 0.0 : bands_[17]);
    for (int i : {12, 14, 20, 22})
        EXPECT_LT(bands_[i], bands_[17] - 20.0) << i;

    host->StopAnalyzer();
    EXPECT_EQ(host->ReadBandLevels(idle.data(), 31, nullptr), 0);
    EXPECT_EQ(idle[17], -120.0);
}

// A stored input that cannot be opened, its driver removed from the list or its library gone,
// gives way to the primary capture device for the session; the settings keep the user's choice
// and the program says so once.
TEST_F(EngineHostTest, StoredDriverGoneFallsBackToThePrimaryCaptureAndKeepsTheChoice) {
    const struct {
        const char* name;
        const char* stored;
        const char* library;
    } cases[] = {
        {"driver no longer listed", "Removed Driver", TEST_SIGNAL_DRIVER_PATH},
        {"driver's library missing", "TestSignal", "/nonexistent/AsioTestSignal.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListDrivers({{"TestSignal", "inputs=1;outputs=1;rate=48000"}}, c.library);
        Set("AsioDriverName", c.stored);
        notes_.clear();
        auto host = NewHost();
        ASSERT_TRUE(host->IsLoaded()) << host->LoadError();
        EXPECT_EQ(host->GetStoredDeviceName(), "");
        EXPECT_EQ(host->IsDirectSoundSelected(), 1);
        EXPECT_EQ(Setting(u"AsioDriverName"), c.stored);
        ASSERT_EQ(notes_.size(), 1u);
        EXPECT_NE(notes_[0].find(std::string("\"") + c.stored + "\" cannot be opened"), std::string::npos)
            << notes_[0];
        // The analyzer chooses the stored input again at every opening: no second note.
        host->SelectStoredDevice();
        EXPECT_EQ(notes_.size(), 1u);
        EXPECT_EQ(Setting(u"AsioDriverName"), c.stored);
    }

    // A choice made then is stored as ever.
    ListDrivers({{"TestSignal", "inputs=1;outputs=1;rate=48000"}}, TEST_SIGNAL_DRIVER_PATH);
    Set("AsioDriverName", "Removed Driver");
    auto host = NewHost();
    ASSERT_TRUE(host->IsLoaded()) << host->LoadError();
    EXPECT_EQ(host->GetCurrentDeviceIndex(), -1);
    // Choosing the measurement interface's driver opens the interface first, even though the
    // driver is not installed here; the open fails with its message.
    EXPECT_EQ(host->SelectAsioDriverByName(measure::kTarvisAsioDriver, 1), 0);
    EXPECT_EQ(messages_, std::vector<int>{measure::kMsgTarvisNotFound});
    EXPECT_EQ(host->SelectAsioDriverByIndex(0, 1), 1);
    EXPECT_EQ(host->GetSampleRate(), 48000);
    EXPECT_EQ(Setting(u"AsioDriverName"), "TestSignal");
    host->SelectDirectSoundDevice({}, 1); // the user's own choice of the primary capture device
    EXPECT_EQ(Setting(u"AsioDriverName"), "");
}

// A host told to start later only loads the engine; its steps start the engine, list the
// drivers and choose the stored one, and a step after the last changes nothing.
TEST_F(EngineHostTest, ALaterStartRunsInStepsToTheStoredDevice) {
    ListDrivers({{"TestSignal", "inputs=1;outputs=1;rate=48000"}}, TEST_SIGNAL_DRIVER_PATH);
    Set("AsioDriverName", "TestSignal");
    auto host = NewHost(QHD_BIN_DIR, true);
    EXPECT_TRUE(host->IsBound()) << host->LoadError();
    EXPECT_FALSE(host->IsLoaded());
    EXPECT_TRUE(host->GetDeviceList().empty());
    EXPECT_EQ(host->SelectAsioDriverByIndex(0, 1), 0) << "no engine to choose on yet";

    using Step = AudioEngineHost::StartStep;
    EXPECT_EQ(host->StartNext(), Step::More);
    EXPECT_TRUE(host->IsLoaded());
    EXPECT_EQ(host->StartNext(), Step::More);
    ASSERT_EQ(host->GetDeviceList().size(), 1u);
    EXPECT_EQ(host->GetSampleRate(), 0);
    EXPECT_EQ(host->StartNext(), Step::Done);
    EXPECT_EQ(host->GetCurrentDeviceName(), "TestSignal");
    EXPECT_EQ(host->GetSampleRate(), 48000);
    EXPECT_EQ(host->StartNext(), Step::Done);
    EXPECT_EQ(host->GetSampleRate(), 48000);

    // Without the engine's entry points there is nothing to start.
    TempFolder folder;
    std::filesystem::create_symlink(std::string(QHD_BIN_DIR) + "/TarvisComm.so", folder / "ZEMa_DLL.so");
    auto missing = NewHost(folder.path(), true);
    EXPECT_FALSE(missing->IsBound());
    EXPECT_EQ(missing->StartNext(), Step::Failed);
    EXPECT_FALSE(missing->IsLoaded());
}

TEST_F(EngineHostTest, MissingLibrariesKeepMeasuringOff) {
    // A folder whose engine library lacks the engine's entry points.
    TempFolder folder;
    std::filesystem::create_symlink(std::string(QHD_BIN_DIR) + "/TarvisComm.so", folder / "ZEMa_DLL.so");
    auto host = NewHost(folder.path());
    EXPECT_FALSE(host->IsLoaded());
    EXPECT_NE(host->LoadError().find("ZEMa_Start"), std::string::npos) << host->LoadError();
    EXPECT_TRUE(host->GetDeviceList().empty());
    EXPECT_EQ(host->GetSampleRate(), 0);
    std::vector<double> untouched(31, 7.0);
    EXPECT_EQ(host->ReadBandLevels(untouched.data(), 31, nullptr), 0);
    EXPECT_EQ(untouched, std::vector<double>(31, 7.0));
    host->StartAnalyzer(1, 0);
    host->StopAnalyzer();
    EXPECT_EQ(host->SelectAsioDriverByIndex(0, 1), 0);
    EXPECT_EQ(host->SelectDirectSoundDevice({}, 1), 0);
    host.reset();

    // The engine and streamers are there, the analyzer library is not.
    TempFolder partial;
    for (const char* name : {"ZEMa_DLL.so", "Vandor.so", "Plexor.so", "Kelmar.so"})
        std::filesystem::create_symlink(std::string(QHD_BIN_DIR) + "/" + name, partial / name);
    ListDrivers({{"TestSignal", "inputs=1;outputs=1;rate=48000"}}, TEST_SIGNAL_DRIVER_PATH);
    Set("AsioDriverName", "TestSignal");
    host = NewHost(partial.path());
    ASSERT_TRUE(host->IsLoaded()) << host->LoadError();
    ASSERT_EQ(host->GetSampleRate(), 48000);
    host->StartAnalyzer(1, 0);
    EXPECT_EQ(errors_, std::vector<std::string>{partial / "Sorvik.so" + "\nNot Found"});
    EXPECT_EQ(host->IsRunning(), 0);
    std::vector<double> bands(31, 7.0);
    EXPECT_EQ(host->ReadBandLevels(bands.data(), 31, nullptr), 0);
    EXPECT_EQ(bands[0], -120.0);
}
#else
// A JACK server of its own runs beside the engine; the test runs alone, as every JACK test does.
TEST_F(EngineHostTest, DummyJackServerRunsTheAnalyzer) {
    if (!*JACK_DRIVER_PATH)
        GTEST_SKIP() << "built without the JACK driver";
    if (!DummyJackServer::Installed())
        GTEST_SKIP() << "jackd is not installed";
    // The driver's JACK library stays loaded, so that what it keeps is still known by name
    // when the leak check runs.
    static void* keepJack = dlopen(JACK_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keepJack, nullptr);
    DummyJackServer jack;
    const std::string& server = jack.name();
    ListDrivers({{"JACK", "inputs=2;outputs=2;client=" + DummyJackServer::UniqueName("engine") +
                              ";server=" + server}},
                JACK_DRIVER_PATH);
    auto host = NewHost();
    ASSERT_TRUE(host->IsLoaded()) << host->LoadError();
    ASSERT_EQ(host->GetDeviceList().size(), 1u);
#ifdef QHD_TEST_JACK_CLIENT
    if (!jack.Answers())
        GTEST_SKIP() << "jackd -d dummy could not be started";
#endif
    ASSERT_EQ(host->SelectAsioDriverByName("JACK", 1), 1);
    EXPECT_EQ(host->GetSampleRate(), 48000);
    EXPECT_EQ(Setting(u"AsioDriverName"), "JACK");
    host->StartAnalyzer(2, 1);
    EXPECT_EQ(host->GetWeighting(), 1);
    // The dummy backend captures silence: the analyzer runs and reads its floor.
    EXPECT_TRUE(PollUntil(*host, [](const std::vector<double>& b, double) { return b[17] < -60.0; }));
    host->StopAnalyzer();
}
#endif
