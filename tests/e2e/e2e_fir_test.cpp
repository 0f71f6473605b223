// The FIR program as a user runs it: a setup saved offline with FIR filters, then loaded into a
// FIR unit over the stand-in WLAN. See e2e_fixture.h for how the program is driven and read.

#include "tests/e2e/e2e_fixture.h"

#include "tests/support/le_bytes.h"

#include <thread>

namespace e2e {
namespace {

// Where a FIR unit keeps the curve of a position in a memory (read 0x9B, memory << 5 |
// position): nine band frequencies as floats from byte 4 of the reply.
constexpr size_t kCurveBands = 9, kCurveFrequencyAt = 4;

std::vector<float> CurveFrequencies(const sim::UnitFiles& unit, const sim::Bytes& read) {
    const sim::Bytes body = unit.Read(read);
    std::vector<float> out;
    for (size_t k = 0; k < kCurveBands; ++k) {
        const size_t at = kCurveFrequencyAt - 1 + 4 * k;
        if (body.size() >= at + 4)
            out.push_back(testbytes::F32At(body, at));
    }
    return out;
}

// A unit with FIR firmware (status bit 5, and the FIR bit of its channel map) and the front's
// four outputs. What it answers for the position curves is nothing: zeros, which the program
// takes as every band at the bottom of the range.
void SeedFirUnit(const std::string& path) {
    sim::UnitFiles seed;
    seed.firmware = {1, 2, 0, 330};
    seed.status = 0x20;
    sim::Bytes map = FourFrontOutputs();
    map[14] |= 0x80;
    seed.reads = {{{0xD5}, map}};
    ASSERT_TRUE(sim::WriteFileAtomically(path, sim::FormatState(seed)));
}

// A setup saved offline and loaded into the connected unit reaches it with the curve it was
// saved with. The curve the program had read from the unit once squeezed the loaded bands onto
// each other, and the unit was sent every band at one frequency.
TEST_F(EndToEnd, AFirSetupLoadedIntoAFirUnitSendsItsCurve) {
    ASSERT_NO_FATAL_FAILURE(StartProgram({"-splash0210"}));
    ASSERT_TRUE(AwaitMainWindow().viewable);
    const std::string saved = documents_ + "/fir.vxm";
    ASSERT_TRUE(ChooseFromFileMenu(kSaveSetup, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("fir"));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(saved); })) << "no setup file";
    std::this_thread::sleep_for(500ms);
    StopProgram();

    Step("saved offline");
    ASSERT_NO_FATAL_FAILURE(SeedFirUnit(StatePath()));
    ASSERT_NO_FATAL_FAILURE(StartConnectedAs("-splash1210"));

    Step("connected");
    const sim::Bytes frontLeft{0x9B, 0x00};
    ASSERT_TRUE(ChooseFromFileMenu(kLoadSetup, [&] { return Client("QHD_FILEDIALOG").viewable; }));
    ASSERT_TRUE(TypeIntoFileDialog("fir"));
    // Asked whether to make it an IIR setup: No keeps it FIR, then it is written to the unit.
    ASSERT_TRUE(AwaitBox().viewable) << "no question on the FIR setup";
    ASSERT_TRUE(Answer(1, 3));
    ASSERT_TRUE(AwaitBox().viewable) << "no word on the unit's update";
    ASSERT_TRUE(Answer(0, 1));

    Step("loaded");
    std::vector<float> bands;
    ASSERT_TRUE(WaitFor([&] {
        bands = CurveFrequencies(Unit(), frontLeft);
        return bands.size() == kCurveBands;
    })) << "the unit was sent no curve";
    for (size_t k = 1; k < kCurveBands; ++k)
        EXPECT_GT(bands[k], bands[k - 1] * 1.2f) << "band " << k << " of the curve the unit holds";
}

} // namespace
} // namespace e2e
