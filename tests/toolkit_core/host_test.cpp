// The host view on the headless display: frames built from a description, every event
// operation reached from injected input, the command hub's direct and posted paths, the
// controller factory, the outline hot key and the large-screen rule.

#include "tests/support/gui_harness.h"
#include "tests/support/pack_builder.h"
#include "tests/support/temp_folder.h"

#include <set>

#include "toolkit/controllers/interface_ctrl.h"
#include "toolkit/controllers/object_ctrl.h"
#include "toolkit/image/image_cache.h"

using namespace toolkit;
using namespace testgui;

namespace {

// Two frames side by side, and a third that runs its own thread. Id 11 is carried by a
// multi-state view in frame 100 and by a text line in frame 200.
const char* kTwoFrames = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="100" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300" BackColRGB="0,0,64"
             ClickEnable="1" DblClickEnable="1" MouseHoverEnable="1" MouseWheelEnable="1" TrackMouseEvent="1">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60" BackColRGB="255,0,0"/>
    <textline ID="12" lPxPos="10" tPxPos="100" rPxPos="110" bPxPos="150" BackColRGB="0,255,0"/>
  </Interface>
  <Interface ID="200" lPxPos="520" tPxPos="0" rPxPos="1000" bPxPos="300" BackColRGB="64,0,0">
    <textline ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
    <multistate ID="21" lPxPos="10" tPxPos="100" rPxPos="110" bPxPos="150"/>
  </Interface>
  <Interface ID="300" lPxPos="0" tPxPos="320" rPxPos="300" bPxPos="580" OnDifferentTrhead="1">
    <multistate ID="31" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
    <textline ID="32" lPxPos="10" tPxPos="100" rPxPos="110" bPxPos="150"/>
  </Interface>
</quentaHD>)";

// Pixels that differ between two pictures; every one when the sizes differ.
long DifferingPixels(const plat::Surface& got, const plat::Surface& want) {
    if (got.Width() != want.Width() || got.Height() != want.Height())
        return static_cast<long>(got.Width()) * got.Height();
    long differing = 0;
    for (int y = 0; y < got.Height(); ++y)
        for (int x = 0; x < got.Width(); ++x)
            differing += got.ColorAt(x, y) != want.ColorAt(x, y);
    return differing;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        Log().Clear();
    }
    void TearDown() override { Log().Clear(); }
};

} // namespace

TEST_F(HostTest, BuildsTheFramesAndTheirViewsFromTheDescription) {
    Gui gui(kTwoFrames);
    ASSERT_EQ(gui.status, 0) << FormatReport(gui.host->GetDescriptionReport());
    ASSERT_EQ(gui.host->GetFrames().size(), 3u);
    EXPECT_EQ(gui.host->GetAllViews().size(), 9u);
    InterfaceUI* left = gui.Frame(100);
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(left->GetChildren().size(), 2u);
    EXPECT_EQ(left->GetChildren()[0]->GetId(), 11);
    // Frames sit at their design place in the main window's client area.
    plat::Rect r;
    plat::GetWindowRect(left->GetHwnd(), &r);
    plat::Point origin{0, 0};
    plat::ClientToScreen(gui.mainWindow, &origin);
    EXPECT_EQ(r.left - origin.x, 0);
    EXPECT_EQ(r.Width(), 500);
    plat::GetWindowRect(gui.Frame(200)->GetHwnd(), &r);
    EXPECT_EQ(r.left - origin.x, 520);
    EXPECT_TRUE(gui.host->IsHotKeyRegistered());
    // The background behind the frames.
    EXPECT_EQ(gui.host->GetBackBuffer().ColorAt(5, 5), kHostBackColor);
}

TEST_F(HostTest, InjectedInputReachesEveryEventOperationOfTheHost) {
    Gui gui(kTwoFrames);
    ASSERT_EQ(gui.status, 0);
    InterfaceUI* left = gui.Frame(100);
    Log().Clear();

    gui.Click(100, 300, 200); // empty space: button events of the frame
    plat::Point empty = gui.ScreenPoint(100, 300, 200);
    plat::headless::Click(1, empty.x, empty.y); // the second click is a double click
    plat::headless::Pump();
    plat::headless::MoveMouse(empty.x + 5, empty.y + 5);
    plat::headless::Wheel(120, empty.x, empty.y);
    plat::headless::TypeKey('A', U'a');
    plat::headless::MoveMouse(1500, 900); // leaves the frame
    plat::headless::Pump();
    plat::SendMessage(left->GetHwnd(), plat::wm::NcActivate, 1, 0);
    plat::SendMessage(left->GetHwnd(), 0x8123, 4, 5);
    plat::SendMessage(left->GetHwnd(), plat::wm::SysCommand, plat::sc::Close, 0);
    gui.View(11)->RaiseEverything();

    std::vector<Call> calls = Log().Take();
    std::set<std::string> seen;
    for (const Call& c : calls)
        if (c.what.rfind("host.", 0) == 0)
            seen.insert(c.what);
    const char* all[] = {"OnClick",         "OnRightClick",    "OnButton",       "OnGridCell",
                         "OnMotion",        "OnSpare",         "OnValueChanged", "OnPointMoved",
                         "OnPointSelected", "OnPointButton",   "OnDoubleClick",  "OnHoverChange",
                         "OnSelect",        "OnMouseMove",     "OnWheel",        "OnActivate",
                         "OnTextEntered",   "OnHover",         "OnKey",          "OnMixerPin",
                         "OnClose",         "OnWindowMessage", "OnTextTick",     "OnTreeLabelEdited",
                         "OnTreeSelect",    "OnTreeDrop",      "OnScroll"};
    for (const char* name : all)
        EXPECT_TRUE(seen.count(std::string("host.") + name)) << name;
    EXPECT_EQ(seen.size(), 27u);

    // What the frame raised from the injected input, with its own id and its arguments.
    auto buttons = Named(calls, "host.OnButton");
    ASSERT_GE(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].Text(), "host.OnButton#100(1,0,300,200,1)");
    EXPECT_EQ(buttons[1].Text(), "host.OnButton#100(0,1,300,200,0)");
    EXPECT_EQ(Named(calls, "host.OnDoubleClick")[0].Text(), "host.OnDoubleClick#100(300,200,1)");
    auto wheel = Named(calls, "host.OnWheel")[0];
    EXPECT_EQ(wheel.args[0], empty.x) << "the wheel keeps screen coordinates";
    EXPECT_EQ(wheel.args[2], 120);
    EXPECT_EQ(Named(calls, "host.OnKey")[0].Text(), "host.OnKey#100(-1,65,1)");
    EXPECT_EQ(Named(calls, "host.OnKey")[1].Text(), "host.OnKey#100(-1,65,0)");
    EXPECT_EQ(Named(calls, "host.OnHoverChange")[0].Text(), "host.OnHoverChange#100(0,0,0)");
    bool activated = false;
    for (const Call& c : Named(calls, "host.OnActivate"))
        activated = activated || c.id == 100;
    EXPECT_TRUE(activated);
    EXPECT_EQ(Named(calls, "host.OnWindowMessage")[0].Text(), "host.OnWindowMessage#100(33059,4,5)");
    EXPECT_EQ(Named(calls, "host.OnClose")[0].Text(), "host.OnClose#100(0,1)");
    EXPECT_FALSE(plat::IsWindowVisible(left->GetHwnd())) << "closing only hides the frame";
}

TEST_F(HostTest, DirectCommandsReachOnlyViewsOfTheIdAndType) {
    Gui gui(kTwoFrames);
    ASSERT_EQ(gui.status, 0);
    Log().Clear();
    int32_t state = 0;
    EXPECT_EQ(gui.host->SendCommand(11, kElementMultiState, GUI_SET_STATE, &state, 4), 1);
    EXPECT_EQ(Texts(Log().Take(), {"view.Command"}), (std::vector<std::string>{"view.Command#11(4,3,4)"}));
    EXPECT_EQ(gui.View(11)->GetType(), kElementMultiState);

    // An id that exists with another type only: 1, and nothing delivered.
    EXPECT_EQ(gui.host->SendCommand(12, kElementMultiState, GUI_SET_STATE, &state, 4), 1);
    EXPECT_TRUE(Texts(Log().Take(), {"view.Command"}).empty());
    EXPECT_EQ(gui.host->SendCommand(999, kElementMultiState, GUI_SET_STATE, &state, 4), 0);

    // A payload shorter than the code reads is refused before any view sees it.
    EXPECT_EQ(gui.host->SendCommand(11, kElementMultiState, GUI_GET_RECT, &state, 4), 0);
    EXPECT_TRUE(Log().Take().empty());

    // A query on the direct path answers.
    RectArgs rect{0, 0, 0, 0};
    EXPECT_EQ(gui.host->SendCommand(11, kElementMultiState, GUI_GET_RECT, &rect, sizeof rect), 1);
    EXPECT_EQ(rect.x, 10);
    EXPECT_EQ(rect.width, 100);
}

TEST_F(HostTest, PostedCommandsReachAFrameOnItsOwnThreadByIdAndQueriesReportFailure) {
    Gui gui(kTwoFrames);
    ASSERT_EQ(gui.status, 0);
    InterfaceUI* own = gui.Frame(300);
    ASSERT_TRUE(own->RunsOwnThread());
    ASSERT_TRUE(WaitFor([&] { return own->GetHwnd() != 0; }));
    Log().Clear();

    int32_t state = 0;
    EXPECT_EQ(gui.host->SendCommand(31, kElementMultiState, GUI_SET_STATE, &state, 4), 1);
    ASSERT_TRUE(WaitFor([] { return !Named(Log().Peek(), "view.Command").empty(); }));
    Call got = Named(Log().Take(), "view.Command")[0];
    EXPECT_EQ(got.Text(), "view.Command#31(4,3,4)");
    EXPECT_EQ(got.thread, own->GetThreadId()) << "runs on the frame's thread";

    // A query would be answered into a copy the caller never sees: refused, failure.
    RectArgs rect{0, 0, 0, 0};
    EXPECT_EQ(gui.host->SendCommand(31, kElementMultiState, GUI_GET_RECT, &rect, sizeof rect), 0);
    EXPECT_EQ(rect.width, 0);
    ObjectCtrl ctrl(gui.host.get(), 31, kElementMultiState, gui.host->FindElement(31));
    EXPECT_EQ(ctrl.GetRect(0).width, 0) << "the controller's query gives its initial value";

    // A text set on such a frame arrives, on its thread.
    Log().Clear();
    gui.host->SetText(32, kElementTextLine, u"hello");
    ASSERT_TRUE(WaitFor([] { return !Named(Log().Peek(), "view.Command").empty(); }));
    got = Named(Log().Take(), "view.Command")[0];
    EXPECT_EQ(got.Text(), "view.Command#32(7,5,56)");
    EXPECT_EQ(got.thread, own->GetThreadId());

    // The plain form (text by pointer, size 0) arrives with its text.
    Log().Clear();
    ObjectCtrl line(gui.host.get(), 32, kElementTextLine, gui.host->FindElement(32));
    line.SendText(u"plain");
    ASSERT_TRUE(WaitFor([] { return !Named(Log().Peek(), "view.Command").empty(); }));
    EXPECT_EQ(Named(Log().Take(), "view.Command")[0].Text(), "view.Command#32(7,5,0)");
}

TEST_F(HostTest, SetTextAndAddItemGoDirectlyToViewsOfTheType) {
    Gui gui(kTwoFrames);
    Log().Clear();
    gui.host->SetText(11, kElementTextLine, u"");
    EXPECT_EQ(Texts(Log().Take(), {"view.Command"}), (std::vector<std::string>{"view.Command#11(7,5,46)"}))
        << "an empty text is the header and its terminator";
    gui.host->SetText(11, kElementTextLine, nullptr);
    EXPECT_TRUE(Log().Take().empty());

    EXPECT_EQ(gui.host->AddItem(12, kElementList, u"item", 7), 1) << "id 12 exists, with another type";
    EXPECT_TRUE(Log().Take().empty());
    EXPECT_EQ(gui.host->AddItem(404, kElementList, u"item", 7), 0);
}

TEST_F(HostTest, ControllerFactoryReportsAMismatchedTypeAndMissingElements) {
    Gui gui(kTwoFrames);
    std::unique_ptr<ObjectCtrl> bound(gui.host->CreateCtrl(21, kElementMultiState));
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->HasElement());

    // The element is a text line: the controller exists, but tells the caller it is not bound.
    std::unique_ptr<ObjectCtrl> mismatch(gui.host->CreateCtrl(12, kElementMultiState));
    ASSERT_NE(mismatch, nullptr);
    EXPECT_FALSE(mismatch->HasElement());
    EXPECT_EQ(mismatch->GetTypeCode(), kElementMultiState);
    EXPECT_EQ(mismatch->SetVisible(0), 0) << "its copies still change";

    std::unique_ptr<ObjectCtrl> missing(gui.host->CreateCtrl(777, kElementKnob));
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->HasElement());
    EXPECT_EQ(missing->IsVisible(), 1);
    EXPECT_EQ(missing->GetStateCount(), 1);

    EXPECT_EQ(gui.host->CreateCtrl(100, kElementInterface), nullptr);
    EXPECT_EQ(gui.host->CreateCtrl(11, kElementLayout), nullptr);

    // A panel finds its children's ids; the registry finds the panel.
    InterfaceCtrl panel(gui.host.get(), 100, gui.host->FindElement(100));
    EXPECT_NE(panel.AddControl(11, kElementMultiState), nullptr);
    EXPECT_EQ(panel.AddControl(100, kElementInterface), nullptr);
    gui.host->AddPanel(&panel);
    EXPECT_EQ(gui.host->FindPanelById(11), &panel);
    EXPECT_EQ(gui.host->FindPanelByWindow(gui.Frame(100)->GetHwnd()), &panel);
    EXPECT_EQ(gui.host->FindPanelById(21), nullptr);
}

TEST_F(HostTest, ControllerCommandsChangeTheirViews) {
    Gui gui(kTwoFrames);
    std::unique_ptr<ObjectCtrl> ctrl(gui.host->CreateCtrl(21, kElementMultiState));
    RecordingView* view = gui.View(21);
    ctrl->SetVisible(0);
    EXPECT_EQ(view->Visible(), 0);
    ctrl->SetEnable(0);
    EXPECT_EQ(view->Enabled(), 0);
    ctrl->Move(20, 30);
    EXPECT_EQ(view->GetRect().x, 20);
    ctrl->Resize(50, 40);
    EXPECT_EQ(view->GetRect().width, 50);
    plat::RectF r = ctrl->GetRect(0);
    EXPECT_EQ(r.y, 30);
    EXPECT_EQ(r.height, 40);
    plat::RectF screen = ctrl->GetRect(1);
    plat::Rect frame;
    plat::GetWindowRect(gui.Frame(200)->GetHwnd(), &frame);
    EXPECT_EQ(screen.x, 20 + frame.left);
    ctrl->ReadBack();
    EXPECT_EQ(ctrl->IsVisible(), 0);
}

TEST_F(HostTest, TheOutlineHotKeyTogglesEveryFrame) {
    Gui gui(kTwoFrames);
    InterfaceUI* left = gui.Frame(100);
    ASSERT_TRUE(WaitFor([&] { return gui.Frame(300)->GetHwnd() != 0; }));
    plat::headless::Click(1, gui.ScreenPoint(100, 300, 200).x, gui.ScreenPoint(100, 300, 200).y);
    plat::headless::Key(plat::vk::Control, true);
    plat::headless::Key(plat::vk::Shift, true);
    plat::headless::TypeKey('B');
    plat::headless::Key(plat::vk::Shift, false);
    plat::headless::Key(plat::vk::Control, false);
    plat::headless::Pump();
    EXPECT_EQ(left->GetOutlineOverlay(), 1);
    EXPECT_EQ(gui.Frame(200)->GetOutlineOverlay(), 1);
    EXPECT_TRUE(WaitFor([&] { return gui.Frame(300)->GetOutlineOverlay() == 1; }));
    // The dashed white outline of view 11 (10, 10, 100 x 50 in frame 100) is in the back buffer.
    auto whiteOnEdge = [&] {
        int n = 0;
        for (int y = 10; y < 60; ++y)
            n += left->GetMemDC()->ColorAt(10, y) == 0xFFFFFFFFu;
        return n;
    };
    EXPECT_GT(whiteOnEdge(), 10);
    EXPECT_EQ(left->GetMemDC()->ColorAt(11, 30), 0xFFFF0000u);
    gui.host->OnHotKey(kOutlineHotKeyId, 0);
    EXPECT_EQ(left->GetOutlineOverlay(), 0);
    EXPECT_EQ(whiteOnEdge(), 0);
    EXPECT_EQ(left->GetMemDC()->ColorAt(10, 30), 0xFFFF0000u);
}

TEST_F(HostTest, AWorkAreaWiderThan1920PixelsScalesTheGuiByOneAndAHalf) {
    struct Case {
        int32_t workWidth, workHeight;
        int32_t clientWidth, clientHeight;
    } cases[] = {
        {1920, 1040, 1020, 600},
        {2560, 1400, 1530, 900},
        {2560, 800, 1358, 799}, // too high: height fitted to the work area, width from the aspect
    };
    for (const Case& c : cases) {
        plat::headless::SetMonitors({plat::MonitorInfo{
            {0, 0, c.workWidth, c.workHeight + 40}, {0, 0, c.workWidth, c.workHeight}, true}});
        Gui gui(kTwoFrames);
        ASSERT_EQ(gui.status, 0);
        plat::Rect client;
        plat::GetClientRect(gui.mainWindow, &client);
        EXPECT_EQ(client.Width(), c.clientWidth) << c.workWidth;
        EXPECT_EQ(client.Height(), c.clientHeight) << c.workWidth;
        int32_t w = 0, h = 0;
        gui.host->GetViewSize(&w, &h);
        EXPECT_EQ(w, 1020) << "the design size stays";
    }
}

// The program's host holds the paints of the frames inside its hidden main window while the
// panels fill them: nothing is drawn until the release, which paints every frame once into the
// picture a host without the hold has after the same changes. Windows of their own (a popup,
// a frame on its own thread) show without the main window and paint as always.
TEST_F(HostTest, HeldPaintsAreMadeOnceAtTheReleaseAsTheyWouldHaveBeen) {
    const char* kFrames = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="100" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300" BackColRGB="0,0,64">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60" BackColRGB="255,0,0"/>
  </Interface>
  <Interface ID="200" Visible="0" lPxPos="520" tPxPos="0" rPxPos="1000" bPxPos="300" BackColRGB="0,64,0">
    <multistate ID="21" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60" BackColRGB="255,0,0"/>
  </Interface>
  <Interface ID="300" lPxPos="0" tPxPos="320" rPxPos="300" bPxPos="580" OnDifferentTrhead="1">
    <multistate ID="31" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60" BackColRGB="255,0,0"/>
  </Interface>
  <Interface ID="400" Style="WS_POPUP" lPxPos="320" tPxPos="320" rPxPos="620" bPxPos="580">
    <multistate ID="41" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60" BackColRGB="255,0,0"/>
  </Interface>
</quentaHD>)";
    constexpr plat::Argb kGreen = 0xFF00FF00;
    auto fill = [&](Gui& gui) {
        BackColorArgs green{1, kGreen};
        for (int32_t id : {11, 21, 31, 41})
            gui.host->SendCommand(id, kElementMultiState, GUI_SET_BACK_COLOR, &green, sizeof green);
        int32_t shown = 1;
        gui.host->SendCommand(200, kElementInterface, GUI_SET_VISIBLE, &shown, sizeof shown);
        plat::headless::Pump();
    };
    Gui plain(kFrames, 1020, 600, {3}, false);
    Gui held(kFrames, 1020, 600, {3}, true);
    ASSERT_EQ(held.status, 0);
    fill(plain);
    fill(held);

    EXPECT_TRUE(held.host->ArePaintsHeld());
    for (int32_t id : {11, 21})
        EXPECT_EQ(held.View(id)->paints, 0) << id;
    EXPECT_NE(held.Frame(100)->GetMemDC()->ColorAt(20, 20), kGreen);
    EXPECT_GT(held.View(41)->paints, 0) << "a popup is a window of its own";
    EXPECT_EQ(held.Frame(400)->GetMemDC()->ColorAt(20, 20), kGreen);
    EXPECT_TRUE(WaitFor([&] { return held.Frame(300)->GetMemDC()->ColorAt(20, 20) == kGreen; }))
        << "a frame on its own thread paints there";

    EXPECT_TRUE(held.host->ReleaseHeldPaints());
    plat::headless::Pump();
    EXPECT_FALSE(held.host->ArePaintsHeld());
    for (int32_t id : {11, 21})
        EXPECT_EQ(held.View(id)->paints, 1) << id << " painted once";
    for (int32_t frame : {100, 200}) {
        EXPECT_EQ(DifferingPixels(*held.Frame(frame)->GetMemDC(), *plain.Frame(frame)->GetMemDC()), 0)
            << "frame " << frame;
    }
    EXPECT_FALSE(held.host->ReleaseHeldPaints()) << "released once";
    EXPECT_FALSE(plain.host->ReleaseHeldPaints()) << "nothing held";
}

// At the release a frame that another covers whole (a docked panel under the one shown) is
// left unpainted, and painted whole when first needed: exposed once its cover goes, or changed.
// A frame covered in part paints at once.
TEST_F(HostTest, AFrameCoveredWholeAtTheReleaseIsPaintedWhenFirstNeeded) {
    const char* kFrames = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="100" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300" BackColRGB="0,0,64">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60" BackColRGB="255,0,0"/>
  </Interface>
  <Interface ID="200" lPxPos="520" tPxPos="0" rPxPos="1000" bPxPos="300" BackColRGB="0,64,0">
    <multistate ID="21" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60" BackColRGB="255,0,0"/>
  </Interface>
  <Interface ID="500" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300" BackColRGB="64,0,0"/>
  <Interface ID="600" lPxPos="700" tPxPos="100" rPxPos="800" bPxPos="200" BackColRGB="64,64,0"/>
</quentaHD>)";
    constexpr plat::Argb kGreen = 0xFF00FF00;
    auto green = [](Gui& gui, int32_t id) {
        BackColorArgs args{1, kGreen};
        gui.host->SendCommand(id, kElementMultiState, GUI_SET_BACK_COLOR, &args, sizeof args);
        plat::headless::Pump();
    };
    auto exposeUnder = [](Gui& gui) {
        // As the display server tells a window that comes into view.
        plat::InvalidateRect(gui.Frame(100)->GetHwnd(), nullptr, false);
        plat::UpdateWindow(gui.Frame(100)->GetHwnd());
    };
    Gui plain(kFrames, 1020, 600, {3}, false);
    for (int32_t id : {11, 21})
        green(plain, id);

    enum Need { kExposed, kChanged };
    for (const Need need : {kExposed, kChanged}) {
        SCOPED_TRACE(need == kExposed ? "exposed" : "changed");
        Gui held(kFrames, 1020, 600, {3}, true);
        for (int32_t id : {11, 21})
            green(held, id);
        ASSERT_TRUE(held.host->ReleaseHeldPaints());
        plat::headless::Pump();
        EXPECT_TRUE(held.host->IsFrameCovered(held.Frame(100)));
        EXPECT_FALSE(held.host->IsFrameCovered(held.Frame(200))) << "covered in part";
        EXPECT_TRUE(held.Frame(100)->IsPictureDue());
        EXPECT_EQ(held.View(11)->paints, 0);
        EXPECT_EQ(held.View(21)->paints, 1);
        exposeUnder(held);
        EXPECT_EQ(held.View(11)->paints, 0) << "nothing of it shows";

        if (need == kExposed) {
            int32_t hidden = 0;
            held.host->SendCommand(500, kElementInterface, GUI_SET_VISIBLE, &hidden, sizeof hidden);
            EXPECT_FALSE(held.host->IsFrameCovered(held.Frame(100)));
            exposeUnder(held);
        } else {
            green(held, 11);
        }
        EXPECT_FALSE(held.Frame(100)->IsPictureDue());
        EXPECT_EQ(held.View(11)->paints, 1) << "painted whole once";
        EXPECT_EQ(DifferingPixels(*held.Frame(100)->GetMemDC(), *plain.Frame(100)->GetMemDC()), 0);
    }
}

TEST_F(HostTest, DescriptionStatusCodes) {
    Gui bad("<notxml");
    EXPECT_EQ(bad.status, kDescriptionBadDocument);
    Gui empty("");
    EXPECT_EQ(empty.status, kDescriptionNoBytes);
    EXPECT_TRUE(empty.host->GetFrames().empty());
}

// Lookups by id give the first element in depth-first order, from the description loaded last.
TEST_F(HostTest, ElementsAreFoundFirstInDepthFirstOrderInTheDescriptionLoadedLast) {
    const std::string nested = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300">
    <layout ID="2" lPxPos="0" tPxPos="0" rPxPos="200" bPxPos="200">
      <knob ID="4" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="60"/>
    </layout>
  </Interface>
  <Interface ID="6" lPxPos="520" tPxPos="0" rPxPos="1000" bPxPos="300">
    <textline ID="4" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
    <textline ID="1" lPxPos="10" tPxPos="100" rPxPos="110" bPxPos="150"/>
  </Interface>
</quentaHD>)";
    Gui gui(nested);
    ASSERT_EQ(gui.status, kDescriptionOk);
    const struct {
        int32_t id;
        bool deep;
        int32_t type; // kElementNone: not found
    } cases[] = {
        {4, true, kElementKnob},       {1, true, kElementInterface}, {2, true, kElementLayout},
        {6, false, kElementInterface}, {4, false, kElementNone},     {99, true, kElementNone},
    };
    for (const auto& c : cases) {
        const GuiElement* found = gui.host->FindElement(c.id, nullptr, c.deep);
        EXPECT_EQ(found ? found->type : kElementNone, c.type) << c.id << (c.deep ? " deep" : "");
    }
    const GuiElement* second = gui.host->FindElement(6);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(gui.host->FindElement(4, second)->type, kElementTextLine) << "from a given element, within it";

    const std::string other = R"(<quentaHD Size="1020,600">
  <Interface ID="6" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300">
    <multistate ID="4" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
  </Interface>
</quentaHD>)";
    ASSERT_EQ(gui.host->LoadDescription(reinterpret_cast<const uint8_t*>(other.data()), other.size(), 0),
              kDescriptionOk);
    EXPECT_EQ(gui.host->FindElement(4)->type, kElementMultiState);
    EXPECT_EQ(gui.host->FindElement(2), nullptr) << "nothing of the description replaced";
    const std::string broken = "<notxml";
    gui.host->LoadDescription(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(), 0);
    EXPECT_EQ(gui.host->FindElement(6), nullptr);
}

// Frames hidden at the start are made when something first needs them, in the place, list
// order and layering they would have had if made at the start, after the GUI was scaled.
TEST_F(HostTest, HiddenFramesAreMadeWhenFirstAddressedAsIfMadeAtTheStart) {
    const char* kHidden = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="100" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300" BackColRGB="0,0,64">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
  </Interface>
  <Interface ID="200" Visible="0" lPxPos="100" tPxPos="50" rPxPos="400" bPxPos="250" BackColRGB="0,64,0">
    <multistate ID="21" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
    <textline ID="22" lPxPos="10" tPxPos="100" rPxPos="110" bPxPos="150"/>
  </Interface>
  <Interface ID="300" Visible="0" lPxPos="0" tPxPos="320" rPxPos="300" bPxPos="580">
    <multistate ID="31" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
  </Interface>
  <Interface ID="400" lPxPos="300" tPxPos="100" rPxPos="700" bPxPos="400" BackColRGB="64,0,0">
    <multistate ID="41" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
  </Interface>
</quentaHD>)";
    // A wide screen: the GUI is one and a half times its design size.
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true}});
    Gui gui(kHidden);
    ASSERT_EQ(gui.status, 0) << FormatReport(gui.host->GetDescriptionReport());
    EXPECT_EQ(gui.host->GetUnbuiltFrameCount(), 2u);
    EXPECT_EQ(gui.host->GetMadeFrames().size(), 2u);

    // A command to a view inside a waiting frame makes that frame, and only it, and arrives.
    Log().Clear();
    int32_t state = 0;
    EXPECT_EQ(gui.host->SendCommand(21, kElementMultiState, GUI_SET_STATE, &state, 4), 1);
    EXPECT_EQ(Texts(Log().Take(), {"view.Command"}), (std::vector<std::string>{"view.Command#21(4,3,4)"}));
    EXPECT_EQ(gui.host->GetUnbuiltFrameCount(), 1u);
    std::vector<ObjectsWnd*> found;
    EXPECT_EQ(gui.host->FindViewsById(22, &found), 1);

    InterfaceUI* late = gui.host->GetMadeFrames()[1];
    ASSERT_EQ(late->GetId(), 200);
    EXPECT_FALSE(late->IsVisible());
    plat::Rect r;
    plat::GetWindowRect(late->GetHwnd(), &r);
    plat::Point origin{0, 0};
    plat::ClientToScreen(gui.mainWindow, &origin);
    EXPECT_EQ(r.left - origin.x, 150);
    EXPECT_EQ(r.top - origin.y, 75);
    EXPECT_EQ(r.Width(), 450);
    EXPECT_EQ(r.Height(), 300);

    // Shown, it lies under frame 400, which comes after it in the description.
    plat::ShowWindow(late->GetHwnd(), plat::sw::Show);
    EXPECT_EQ(plat::ChildWindowFromPoint(gui.mainWindow, plat::Point{500, 200}), gui.Frame(400)->GetHwnd());
    EXPECT_EQ(plat::ChildWindowFromPoint(gui.mainWindow, plat::Point{200, 100}), late->GetHwnd());

    // Asking for every frame makes the rest; the lists keep the description's order.
    std::vector<int32_t> frameIds, viewIds;
    for (InterfaceUI* f : gui.host->GetFrames())
        frameIds.push_back(f->GetId());
    for (ObjectsWnd* v : gui.host->GetAllViews())
        viewIds.push_back(v->GetId());
    EXPECT_EQ(gui.host->GetUnbuiltFrameCount(), 0u);
    EXPECT_EQ(frameIds, (std::vector<int32_t>{100, 200, 300, 400}));
    EXPECT_EQ(viewIds, (std::vector<int32_t>{11, 100, 21, 22, 200, 31, 300, 41, 400}));
}

// Views sharing an id are found by it in the description's order, also when the frame of one
// of them is made later than the frames after it; views of a frame made later are found at all.
TEST_F(HostTest, ViewsSharingAnIdAreFoundInDescriptionOrderAfterALateFrame) {
    const char* kShared = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="100" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
  </Interface>
  <Interface ID="200" Visible="0" lPxPos="100" tPxPos="50" rPxPos="400" bPxPos="250">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
    <multistate ID="22" lPxPos="10" tPxPos="100" rPxPos="110" bPxPos="150"/>
  </Interface>
  <Interface ID="400" lPxPos="300" tPxPos="100" rPxPos="700" bPxPos="400">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
  </Interface>
</quentaHD>)";
    Gui gui(kShared);
    ASSERT_EQ(gui.status, 0) << FormatReport(gui.host->GetDescriptionReport());
    auto parentsOf = [&](int32_t id) {
        std::vector<ObjectsWnd*> views;
        const int32_t n = gui.host->FindViewsById(id, &views);
        std::vector<int32_t> parents;
        for (ObjectsWnd* v : views)
            parents.push_back(v->GetParent() ? v->GetParent()->GetId() : -1);
        EXPECT_EQ(n, static_cast<int32_t>(views.size()));
        return parents;
    };
    // Id 11 is in the waiting frame too: asking for it makes that frame first.
    EXPECT_EQ(parentsOf(11), (std::vector<int32_t>{100, 200, 400}));
    EXPECT_EQ(parentsOf(22), (std::vector<int32_t>{200}));
    EXPECT_TRUE(parentsOf(99).empty());
    // A command reaches every one of them, in that order.
    Log().Clear();
    int32_t state = 1;
    EXPECT_EQ(gui.host->SendCommand(11, kElementMultiState, GUI_SET_STATE, &state, 4), 1);
    EXPECT_EQ(Texts(Log().Take(), {"view.Command"}).size(), 3u);
    // The out list is appended to, never cleared.
    std::vector<ObjectsWnd*> views;
    gui.host->FindViewsById(22, &views);
    EXPECT_EQ(gui.host->FindViewsById(11, &views), 4);
}

// A command for an id that several frames share leaves the waiting frames waiting: each gets
// what came for it, in order, when it is made. Queries still make them, since they need the
// answer now.
TEST_F(HostTest, CommandsForASharedIdWaitForTheFramesNotMadeYet) {
    const char* kShared = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="100" lPxPos="0" tPxPos="0" rPxPos="500" bPxPos="300">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
    <textline ID="12" lPxPos="10" tPxPos="100" rPxPos="110" bPxPos="150"/>
  </Interface>
  <Interface ID="200" Visible="0" lPxPos="100" tPxPos="50" rPxPos="400" bPxPos="250">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
    <textline ID="12" lPxPos="10" tPxPos="100" rPxPos="110" bPxPos="150"/>
    <multistate ID="22" lPxPos="150" tPxPos="10" rPxPos="250" bPxPos="60"/>
  </Interface>
  <Interface ID="300" Visible="0" lPxPos="0" tPxPos="320" rPxPos="300" bPxPos="580">
    <multistate ID="11" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
    <multistate ID="33" lPxPos="150" tPxPos="10" rPxPos="250" bPxPos="60"/>
  </Interface>
  <Interface ID="400" Visible="0" lPxPos="300" tPxPos="320" rPxPos="600" bPxPos="580">
    <multistate ID="44" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60"/>
  </Interface>
</quentaHD>)";
    Gui gui(kShared);
    ASSERT_EQ(gui.status, 0) << FormatReport(gui.host->GetDescriptionReport());
    ASSERT_EQ(gui.host->GetUnbuiltFrameCount(), 3u);
    // Whether view viewId of a made frame is enabled (-1: frame or view not made).
    auto enabledIn = [&](int32_t frameId, int32_t viewId) {
        for (InterfaceUI* frame : gui.host->GetMadeFrames())
            if (frame->GetId() == frameId)
                if (BaseObject* view = frame->FindChild(viewId))
                    return static_cast<int>(view->IsEnabled());
        return -1;
    };
    // What reached the views, in order: id and command code.
    auto heard = [&] {
        std::vector<std::string> out;
        for (const std::string& call : Texts(Log().Take(), {"view.Command"}))
            out.push_back(call.substr(0, call.find(',')));
        return out;
    };

    Log().Clear();
    int32_t enable = 0;
    EXPECT_EQ(gui.host->SendCommand(11, kElementMultiState, GUI_SET_ENABLE, &enable, 4), 1);
    enable = 1; // each kept command holds its own copy of the payload
    gui.host->SetText(12, kElementTextLine, u"late");
    int32_t state = 0;
    EXPECT_EQ(gui.host->SendCommand(11, kElementMultiState, GUI_SET_STATE, &state, 4), 1);
    // Only the made frame heard them; no frame was made for them.
    const std::vector<std::string> sent{"view.Command#11(2", "view.Command#12(7", "view.Command#11(4"};
    EXPECT_EQ(heard(), sent);
    EXPECT_EQ(gui.host->GetUnbuiltFrameCount(), 3u);
    EXPECT_EQ(enabledIn(100, 11), 0);

    // An id of one waiting frame makes that frame alone, which then gets what it missed, in
    // order, before the command that made it.
    int32_t off = 0;
    EXPECT_EQ(gui.host->SendCommand(22, kElementMultiState, GUI_SET_ENABLE, &off, 4), 1);
    EXPECT_EQ(heard(), (std::vector<std::string>{sent[0], sent[1], sent[2], "view.Command#22(2"}));
    EXPECT_EQ(gui.host->GetUnbuiltFrameCount(), 2u);
    EXPECT_EQ(enabledIn(200, 11), 0);
    EXPECT_EQ(enabledIn(200, 22), 0);

    // A frame without the text keeps only the commands for its own views.
    std::vector<ObjectsWnd*> found;
    EXPECT_EQ(gui.host->FindViewsById(33, &found), 1);
    EXPECT_EQ(heard(), (std::vector<std::string>{sent[0], sent[2]}));
    EXPECT_EQ(enabledIn(300, 11), 0);
    EXPECT_EQ(gui.host->FindViewsById(44, &found), 2);
    EXPECT_TRUE(heard().empty());

    // The same setter given again replaces its kept copy: a page set up many times over
    // leaves the other pages waiting, and each gets the last state.
    Gui repeated(kShared);
    for (int i = 0; i < 3000; ++i) {
        int32_t flag = i % 2;
        repeated.host->SendCommand(11, kElementMultiState, GUI_SET_ENABLE, &flag, 4);
    }
    EXPECT_EQ(repeated.host->GetUnbuiltFrameCount(), 3u);
    std::vector<ObjectsWnd*> late;
    repeated.host->FindViewsById(22, &late);
    ASSERT_EQ(late.size(), 1u);
    auto* lateOne = static_cast<BaseObject*>(late.front()->GetParent()->AsFrame()->FindChild(11));
    ASSERT_NE(lateOne, nullptr);
    EXPECT_EQ(lateOne->IsEnabled(), 1);

    // A query needs its answer now: it makes the waiting frames as before.
    Gui again(kShared);
    ASSERT_EQ(again.host->GetUnbuiltFrameCount(), 3u);
    SeriesShownArgs answer{};
    again.host->SendCommand(11, kElementMultiState, GUI_GET_SERIES_SHOWN, &answer, sizeof answer);
    EXPECT_EQ(again.host->GetUnbuiltFrameCount(), 1u);
}

// The program reads its description on a thread of its own while it sets up the window and the
// image pack, begun by the host or before it: what it gets is what a read in turn gives,
// records, report and status alike. A read begun for another folder is not taken.
TEST_F(HostTest, DescriptionReadAheadMatchesAReadInTurn) {
    RecordingView::RegisterFor({3, 5, 12, 17, 18, 20, 21});
    plat::WindowClass cls;
    cls.name = "test.gui.ahead";
    cls.proc = &MainWindowProc;
    plat::RegisterClass(cls);
    plat::Surface dot(4, 4);
    dot.Fill(0xFF102030);
    std::string noted = kTwoFrames;
    noted.insert(noted.find("</Interface>"), "<gadget ID=\"5\"/><textline lPxPos=\"1\"/>");
    auto writePacks = [&](const TempFolder& folder, const std::vector<RawEntry>& entries) {
        WriteBytes(folder / "quentaHD.dat", ScrambledPack(RawPackPlain({{u"dot.png", dot.EncodePng()}})));
        WriteBytes(folder / "quentaHD.sys", ScrambledPack(RawPackPlain(entries)));
    };
    TempFolder other;
    writePacks(other, {{u"quentaHD_gui.xml", Bytes(kTwoFrames)}});
    MainViewOptions otherOptions;
    otherOptions.programFolder = std::u16string(other.path().begin(), other.path().end());
    struct Case {
        std::string xml;
        bool entry;
        int32_t status;
    };
    enum class Begun { ByTheHost, Before, BeforeForAnotherFolder };
    for (const Case& c : {Case{noted, true, kDescriptionOk}, Case{"<notxml", true, kDescriptionBadDocument},
                          Case{"", false, kDescriptionEmpty}})
        for (Begun begun : {Begun::ByTheHost, Begun::Before, Begun::BeforeForAnotherFolder}) {
            SCOPED_TRACE(c.xml.substr(0, 20) + " begun " + std::to_string(static_cast<int>(begun)));
            TempFolder folder;
            std::vector<RawEntry> entries{{u"other.txt", Bytes("x")}};
            if (c.entry)
                entries.push_back({u"quentaHD_gui.xml", Bytes(c.xml)});
            writePacks(folder, entries);
            MainViewOptions options;
            options.programFolder = std::u16string(folder.path().begin(), folder.path().end());
            if (begun == Begun::Before)
                options.readAhead = StartDescriptionRead(options);
            else if (begun == Begun::BeforeForAnotherFolder)
                options.readAhead = StartDescriptionRead(otherOptions);
            ASSERT_EQ(options.readAhead != nullptr, begun != Begun::ByTheHost);
            plat::Hwnd window =
                plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow, 0,
                                     0, 1020, 600, 0, 0, nullptr);
            {
                auto host = std::make_unique<RecordingHost>(window, options);
                DescriptionOptions read;
                read.programFolder = options.programFolder;
                read.imagePack = true;
                GuiDescription inTurn;
                DescriptionReport inTurnReport;
                EXPECT_EQ(ReadDescription(read, &inTurn, &inTurnReport), c.status);
                EXPECT_EQ(host->GetDescriptionStatus(), c.status);
                EXPECT_TRUE(host->IsImagePackPresent());
                EXPECT_EQ(FormatReport(host->GetDescriptionReport()), FormatReport(inTurnReport));
                if (c.status == kDescriptionOk) {
                    EXPECT_EQ(inTurnReport.notes.size(), 2u);
                    for (int32_t id : {100, 11, 12, 200, 21, 300, 31, 32})
                        ASSERT_TRUE(host->FindElement(id) &&
                                    *host->FindElement(id) == *FindElement(inTurn.frames, id))
                            << id;
                    std::set<int32_t> frameIds;
                    for (InterfaceUI* frame : host->GetFrames())
                        frameIds.insert(frame->GetId());
                    EXPECT_EQ(frameIds, (std::set<int32_t>{100, 200, 300}));
                } else {
                    EXPECT_TRUE(host->GetFrames().empty());
                }
            }
            plat::DestroyWindow(window);
            plat::headless::Pump();
        }
}

// The pictures of the shown frames decode while the frames are made, except those of a frame
// that a later frame of the main window hides whole (a docked panel under the one shown): they
// wait for its first paint, which then shows them as any other.
TEST_F(HostTest, PicturesOfAFrameHiddenBehindALaterOneWaitForItsFirstPaint) {
    const char* xml = R"(<?xml version="1.0"?>
<quentaHD Size="1020,600">
  <Interface ID="100" FileName="\Image\under.png" lPxPos="10" tPxPos="10" rPxPos="210" bPxPos="110"/>
  <Interface ID="200" FileName="\Image\over.png" lPxPos="0" tPxPos="0" rPxPos="220" bPxPos="120"/>
  <Interface ID="300" FileName="\Image\side.png" lPxPos="300" tPxPos="0" rPxPos="500" bPxPos="100"/>
</quentaHD>)";
    auto picture = [](int w, int h, plat::Argb colour) {
        plat::Surface s(w, h);
        s.Fill(colour);
        return s.EncodePng();
    };
    TempFolder folder;
    WriteBytes(folder / "quentaHD.dat",
               ScrambledPack(RawPackPlain({{u"under.png", picture(200, 100, 0xFF102030)},
                                           {u"over.png", picture(220, 120, 0xFF405060)},
                                           {u"side.png", picture(200, 100, 0xFF708090)}})));
    Gui gui(xml, 1020, 600, {3, 5, 12, 17, 18, 20, 21}, true,
            std::u16string(folder.path().begin(), folder.path().end()));
    ASSERT_EQ(gui.status, 0);
    ImageCache* cache = gui.host->GetImageCache();
    cache->FinishDecodes();
    EXPECT_FALSE(cache->FindByKey(u"\\Image\\under.png")->IsDecoded());
    EXPECT_TRUE(cache->FindByKey(u"\\Image\\over.png")->IsDecoded());
    EXPECT_TRUE(cache->FindByKey(u"\\Image\\side.png")->IsDecoded());

    // Shown from under the other, the frame paints its picture.
    gui.host->ReleaseHeldPaints();
    plat::ShowWindow(gui.Frame(200)->GetHwnd(), plat::sw::Hide);
    gui.Frame(100)->Redraw(1, 1);
    plat::headless::Pump();
    EXPECT_TRUE(cache->FindByKey(u"\\Image\\under.png")->IsDecoded());
    plat::Surface shot(1020, 600);
    gui.host->PaintFramesInto(shot);
    EXPECT_EQ(shot.ColorAt(100, 50), 0xFF102030u);
    EXPECT_EQ(shot.ColorAt(400, 50), 0xFF708090u);
}
