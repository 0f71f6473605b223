// The program as a user runs it, against the simulated unit over the stand-in WLAN: connect from
// the start window, edit a gain, a crossover and an EQ band, store and save, reload the file
// offline; a damaged setup file refused; the unit pulled away and back; a unit in its boot
// loader; a firmware update. See e2e_fixture.h for how the program is driven and read.

#include "tests/e2e/e2e_fixture.h"

#include "tests/support/firmware_file.h"
#include "tests/support/le_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace e2e {
namespace {

sim::Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return sim::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

sim::Bytes Le32(std::initializer_list<uint32_t> values) {
    sim::Bytes out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

bool Contains(const sim::Bytes& file, const sim::Bytes& pattern) {
    return std::search(file.begin(), file.end(), pattern.begin(), pattern.end()) != file.end();
}

// How often a value stands in a setup file, which keeps settings as little-endian doubles.
int CountDouble(const sim::Bytes& file, double value) {
    sim::Bytes pattern(sizeof value);
    std::memcpy(pattern.data(), &value, sizeof value);
    int count = 0;
    for (auto at = file.begin();
         (at = std::search(at, file.end(), pattern.begin(), pattern.end())) != file.end(); ++at)
        ++count;
    return count;
}

// The float at byte `at` of the unit's reply to a read (byte 0 being the reply code, which the
// state leaves out); NaN while the unit has no such reply.
float ReplyFloat(const sim::UnitFiles& unit, const sim::Bytes& read, size_t at) {
    const sim::Bytes body = unit.Read(read);
    float value = std::nanf("");
    if (at >= 1 && body.size() >= at - 1 + sizeof value)
        value = testbytes::F32At(body, at - 1);
    return value;
}

// The edits and where the unit keeps them in memory 1: output 1's level (read 0x92, a linear
// factor), the low-pass frequency of the front left's tweeter way (read 0x91), and the gain of
// band 1 of the front left position's EQ (read 0x94: wire slot 2 of its third row, linear).
constexpr double kGainDb = -6.0, kCrossoverHz = 2500.0, kBandGainDb = 4.5;
const sim::Bytes kGainRead{0x92, 0x00}, kCrossoverRead{0x91, 0x08, 0x00}, kEqRead{0x94, 0x00};
constexpr size_t kGainAt = 2, kCrossoverAt = 4, kBandGainAt = 114 + 4 * 2;

float Linear(double db) {
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

// A file the program finished writing: present and no longer growing.
bool Written(const std::string& path) {
    std::error_code ec;
    const auto first = std::filesystem::file_size(path, ec);
    if (ec || first == 0)
        return false;
    std::this_thread::sleep_for(200ms);
    return std::filesystem::file_size(path, ec) == first && !ec;
}

// The unit's power-on delays (read 0xFE: two 16-bit values), which the program reads with the
// setup and keeps in setup files as two 32-bit numbers side by side.
constexpr uint16_t kPowerDelay1 = 1234, kPowerDelay2 = 300;

TEST_F(EndToEnd, ConnectOverWifiEditStoreAndSaveThenLoadTheFileOffline) {
    ASSERT_NO_FATAL_FAILURE(
        SeedUnit({{{0xFE}, {kPowerDelay1 & 0xFF, kPowerDelay1 >> 8, kPowerDelay2 & 0xFF, kPowerDelay2 >> 8}},
                  {{0xD5}, FourFrontOutputs()}}));
    ASSERT_NO_FATAL_FAILURE(StartUnit());
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const TopWindow start = AwaitStartWindow();
    ASSERT_TRUE(start.viewable) << "no start window";
    Step("start window");
    ClickAt(start.x + kStartWifiX, start.y + kStartWifiY);

    // Connected and synchronised: the unit was read over the stand-in network.
    ASSERT_TRUE(AwaitMainWindow().viewable);
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the connection";
    EXPECT_EQ(Unit().connections, 1);
    const auto log = UnitLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const sim::Bytes& q) { return q[0] == 0xFE; }))
        << "the power-on delays were never read";
    ASSERT_TRUE(Answer(0, 1));
    ASSERT_TRUE(AwaitNoBox());

    Step("connected");
    // The edits, each typed into the box that a click on its value opens. Output 1's level in
    // the Output Gain panel:
    auto near = [](float got, float want) { return std::fabs(got - want) <= 1e-6f * std::fabs(want); };
    ASSERT_TRUE(EnterValue(FindElement("GainChannel", "LevelText1"), "-6")) << "no level box";
    ASSERT_TRUE(WaitFor([&] { return near(ReplyFloat(Unit(), kGainRead, kGainAt), Linear(kGainDb)); }))
        << "the level never reached the unit: " << sim::HexOf(Unit().Read(kGainRead));
    Step("gain edited");
    // Config > Crossover takes the equaliser's place; output 1 is the current one.
    const Element lowPass = FindElement("FilterSettings", "LowPassFrequency");
    const Element band1 = FindElement("EqSettings", "Section1"),
                  bandGain = FindElement("EqSettings", "GainText");
    ASSERT_TRUE(lowPass.Found() && band1.Found() && bandGain.Found()) << "the description changed";
    const Window eqFrame = ShownFrame(band1).id;
    ASSERT_NE(eqFrame, 0u) << "the equaliser is not shown";
    ASSERT_TRUE(ChooseFromMenu("ConfigMenu", kCrossoverPanel, [&] {
        const TopWindow shown = ShownFrame(lowPass);
        return shown.viewable && shown.id != eqFrame;
    }));
    ASSERT_TRUE(EnterValue(lowPass, "2500")) << "no frequency box";
    ASSERT_TRUE(WaitFor([&] { return ReplyFloat(Unit(), kCrossoverRead, kCrossoverAt) == kCrossoverHz; }))
        << "the frequency never reached the unit: " << sim::HexOf(Unit().Read(kCrossoverRead));
    Step("crossover edited");
    // Config > Equaliser back, band 1 chosen with its button, its gain typed.
    ASSERT_TRUE(
        ChooseFromMenu("ConfigMenu", kEqualiserPanel, [&] { return ShownFrame(band1).id == eqFrame; }));
    ASSERT_TRUE(ClickElement(band1));
    ASSERT_TRUE(EnterValue(bandGain, "4.5")) << "no gain box";
    ASSERT_TRUE(WaitFor([&] { return near(ReplyFloat(Unit(), kEqRead, kBandGainAt), Linear(kBandGainDb)); }))
        << "the band gain never reached the unit: " << sim::HexOf(Unit().Read(kEqRead));
    Step("band edited");

    // File > FINALIZE, answered Yes: the unit stores its settings.
    auto stored = [&] {
        const sim::Bytes f1 = Unit().Read({0xF1});
        return !f1.empty() && f1[0] == 1;
    };
    ASSERT_FALSE(stored());
    ASSERT_TRUE(ChooseFromFileMenu(kFinalize, [&] { return Box().viewable; }));
    ASSERT_TRUE(Answer(0, 2));
    ASSERT_TRUE(WaitFor(stored)) << "the unit did not store";
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the store";
    ASSERT_TRUE(Answer(0, 1));
    ASSERT_TRUE(AwaitNoBox());
    // What it stored: the three edits, each where it belongs.
    const sim::UnitFiles unit = Unit();
    EXPECT_TRUE(near(ReplyFloat(unit, kGainRead, kGainAt), Linear(kGainDb)));
    EXPECT_EQ(ReplyFloat(unit, kCrossoverRead, kCrossoverAt), kCrossoverHz);
    EXPECT_TRUE(near(ReplyFloat(unit, kEqRead, kBandGainAt), Linear(kBandGainDb)));

    Step("stored");
    // File > Save Setup: the file holds what the unit holds, the edits once each.
    auto holdsTheEdits = [](const std::string& path) {
        const sim::Bytes file = ReadAll(path);
        EXPECT_TRUE(Contains(file, Le32({kPowerDelay1, kPowerDelay2}))) << path;
        EXPECT_EQ(CountDouble(file, kGainDb), 1) << path;
        EXPECT_EQ(CountDouble(file, kCrossoverHz), 1) << path;
        EXPECT_EQ(CountDouble(file, kBandGainDb), 1) << path;
    };
    const std::string saved = documents_ + "/car.vxm";
    ASSERT_TRUE(ChooseFromFileMenu(kSaveSetup, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("car"));
    ASSERT_TRUE(WaitFor([&] { return Written(saved); })) << "no setup file";
    holdsTheEdits(saved);

    Step("saved");
    // Again, offline: the start window's IIR editor with the parametric EQ, then File > Load
    // Setup of that file.
    StopProgram();
    // The last poll may still be on its way into the unit's files.
    int requests = -1;
    ASSERT_TRUE(WaitFor([&] {
        const int before = Unit().requests;
        std::this_thread::sleep_for(400ms);
        requests = Unit().requests;
        return requests == before;
    }));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const TopWindow again = AwaitStartWindow();
    ASSERT_TRUE(again.viewable);
    ASSERT_TRUE(ChooseOfflineParametric(again)) << "the start window did not ask for the EQ kind";
    const TopWindow main = AwaitMainWindow();
    ASSERT_TRUE(main.viewable);
    Step("offline");
    ASSERT_TRUE(ChooseFromFileMenu(kLoadSetup, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("car"));
    ASSERT_TRUE(WaitFor([&] { return WindowTitle(main.id).find("car") != std::string::npos; }))
        << "title: " << WindowTitle(main.id);
    EXPECT_FALSE(Box().viewable) << "loading the file said something";

    Step("loaded");
    // What the program loaded is the unit's: saved once more, the values are still there.
    const std::string resaved = documents_ + "/again.vxm";
    ASSERT_TRUE(ChooseFromFileMenu(kSaveSetup, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("again"));
    ASSERT_TRUE(WaitFor([&] { return Written(resaved); })) << "no second setup file";
    holdsTheEdits(resaved);
    // Offline means offline: the unit heard nothing from the second run.
    EXPECT_EQ(Unit().requests, requests);
    EXPECT_EQ(Unit().connections, 1);
}

// A setup file damaged in one value (output 1's level no number): loading it says so and
// changes nothing, on screen or in the unit, where it once sent the unit a NaN gain and
// reported the unit updated.
TEST_F(EndToEnd, ASetupFileWithAValueNoUnitHoldsIsRefused) {
    ASSERT_NO_FATAL_FAILURE(StartConnected({{{0xD5}, FourFrontOutputs()}}));
    auto near = [](float got, float want) { return std::fabs(got - want) <= 1e-6f * std::fabs(want); };
    ASSERT_TRUE(EnterValue(FindElement("GainChannel", "LevelText1"), "-6")) << "no level box";
    ASSERT_TRUE(WaitFor([&] { return near(ReplyFloat(Unit(), kGainRead, kGainAt), Linear(kGainDb)); }));
    const std::string saved = documents_ + "/car.vxm";
    ASSERT_TRUE(ChooseFromFileMenu(kSaveSetup, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("car"));
    ASSERT_TRUE(WaitFor([&] { return Written(saved); })) << "no setup file";

    Step("saved");
    sim::Bytes file = ReadAll(saved);
    ASSERT_EQ(CountDouble(file, kGainDb), 1);
    const double level = kGainDb, nan = std::nan("");
    sim::Bytes pattern(sizeof level);
    std::memcpy(pattern.data(), &level, sizeof level);
    std::memcpy(&*std::search(file.begin(), file.end(), pattern.begin(), pattern.end()), &nan, sizeof nan);
    std::ofstream(documents_ + "/bad.vxm", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    const size_t logged = UnitLog().size();
    const TopWindow main = Client("QUENTAHD");
    ASSERT_TRUE(ChooseFromFileMenu(kLoadSetup, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("bad"));
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the damaged file";
    // The poll goes on; no write reached the unit.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(near(ReplyFloat(Unit(), kGainRead, kGainAt), Linear(kGainDb)))
        << sim::HexOf(Unit().Read(kGainRead));
    const auto log = UnitLog();
    EXPECT_FALSE(std::any_of(log.begin() + static_cast<long>(std::min(log.size(), logged)), log.end(),
                             [](const sim::Bytes& q) { return !q.empty() && q[0] == 0xC1; }))
        << "a setup write began";
    EXPECT_EQ(WindowTitle(main.id).find("bad"), std::string::npos) << WindowTitle(main.id);
    ASSERT_TRUE(Answer(0, 1));
}

// A folder named like a setup, chosen in the load dialog: the program says so and goes on with
// its edits, where it vanished without a word.
TEST_F(EndToEnd, AFolderChosenAsASetupIsRefusedAndTheProgramGoesOn) {
    ASSERT_NO_FATAL_FAILURE(StartConnected({{{0xD5}, FourFrontOutputs()}}));
    ASSERT_TRUE(std::filesystem::create_directory(documents_ + "/x.vxm"));
    const size_t logged = UnitLog().size();
    ASSERT_TRUE(ChooseFromFileMenu(kLoadSetup, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("x"));
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the folder";
    ASSERT_TRUE(program_.Running()) << program_.Stderr();
    const auto log = UnitLog();
    EXPECT_FALSE(std::any_of(log.begin() + static_cast<long>(std::min(log.size(), logged)), log.end(),
                             [](const sim::Bytes& q) { return !q.empty() && q[0] == 0xC1; }))
        << "a setup write began";
    ASSERT_TRUE(Answer(0, 1));
    EXPECT_TRUE(Client("QUENTAHD").viewable);
    EXPECT_TRUE(program_.Running());
}

// The unit's memory (status bits 1-3) as the simulator reports it.
int UnitMemory(const sim::UnitFiles& unit) {
    return (unit.status >> 1) & 7;
}

TEST_F(EndToEnd, AUnitPulledAwayIsReportedAndReconnectedWithTheEditsKept) {
    ASSERT_NO_FATAL_FAILURE(SeedUnit({}));
    ASSERT_NO_FATAL_FAILURE(StartUnit());
    ASSERT_NO_FATAL_FAILURE(StartProgram({"-splash1110"}));
    const TopWindow main = AwaitMainWindow();
    ASSERT_TRUE(main.viewable);
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the connection";
    ASSERT_TRUE(Answer(0, 1));
    ASSERT_TRUE(AwaitNoBox());

    // The edit: memory 3 chosen on the menu bar reaches the unit, and its button is lit.
    auto memoryButton = [&](int memory) {
        return std::pair{main.x + kMemoryButtonX + (memory - 1) * kMemoryPitch - 10, main.y + kMenuBarY};
    };
    const auto [x1, y1] = memoryButton(1);
    const uint32_t lit = PixelAt(x1, y1);
    const auto [x3, y3] = memoryButton(3);
    const uint32_t unlit = PixelAt(x3, y3);
    ASSERT_NE(lit, unlit);
    ClickAt(x3, y3);
    ASSERT_TRUE(WaitFor([&] { return UnitMemory(Unit()) == 2; })) << "memory 3 never reached the unit";
    testwin::RunTool({"xdotool", "mousemove", "0", "0"});
    ASSERT_TRUE(WaitFor([&] { return PixelAt(x3, y3) == lit && PixelAt(x1, y1) == unlit; }));

    Step("memory 3 chosen");
    // Pulled away: the program says so in its box.
    ASSERT_NO_FATAL_FAILURE(StopUnit());
    ASSERT_TRUE(AwaitBox().viewable) << "the lost unit went unreported";
    EXPECT_EQ(PixelAt(x3, y3), lit) << "the edit was dropped with the link";

    Step("unit pulled away");
    // Back, and the question answered OK: connected again and synchronised.
    ASSERT_NO_FATAL_FAILURE(StartUnit());
    ASSERT_TRUE(Answer(0, 2));
    ASSERT_TRUE(WaitFor([&] { return Unit().connections == 1; }, 60s)) << "no reconnection";
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the reconnection";
    ASSERT_TRUE(Answer(0, 1));
    ASSERT_TRUE(AwaitNoBox());
    EXPECT_EQ(UnitMemory(Unit()), 2);
    EXPECT_EQ(PixelAt(x3, y3), lit);
    EXPECT_NE(PixelAt(x1, y1), lit);
}

// A unit running its boot loader, reached in target mode: the program asks for a restart in
// rescue mode and keeps polling it, and the line at the foot of the window names it as
// connected. It read "Offline Mode" and "disconnected", as the program does with no unit.
TEST_F(EndToEnd, AUnitInItsBootLoaderIsShownAsConnected) {
    const Element info = FindElement("DeviceInfo", "IirLine1");
    ASSERT_TRUE(info.Found());
    // Its first line: the firmware's version, or "Offline Mode".
    auto shownLine = [&] {
        const TopWindow frame = ShownFrame(info);
        return frame.viewable ? testgui::CaptureSettled(display_, frame.id, info.rect) : plat::Surface();
    };
    ASSERT_NO_FATAL_FAILURE(StartProgram({"-splash0110"}));
    ASSERT_TRUE(AwaitMainWindow().viewable);
    const plat::Surface offline = shownLine();
    ASSERT_TRUE(offline.Valid());
    StopProgram();

    Step("offline");
    sim::UnitFiles seed;
    seed.firmware = {1, 2, 0, 330};
    seed.status = 0x01;
    ASSERT_TRUE(sim::WriteFileAtomically(StatePath(), sim::FormatState(seed)));
    ASSERT_NO_FATAL_FAILURE(StartUnit());
    ASSERT_NO_FATAL_FAILURE(StartProgram({"-splash1110"}));
    ASSERT_TRUE(AwaitMainWindow().viewable);
    // "Please restart the application in Rescue mode."
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the boot loader";
    const int polls = Unit().requests;
    ASSERT_TRUE(WaitFor([&] { return Unit().requests > polls + 5; })) << "the unit is not polled";
    const plat::Surface connected = shownLine();
    ASSERT_TRUE(connected.Valid());
    EXPECT_GT(testgui::DifferentPixels(connected, offline), 100) << "the unit is shown as offline";
}

TEST_F(EndToEnd, AFirmwareUpdateLeavesTheImageInTheUnitsFlash) {
    // The image and file the application's own update tests use.
    const std::string text = fwtest::ImageText();
    {
        const sim::Bytes file = fwtest::FirmwareFileOf(text);
        std::ofstream(documents_ + "/unit.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    ASSERT_NO_FATAL_FAILURE(StartConnected());

    Step("connected");
    // File > Update Firmware and the file; nothing was changed, so nothing to store first: only
    // the precautions, answered OK.
    ASSERT_TRUE(ChooseFromFileMenu(kUpdateFirmware, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("unit.bin"));
    ASSERT_TRUE(AwaitBox().viewable) << "no warning before the update";
    ASSERT_TRUE(Answer(0, 2));

    Step("update started");
    // The unit went into its boot loader, took the image and was restarted out of it.
    ASSERT_TRUE(WaitFor([&] { return !Unit().flash[1].empty() && (Unit().status & 1) == 0; }, 120s))
        << "the update never finished";
    EXPECT_EQ(Unit().flash[1], testhex::FlashOf(text));
    EXPECT_TRUE(Unit().flash[0].empty()) << "a micro controller image was written from a file without one";
    Step("flash written");
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the update";
    // "Firmware update completed ... will now close."
    ASSERT_TRUE(Answer(0, 1));
    EXPECT_GE(program_.Wait(30000), 0) << "the program did not close after the update";
}

} // namespace
} // namespace e2e
