// The analyzer as a user meets it: a 1 kHz tone on the measurement input (the test-signal
// driver, chosen in the settings as an installer would), the analyzer opened from the
// equaliser, its levels held and turned into automatic EQ bands, which the unit then holds.

#include "tests/e2e/e2e_fixture.h"

#include "base/settings.h"
#include "base/utf16.h"

#include <cmath>
#include <cstring>

namespace e2e {
namespace {

constexpr double kToneHz = 1000.0;

// One way's crossover in memory 1 (read 0x91 with memory, way and position, then 0: not the
// surround). Byte 2 holds the pass type less one in bits 3-4, the low-pass frequency is at byte
// 4, the high-pass at byte 8; the state leaves out byte 0, the reply code.
std::pair<sim::Bytes, sim::Bytes> Crossover(int way, int position, bool highPass, float hz) {
    sim::Bytes body(15, 0);
    body[1] = highPass ? 0x08 : 0x00;
    std::memcpy(body.data() + (highPass ? 7 : 3), &hz, sizeof hz);
    return {{0x91, static_cast<uint8_t>(way << 3 | position), 0x00}, body};
}

struct Band {
    bool enabled;
    float hz, q, gain; // gain linear
    bool operator==(const Band&) const = default;
};
// The front left position's EQ in memory 1 as the unit holds it (read 0x94 0x00): enable bits
// by wire slot from byte 2, then from byte 10 three rows of 13 floats: frequency, Q, gain. Wire
// slots 0 and 1 are the shelves, 2 to 12 the bells. Empty while the unit has none.
std::vector<Band> FrontLeftEq(const sim::UnitFiles& unit) {
    const sim::Bytes body = unit.Read({0x94, 0x00});
    std::vector<Band> bands;
    auto at = [&](size_t replyByte) { return body[replyByte - 1]; };
    auto f32 = [&](size_t replyByte) {
        float v;
        std::memcpy(&v, body.data() + replyByte - 1, sizeof v);
        return v;
    };
    if (body.size() < 10 + 3 * 52 - 1)
        return bands;
    for (size_t slot = 0; slot < 13; ++slot)
        bands.push_back({((slot < 8 ? at(2) >> slot : at(3) >> (slot - 8)) & 1) != 0, f32(10 + 4 * slot),
                         f32(62 + 4 * slot), f32(114 + 4 * slot)});
    return bands;
}

TEST_F(EndToEnd, AutomaticEqFromTheAnalyzerLeavesItsBandsInTheUnit) {
    // The measurement input: the test-signal driver playing the tone on its first input.
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", (*home_ / "config").c_str(), 1), 0);
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"ASIO\\0\\Description", "Signal"},
          {"ASIO\\0\\Library", QHD_TEST_SIGNAL_DRIVER},
          {"ASIO\\0\\Parameters",
           "inputs=2;outputs=2;rate=48000;frames=256;type=18;pace=realtime;in0=sine:1000:0.5"},
          {"AsioDriverName", "Signal"}})
        ASSERT_EQ(SetRegistryString(Utf8ToUtf16(name).c_str(), Utf8ToUtf16(value).c_str()), 0) << name;
    // Two-way fronts crossing at 2.5 kHz: the equaliser may use 20 Hz to 20 kHz.
    std::map<sim::Bytes, sim::Bytes> reads{{{0xD5}, FourFrontOutputs()}};
    for (int position : {0, 1}) {
        reads.insert(Crossover(1, position, true, 2500.0f));
        reads.insert(Crossover(0, position, false, 2500.0f));
    }
    ASSERT_NO_FATAL_FAILURE(StartConnected(reads));
    ASSERT_TRUE(FrontLeftEq(Unit()).empty()) << "the unit had bands before";
    Step("connected");

    // The equaliser's Analyzer button: the floating editor and the analyzer above it, and
    // the analyzer's first notice, answered.
    const Element open = FindElement("EqSettings", "OpenAnalyzer"), chart = FindElement("Sorvik", "Chart"),
                  hold = FindElement("Sorvik", "Hold"), autoEq = FindElement("Sorvik", "AutoEq");
    ASSERT_TRUE(open.Found() && chart.Found() && hold.Found() && autoEq.Found()) << "the description changed";
    ASSERT_TRUE(ClickElement(open)) << "the equaliser is not shown";
    TopWindow analyzer;
    ASSERT_TRUE(WaitFor([&] { return (analyzer = MovedFrame(hold)).viewable; })) << "no analyzer";
    ASSERT_TRUE(AwaitBox(15s).viewable) << "no notice";
    ASSERT_TRUE(Answer(0, 1));
    ASSERT_TRUE(AwaitNoBox());
    Step("analyzer open");

    // The tone reaches the trigger line: its bars are drawn highlighted (red) around where
    // 1 kHz lies on the chart's logarithmic 20 Hz to 20 kHz axis (30 third octaves).
    const int chartWidth = chart.rect.right - chart.rect.left;
    const double toneX = chartWidth * std::log(kToneHz / 20.0) / std::log(1000.0);
    double redFrom = 0, redTo = 0;
    const bool measured = WaitFor([&] {
        const plat::Surface shot = plat::CaptureWindow(display_, analyzer.id, chart.rect);
        if (!shot.Valid())
            return false;
        redFrom = chartWidth, redTo = -1;
        for (int x = 0; x < shot.Width(); ++x)
            for (int y = 0; y < shot.Height(); ++y) {
                const uint32_t p = shot.PixelAt(x, y);
                const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
                if (r > 100 && g < 60 && b < 80) {
                    redFrom = std::min<double>(redFrom, x), redTo = std::max<double>(redTo, x);
                    break;
                }
            }
        return redTo >= redFrom && redFrom <= toneX && toneX <= redTo;
    });
    ASSERT_TRUE(measured) << "no highlighted bar at 1 kHz (x " << toneX << "), red from " << redFrom << " to "
                          << redTo;
    // The tone's band and its neighbours, which the analysis window's leakage lifts too.
    EXPECT_LT(redTo - redFrom, 4.0 * chartWidth / 30.0) << "far more than the tone's bands are highlighted";
    Step("tone measured");

    // Hold, which enables Automatic EQ (its button turns from grey to lit), then Automatic EQ.
    const plat::Surface greyed = plat::CaptureWindow(display_, analyzer.id, autoEq.rect);
    ClickIn(analyzer, hold);
    ASSERT_TRUE(WaitFor(
        [&] {
            return testgui::DifferentPixels(plat::CaptureWindow(display_, analyzer.id, autoEq.rect), greyed) >
                   50;
        },
        10s))
        << "Automatic EQ stayed disabled after Hold";
    ClickIn(analyzer, autoEq);

    // The unit holds eleven bells, all within the crossovers' range, none boosting the tone
    // that the measurement found too loud.
    std::vector<Band> bands;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<Band> before = FrontLeftEq(Unit());
        std::this_thread::sleep_for(400ms);
        bands = FrontLeftEq(Unit());
        int enabled = 0;
        for (const Band& b : bands)
            enabled += b.enabled;
        return enabled == 11 && before == bands;
    })) << "the unit never held the bands";
    Step("bands in the unit");
    int changed = 0;
    for (size_t slot = 2; slot < bands.size(); ++slot) {
        const Band& b = bands[slot];
        SCOPED_TRACE("bell " + std::to_string(slot - 1) + " at " + std::to_string(b.hz) + " Hz");
        EXPECT_TRUE(b.enabled);
        EXPECT_GE(b.hz, 20.0f);
        EXPECT_LE(b.hz, 20000.0f);
        EXPECT_GT(b.q, 0.0f);
        ASSERT_GT(b.gain, 0.0f);
        const double db = 20.0 * std::log10(b.gain);
        EXPECT_LE(std::fabs(db), 15.0);
        changed += std::fabs(db) > 0.1;
        if (std::fabs(std::log2(b.hz / kToneHz)) < 1.0 / 3.0) {
            EXPECT_LE(db, 0.0) << "a bell boosts the tone";
        }
    }
    EXPECT_GT(changed, 0) << "every bell is flat";
}

} // namespace
} // namespace e2e
