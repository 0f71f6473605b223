// The numeric mappings of sliders and knobs: value to position and back (linear and log10)
// with their clamps and ranges, the controllers' commands, the slider's cursor and pointer
// mapping, the knob's angles, orbit and dragging, and the step fractions.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "toolkit/controllers/knob_ctrl.h"
#include "toolkit/controllers/prg_bar_ctrl.h"
#include "toolkit/controllers/scroll_bar_ctrl.h"
#include "toolkit/controllers/slider_ctrl.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/knob_object.h"
#include "toolkit/views/prg_bar_object.h"
#include "toolkit/views/slider_object.h"

using namespace toolkit;

namespace {

constexpr double kPi = std::numbers::pi;

// A host without a window that records the commands sent through its hub.
class CommandRecorder : public MainView {
public:
    // Options() has to be static because it runs as an argument to the base constructor, before
    // the recorder's own members exist.
    CommandRecorder() : MainView(0, Options()) {}
    static MainViewOptions Options() {
        MainViewOptions o;
        o.readDescription = false;
        o.programFolder = u"/nonexistent-program-folder";
        return o;
    }
    // One recorded command. SendCommand fills doubles or ints depending on the code, and for
    // GUI_VALUE_AT_POINT it leaves both empty, so a test must check the vector that belongs to the
    // code it expects.
    struct Sent {
        int32_t id, type, code;
        std::vector<double> doubles;
        std::vector<int32_t> ints;
    };
    // The payload arrives untyped, so the code alone decides how it is decoded: position, progress
    // and range commands as 8-byte doubles, GUI_VALUE_AT_POINT as a struct, and the rest as 4-byte
    // integers. A new command that carries doubles must join the first condition, or its bytes end
    // up split into ints.
    int32_t SendCommand(int32_t id, int32_t type, int32_t code, void* data, int32_t size) override {
        Sent s{id, type, code, {}, {}};
        if (code == GUI_SET_POSITION || code == GUI_SET_PROGRESS || code == GUI_SET_VALUE_RANGE ||
            code == GUI_SET_PROGRESS_RANGE)
            for (int32_t i = 0; i + 8 <= size; i += 8)
                s.doubles.push_back(*reinterpret_cast<double*>(static_cast<char*>(data) + i));
        else if (code == GUI_VALUE_AT_POINT) {
            // This payload holds pointers to the caller's variables, and the answer goes back
            // through them. Without answerHit nothing is written, so the caller keeps whatever it
            // had put there.
            auto* a = static_cast<ValueAtPointArgs*>(data);
            if (answerHit) {
                *a->value = answerPosition;
                *a->hit = 1;
            }
        } else
            for (int32_t i = 0; i + 4 <= size; i += 4)
                s.ints.push_back(*reinterpret_cast<int32_t*>(static_cast<char*>(data) + i));
        sent.push_back(s);
        // The result is 1 even when the point was not hit; a hit shows only through the arguments.
        return 1;
    }
    std::vector<Sent> sent;
    bool answerHit = false;
    // A fraction of the range rather than a value: 0.5 on a slider from 0 to 10 must come out of
    // the controller as 5.
    double answerPosition = 0;
};

GuiElement SliderElement(double minValue, double maxValue, int32_t logScale, double step = 1) {
    GuiElement e;
    e.type = kElementSlider;
    e.id = 7;
    SliderProps p;
    p.minValue = minValue;
    p.maxValue = maxValue;
    // Half the width of the range, which is the midpoint only when the minimum is 0. For 20 to
    // 20000 it gives 9990 while the midpoint is 10010, so the tests can tell a start value from
    // the default.
    p.defaultValue = (maxValue - minValue) / 2;
    p.step = step;
    p.logScale = logScale;
    e.props = p;
    return e;
}

GuiElement KnobElement(double minValue, double maxValue, int32_t logScale) {
    GuiElement e;
    e.type = kElementKnob;
    e.id = 8;
    KnobProps p;
    p.minValue = minValue;
    p.maxValue = maxValue;
    p.defaultValue = (maxValue - minValue) / 2;
    p.logScale = logScale;
    e.props = p;
    return e;
}

} // namespace

TEST(ValueScale, LinearAndLog10BothWays) {
    struct Case {
        ValueScale scale;
        double value, fraction;
    };
    // The third and fourth fields are the log10 bounds. Here 1 and 10 do not match the range of 0
    // to 100, so a linear mapping that used them by mistake would fail.
    const ValueScale linear{0, 100, 1, 10, 0};
    const ValueScale bipolar{-12, 12, 1, 10, 0};
    // The range spans three decades, so each factor of ten is a third of the way: 200 lies at 1/3
    // and 2000 at 2/3. The middle is 20 * 10^1.5, about 632.46.
    const ValueScale log{20, 20000, std::log10(20.0), std::log10(20000.0), 1};
    const Case cases[] = {
        {linear, 0, 0},     {linear, 25, 0.25},  {linear, 100, 1}, {bipolar, 0, 0.5},
        {bipolar, -12, 0},  {log, 20, 0},        {log, 20000, 1},  {log, 632.4555320336759, 0.5},
        {log, 200, 1 / 3.}, {log, 2000, 2 / 3.},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ValueToFraction(c.scale, c.value), c.fraction, 1e-12) << c.value;
        // The tolerance is wider than for the fraction because values run up to 20000 and raising
        // ten to a power magnifies rounding errors.
        EXPECT_NEAR(FractionToValue(c.scale, c.fraction), c.value, 1e-9) << c.fraction;
    }
    // An empty range has no fraction: 0 rather than a division by zero.
    EXPECT_EQ(ValueToFraction(ValueScale{5, 5, 1, 10, 0}, 5), 0);
    // With the log flag set the divisor is the log span, so this case makes the two log bounds
    // equal as well.
    EXPECT_EQ(ValueToFraction(ValueScale{5, 5, 1, 1, 1}, 5), 0);
}

TEST(ValueControllers, ConstructionRangesAndStartValues) {
    CommandRecorder host;
    struct Case {
        const char* name;
        GuiElement element;
        double min, max, value, step;
        int32_t log;
    };
    GuiElement noBlock;
    noBlock.type = kElementSlider;
    // The expected start value is the midpoint of the bounds as given, (20 + 20000) / 2 = 10010,
    // not the element's default. Equal bounds of 20 therefore still start at 20 although the range
    // becomes 0 to 100.
    const Case sliders[] = {
        {"20 .. 20000 starts in the middle of the linear range", SliderElement(20, 20000, 0), 20, 20000,
         10010, 1, 0},
        {"also with the log scale", SliderElement(20, 20000, 1), 20, 20000, 10010, 1, 1},
        {"reversed bounds are swapped", SliderElement(10, 0, 0), 0, 10, 5, 1, 0},
        {"equal bounds give 0 .. 100", SliderElement(20, 20, 0), 0, 100, 20, 1, 0},
        {"a negative minimum makes the log scale linear", SliderElement(-10, 10, 1), -10, 10, 0, 1, 0},
        {"no type block: the defaults", noBlock, 0, 100, 50, 1, 0},
    };
    for (const Case& c : sliders) {
        SCOPED_TRACE(c.name);
        SliderCtrl s(&host, 7, &c.element);
        EXPECT_EQ(s.GetMin(), c.min);
        EXPECT_EQ(s.GetMax(), c.max);
        EXPECT_EQ(s.GetValue(), c.value);
        EXPECT_EQ(s.GetStep(), c.step);
        EXPECT_EQ(s.IsLogScale(), c.log);
    }
    // A knob starts at 50 whatever its range, and answers its log minimum as its step.
    GuiElement k = KnobElement(20, 20000, 0);
    KnobCtrl linearKnob(&host, 8, &k);
    EXPECT_EQ(linearKnob.GetValue(), 50);
    EXPECT_EQ(linearKnob.GetStep(), 1.0);
    EXPECT_EQ(linearKnob.GetDefaultValue(), (20000 - 20) / 2.0); // the reader's default, kept
    GuiElement kl = KnobElement(20, 20000, 1);
    KnobCtrl logKnob(&host, 8, &kl);
    EXPECT_NEAR(logKnob.GetStep(), std::log10(20.0), 1e-12);
}

TEST(ValueControllers, SetValueClampsAndSendsThePosition) {
    CommandRecorder host;
    GuiElement se = SliderElement(0, 100, 0), ke = KnobElement(0, 100, 0), le = SliderElement(20, 20000, 1);
    SliderCtrl slider(&host, 7, &se);
    KnobCtrl knob(&host, 8, &ke);
    // The id repeats that of the first slider, which does no harm here: the recorder only stores
    // commands and does not route them by id.
    SliderCtrl logSlider(&host, 7, &le);
    struct Case {
        ValueCtrl* ctrl;
        double set, stored, position;
    };
    // A knob sends 1 minus the fraction, so 25 of 100 goes out as 0.75 and the clamped maximum as
    // 0. A slider sends the fraction itself. The log slider raises 1 to its minimum of 20, which
    // is position 0.
    const Case cases[] = {
        {&slider, 150, 100, 1.0},       {&slider, -5, 0, 0.0},  {&slider, 25, 25, 0.25},
        {&knob, 150, 100, 0.0},         {&knob, 25, 25, 0.75},  {&knob, -1, 0, 1.0},
        {&logSlider, 200, 200, 1 / 3.}, {&logSlider, 1, 20, 0},
    };
    for (const Case& c : cases) {
        // Clearing before each call makes the count of one, and the first entry, belong to this
        // SetValue alone.
        host.sent.clear();
        c.ctrl->SetValue(c.set);
        EXPECT_EQ(c.ctrl->GetValue(), c.stored) << c.set;
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0].code, GUI_SET_POSITION);
        EXPECT_EQ(host.sent[0].type, c.ctrl->GetTypeCode());
        EXPECT_NEAR(host.sent[0].doubles.at(0), c.position, 1e-12) << c.set;
    }
    // Position to value does not clamp; reset goes to the default value.
    EXPECT_EQ(slider.PositionToValue(1.5), 150);
    // This does not undo the mirrored position that SetValue sends: 25 goes out as 0.75, yet 0.25
    // maps to 25 here. The argument is the plain fraction of the range.
    EXPECT_EQ(knob.PositionToValue(0.25), 25);
    EXPECT_NEAR(logSlider.PositionToValue(2 / 3.), 2000, 1e-9);
    // The slider still holds 25 from the table, so reaching 50 proves that the reset changed it.
    slider.ResetValue();
    EXPECT_EQ(slider.GetValue(), 50);
    slider.SetValueFromPosition(0.1);
    EXPECT_NEAR(slider.GetValue(), 10, 1e-12);
}

TEST(ValueControllers, RangesDragLockAndTheOtherControllers) {
    CommandRecorder host;
    GuiElement se = SliderElement(0, 100, 0);
    SliderCtrl slider(&host, 7, &se);
    // The bounds arrive reversed and must be ordered both in the controller and in the command it
    // sends.
    slider.SetRange(10, 0);
    EXPECT_EQ(slider.GetMin(), 0);
    EXPECT_EQ(slider.GetMax(), 10);
    ASSERT_EQ(host.sent.back().code, GUI_SET_VALUE_RANGE);
    EXPECT_EQ(host.sent.back().doubles, (std::vector<double>{0, 10}));

    // Not drag-locked: 0 without asking the view.
    host.sent.clear();
    // The value -1 lies outside the range of 0 to 10, so it reveals any write to the output when
    // there is no hit.
    double v = -1;
    EXPECT_EQ(slider.GetValueAtPoint(5, 5, &v), 0);
    EXPECT_TRUE(host.sent.empty());
    slider.SetDragLocked(1);
    EXPECT_EQ(host.sent.back().code, GUI_SET_DRAG_LOCK);
    // Now the host is asked but reports no hit, so the result is 0 and the output stays untouched.
    EXPECT_EQ(slider.GetValueAtPoint(5, 5, &v), 0);
    EXPECT_EQ(v, -1);
    host.answerHit = true;
    host.answerPosition = 0.5;
    EXPECT_EQ(slider.GetValueAtPoint(5, 5, &v), 1);
    EXPECT_EQ(v, 5);

    // The progress bar starts at its minimum, clamps nothing itself and orders its range.
    GuiElement pe;
    pe.type = kElementPrgBar;
    pe.id = 9;
    pe.props = PrgBarProps{2, 0, 0, 1};
    PrgBarCtrl bar(&host, 9, &pe);
    EXPECT_EQ(bar.GetValue(), 0);
    host.sent.clear();
    bar.SetValue(7);
    bar.SetRange(1, -1);
    bar.Refresh(0, 0, 0);
    // Three calls give four commands, because the progress value goes out a second time between
    // the new range and the refresh.
    ASSERT_EQ(host.sent.size(), 4u);
    EXPECT_EQ(host.sent[0].doubles, (std::vector<double>{7}));
    EXPECT_EQ(host.sent[1].doubles, (std::vector<double>{-1, 1}));
    EXPECT_EQ(host.sent[2].code, GUI_SET_PROGRESS);
    EXPECT_EQ(host.sent[3].code, GUI_REFRESH);

    // A placeholder scroll bar controller sends nothing; a bound one sends 67 and 68.
    ScrollBarCtrl unbound(&host, 30, nullptr);
    host.sent.clear();
    unbound.SetRange(0, 5);
    unbound.SetValue(3);
    EXPECT_TRUE(host.sent.empty());
    GuiElement sb;
    sb.type = kElementScrollBar;
    sb.id = 31;
    ScrollBarCtrl bound(&host, 31, &sb);
    bound.SetRange(0, 5);
    bound.SetValue(3);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0].ints, (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(host.sent[1].ints, (std::vector<int32_t>{3}));
}

TEST(SliderMapping, CursorAndPointer) {
    const plat::RectF view{100, 50, 40, 200};
    // Slot 10 pixels in from top and bottom, centred; cursor 20 x 10.
    const SlotFractions slot{0.25f, 10 / 200.f, 0.5f, 180 / 200.f};
    // The cursor size is given as fractions of the view, like the slot, so 20 x 10 pixels in a 40
    // x 200 view become 0.5 and 0.05.
    const float cw = 20 / 40.f, ch = 10 / 200.f;
    struct Case {
        double position;
        plat::RectF cursor;
    };
    // The slot runs from y 60 to y 240, and position 0 is at its bottom. The cursor's centre is
    // then at 240, which puts its top edge at 235; position 0.5 centres it on 150.
    const Case vertical[] = {
        {0, {110, 235, 20, 10}}, // centred on the slot's bottom end
        {1, {110, 55, 20, 10}},  // and on its top end
        {0.5, {110, 145, 20, 10}},
    };
    for (const Case& c : vertical) {
        plat::RectF r = SliderCursorRect(view, slot, cw, ch, kOrientationVertical, c.position);
        EXPECT_NEAR(r.x, c.cursor.x, 1e-3);
        EXPECT_NEAR(r.y, c.cursor.y, 1e-3);
        EXPECT_NEAR(r.width, c.cursor.width, 1e-3);
        EXPECT_NEAR(r.height, c.cursor.height, 1e-3);
        // The pointer over the cursor's centre maps back to the position.
        EXPECT_NEAR(SliderPositionAt(view, slot, kOrientationVertical, r.y + r.height / 2, 0), c.position,
                    1e-6);
    }
    const plat::RectF hview{0, 0, 200, 40};
    // In pixels the slot runs from x 10 to x 190, and position 0 is at its left end.
    const SlotFractions hslot{0.05f, 0.25f, 0.9f, 0.5f};
    plat::RectF left = SliderCursorRect(hview, hslot, 0.05f, 0.5f, kOrientationHorizontal, 0);
    EXPECT_NEAR(left.x + left.width / 2, 10, 1e-4);
    EXPECT_NEAR(SliderPositionAt(hview, hslot, kOrientationHorizontal, 190, 0), 1, 1e-6);
    // The last argument is an offset taken from the pointer, as when the cursor is held beside its
    // centre: (105 - 5 - 10) / 180 = 0.5.
    EXPECT_NEAR(SliderPositionAt(hview, hslot, kOrientationHorizontal, 105, 5), 0.5, 1e-6);
    // No slot: no division by zero.
    EXPECT_EQ(SliderPositionAt(view, SlotFractions{0, 0, 0, 0}, kOrientationVertical, 100, 0), 0);
}

TEST(StepFraction, StepOverTheRange) {
    EXPECT_DOUBLE_EQ(StepFraction(1, 0, 100), 0.01);
    // The divisor is the width of the range, not its maximum: 0.24 / 24 = 0.01.
    EXPECT_DOUBLE_EQ(StepFraction(0.24, -12, 12), 0.01);
    EXPECT_EQ(StepFraction(1, 5, 5), 0); // no division by zero
}

TEST(KnobMapping, AnglesOrbitAndDragging) {
    struct AngleCase {
        double a, b, start, end;
    };
    // Inputs are in degrees and results in radians. Equal angles, whether 0 or 90, select the
    // default sweep of -45 to 225, and a reversed pair is put in order.
    const AngleCase angles[] = {
        {0, 0, -45, 225}, {270, -45, -45, 270}, {-45, 270, -45, 270}, {90, 90, -45, 225}, {0, 180, 0, 180},
    };
    for (const AngleCase& c : angles) {
        double s, e;
        KnobAngles(c.a, c.b, &s, &e);
        EXPECT_NEAR(s * 180 / kPi, c.start, 1e-9);
        EXPECT_NEAR(e * 180 / kPi, c.end, 1e-9);
    }
    // A 40 x 40 knob with the slot over the whole view and an 8-pixel cursor: radius 16.
    KnobOrbit orbit;
    orbit.slot = SlotFractions{0, 0, 1, 1};
    // The radius is a fraction of the view: (40 - 8) / 2 = 16 pixels, divided by the width of 40,
    // gives 0.4. The cursor then just touches the view's edge.
    orbit.radiusX = orbit.radiusY = (40.0 - 8) / 80;
    KnobAngles(0, 0, &orbit.start, &orbit.end);
    const plat::RectF view{0, 0, 40, 40};
    struct OrbitCase {
        double position;
        float x, y;
    };
    // At 45 degrees to the axes the 16-pixel radius gives the same offset in x and y, about 11.31.
    const double r = 16 / std::sqrt(2.0);
    // Angles grow counter-clockwise while y grows downwards, so the sweep starts at -45 degrees in
    // the lower right, passes the top at 90 and ends at 225 in the lower left.
    const OrbitCase orbitCases[] = {
        {0, float(20 + r), float(20 + r)}, // lower right: value 1
        {0.5, 20, 4},                      // top: the middle of the sweep
        {1, float(20 - r), float(20 + r)}, // lower left: value 0
    };
    for (const OrbitCase& c : orbitCases) {
        plat::PointF p = KnobCursorCentre(view, orbit, c.position);
        EXPECT_NEAR(p.x, c.x, 1e-4) << c.position;
        EXPECT_NEAR(p.y, c.y, 1e-4) << c.position;
    }
    // Circular dragging follows the pointer's angle; a jump across the gap is ignored.
    double start = orbit.start, end = orbit.end, sweep = end - start;
    // The pointer is half a pixel right of the centre, which shifts the result by about 0.005,
    // hence the loose tolerance.
    EXPECT_NEAR(KnobCircularPosition(20, 20, 20.5, 0, kPi / 2, start, end), (kPi / 2 - start) / sweep, 1e-2);
    EXPECT_NEAR(KnobCircularPosition(20, 20, 0, 19, kPi, start, end),
                (kPi - std::atan(1 / 20.) - start) / sweep, 1e-9);
    double atRight = -kPi / 4 + 0.01;
    // The pointer is at about 207 degrees, inside the sweep, but the last angle was just past -45.
    // Following it would leap from one end to the other, so the last angle is kept.
    EXPECT_NEAR(KnobCircularPosition(20, 20, 0, 30, atRight, start, end), (atRight - start) / sweep, 1e-12);
    // Straight below the centre lies the gap between the two ends, so the last angle of 1.0 stays.
    EXPECT_NEAR(KnobCircularPosition(20, 20, 20, 30, 1.0, start, end), (1.0 - start) / sweep, 1e-12);
    // Linear dragging: half the range per move area; right or up raises the value.
    EXPECT_NEAR(KnobLinearPosition(0.5, 20, 20, 30, 20, 20, 20, 20, 20), 0.25, 1e-12);
    EXPECT_NEAR(KnobLinearPosition(0.5, 20, 20, 20, 10, 20, 20, 20, 20), 0.25, 1e-12);
    // The pointer drops from y 30 to y 40 while x stays at 25. That is half of the 20-pixel move
    // area, so the position rises by 0.25 and the value falls.
    EXPECT_NEAR(KnobLinearPosition(0.5, 20, 20, 25, 40, 25, 30, 20, 20), 0.75, 1e-12);
    // No move area: the position stays (no division by zero).
    EXPECT_EQ(KnobLinearPosition(0.5, 20, 20, 30, 20, 20, 20, 0, 0), 0.5);
}

TEST(ProgressFill, ValueToFilledPart) {
    const plat::RectF view{10, 10, 100, 20};
    plat::RectF fill, src;
    // The filled part of the view and the part taken from the picture shrink by the same fraction:
    // 50 of 100 pixels in the view and 100 of 200 in the picture.
    ASSERT_TRUE(ProgressFill(view, 0, 100, 50, 2, 0, 200, 40, &fill, &src));
    EXPECT_EQ(fill, (plat::RectF{10, 10, 50, 20}));
    EXPECT_EQ(src, (plat::RectF{0, 0, 100, 40}));
    ASSERT_TRUE(ProgressFill(view, 0, 100, 150, 2, 1, 200, 40, &fill, &src)); // clamped, from the right
    EXPECT_EQ(fill, (plat::RectF{10, 10, 100, 20}));
    const plat::RectF tall{0, 0, 10, 100};
    ASSERT_TRUE(ProgressFill(tall, 0, 100, 25, 1, 0, 10, 100, &fill, &src)); // from the bottom
    // A quarter of the height of 100 is 25, and filling from the bottom puts the top edge at 75.
    // The source starts at 75 too, so the picture is uncovered rather than shifted.
    EXPECT_EQ(fill, (plat::RectF{0, 75, 10, 25}));
    EXPECT_EQ(src, (plat::RectF{0, 75, 10, 25}));
    EXPECT_FALSE(ProgressFill(view, 5, 5, 5, 2, 0, 200, 40, &fill, &src)); // empty range: only the empty bar
}
