// Frames on the headless display: input routing as a table of injected sequences, painting
// order, area repaints, the refresh rectangle and the redraw lock by pixel probes, frames on
// their own thread, and modal frames.

#include "tests/support/gui_harness.h"

#include "toolkit/controllers/interface_ctrl.h"
#include "toolkit/frame/modal_templates.h"

using namespace toolkit;
using namespace testgui;

namespace {

// Frame 1 (400 x 300 at the main window's origin): views 1 and 2 overlap (1 comes first),
// hidden view 3 lies on view 4, 5 is an edit box, 6 a combo box whose list (when open)
// covers view 7, 8 has zero height. Frame 20 enables no events.
const char* kFrames = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,64"
             ClickEnable="1" DblClickEnable="1" MouseWheelEnable="1" MouseHoverEnable="0">
    <multistate ID="1" lPxPos="10" tPxPos="10" rPxPos="110" bPxPos="60" BackColRGB="255,0,0"/>
    <multistate ID="2" lPxPos="60" tPxPos="30" rPxPos="160" bPxPos="80" BackColRGB="0,255,0"/>
    <multistate ID="3" lPxPos="200" tPxPos="10" rPxPos="260" bPxPos="60" Visible="0" BackColRGB="0,0,255"/>
    <multistate ID="4" lPxPos="200" tPxPos="10" rPxPos="260" bPxPos="60" BackColRGB="255,255,0"/>
    <Editbox ID="5" lPxPos="10" tPxPos="200" rPxPos="110" bPxPos="230"/>
    <Combobox ID="6" lPxPos="200" tPxPos="200" rPxPos="300" bPxPos="220"/>
    <multistate ID="7" lPxPos="220" tPxPos="240" rPxPos="280" bPxPos="280"/>
    <multistate ID="8" lPxPos="300" tPxPos="100" rPxPos="350" bPxPos="100"/>
  </Interface>
  <Interface ID="20" lPxPos="500" tPxPos="0" rPxPos="800" bPxPos="300">
    <multistate ID="21" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="60"/>
  </Interface>
</quentaHD>)";

// Gives each test the same starting point. The headless display and the call log live outside the
// Gui object a test builds, so they are reset here and not by the Gui's destruction.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One primary monitor of 1920 x 1080 whose work area is 40 pixels lower in height, so
        // window positions do not depend on the machine that runs the tests.
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        Log().Clear();
    }
    void TearDown() override { Log().Clear(); }
};

// Turns a point in a frame's client coordinates into the screen point that the headless input
// functions take. The result is not held to the frame: x = 450 on the 400-wide frame 1 gives a
// point to the right of it.
plat::Point At(Gui& gui, int32_t frame, int32_t x, int32_t y) {
    return gui.ScreenPoint(frame, x, y);
}
// Presses a button and pumps at once, so a frame living on the test's thread has handled the
// press, and logged its calls, before the next step. Button 1 is the left one and 3 the right one.
void Press(Gui& gui, int button, int32_t frame, int32_t x, int32_t y) {
    plat::Point p = At(gui, frame, x, y);
    plat::headless::PressButton(button, p.x, p.y);
    plat::headless::Pump();
}
// Counterpart of Press, with a position of its own, so that a test can let go over another view or
// outside the frame.
void Release(Gui& gui, int button, int32_t frame, int32_t x, int32_t y) {
    plat::Point p = At(gui, frame, x, y);
    plat::headless::ReleaseButton(button, p.x, p.y);
    plat::headless::Pump();
}
// Two calls in a row at the same point count as a double click: the second press then arrives as a
// double click, which the cases below rely on.
void ClickAt(Gui& gui, int32_t frame, int32_t x, int32_t y, int button = 1) {
    Press(gui, button, frame, x, y);
    Release(gui, button, frame, x, y);
}

} // namespace

// Each case builds its own Gui, plays one input sequence and compares the logged calls, in order,
// with the expected ones. An entry reads source, call, the ID after the # and the arguments. For
// the button calls of a view these are x and y in the frame's client coordinates and the buttons
// held: 1 for left, 2 for right, 0 once released.
TEST_F(FrameTest, InputEdgeCases) {
    struct Case {
        const char* name;
        std::function<void(Gui&)> act;
        std::vector<std::string> expected;
        // Limits the comparison to the calls a case is about; mouse moves, for instance, are left
        // out. An entry covers several calls: "view.LButton" lets both view.LButtonDown and
        // view.LButtonUp through.
        std::vector<std::string> only = {"view.LButton",       "view.RButton",   "view.MouseWheel",
                                         "view.KeyDown",       "view.KillFocus", "host.OnButton",
                                         "host.OnDoubleClick", "host.OnKey",     "host.OnWheel"};
    };
    const Case cases[] = {
        {"overlapping views: the first in the description takes the press",
         [](Gui& g) { ClickAt(g, 1, 70, 40); },
         {"view.LButtonDown#1(70,40,1)", "view.LButtonUp#1(70,40,0)"}},
        {"a hidden view on top is never hit",
         [](Gui& g) { ClickAt(g, 1, 210, 20); },
         {"view.LButtonDown#4(210,20,1)", "view.LButtonUp#4(210,20,0)"}},
        {"empty space with ClickEnable: press and release inside",
         [](Gui& g) { ClickAt(g, 1, 350, 280); },
         {"host.OnButton#1(1,0,350,280,1)", "host.OnButton#1(0,1,350,280,0)"}},
        {"a release outside the client area after a press on empty space reports outside",
         [](Gui& g) {
             // The client area ends at x = 400, so 450 is outside, yet the release still reaches
             // frame 1. The second argument of host.OnButton is then 0, where the case above gets
             // 1.
             Press(g, 1, 1, 350, 280);
             Release(g, 1, 1, 450, 280);
         },
         {"host.OnButton#1(1,0,350,280,1)", "host.OnButton#1(0,0,450,280,0)"}},
        {"a press while an edit box is the focus view reaches nothing",
         [](Gui& g) {
             // The edit box becomes the focus view directly, without a click of its own. The press
             // at (70, 40) then reaches neither view 1 below the pointer nor the host, but the
             // release still goes to view 5.
             g.Frame(1)->SetFocusView(g.View(5));
             ClickAt(g, 1, 70, 40);
         },
         {"view.LButtonUp#5(70,40,0)"}},
        {"the focus view keeps the release even over another view",
         [](Gui& g) {
             // The release at (210, 20) lies on view 4, but view 1 took the press and so gets the
             // release too, with the position where the button really came up.
             Press(g, 1, 1, 20, 20);
             Release(g, 1, 1, 210, 20);
         },
         {"view.LButtonDown#1(20,20,1)", "view.LButtonUp#1(210,20,0)"}},
        {"a release with no focus view goes to the view under the pointer",
         [](Gui& g) {
             Press(g, 1, 20, 200, 200); // empty space of a frame without ClickEnable
             Release(g, 1, 20, 20, 20);
         },
         {"view.LButtonUp#21(20,20,0)"}},
        {"a right press moves the focus view; on empty space it raises nothing",
         [](Gui& g) {
             // The left click makes view 1 the focus view. The right press on view 4 is delivered
             // before view 1 loses the focus, and the right press on empty space takes the focus
             // from view 4 without a host event.
             ClickAt(g, 1, 20, 20);
             ClickAt(g, 1, 210, 20, 3);
             ClickAt(g, 1, 350, 280, 3);
         },
         {"view.LButtonDown#1(20,20,1)", "view.LButtonUp#1(20,20,0)", "view.RButtonDown#4(210,20,2)",
          "view.KillFocus#1()", "view.RButtonUp#4(210,20,0)", "view.KillFocus#4()"}},
        {"a press on the open list of a combo box stays with the combo box",
         [](Gui& g) {
             // The list is opened by hand. Its rectangle, given as x, y, width and height, spans
             // 200 to 300 across and 220 to 290 down, so it covers view 7 completely and (230,
             // 250) lies in both.
             g.View(6)->listOpen = true;
             g.View(6)->listRect = plat::RectF{200, 220, 100, 70};
             ClickAt(g, 1, 205, 205);
             ClickAt(g, 1, 230, 250); // over view 7, inside the list
         },
         {"view.LButtonDown#6(205,205,1)", "view.LButtonUp#6(205,205,0)", "view.LButtonDown#6(230,250,1)",
          "view.LButtonUp#6(230,250,0)"}},
        {"a double click without focus view raises the frame's event",
         [](Gui& g) {
             // The second press is reported as host.OnDoubleClick instead of host.OnButton, while
             // its release stays an ordinary one, which gives four entries for two clicks.
             ClickAt(g, 1, 350, 280);
             ClickAt(g, 1, 350, 280);
         },
         {"host.OnButton#1(1,0,350,280,1)", "host.OnButton#1(0,1,350,280,0)",
          "host.OnDoubleClick#1(350,280,1)", "host.OnButton#1(0,1,350,280,0)"}},
        {"a double click on a frame without DblClickEnable changes nothing",
         [](Gui& g) {
             // Frame 20 enables neither clicks nor double clicks and (200, 200) is clear of view
             // 21, so all four button events must leave the log empty.
             ClickAt(g, 20, 200, 200);
             ClickAt(g, 20, 200, 200);
         },
         {}},
        {"the wheel goes to the focus view wherever the pointer is, in screen coordinates",
         [](Gui& g) {
             // This click only makes view 1 the focus view; its calls are cleared so that the
             // wheel's calls stand alone.
             ClickAt(g, 1, 20, 20);
             Log().Clear();
             // The pointer is over view 4 while view 1 has the focus, which tells routing by focus
             // from routing by position.
             plat::Point p = At(g, 1, 210, 20);
             plat::headless::Wheel(-120, p.x, p.y);
             plat::headless::Pump();
         },
         {"view.MouseWheel#1(SCREEN)", "host.OnWheel#1(SCREEN)"}},
        {"keys go to the focus view, then to the host with it",
         [](Gui& g) {
             ClickAt(g, 1, 20, 20);
             Log().Clear();
             // The host is told of both key down and key up, the last argument being 1 and then 0.
             // The filter has no entry for a view's key up, so this case says nothing about it.
             plat::headless::TypeKey(plat::vk::Left);
             plat::headless::Pump();
         },
         {"view.KeyDown#1(37)", "host.OnKey#1(1,37,1)", "host.OnKey#1(1,37,0)"}},
        {"hiding the frame during a press releases the focus view at (0, 0)",
         [](Gui& g) {
             // The button stays down on purpose: hiding has to end a press that is still under
             // way, with the capture and the focus view both given up.
             Press(g, 1, 1, 20, 20);
             int32_t hide = 0;
             g.host->SendCommand(1, kElementInterface, GUI_SET_VISIBLE, &hide, 4);
             EXPECT_EQ(plat::GetCapture(), 0u);
             EXPECT_EQ(g.Frame(1)->GetFocusView(), nullptr);
             plat::Point p = At(g, 1, 20, 20);
             // The button state belongs to the display and outlives this Gui. The late release
             // must add no call, because view 1 already got its release at (0, 0).
             plat::headless::ReleaseButton(1, p.x, p.y); // the button is up again for later cases
             plat::headless::Pump();
         },
         {"view.LButtonDown#1(20,20,1)", "view.LButtonUp#1(0,0,0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gui gui(kFrames);
        ASSERT_EQ(gui.status, 0);
        plat::Point corner = At(gui, 1, 0, 0);
        // Building the frames may log calls too; only those caused by the case should count.
        Log().Clear();
        c.act(gui);
        std::vector<std::string> got = Texts(Log().Take(), c.only);
        std::vector<std::string> expected = c.expected;
        // Wheel positions are screen coordinates, which depend on where the main window is.
        for (std::string& e : expected) {
            // SCREEN stands in the table for arguments known only at run time. They are put in
            // here, and entries without the word stay as they are.
            auto at = e.find("SCREEN");
            if (at == std::string::npos)
                continue;
            // The offsets 210 and 20 are the client point used by the wheel case; a case with
            // another wheel position would need its own.
            std::string args = std::to_string(corner.x + 210) + "," + std::to_string(corner.y + 20);
            // The host gets the wheel step decoded as -120, followed by two zeros. The view gets
            // the raw message word, which holds the step in its high half, where -120 as a 16-bit
            // value is 0xFF88.
            args +=
                e.rfind("host.", 0) == 0 ? ",-120,0,0" : "," + std::to_string(plat::MakeWParam(0, 0xFF88));
            e.replace(at, 6, args);
        }
        EXPECT_EQ(got, expected);
    }
}

// Entering and leaving are derived from plain moves: the first lands on view 1, the second on
// empty space. For each move the host hears first and the view afterwards. Both moves are made
// before one Pump and still have to be reported separately.
TEST_F(FrameTest, HoverFollowsThePointerAndAFocusViewThatTakesMovesSilencesTheHost) {
    Gui gui(kFrames);
    Log().Clear();
    plat::Point p = At(gui, 1, 20, 20);
    plat::headless::MoveMouse(p.x, p.y);
    p = At(gui, 1, 300, 150);
    plat::headless::MoveMouse(p.x, p.y);
    plat::headless::Pump();
    EXPECT_EQ(Texts(Log().Take(), {"view.MouseEnter", "view.MouseLeave", "host.OnMouseMove"}),
              (std::vector<std::string>{"host.OnMouseMove#1(20,20,0)", "view.MouseEnter#1(20,20,0)",
                                        "host.OnMouseMove#1(300,150,0)", "view.MouseLeave#1()"}));
    // The press makes view 1 the focus view, and with takesMoves set it uses up the next move, so
    // host.OnMouseMove must be absent. The last argument, 1, is the left button still held.
    gui.View(1)->takesMoves = true;
    Press(gui, 1, 1, 20, 20);
    Log().Clear();
    p = At(gui, 1, 30, 30);
    plat::headless::MoveMouse(p.x, p.y);
    plat::headless::Pump();
    EXPECT_EQ(Texts(Log().Take(), {"view.MouseMove", "host.OnMouseMove"}),
              (std::vector<std::string>{"view.MouseMove#1(30,30,1)"}));
    // Leaves no button held on the display, whose state is shared with later tests.
    Release(gui, 1, 1, 30, 30);
}

TEST_F(FrameTest, PaintingOrderAndAreaRepaintsByPixelProbes) {
    Gui gui(kFrames);
    InterfaceUI* frame = gui.Frame(1);
    // The back buffer is what the frame paints into; the picture in the window is separate and is
    // looked at in the next test. The probes below follow without a Pump, so InvalidateArea has to
    // paint the buffer before it returns.
    const plat::Surface* buffer = frame->GetMemDC();
    ASSERT_NE(buffer, nullptr);
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, background = 0xFF400000;
    // Frame background; BackColRGB "0,0,64" is blue 64.
    EXPECT_EQ(buffer->ColorAt(390, 5), 0xFF000040u);
    (void)background;
    // View 1 (first) covers view 2 where they overlap, on a full redraw ...
    EXPECT_EQ(buffer->ColorAt(70, 40), red);
    // View 1 ends at (110, 60), so only view 2 covers (150, 70).
    EXPECT_EQ(buffer->ColorAt(150, 70), green);
    // ... and on an area repaint of view 2 alone.
    plat::RectF two = gui.View(2)->GetRect();
    // The area also takes in the overlap, x 60 to 110 and y 30 to 60. Painting view 2 alone there
    // would put green over red, so view 1 has to be painted again after it.
    frame->InvalidateArea(&two, 1);
    EXPECT_EQ(buffer->ColorAt(70, 40), red);
    // The hidden view 3 is not drawn over view 4.
    EXPECT_EQ(buffer->ColorAt(210, 20), 0xFFFFFF00u);

    // An area wholly outside the client area paints no view.
    int paints = gui.View(1)->paints + gui.View(2)->paints;
    plat::RectF outside{500, 500, 20, 20};
    frame->InvalidateArea(&outside, 1);
    EXPECT_EQ(gui.View(1)->paints + gui.View(2)->paints, paints);

    // A zero-height view whose own rectangle is the area is painted with that rectangle.
    RecordingView* flat = gui.View(8);
    // The rectangle has no height, so a test for a non-empty overlap would skip this view; the
    // counter shows that it was painted exactly once.
    int before = flat->paints;
    plat::RectF r = flat->GetRect();
    ASSERT_EQ(r.height, 0);
    frame->InvalidateArea(&r, 1);
    EXPECT_EQ(flat->paints, before + 1);
    EXPECT_EQ(flat->lastClip, r);
    // A clipped repaint passes the intersection.
    plat::RectF part{100, 50, 40, 40};
    frame->InvalidateArea(&part, 1);
    // The area spans y 50 to 90 and view 2 ends at 80, so the clip is 30 high; across, 100 to 140
    // lies wholly inside the view.
    EXPECT_EQ(gui.View(2)->lastClip, (plat::RectF{100, 50, 40, 30}));
}

TEST_F(FrameTest, TheWindowShowsTheRefreshRectangleOfAnArea) {
    // Left and top are rounded down, right and bottom up: 10.5 + 5 = 15.5 becomes 16 and 20.25 + 5
    // = 25.25 becomes 26. The result holds edges, not a width and height, so no partly touched
    // pixel is left out.
    EXPECT_EQ(InterfaceUI::RefreshRect(plat::RectF{10.5f, 20.25f, 5, 5}), (plat::Rect{10, 20, 16, 26}));
    Gui gui(kFrames);
    InterfaceUI* frame = gui.Frame(1);
    const plat::Surface* shown = frame->GetShownPicture();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ColorAt(70, 40), 0xFFFF0000u) << "the window shows the back buffer";
    // Paint the buffer white behind the frame's back, then refresh a fractional area: only
    // the pixels of its refresh rectangle reach the window, repainted by the frame.
    frame->GetMemDC()->Fill(0xFFFFFFFF);
    plat::RectF area{330.5f, 150.25f, 5, 5};
    // The area runs from 330.5 to 335.5 and from 150.25 to 155.25, which gives the edges 330, 150,
    // 336 and 156. The right and bottom edges are exclusive, so (335, 155) is the last pixel
    // inside.
    frame->InvalidateArea(&area, 1);
    plat::headless::Pump();
    EXPECT_EQ(shown->ColorAt(330, 150), 0xFF000040u) << "inside: the repainted background";
    EXPECT_EQ(shown->ColorAt(335, 155), 0xFF000040u) << "the ceiling of the right and bottom edges";
    // A copy that took too much would bring the white of the buffer into the window here.
    EXPECT_EQ(shown->ColorAt(336, 155), 0xFF000040u) << "outside: the old picture";
    // The buffer is still white just outside the rectangle, so the repaint, and not only the copy
    // to the window, kept to it.
    EXPECT_EQ(frame->GetMemDC()->ColorAt(336, 155), 0xFFFFFFFFu);
    EXPECT_EQ(frame->GetMemDC()->ColorAt(329, 150), 0xFFFFFFFFu);
}

TEST_F(FrameTest, TheRedrawLockKeepsTheOldPictureUntilItIsCleared) {
    Gui gui(kFrames);
    InterfaceUI* frame = gui.Frame(1);
    InterfaceCtrl panel(gui.host.get(), 1, gui.host->FindElement(1));
    // ID 1 names both a frame and a view in this description; the element kind selects the view.
    // The unique_ptr takes over the controller that CreateCtrl returns.
    std::unique_ptr<ObjectCtrl> view(gui.host->CreateCtrl(1, kElementMultiState));
    EXPECT_EQ(panel.SetRedrawLock(1), 1);
    EXPECT_EQ(panel.SetRedrawLock(1), 0) << "sent only when it changes";
    // The lock stops only the step from back buffer to window. Views go on painting, so clearing
    // the lock has an up-to-date picture to show.
    view->SetBackColor(0xFF0000FF, 1);
    EXPECT_EQ(frame->GetMemDC()->ColorAt(20, 20), 0xFF0000FFu) << "the back buffer changes";
    EXPECT_EQ(frame->GetShownPicture()->ColorAt(20, 20), 0xFFFF0000u) << "the window does not";
    panel.SetRedrawLock(0);
    plat::headless::Pump();
    EXPECT_EQ(frame->GetShownPicture()->ColorAt(20, 20), 0xFF0000FFu);
    view->SetBackColor(0, 1); // back to the element's colour
    EXPECT_EQ(frame->GetShownPicture()->ColorAt(20, 20), 0xFFFF0000u);

    // A hidden frame repaints nothing; shown again it is redrawn.
    int32_t flag = 0;
    gui.host->SendCommand(1, kElementInterface, GUI_SET_VISIBLE, &flag, 4);
    int paints = gui.View(1)->paints;
    plat::RectF r = gui.View(1)->GetRect();
    // Called directly on the frame, so the frame itself has to check that it is hidden; the paint
    // counter must not move.
    frame->InvalidateArea(&r, 1);
    EXPECT_EQ(gui.View(1)->paints, paints);
    flag = 1;
    gui.host->SendCommand(1, kElementInterface, GUI_SET_VISIBLE, &flag, 4);
    EXPECT_GT(gui.View(1)->paints, paints);
}

TEST_F(FrameTest, DrawToCopiesFramesToTheirPlaceInTheMainWindow) {
    Gui gui(kFrames);
    plat::Surface picture(1020, 600);
    // A known colour in advance makes the probe at x = 450 meaningful: it lies in the gap between
    // frame 1, which ends at 400, and frame 20, which begins at 500.
    picture.Fill(kHostBackColor);
    gui.host->PaintFramesInto(picture);
    EXPECT_EQ(picture.ColorAt(20, 20), 0xFFFF0000u);
    EXPECT_EQ(picture.ColorAt(450, 20), kHostBackColor);
    // Frame 20 starts at x = 500 and view 21 covers 10 to 60 within it, so 520 is 20 pixels into
    // the frame.
    EXPECT_EQ(picture.ColorAt(520, 20), 0xFFFFFFFFu) << "view 21 has no colour: white";
}

TEST_F(FrameTest, FrameCommandsPlaceAndAnswer) {
    Gui gui(kFrames);
    InterfaceUI* frame = gui.Frame(1);
    // Copying the placement of a missing child changes nothing.
    plat::RectF before = gui.View(2)->GetRect();
    // The first number names the child copied from and the second the one that is placed, as the
    // copy from 4 to 2 below shows; here 99 does not exist.
    PlacementArgs missing{1, 99};
    gui.host->SendCommand(1, kElementInterface, GUI_COPY_PLACEMENT, &missing, sizeof missing);
    EXPECT_EQ(gui.View(2)->GetRect(), before);
    PlacementArgs copy{4, 2};
    gui.host->SendCommand(1, kElementInterface, GUI_COPY_PLACEMENT, &copy, sizeof copy);
    plat::RectF copied = gui.View(2)->GetRect(), source = gui.View(4)->GetRect();
    EXPECT_NEAR(copied.x, source.x, 1e-3);
    EXPECT_NEAR(copied.y, source.y, 1e-3);
    EXPECT_NEAR(copied.width, source.width, 1e-3);
    EXPECT_NEAR(copied.height, source.height, 1e-3);

    // Starts at -1, which is neither answer, so a command that wrote nothing would fail the check.
    // At first the answer only has to agree with the platform; after GUI_SET_FOCUS it must be 1.
    int32_t focus = -1;
    gui.host->SendCommand(1, kElementInterface, GUI_HAS_FOCUS, &focus, 4);
    EXPECT_EQ(focus, plat::GetFocus() == frame->GetHwnd() ? 1 : 0);
    gui.host->SendCommand(1, kElementInterface, GUI_SET_FOCUS, nullptr, 0);
    gui.host->SendCommand(1, kElementInterface, GUI_HAS_FOCUS, &focus, 4);
    EXPECT_EQ(focus, 1);
    gui.host->SendCommand(1, kElementInterface, GUI_RELEASE_CAPTURE, nullptr, 0);

    // The record serves as question and answer: the 1 passed in x is overwritten with the window's
    // left edge in screen coordinates.
    RectArgs rect{1, 0, 0, 0};
    gui.host->SendCommand(1, kElementInterface, GUI_GET_RECT, &rect, sizeof rect);
    plat::Rect wr;
    plat::GetWindowRect(frame->GetHwnd(), &wr);
    EXPECT_EQ(rect.x, wr.left);
    EXPECT_EQ(rect.width, 400);
    ReadBackArgs untouched{-1, -1, -1};
    gui.host->SendCommand(1, kElementInterface, GUI_READ_BACK, &untouched, sizeof untouched);
    EXPECT_EQ(untouched.state, -1) << "frames do not answer 42";
}

TEST_F(FrameTest, AViewWithoutFactorsGetsAnEmptyRectangleNotANegativeOne) {
    Gui gui(kFrames);
    GuiElement element = *gui.host->FindElement(21);
    // Built directly with a copy of the element, outside the host's own views, so no factors have
    // been computed when the first resize arrives.
    BaseObject fresh(nullptr, gui.host.get(), 99, gui.Frame(1), element);
    fresh.OnParentResize(800, 600, 0);
    EXPECT_EQ(fresh.GetRect(), plat::RectF{});
    // The factors are 40/400 = 0.1, 30/300 = 0.1, 80/400 = 0.2 and 60/300 = 0.2. A parent of 800 x
    // 600 then gives 80, 60, 160 and 120.
    fresh.ComputeRelativeRect(plat::RectF{40, 30, 80, 60});
    fresh.OnParentResize(800, 600, 0);
    EXPECT_EQ(fresh.GetRect(), (plat::RectF{80, 60, 160, 120})) << "against the 400 x 300 frame";
}

TEST_F(FrameTest, AFrameOnItsOwnThreadShowsTakesCommandsAndEndsItsThread) {
    const char* xml = R"(<quentaHD Size="1020,600">
      <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="300" bPxPos="200" OnDifferentTrhead="1" BackColRGB="0,64,0"
                 ClickEnable="1">
        <multistate ID="2" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="60" BackColRGB="255,0,0"/>
      </Interface></quentaHD>)";
    { Gui warmUp(kFrames); } // whatever the layers start once
    // Counted after the warm-up, so threads that stay alive after their first use do not look like
    // frame threads.
    int threads = ThreadCount();
    {
        Gui gui(xml);
        ASSERT_EQ(gui.status, 0);
        InterfaceUI* frame = gui.Frame(1);
        // The frame's thread creates the window, so the handle may still be 0 when the Gui is
        // ready.
        ASSERT_TRUE(WaitFor([&] { return frame->GetHwnd() != 0; }));
        EXPECT_EQ(ThreadCount(), threads + 1);
        EXPECT_TRUE(plat::IsWindowVisible(frame->GetHwnd()));
        EXPECT_EQ(plat::GetWindowThreadId(frame->GetHwnd()), frame->GetThreadId());
        EXPECT_NE(frame->GetThreadId(), plat::CurrentThreadId());

        // A command posted to the view repaints it on the frame's thread.
        BackColorArgs blue{1, 0xFF0000FF};
        // The 1 says that the command was taken, not that it was carried out; the pixel changes
        // later on the other thread, hence the wait.
        EXPECT_EQ(gui.host->SendCommand(2, kElementMultiState, GUI_SET_BACK_COLOR, &blue, sizeof blue), 1);
        EXPECT_TRUE(WaitFor([&] { return frame->GetShownPicture()->ColorAt(20, 20) == 0xFF0000FFu; }));

        // Input reaches its views and host events come from its thread.
        Log().Clear();
        plat::Point p = gui.ScreenPoint(1, 150, 150);
        plat::headless::Click(1, p.x, p.y);
        // The press and the release make two entries. Waiting for both also guarantees that
        // calls[0] exists.
        ASSERT_TRUE(WaitFor([] { return Log().Peek().size() >= 2; }));
        auto calls = Log().Take();
        EXPECT_EQ(calls[0].Text(), "host.OnButton#1(1,0,150,150,1)");
        EXPECT_EQ(calls[0].thread, frame->GetThreadId());

        // Commands still queued when the frame ends are freed (the sanitizers tell).
        for (int i = 0; i < 50; ++i)
            gui.host->SendCommand(2, kElementMultiState, GUI_INVALIDATE, nullptr, 0);
    }
    EXPECT_EQ(ThreadCount(), threads) << "the frame's thread is joined";
}

// Runs one modal loop inside another. RunModal blocks this thread, so a second thread supplies the
// clicks. The press on the outer frame opens the inner one from within the handler, the press on
// the inner frame ends it with 7, and the outer frame then ends with 100 + 7 = 107.
TEST_F(FrameTest, ModalFramesNestAndReturnTheirResults) {
    const char* xml = R"(<quentaHD Size="1020,600">
      <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="300" bPxPos="200"/>
      <Interface ID="50" lPxPos="100" tPxPos="100" rPxPos="300" bPxPos="250" Modal="1" ClickEnable="1"
                 BackColRGB="0,0,255"/>
      <Interface ID="60" lPxPos="150" tPxPos="150" rPxPos="250" bPxPos="220" Modal="1" ClickEnable="1"
                 BackColRGB="0,255,0"/>
    </quentaHD>)";
    // The templates are registered outside the Gui and do not go away with it, so the test takes
    // them out again at the end.
    RegisterModalTemplate(7, ModalTemplate{"outer", plat::ws::Popup, 0});
    RegisterModalTemplate(8, ModalTemplate{"inner", plat::ws::Popup, 0});
    Gui gui(xml);
    ASSERT_EQ(gui.status, 0);
    InterfaceUI* outer = gui.Frame(50);
    InterfaceUI* inner = gui.Frame(60);
    EXPECT_EQ(outer->GetHwnd(), 0u) << "a modal frame has a window only while it runs";

    bool ownerDisabledInInner = false, ownerDisabledAfterInner = false;
    gui.host->onButton = [&](ObjectsWnd* view, int32_t pressed) {
        // A click also raises a release; acting on it would start or end a modal frame a second
        // time.
        if (!pressed)
            return;
        if (view == outer) {
            // Returns only after the inner frame has ended, so the next line sees the owner's
            // state between the two loops: it must still be disabled, because the outer loop goes
            // on.
            int32_t innerResult = inner->ShowModal(8, 0, 0);
            ownerDisabledAfterInner = !plat::IsWindowEnabled(gui.mainWindow);
            outer->EndModal(100 + innerResult);
        } else if (view == inner) {
            ownerDisabledInInner = !plat::IsWindowEnabled(gui.mainWindow);
            inner->EndModal(7);
        }
    };
    // Another thread clicks each modal window once it runs, as a user would.
    std::thread user([&] {
        auto clickOn = [](InterfaceUI* f) {
            // Waits for the running loop as well as the window, so the click is not sent before
            // the loop that has to handle it.
            if (!WaitFor([f] { return f->IsModalRunning() && f->GetHwnd() != 0; }))
                return;
            plat::Rect r;
            plat::GetWindowRect(f->GetHwnd(), &r);
            plat::headless::Click(1, r.left + 5, r.top + 5);
        };
        // The order matters: the inner frame starts only as a result of the click on the outer
        // one.
        clickOn(outer);
        clickOn(inner);
    });
    InterfaceCtrl panel(gui.host.get(), 50, gui.host->FindElement(50));
    int32_t result = panel.RunModal(7, 0, 0);
    // Joined before the checks, because the thread works on this function's local variables by
    // reference.
    user.join();
    EXPECT_EQ(result, 107);
    EXPECT_TRUE(ownerDisabledInInner);
    EXPECT_TRUE(ownerDisabledAfterInner) << "only the loop that disabled the owner enables it";
    EXPECT_TRUE(plat::IsWindowEnabled(gui.mainWindow));
    EXPECT_EQ(outer->GetHwnd(), 0u);

    InterfaceCtrl plain(gui.host.get(), 1, gui.host->FindElement(1));
    EXPECT_EQ(plain.RunModal(7, 0, 0), 0) << "a frame not marked modal shows nothing";
    EXPECT_EQ(outer->ShowModal(12345, 0, 0), -1) << "no such template";
    UnregisterModalTemplate(7);
    UnregisterModalTemplate(8);
}

// A rectangle is kept as a share of its parent. Frame 1 takes half of 1020 x 600, so doubling the
// main window gives it 1020 x 600. Its view, 10/510 from the left and 50/510 wide, moves to 20 and
// grows to 100.
TEST_F(FrameTest, RescalingFollowsTheFactorsUnlessResizingIsOff) {
    const char* xml = R"(<quentaHD Size="1020,600">
      <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="510" bPxPos="300" BackColRGB="0,0,64">
        <multistate ID="2" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="60" BackColRGB="255,0,0"/>
      </Interface>
      <Interface ID="3" lPxPos="600" tPxPos="0" rPxPos="700" bPxPos="100" ResizeEnable="0">
        <multistate ID="4" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="60"/>
      </Interface></quentaHD>)";
    Gui gui(xml);
    ASSERT_EQ(gui.status, 0);
    InterfaceUI* frame = gui.Frame(1);
    InterfaceUI* fixed = gui.Frame(3);
    frame->OnParentResize(2040, 1200, 0);
    fixed->OnParentResize(2040, 1200, 0);
    EXPECT_EQ(frame->GetRect(), (plat::RectF{0, 0, 1020, 600}));
    plat::RectF followed = gui.View(2)->GetRect(); // single-precision products of the factors
    EXPECT_NEAR(followed.x, 20, 1e-3);
    EXPECT_NEAR(followed.y, 20, 1e-3);
    EXPECT_NEAR(followed.width, 100, 1e-3);
    EXPECT_NEAR(followed.height, 100, 1e-3);
    EXPECT_EQ(frame->GetMemDC()->Width(), 1020) << "a new back buffer of the new size";
    EXPECT_EQ(frame->GetMemDC()->ColorAt(50, 50), 0xFFFF0000u);
    EXPECT_EQ(fixed->GetRect().width, 100) << "ResizeEnable 0 keeps the frame";
    // The same size as before, but kRescaleCode overrides ResizeEnable 0: 100/1020 of 2040 gives a
    // width of 200, and view 4 with half of that gets 100.
    fixed->OnParentResize(2040, 1200, kRescaleCode);
    EXPECT_NEAR(fixed->GetRect().width, 200, 1e-3) << "the host's rescale still places it";
    EXPECT_NEAR(gui.View(4)->GetRect().width, 100, 1e-3) << "and its views follow while it rescales";

    // During interactive sizing the frame shows its stretched snapshot, redrawn at the end.
    frame->BeginSizeSnapshot();
    // Back to the first size, so the frame is 510 wide again and view 2 covers 10 to 60, where the
    // probe at (25, 25) has to find red in the stretched picture too.
    frame->OnParentResize(1020, 600, 0);
    EXPECT_EQ(frame->GetMemDC()->Width(), 510);
    EXPECT_EQ(frame->GetMemDC()->ColorAt(25, 25), 0xFFFF0000u);
    // Taken after the resize, so only a repaint made by EndSizeSnapshot can raise the count.
    int paints = gui.View(2)->paints;
    frame->EndSizeSnapshot();
    EXPECT_GT(gui.View(2)->paints, paints);
}

// Building the frames paints each shown frame once; a hidden frame is painted when it is
// shown, and not before.
TEST_F(FrameTest, FramesPaintOnceWhenBuiltAndHiddenOnesWhenShown) {
    Gui gui(R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="200" bPxPos="100" BackColRGB="0,0,64">
    <multistate ID="2" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="60" BackColRGB="255,0,0"/>
  </Interface>
  <Interface ID="30" Visible="0" lPxPos="300" tPxPos="0" rPxPos="500" bPxPos="100" BackColRGB="0,64,0">
    <multistate ID="31" lPxPos="10" tPxPos="10" rPxPos="60" bPxPos="60" BackColRGB="0,0,255"/>
  </Interface>
</quentaHD>)");
    // Exactly one: a second paint while the frames are being built would fail here, although the
    // picture would look the same.
    EXPECT_EQ(gui.View(2)->paints, 1);
    EXPECT_EQ(gui.View(31)->paints, 0);
    InterfaceUI* hidden = gui.Frame(30);
    // Both ways of asking for a repaint are tried while the frame is hidden; neither may reach
    // view 31.
    hidden->Redraw(1, 1);
    plat::RectF area{0, 0, 100, 100};
    hidden->InvalidateArea(&area, 1);
    EXPECT_EQ(gui.View(31)->paints, 0);

    int32_t flag = 1;
    gui.host->SendCommand(30, kElementInterface, GUI_SET_VISIBLE, &flag, 4);
    plat::headless::Pump();
    EXPECT_GT(gui.View(31)->paints, 0);
    // Showing the frame has to fill the back buffer completely: (20, 20) lies on view 31 and (150,
    // 50) on the frame's own background, green 64 being 0x40.
    EXPECT_EQ(hidden->GetMemDC()->ColorAt(20, 20), 0xFF0000FFu);
    EXPECT_EQ(hidden->GetMemDC()->ColorAt(150, 50), 0xFF004000u);
    ASSERT_NE(hidden->GetShownPicture(), nullptr);
    EXPECT_EQ(hidden->GetShownPicture()->ColorAt(20, 20), 0xFF0000FFu) << "the window shows it";
}
