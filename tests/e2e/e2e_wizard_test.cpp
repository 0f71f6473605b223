// The setup wizard as an installer walks it for a car with a two-way front: Config > I/O
// Configuration Wizard with every measuring step, the front pair on the master inputs, the
// unit's input levels, delays and polarities, de-equalisation and input switch measured, tweeter
// and woofer on each side, Finish. What the unit then holds is read from the simulator: its
// input table, its channel map, the crossovers, and the measured values the result pages showed.

#include "tests/e2e/e2e_fixture.h"

#include "tests/support/le_bytes.h"

#include <algorithm>

namespace e2e {
namespace {

// Config menu: its first row.
constexpr MenuRow kIoWizard{0, 0};

// Where the car picture puts the icons this walk clicks, from a page's top-left corner: the
// front left door on the master-input page, and on the speaker page the front left column's
// first (tweeter) and last (woofer) icon.
struct Place {
    int x, y;
};
constexpr Place kMasterFrontLeft{416, 179}, kSpeakerTweeter{423, 149}, kSpeakerWoofer{423, 208};
constexpr int kIconHalf = 8;

// The unit's codes: the master inputs' signals (front left and right, full range) and the
// channel map's speakers (front left and right, each woofer and tweeter; role 31 no speaker).
constexpr uint8_t kFrontLeftSignal = 40, kFrontRightSignal = 48;
constexpr uint8_t kLeftWoofer = 44, kRightWoofer = 52, kLeftTweeter = 43, kRightTweeter = 51;
constexpr uint8_t kWooferRole = 20, kTweeterRole = 1, kNoRole = 31;
// What the simulated unit measures: each input's level and the right input's delay (samples).
constexpr uint8_t kMeasuredSensitivity = 140;
constexpr int32_t kMeasuredDelay = 60;

// One way's crossover in memory 1 at the front left (position 0) or right (1), as the unit
// answers read 0x91: byte 2 bits 3-4 the pass type less one (0 low-pass, 1 high-pass), the
// low-pass frequency at byte 4, the high-pass at byte 8 (byte 0, the reply code, left out).
struct StoredCrossover {
    int passType = -1;
    float lowPass = 0, highPass = 0;
};
StoredCrossover CrossoverOf(const sim::UnitFiles& unit, int way, int position) {
    const sim::Bytes body = unit.Read({0x91, static_cast<uint8_t>(way << 3 | position), 0x00});
    StoredCrossover c;
    if (body.size() < 11)
        return c;
    c.passType = 1 + ((body[1] >> 3) & 3);
    c.lowPass = testbytes::F32At(body, 3);
    c.highPass = testbytes::F32At(body, 7);
    return c;
}

class WizardWalk : public EndToEnd {
protected:
    // The shown wizard page: a panel frame of the pages' size, or of the analysis dashboard's,
    // not the message box.
    TopWindow Page() {
        static const Element welcome = FindElement("WizardWelcome", "Next"),
                             dashboard = FindElement("WizardFlattenerResult", "Next");
        const TopWindow box = Box();
        for (const Element& e : {welcome, dashboard})
            if (box.viewable && box.width == e.frame.right - e.frame.left &&
                box.height == e.frame.bottom - e.frame.top)
                return box;
        return {};
    }
    // A page other than `before`, shown and placed, with the pointer off its buttons.
    TopWindow AwaitPage(Window before, std::chrono::milliseconds limit = 30s) {
        TopWindow last, now;
        const bool placed = WaitFor(
            [&] {
                now = Page();
                const bool settled = now.viewable && now.id != before && now.id == last.id &&
                                     now.x == last.x && now.y == last.y;
                last = now;
                std::this_thread::sleep_for(150ms);
                return settled;
            },
            limit);
        if (!placed)
            return {};
        testwin::RunTool({"xdotool", "mousemove", std::to_string(now.x + 400), std::to_string(now.y + 12)});
        return now;
    }
    // The step the page marks as current: its label drawn in red.
    int CurrentStep(const TopWindow& page) {
        for (int step = 0; step <= 10; ++step) {
            const Element label = FindElement("WizardWelcome", "Step" + std::to_string(step) + "Label");
            if (RedPixels(page, label.rect) > 20)
                return step;
        }
        return -1;
    }
    int RedPixels(const TopWindow& page, const plat::Rect& r) {
        const plat::Surface s = plat::CaptureWindow(display_, page.id, r);
        int red = 0;
        for (int y = 0; s.Valid() && y < r.bottom - r.top; ++y)
            for (int x = 0; x < r.right - r.left; ++x) {
                const uint32_t p = s.PixelAt(x, y);
                red += ((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
            }
        return red;
    }
    // A speaker icon is lit blue when chosen.
    bool Lit(const TopWindow& page, Place at) {
        const plat::Rect r{at.x - kIconHalf, at.y - kIconHalf, at.x + kIconHalf, at.y + kIconHalf};
        const plat::Surface s = plat::CaptureWindow(display_, page.id, r);
        int blue = 0;
        for (int y = 0; s.Valid() && y < r.bottom - r.top; ++y)
            for (int x = 0; x < r.right - r.left; ++x) {
                const uint32_t p = s.PixelAt(x, y);
                blue += static_cast<int>(p & 0xFF) > static_cast<int>((p >> 16) & 0xFF) + 60;
            }
        return blue > 40;
    }
    void Click(const TopWindow& page, Place at) { ClickAt(page.x + at.x, page.y + at.y); }
    void Click(const TopWindow& page, const std::string& frame, const std::string& name) {
        const Element e = FindElement(frame, name);
        ASSERT_TRUE(e.Found()) << frame << "." << name;
        ClickIn(page, e);
    }
    // Clicks a navigation button of the page (they stand at the same place on every page) and
    // returns the page that follows, which must mark `step` as current. A measuring page keeps
    // Next disabled until the unit's job is done: the click is repeated until a page follows.
    // The dashboard has no step list: step -1, and its own place for the buttons (`frame`).
    TopWindow Press(const TopWindow& page, const char* button, int step,
                    const std::string& frame = "WizardWelcome") {
        TopWindow next;
        for (int tries = 0; tries < 12 && !next.viewable; ++tries) {
            Click(page, frame, button);
            next = AwaitPage(page.id, 10s);
        }
        if (!next.viewable) {
            ADD_FAILURE() << button << " led nowhere";
            return {};
        }
        const int current = CurrentStep(next);
        EXPECT_EQ(current, step) << "after " << button;
        Step(std::string(button) + ": step " + std::to_string(current));
        return next;
    }
};

TEST_F(WizardWalk, TheSetupWizardMeasuresTheCarAndTakesATwoWayFrontIntoTheUnit) {
    ASSERT_NO_FATAL_FAILURE(StartConnected());
    Step("connected");

    ASSERT_TRUE(ChooseFromMenu("ConfigMenu", kIoWizard, [&] { return Page().viewable; }));
    TopWindow page = AwaitPage(0);
    ASSERT_TRUE(page.viewable) << "no wizard page";
    auto press = [&](const char* button, int step) {
        page = Press(page, button, step);
        return page.viewable;
    };
    EXPECT_EQ(CurrentStep(page), 0) << "not the welcome page";
    EXPECT_FALSE(Client("QUENTAHD").viewable) << "the main window stays up beside the wizard";
    // Welcome: every measuring step, as offered.
    Shot("welcome");
    ASSERT_TRUE(press("Next", 1));
    // Source type: six master channels, as offered.
    ASSERT_TRUE(press("Next", 2));
    // Master input: the front pair, through its door on the car picture.
    ASSERT_FALSE(Lit(page, kMasterFrontLeft));
    Click(page, kMasterFrontLeft);
    ASSERT_TRUE(WaitFor([&] { return Lit(page, kMasterFrontLeft); }, 10s)) << "the front pair was not taken";
    ASSERT_TRUE(press("Next", 3));
    // Each measurement as the pages lead through it: question, instructions, the unit's job,
    // its result. Input levels:
    for (int page3 = 0; page3 < 3; ++page3)
        ASSERT_TRUE(press("Next", 3));
    Shot("levels");
    ASSERT_TRUE(press("Next", 4));
    // Delays and polarities:
    for (int page4 = 0; page4 < 3; ++page4)
        ASSERT_TRUE(press("Next", 4));
    Shot("delays");
    ASSERT_TRUE(press("Next", 5));
    // De-equalisation, then the phase compensation it offers:
    for (int page5 = 0; page5 < 3; ++page5)
        ASSERT_TRUE(press("Next", 5));
    // The analysis dashboard with the measured groups' curves.
    ASSERT_TRUE(press("Next", -1));
    Shot("analysis");
    // Automatic input switch:
    page = Press(page, "Next", 7, "WizardFlattenerResult");
    ASSERT_TRUE(page.viewable);
    for (int page7 = 0; page7 < 2; ++page7)
        ASSERT_TRUE(press("Next", 7));
    ASSERT_TRUE(press("Next", 8));
    // Speakers: tweeter and woofer at the front left; the right side follows. An icon that can
    // be chosen lights under the pointer; chosen, it stays lit with the pointer away.
    const plat::Rect tweeter{kSpeakerTweeter.x - kIconHalf, kSpeakerTweeter.y - kIconHalf,
                             kSpeakerTweeter.x + kIconHalf, kSpeakerTweeter.y + kIconHalf};
    const plat::Surface unlit = testgui::CaptureSettled(display_, page.id, tweeter, 50, 1);
    testwin::RunTool({"xdotool", "mousemove", std::to_string(page.x + kSpeakerTweeter.x),
                      std::to_string(page.y + kSpeakerTweeter.y)});
    EXPECT_TRUE(WaitFor(
        [&] { return testgui::DifferentPixels(plat::CaptureWindow(display_, page.id, tweeter), unlit) > 20; },
        10s))
        << "a speaker icon shows nothing under the pointer";
    for (Place icon : {kSpeakerTweeter, kSpeakerWoofer}) {
        Click(page, icon);
        testwin::RunTool({"xdotool", "mousemove", std::to_string(page.x + 400), std::to_string(page.y + 12)});
        ASSERT_TRUE(WaitFor([&] { return Lit(page, icon); }, 10s)) << "icon at " << icon.x << "," << icon.y;
    }
    Shot("speakers");
    // Passive joins, channel numbers and the link bus as proposed.
    ASSERT_TRUE(press("Next", 9));
    ASSERT_TRUE(press("Next", 9));
    Shot("channels");
    ASSERT_TRUE(press("Next", 9));
    ASSERT_TRUE(press("Next", 10));
    Shot("congratulation");
    EXPECT_EQ(Unit().Read({0xD5}), sim::Bytes{}) << "the speakers reached the unit before Finish";

    // Finish: the wizard closes, the main window is back and the unit holds the car.
    const size_t before = UnitLog().size();
    Click(page, "WizardWelcome", "Finish");
    ASSERT_TRUE(WaitFor([&] { return !Page().viewable && Client("QUENTAHD").viewable; }))
        << "the wizard stayed";
    // Sent to the end, whose last request closes the unit's update (0xC0).
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<sim::Bytes> log = UnitLog();
            return std::any_of(log.begin() + static_cast<std::ptrdiff_t>(std::min(before, log.size())),
                               log.end(), [](const sim::Bytes& q) { return !q.empty() && q[0] == 0xC0; });
        },
        60s))
        << "the configuration was not sent";
    // The wait bar shows again while the panels refresh: gone for a second.
    ASSERT_TRUE(WaitFor([&] {
        for (int look = 0; look < 5; ++look, std::this_thread::sleep_for(200ms))
            if (Client("QX_MYFRAMEWND").viewable)
                return false;
        return true;
    }));
    Shot("finished");
    const sim::UnitFiles unit = Unit();

    // Input table: six channels, the front pair's signals on inputs 1 and 2, the others free.
    const sim::Bytes inputs = unit.Read({0xD2});
    ASSERT_GE(inputs.size(), 7u) << sim::HexOf(inputs);
    EXPECT_EQ(inputs[0] & 7, 0) << "not six channels";
    EXPECT_EQ(sim::Bytes(inputs.begin() + 1, inputs.begin() + 7),
              (sim::Bytes{kFrontLeftSignal, kFrontRightSignal, 0, 0, 0, 0}));

    // Channel map: woofers on channels 1 and 2, tweeters on 3 and 4, no speaker on 5 to 13.
    const sim::Bytes map = unit.Read({0xD5});
    const sim::Bytes speakers(map.begin(), map.begin() + 4), roles(map.begin() + 15, map.begin() + 28);
    EXPECT_EQ(speakers, (sim::Bytes{kLeftWoofer, kRightWoofer, kLeftTweeter, kRightTweeter}))
        << sim::HexOf(map);
    EXPECT_EQ(roles, (sim::Bytes{kWooferRole, kWooferRole, kTweeterRole, kTweeterRole, kNoRole, kNoRole,
                                 kNoRole, kNoRole, kNoRole, kNoRole, kNoRole, kNoRole, kNoRole}))
        << sim::HexOf(map);

    // Crossovers on both sides: the woofer (way 0) low-passed and the tweeter (way 1)
    // high-passed at the same 5 kHz, a two-way's default.
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        const StoredCrossover woofer = CrossoverOf(unit, 0, position),
                              tweeter = CrossoverOf(unit, 1, position);
        EXPECT_EQ(woofer.passType, 1);
        EXPECT_EQ(woofer.lowPass, 5000.0f);
        EXPECT_EQ(tweeter.passType, 2);
        EXPECT_EQ(tweeter.highPass, 5000.0f);
    }

    // What the measuring pages showed, as the unit measured it (the simulator's car): both
    // inputs at its level, the compensation on with the right input 60 samples later and
    // reversed, kept as measured (the automatic polarity the result page offered).
    for (uint8_t input : {0, 1}) {
        const sim::Bytes level = unit.Read({0xB0, static_cast<uint8_t>(input << 3)});
        ASSERT_GE(level.size(), 2u) << "input " << int(input);
        EXPECT_EQ(level[1], kMeasuredSensitivity) << "input " << int(input);
    }
    const sim::Bytes delays = unit.Read({0xDB});
    ASSERT_GE(delays.size(), 51u) << sim::HexOf(delays);
    EXPECT_EQ(delays[0] & 1, 1) << "compensation off";
    EXPECT_EQ(testbytes::I32At(delays, 1), 0);
    EXPECT_EQ(testbytes::I32At(delays, 5), kMeasuredDelay);
    EXPECT_EQ(delays[49] & 3, 2) << "the polarities";
}

} // namespace
} // namespace e2e
