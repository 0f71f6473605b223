// One frame with one view of each kind on a real X server (a private Xvfb), drawn from the
// program's image pack: a button is clicked, the slider and the knob are dragged and the
// scroll bar's arrow clicked with xdotool, and the window's pixels are compared with a
// golden picture. Skipped with a message when Xvfb, xdotool or the image pack is missing.

#include "tests/support/gui_harness.h"
#include "tests/support/xvfb.h"
#include "tests/toolkit_views/views_fixture.h"

#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/utf16.h"
#include "platform/draw/window_target.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/knob_object.h"
#include "toolkit/views/multi_state_object.h"
#include "toolkit/views/scroll_bar_object.h"
#include "toolkit/views/slider_object.h"

using namespace toolkit;
using namespace testgui;

namespace {

// The frame spans 340 by 240 pixels (20 to 360, 20 to 260), and the positions of its views count
// from its own corner. The drags below depend on these numbers. Picture 6 fills exactly the slot
// of slider 5: SlotArea 10,6,18,134 moved by the slider's corner 176,24 gives 186,30,194,158.
// Views 10, 11 and 12 carry no rectangle of their own and name layout 9 instead.
const char* kOneOfEach = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="20" tPxPos="20" rPxPos="360" bPxPos="260" BackColRGB="38,38,38">
    <textline ID="13" lPxPos="44" tPxPos="24" rPxPos="92" bPxPos="48" InitTxt="Apply" TxtColRGB="232,232,232"
              FontSize="9" Alignment="VC" Transparent="1"/>
    <textline ID="14" lPxPos="220" tPxPos="68" rPxPos="280" bPxPos="84" InitTxt="50 %" TxtColRGB="232,232,232"
              FontSize="9" Alignment="VC" Transparent="1"/>
    <multistate ID="2" lPxPos="20" tPxPos="24" rPxPos="116" bPxPos="48" FileName="\Image\button_24.png" NState="4"
                MousePressEvent="1"/>
    <textline ID="3" lPxPos="20" tPxPos="60" rPxPos="160" bPxPos="80" InitTxt="Gain  -3.5 dB" TxtColRGB="232,232,232"
              FontSize="10" Alignment="VL" Transparent="1"/>
    <prgbar ID="4" lPxPos="20" tPxPos="100" rPxPos="180" bPxPos="106" FileName="\Image\progress_160.png" NState="2"
            MinValue="0" MaxValue="100"/>
    <slider ID="5" lPxPos="176" tPxPos="24" rPxPos="204" bPxPos="164" FileName="\Image\thumb_v.png" NState="4"
            SlotArea="10,6,18,134" Orientation="V" MinValue="0" MaxValue="100" Transparent="1"/>
    <multistate ID="6" lPxPos="186" tPxPos="30" rPxPos="194" bPxPos="158" FileName="\Image\slot_v_128.png"/>
    <knob ID="7" lPxPos="230" tPxPos="24" rPxPos="270" bPxPos="64" FileName="\Image\knob_40.png" NState="3"
          FileNameCursor="\Image\knob_cursor_6.png" NStateCursor="3" SlotArea="11,11,29,29" MinValue="0"
          MaxValue="100"/>
    <ScrollBar ID="8" lPxPos="300" tPxPos="24" rPxPos="317" bPxPos="164"/>
    <multistate ID="10" Layout="9" FileName="\Image\button_plus_24.png" NState="4"/>
    <multistate ID="11" Layout="9" FileName="\Image\button_minus_24.png" NState="4"/>
    <textline ID="12" Layout="9" InitTxt="Output 3" TxtColRGB="166,166,166" FontSize="9" Alignment="VL"
              Transparent="1"/>
    <layout ID="9" Type="H" SpacingType="L" Rect="20,184,316,208" prefXSpace="8"/>
  </Interface></quentaHD>)";

// Several views may share an id, so the first one that casts to T is taken; null when none does.
template <typename T> T* Find(MainView& host, int32_t id) {
    std::vector<ObjectsWnd*> views;
    host.FindViewsById(id, &views);
    for (ObjectsWnd* v : views)
        if (auto* t = dynamic_cast<T*>(v))
            return t;
    return nullptr;
}

// The arguments are taken by value so that the program name can go in front; 0 means the tool
// succeeded.
int Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return testwin::RunTool(args);
}

} // namespace

TEST(ViewsX11, OneOfEachViewDraggedClickedAndMatchingItsGoldenPicture) {
    std::string bin = QHD_BIN_DIR;
    if (!std::filesystem::exists(bin + "/quentaHD.dat"))
        GTEST_SKIP() << "the image pack is not built (target resources)";
    // Declared outside the inner block, so the server outlives the host, the window and the
    // display connection.
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    // A harmless call that only shows whether the tool can be run.
    if (testwin::RunTool({"xdotool", "version"}) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    viewtest::PinFonts();
    RegisterValueViewClasses();
    // Comes after the server has started, since the X11 display needs one to connect to.
    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    {
        plat::WindowClass cls;
        cls.name = "test.views.main";
        cls.proc = &MainWindowProc;
        plat::RegisterClass(cls);
        plat::Hwnd mainWindow =
            plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow, 0, 0,
                                 1020, 600, 0, 0, nullptr);
        MainViewOptions options;
        // The description is handed over from memory below instead.
        options.readDescription = false;
        options.programFolder = Utf8ToUtf16(bin);
        auto host = std::make_unique<RecordingHost>(mainWindow, options);
        // The window procedure gets only a window handle, so the host's address is kept with the
        // window; the unique_ptr still owns the host.
        plat::SetWindowUserData(mainWindow, reinterpret_cast<intptr_t>(host.get()));
        ASSERT_TRUE(host->IsImagePackPresent());
        ASSERT_EQ(
            host->LoadDescription(reinterpret_cast<const uint8_t*>(kOneOfEach), std::strlen(kOneOfEach), 0),
            0);
        // The button shows itself pressed, as a panel would set it.
        host->onButton = [&](ObjectsWnd* v, int32_t pressed) {
            if (v->GetId() == 2 && pressed) {
                // Only a press writes a state and nothing here writes 0 on release, so state 1 is
                // still there when it is checked after the click. The 4 is the size of the
                // int32_t.
                int32_t on = 1;
                host->SendCommand(2, kElementMultiState, GUI_SET_STATE, &on, 4);
            }
        };
        InterfaceUI* frame = host->GetFrames().at(0);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(mainWindow) && Viewable(frame->GetHwnd()); }));
        // The condition never holds, so this handles messages for the whole limit; the result is
        // of no interest. The same idiom is used below to let input and drawing settle.
        PumpUntil([] { return false; }, 300);
        double progress = 60;
        // The data is a double, hence size 8.
        host->SendCommand(4, kElementPrgBar, GUI_SET_PROGRESS, &progress, 8);

        // xdotool takes screen positions as text, while the test thinks in the frame's client
        // coordinates.
        auto at = [&](int32_t x, int32_t y) {
            plat::Point p{x, y};
            plat::ClientToScreen(frame->GetHwnd(), &p);
            return std::vector<std::string>{std::to_string(p.x), std::to_string(p.y)};
        };
        auto run = [&](std::vector<std::string> args) {
            ASSERT_EQ(Xdotool(args), 0);
            PumpUntil([] { return false; }, 250);
        };
        // Drops what the setup logged, so that the scroll events counted later come from the input
        // below.
        Log().Clear();
        // Click the button (beside its caption, which lies on top); drag the slider's thumb up a quarter;
        // turn the knob to the right; the scroll bar's lower arrow twice.
        auto p = at(28, 36);
        // x 28 is on the button (20 to 116) but left of the caption, which starts at 44.
        run({"mousemove", p[0], p[1], "click", "1"});
        // The slot runs from y 30 to 158, 128 pixels, so 94 is its middle. Moving 32 pixels up to
        // 62 is a quarter of it: 0.5 becomes 0.75.
        p = at(190, 94);
        auto q = at(190, 62);
        run({"mousemove", p[0], p[1], "mousedown", "1", "sleep", "0.1", "mousemove", q[0], q[1], "sleep",
             "0.1", "mouseup", "1"});
        // The knob's centre is 250,44: the drag starts 6 pixels above it and ends 12 to its right
        // and 3 above.
        p = at(250, 38);
        q = at(262, 41);
        run({"mousemove", p[0], p[1], "mousedown", "1", "sleep", "0.1", "mousemove", q[0], q[1], "sleep",
             "0.1", "mouseup", "1"});
        // 8 pixels above the bar's lower end at 164.
        p = at(308, 156);
        run({"mousemove", p[0], p[1], "click", "1", "sleep", "0.1", "click", "1"});
        // Parks the pointer outside the frame, which starts at 20,20, so that no view is under it
        // in the picture.
        run({"mousemove", "5", "5"});
        // Both arrow clicks must have reached the host before positions are read.
        ASSERT_TRUE(PumpUntil([] { return Named(Log().Peek(), "host.OnScroll").size() >= 2; }));

        EXPECT_EQ(Find<MultiStateObject>(*host, 2)->GetState(), 1);
        EXPECT_NEAR(Find<SliderObject>(*host, 5)->GetPosition(), 0.75, 0.01);
        const double knob = Find<KnobObject>(*host, 7)->GetPosition();
        EXPECT_LT(knob, 0.3);
        // The knob's value text follows it, as a panel would set it.
        host->SetText(14, kElementTextLine,
                      Utf8ToUtf16(std::to_string(std::lround(knob * 100)) + " %").c_str());
        // Two clicks, one step each.
        EXPECT_EQ(Find<ScrollBarObject>(*host, 8)->GetPosition(), 2);
        // Gives the new knob text time to be drawn before the capture.
        PumpUntil([] { return false; }, 300);

        plat::NativeWindow nw = plat::GetNativeWindow(frame->GetHwnd());
        // The rectangle is the whole frame, 340 by 240.
        plat::Surface shot =
            plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window, plat::Rect{0, 0, 340, 240});
        ASSERT_TRUE(shot.Valid());
        EXPECT_TRUE(
            MatchesGolden(shot, std::string(QHD_SOURCE_DIR) + "/tests/fixtures/toolkit/views_one_of_each.png",
                          "views_one_of_each"));
        // The host goes while the window it was built on still exists.
        host.reset();
        plat::DestroyWindow(mainWindow);
    }
    // Runs once everything that used the display has left the block, with the server still up.
    plat::ShutdownDisplay();
}
