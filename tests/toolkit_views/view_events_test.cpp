// Every view on the headless display, driven with injected input: the host events each
// sequence of clicks, drags, wheel turns (plain, with Ctrl and with Shift), arrow keys and
// hovering gives, and the values the views then hold. Also the commands of the views, the
// layout view placing its members in a frame, and the faults the views must not make.

#include "tests/toolkit_views/views_fixture.h"

#include "platform/controls/scroll_bar.h"
#include "toolkit/controllers/knob_ctrl.h"
#include "toolkit/controllers/scroll_bar_ctrl.h"
#include "toolkit/controllers/slider_ctrl.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/knob_object.h"
#include "toolkit/views/layout_object.h"
#include "toolkit/views/multi_state_object.h"
#include "toolkit/views/prg_bar_object.h"
#include "toolkit/views/scroll_bar_object.h"
#include "toolkit/views/slider_object.h"
#include "toolkit/views/text_line_object.h"

namespace view_events_test {

using namespace toolkit;
using namespace testgui;
using namespace viewtest;

namespace {

const char* kViews = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="38,38,38" DblClickEnable="1">
    <multistate ID="2" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="40" MousePressEvent="1" DblClickEnable="1"
                MotionTrackEnabled="1" SensibleArea="Rect.[0,0,50,30]"/>
    <multistate ID="3" lPxPos="70" tPxPos="10" rPxPos="120" bPxPos="40" MouseUnpressEvent="1"/>
    <textline ID="5" lPxPos="10" tPxPos="50" rPxPos="200" bPxPos="70" MousePressEvent="1" InitTxt="Gain"/>
    <slider ID="10" lPxPos="220" tPxPos="10" rPxPos="240" bPxPos="210" Orientation="V" SlotArea="0,10,20,190"
            CursorSize="20,10" MinValue="0" MaxValue="100" Step="1" MousePressEvent="1"/>
    <slider ID="11" lPxPos="10" tPxPos="220" rPxPos="210" bPxPos="240" Orientation="H" CursorSize="10,20"
            MinValue="0" MaxValue="100"/>
    <knob ID="12" lPxPos="260" tPxPos="10" rPxPos="300" bPxPos="50" SlotArea="0,0,40,40" CursorSize="8,8"
          MinValue="0" MaxValue="100" DblClickEnable="1"/>
    <knob ID="13" lPxPos="260" tPxPos="60" rPxPos="300" bPxPos="100" SlotArea="0,0,40,40" CursorSize="8,8"
          MinValue="0" MaxValue="100" CirculaMoving="0" MoveAreaSize="20,20"/>
    <prgbar ID="14" lPxPos="10" tPxPos="80" rPxPos="110" bPxPos="90" MinValue="0" MaxValue="100"/>
    <ScrollBar ID="15" lPxPos="340" tPxPos="10" rPxPos="357" bPxPos="210"/>
  </Interface>
</quentaHD>)";

using ViewEvents = ViewsTest;

} // namespace

TEST_F(ViewEvents, MultiStatePressReleaseMotionHoverAndDoubleClick) {
    auto gui = Build(kViews);
    Events();
    Press(*gui, 20, 20);
    plat::headless::AdvanceClock(40);
    MoveTo(*gui, 25, 22);
    MoveTo(*gui, 25, 22); // the same point: nothing
    MoveTo(*gui, 26, 22);
    MoveTo(*gui, 27, 22); // within the same millisecond: dt 1
    Release(*gui, 27, 22);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnClick#2(0,1)", "host.OnButton#2(1,0,20,20,1)",
                                                  "host.OnMotion#2(5,2,40)", "host.OnHoverChange#2(0,0,0)",
                                                  "host.OnMotion#2(1,0,1)", "host.OnMotion#2(1,0,1)",
                                                  "host.OnButton#2(0,1,27,22,0)"}));
    // Released outside: inside 0. (Later than a double click would be.)
    plat::headless::AdvanceClock(1000);
    Press(*gui, 20, 20);
    MoveTo(*gui, 80, 20);
    Release(*gui, 80, 20);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnClick#2(0,1)", "host.OnButton#2(1,0,20,20,1)",
                                                  "host.OnMotion#2(60,0,1)", "host.OnHoverChange#3(0,0,0)",
                                                  "host.OnButton#2(0,0,80,20,0)"}));
    // Only "MouseUnpressEvent": no press, a release with inside 0; a right click.
    plat::headless::AdvanceClock(1000);
    Press(*gui, 80, 20);
    Release(*gui, 80, 20);
    RightClick(*gui, 80, 20);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnClick#3(0,1)", "host.OnButton#3(0,0,80,20,0)",
                                                  "host.OnRightClick#3(80,20,0)"}));
    // Double click.
    plat::headless::AdvanceClock(1000);
    Press(*gui, 20, 20);
    Release(*gui, 20, 20);
    Press(*gui, 20, 20);
    Release(*gui, 20, 20);
    std::vector<std::string> events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "host.OnDoubleClick#2(20,20,1)"), events.end());
    // Disabled: no press, release, double click or right click, but still entry and exit.
    int32_t zero = 0;
    Send(*gui, 2, kElementMultiState, GUI_SET_ENABLE, &zero, 4);
    plat::headless::AdvanceClock(1000);
    Press(*gui, 20, 20);
    Release(*gui, 20, 20);
    Press(*gui, 20, 20);
    Release(*gui, 20, 20);
    RightClick(*gui, 20, 20);
    EXPECT_TRUE(Events().empty());
    MoveTo(*gui, 21, 20);
    MoveTo(*gui, 200, 150);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnMouseMove#2(21,20,0)", "host.OnHoverChange#2(0,0,0)",
                                        "host.OnMouseMove#2(200,150,0)", "host.OnHoverChange#2(1,0,0)"}));
}

TEST_F(ViewEvents, MultiStateCommands) {
    auto gui = Build(kViews);
    auto* view = ViewOf<MultiStateObject>(*gui, 3);
    ASSERT_NE(view, nullptr);
    int32_t refresh[3] = {1, 1, 0};
    Send(*gui, 3, kElementMultiState, GUI_REFRESH, refresh, 8);
    EXPECT_EQ(view->GetState(), 0);
    // One state only: a state equal to the count is ignored.
    int32_t one = 1;
    Send(*gui, 3, kElementMultiState, GUI_SET_STATE, &one, 4);
    EXPECT_EQ(view->GetState(), 0);
    // The shape was normalised once, against the final size, and follows a move.
    auto* shaped = ViewOf<MultiStateObject>(*gui, 2);
    EXPECT_EQ(shaped->GetHitShape().points, (std::vector<float>{0, 0, 1, 1}));
    shaped->NormaliseHitShape();
    EXPECT_EQ(shaped->GetHitShape().points, (std::vector<float>{0, 0, 1, 1}));
    float to[2] = {100, 200};
    Send(*gui, 2, kElementMultiState, GUI_MOVE, to, 8);
    EXPECT_TRUE(shaped->HitTest(100, 200));
    EXPECT_TRUE(shaped->HitTest(149, 229));
    EXPECT_FALSE(shaped->HitTest(20, 20));
}

TEST_F(ViewEvents, TextLinePressReleaseAndHover) {
    auto gui = Build(kViews);
    Events();
    MoveTo(*gui, 20, 60);
    MoveTo(*gui, 20, 150);
    Press(*gui, 20, 60);
    Release(*gui, 21, 61);
    RightClick(*gui, 22, 60);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnMouseMove#1(20,60,0)", "host.OnHoverChange#5(0,0,0)",
                                        "host.OnMouseMove#1(20,150,0)", "host.OnHoverChange#5(1,0,0)",
                                        "host.OnClick#5(0,1)", "host.OnButton#5(1,0,20,60,1)",
                                        "host.OnButton#5(0,1,21,61,0)", "host.OnRightClick#5(22,60,0)"}));
}

TEST_F(ViewEvents, SliderDragWheelAndKeys) {
    auto gui = Build(kViews);
    auto* slider = ViewOf<SliderObject>(*gui, 10);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->CursorRect(), (plat::RectF{220, 105, 20, 10}));
    Events();
    Press(*gui, 230, 110); // on the cursor's centre
    MoveTo(*gui, 230, 64);
    plat::headless::Key(plat::vk::Control, true);
    MoveTo(*gui, 230, 30); // Ctrl held: not exactly the left button, no move
    plat::headless::Key(plat::vk::Control, false);
    MoveTo(*gui, 230, 0); // beyond the top end: clamped to 1
    MoveTo(*gui, 230, -5);
    Release(*gui, 230, -5);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnClick#10(0,1)", "host.OnButton#10(1,0,230,110,1)",
                                        "host.OnValueChanged#10(755)", "host.OnValueChanged#10(1000)",
                                        "host.OnButton#10(0,0,230,-5,0)"}));
    EXPECT_EQ(slider->GetPosition(), 1.0);
    // At the top a step up changes nothing and reports nothing.
    Wheel(*gui, 120);
    EXPECT_TRUE(Events().empty());
    Wheel(*gui, -120);
    Wheel(*gui, -120, plat::vk::Control);
    Wheel(*gui, -120, plat::vk::Shift);
    KeyPress(plat::vk::Down);
    KeyPress(plat::vk::Up);
    KeyPress(plat::vk::Left); // not an arrow of a vertical slider
    std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "host.OnValueChanged#10(990)");
    EXPECT_EQ(events[1], "host.OnValueChanged#10(950)");
    EXPECT_EQ(events[2], "host.OnValueChanged#10(870)");
    EXPECT_NEAR(slider->GetPosition(), 0.87, 1e-9);
    // Pressing beside the cursor does not drag; the move is reported instead.
    Press(*gui, 230, 200);
    MoveTo(*gui, 230, 190);
    Release(*gui, 230, 190);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnClick#10(0,1)", "host.OnButton#10(1,0,230,200,1)",
                                                  "host.OnMouseMove#10(230,190,1)"}));
    // Command 13 sets the position unclamped; 82 locks dragging.
    double half = 0.5;
    Send(*gui, 10, kElementSlider, GUI_SET_POSITION, &half, 8);
    EXPECT_EQ(slider->GetPosition(), 0.5);
    int32_t lock = 1;
    Send(*gui, 10, kElementSlider, GUI_SET_DRAG_LOCK, &lock, 4);
    Press(*gui, 230, 110);
    MoveTo(*gui, 230, 64);
    Release(*gui, 230, 64);
    EXPECT_EQ(slider->GetPosition(), 0.5);
    // Command 81: the position under a point.
    int32_t point[2] = {230, 64};
    double value = -1;
    int32_t hit = -1;
    ValueAtPointArgs args{point, &value, &hit};
    Send(*gui, 10, kElementSlider, GUI_VALUE_AT_POINT, &args, sizeof args);
    EXPECT_EQ(hit, 1);
    EXPECT_NEAR(value, 136 / 180.0, 1e-6);
    point[0] = 10;
    Send(*gui, 10, kElementSlider, GUI_VALUE_AT_POINT, &args, sizeof args);
    EXPECT_EQ(hit, 0);
}

TEST_F(ViewEvents, ASliderWithoutSlotAreaStaysAtItsMinimumAndIgnoresTheUser) {
    auto gui = Build(kViews);
    auto* slider = ViewOf<SliderObject>(*gui, 11);
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(slider->IsMovable());
    EXPECT_EQ(slider->GetPosition(), 0);
    Events();
    plat::RectF c = slider->CursorRect();
    Press(*gui, static_cast<int32_t>(c.x + 2), static_cast<int32_t>(c.y + 2));
    MoveTo(*gui, 150, 230);
    Release(*gui, 150, 230);
    Wheel(*gui, 120);
    KeyPress(plat::vk::Right);
    double v = 0.7;
    Send(*gui, 11, kElementSlider, GUI_SET_POSITION, &v, 8);
    EXPECT_EQ(slider->GetPosition(), 0);
    for (const std::string& e : Events())
        EXPECT_EQ(e.find("OnValueChanged"), std::string::npos) << e;
}

TEST_F(ViewEvents, KnobCircularAndLinearDragWheelAndKeys) {
    auto gui = Build(kViews);
    auto* knob = ViewOf<KnobObject>(*gui, 12);
    ASSERT_NE(knob, nullptr);
    // Position 0.5 puts the cursor at the top of the orbit.
    EXPECT_EQ(knob->CursorRect(), (plat::RectF{276, 10, 8, 8}));
    Events();
    Press(*gui, 280, 14);
    MoveTo(*gui, 299, 29); // just above the centre's row, to the right: value 0.82
    MoveTo(*gui, 261, 49); // across the gap of the sweep: ignored, reported unchanged
    Release(*gui, 261, 49);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnClick#12(0,1)", "host.OnButton#12(1,0,280,14,1)",
                                        "host.OnValueChanged#12(822)", "host.OnValueChanged#12(822)",
                                        "host.OnButton#12(0,1,261,49,0)"}));
    double afterDrag = knob->GetPosition();
    // The wheel away from the user raises the value; Ctrl and Shift take bigger steps.
    Wheel(*gui, 120);
    Wheel(*gui, 120, plat::vk::Control);
    Wheel(*gui, -120, plat::vk::Shift);
    KeyPress(plat::vk::Left); // the value falls
    KeyPress(plat::vk::Up);   // and rises
    std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_NEAR(knob->GetPosition(), afterDrag - 0.01 - 0.04 + 0.08 + 0.01 - 0.01, 1e-9);
    // Inactive: the pointer is ignored, the keys still work.
    int32_t zero = 0;
    Send(*gui, 12, kElementKnob, GUI_SET_ACTIVE, &zero, 4);
    Press(*gui, 280, 30);
    Release(*gui, 280, 30);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnClick#12(0,1)"}));
    // A step that cannot move (at an end) still reports the value.
    double end = 1;
    Send(*gui, 12, kElementKnob, GUI_SET_POSITION, &end, 8);
    KeyPress(plat::vk::Left);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnValueChanged#12(0)"}));

    // Linear dragging: right raises the value by half the range per move area.
    Events();
    Press(*gui, 290, 80);
    MoveTo(*gui, 295, 80);
    plat::headless::Key(plat::vk::Shift, true);
    MoveTo(*gui, 299, 80); // Shift held: no turn
    plat::headless::Key(plat::vk::Shift, false);
    Release(*gui, 299, 80);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"host.OnClick#13(0,1)", "host.OnButton#13(1,0,290,80,1)",
                                        "host.OnValueChanged#13(625)", "host.OnButton#13(0,1,299,80,0)"}));
}

TEST_F(ViewEvents, ProgressBarClampsAndRaisesNothing) {
    auto gui = Build(kViews);
    auto* bar = ViewOf<PrgBarObject>(*gui, 14);
    ASSERT_NE(bar, nullptr);
    Events();
    Press(*gui, 20, 85);
    Release(*gui, 20, 85);
    EXPECT_TRUE(Events().empty());
    double v = 150;
    Send(*gui, 14, kElementPrgBar, GUI_SET_PROGRESS, &v, 8);
    EXPECT_EQ(bar->GetValue(), 100);
    v = -3;
    Send(*gui, 14, kElementPrgBar, GUI_SET_PROGRESS, &v, 8);
    EXPECT_EQ(bar->GetValue(), 0);
    ValueRangeArgs range{5, 5};
    Send(*gui, 14, kElementPrgBar, GUI_SET_PROGRESS_RANGE, &range, sizeof range);
    EXPECT_EQ(bar->GetMinimum(), 5);
    EXPECT_EQ(bar->GetValue(), 0); // kept outside the new range
}

TEST_F(ViewEvents, ScrollBarLinesThumbAndRange) {
    auto gui = Build(kViews);
    auto* bar = ViewOf<ScrollBarObject>(*gui, 15);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetScrollBarWindow(), 0u);
    ScrollRangeArgs range{0, 2};
    Send(*gui, 15, kElementScrollBar, GUI_SET_SCROLL_RANGE, &range, sizeof range);
    Events();
    // The lower arrow three times: at the maximum it stays, and still reports.
    for (int i = 0; i < 3; ++i) {
        Press(*gui, 348, 205);
        Release(*gui, 348, 205);
    }
    Press(*gui, 348, 15); // the upper arrow
    Release(*gui, 348, 15);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnScroll#15(1)", "host.OnScroll#15(2)",
                                                  "host.OnScroll#15(2)", "host.OnScroll#15(1)"}));
    // Dragging the thumb to the bottom.
    int32_t top = 0, bottom = 0;
    ASSERT_TRUE(plat::GetScrollThumb(bar->GetScrollBarWindow(), &top, &bottom));
    Press(*gui, 348, 10 + (top + bottom) / 2);
    MoveTo(*gui, 348, 300);
    Release(*gui, 348, 300);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnScroll#15(2)"}));
    plat::ScrollBarState state;
    ASSERT_TRUE(plat::GetScrollBarState(bar->GetScrollBarWindow(), &state));
    EXPECT_EQ(state.position, 2);
    // A range that excludes the position moves it in without an event; command 68 outside
    // the range is clamped.
    range = {5, 9};
    Send(*gui, 15, kElementScrollBar, GUI_SET_SCROLL_RANGE, &range, sizeof range);
    EXPECT_EQ(bar->GetPosition(), 5);
    int32_t far = 40;
    Send(*gui, 15, kElementScrollBar, GUI_SET_SCROLL_POS, &far, 4);
    EXPECT_EQ(bar->GetPosition(), 9);
    far = -4;
    Send(*gui, 15, kElementScrollBar, GUI_SET_SCROLL_POS, &far, 4);
    EXPECT_EQ(bar->GetPosition(), 5);
    EXPECT_TRUE(Events().empty());
}

namespace {

// Writes a w x h picture of one colour per state, side by side.
std::string WriteStrip(const TempFolder& dir, const std::string& name, int w, int h, int states) {
    plat::Surface s(w * states, h);
    for (int i = 0; i < states; ++i) {
        plat::Rect r{i * w, 0, (i + 1) * w, h};
        s.Fill(0xFF000000u | (0x40u * static_cast<uint32_t>(i + 1)), &r);
    }
    std::string path = dir / name;
    s.WritePng(path);
    return path;
}

} // namespace

TEST_F(ViewEvents, LayoutPlacesItsMembersAndReplacesThemWhenOneHides) {
    TempFolder dir;
    std::string strip = WriteStrip(dir, "b.png", 50, 20, 2);
    std::string xml = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" ResizeEnable="1">
    <multistate ID="20" Layout="19" FileName=")" +
                      strip + R"(" NState="2"/>
    <multistate ID="21" Layout="19" FileName=")" +
                      strip + R"(" NState="2"/>
    <textline ID="22" Layout="19" InitTxt="Output 1"/>
    <multistate ID="23" Layout="19" FileName="/no/such/picture.png"/>
    <layout ID="19" Type="H" SpacingType="L" Rect="10,250,310,280" prefXSpace="10"/>
  </Interface></quentaHD>)";
    auto gui = Build(xml);
    auto* layout = ViewOf<LayoutObject>(*gui, 19);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->GetMembers().size(), 3u); // the view without its picture did not join
    EXPECT_EQ(ViewOf<MultiStateObject>(*gui, 20)->GetRect(), (plat::RectF{10, 250, 50, 20}));
    EXPECT_EQ(ViewOf<MultiStateObject>(*gui, 21)->GetRect(), (plat::RectF{70, 250, 50, 20}));
    EXPECT_EQ(ViewOf<TextLineObject>(*gui, 22)->GetRect(), (plat::RectF{130, 250, 180, 30}));
    int32_t zero = 0;
    Send(*gui, 20, kElementMultiState, GUI_SET_VISIBLE, &zero, 4);
    EXPECT_EQ(ViewOf<MultiStateObject>(*gui, 21)->GetRect(), (plat::RectF{10, 250, 50, 20}));
    EXPECT_EQ(ViewOf<TextLineObject>(*gui, 22)->GetRect(), (plat::RectF{70, 250, 240, 30}));

    // The layout view has no factors of its own: after a resize its rectangle is empty, not
    // one of negative size.
    gui->Frame(1)->OnParentResize(800, 600, 0);
    plat::RectF r = layout->GetRect();
    EXPECT_GE(r.width, 0);
    EXPECT_GE(r.height, 0);
    EXPECT_FALSE(layout->HitTest(0, 0));
}

TEST_F(ViewEvents, ControllersDriveTheirViews) {
    auto gui = Build(kViews);
    std::unique_ptr<ObjectCtrl> s(gui->host->CreateCtrl(10, kElementSlider));
    std::unique_ptr<ObjectCtrl> k(gui->host->CreateCtrl(12, kElementKnob));
    std::unique_ptr<ObjectCtrl> b(gui->host->CreateCtrl(15, kElementScrollBar));
    auto* slider = dynamic_cast<SliderCtrl*>(s.get());
    auto* knob = dynamic_cast<KnobCtrl*>(k.get());
    auto* bar = dynamic_cast<ScrollBarCtrl*>(b.get());
    ASSERT_TRUE(slider && knob && bar);
    slider->SetValue(25);
    EXPECT_EQ(ViewOf<SliderObject>(*gui, 10)->GetPosition(), 0.25);
    // The knob's view holds 1 - fraction; its value event reports the fraction again.
    knob->SetValue(25);
    EXPECT_EQ(ViewOf<KnobObject>(*gui, 12)->GetPosition(), 0.75);
    Events();
    ViewOf<KnobObject>(*gui, 12)->StepBy(0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnValueChanged#12(250)"}));
    knob->SetActive(0);
    EXPECT_EQ(ViewOf<KnobObject>(*gui, 12)->IsActive(), 0);
    bar->SetRange(0, 4);
    bar->SetValue(3);
    EXPECT_EQ(ViewOf<ScrollBarObject>(*gui, 15)->GetPosition(), 3);
    // A slider's value under a point, through the drag lock.
    slider->SetDragLocked(1);
    double value = 0;
    EXPECT_EQ(slider->GetValueAtPoint(230, 64, &value), 1);
    EXPECT_NEAR(value, 100 * 136 / 180.0, 1e-4);
    EXPECT_EQ(slider->GetValueAtPoint(10, 64, &value), 0);
}

TEST_F(ViewEvents, KnobsThatCannotTurnStayAtTheirMinimum) {
    auto gui = Build(R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300">
    <knob ID="2" lPxPos="10" tPxPos="10" rPxPos="50" bPxPos="50" CursorSize="8,8" MinValue="0" MaxValue="100"/>
    <knob ID="3" lPxPos="60" tPxPos="10" rPxPos="100" bPxPos="50" SlotArea="0,0,40,40" CursorSize="8,8"
          MinValue="5" MaxValue="5"/>
    <knob ID="4" lPxPos="110" tPxPos="10" rPxPos="150" bPxPos="50" SlotArea="0,0,40,40" CursorSize="8,8"
          MinValue="0" MaxValue="100" CirculaMoving="0"/>
  </Interface></quentaHD>)");
    for (int32_t id : {2, 3, 4}) {
        SCOPED_TRACE(id);
        auto* knob = ViewOf<KnobObject>(*gui, id);
        ASSERT_NE(knob, nullptr);
        EXPECT_FALSE(knob->IsMovable());
        EXPECT_EQ(knob->GetPosition(), 1); // value 0
        Events();
        plat::RectF r = knob->GetRect();
        int32_t cx = static_cast<int32_t>(r.x + r.width / 2), cy = static_cast<int32_t>(r.y + r.height / 2);
        Press(*gui, cx, cy);
        MoveTo(*gui, cx + 15, cy - 15);
        Release(*gui, cx + 15, cy - 15);
        Wheel(*gui, 120);
        KeyPress(plat::vk::Up);
        EXPECT_EQ(knob->GetPosition(), 1);
        for (const std::string& e : Events())
            EXPECT_EQ(e.find("OnValueChanged"), std::string::npos) << e;
        plat::headless::AdvanceClock(1000);
    }
}

} // namespace view_events_test
