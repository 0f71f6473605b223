// The text views on a real X server (a private Xvfb): text typed with xdotool into an open
// edit box reaches the host's text-entered event, and a frame with an open combo box and a
// tree matches its golden picture. Skipped with a message when Xvfb or xdotool is missing.

#include "tests/support/gui_harness.h"
#include "tests/support/xvfb.h"
#include "tests/toolkit_text/text_fixture.h"

#include "tests/support/x11_pump.h"

#include <X11/Xlib.h>

#include "platform/controls/edit_box.h"
#include "platform/draw/window_target.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/list_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/controllers/tree_view_ctrl.h"
#include "toolkit/views/combobox_object.h"
#include "toolkit/views/editbox_object.h"

using namespace toolkit;
using namespace testgui;

namespace {

// Runs the text controls on a private X server in a single test. It builds one frame from this
// description, types twice with xdotool into the edit box opened over the text line, and checks
// the result through the call log and the controller. Then it fills the combo box and the tree,
// opens the list and compares a capture of the frame with a stored picture. The server must run
// before the display is initialised, and the inner block destroys the views and controllers before
// the display is shut down.
const char* kFrame = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="20" tPxPos="20" rPxPos="420" bPxPos="300" BackColRGB="38,38,38">
    <textline ID="5" lPxPos="16" tPxPos="16" rPxPos="176" bPxPos="36" FontSize="10" TxtColRGB="232,232,232" BackColRGB="38,38,38"
              InitTxt="Channel name"/>
    <Editbox ID="6" Visible="0" lPxPos="16" tPxPos="16" rPxPos="176" bPxPos="40" MaxLen="20" FontSize="14"/>
    <Combobox ID="7" lPxPos="16" tPxPos="48" rPxPos="176" bPxPos="72" LblRect="8,3,152,21" ListFontSize="10"
              LblAlignment="VL" ListAlignment="VL" BackColRGB="48,48,48" LblColor="232,232,232"
              ListBackColor="48,48,48" ListTxtColor="232,232,232" ListBorderColor="58,58,58"
              ListSelBackColor="63,167,214" ListSelTextColor="255,255,255"/>
    <TreeView ID="8" lPxPos="200" tPxPos="16" rPxPos="384" bPxPos="264" ItemHeight="20" FontSize="13"
              BackColRGB="30,30,30" TxtColRGB="232,232,232" LineColRGB="94,94,94"/>
  </Interface></quentaHD>)";

} // namespace

TEST(TextX11, TypedTextReachesTheHostAndTheFrameMatchesItsGoldenPicture) {
    testwin::Xvfb xvfb;
    if (!xvfb.Start())
        GTEST_SKIP() << "Xvfb could not start (is the xvfb package installed?)";
    if (testwin::RunTool({"xdotool", "version"}) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    // The golden picture holds drawn text, so the fonts must be the same on each run, and set
    // before the first view is made.
    texttest::PinFonts();
    ASSERT_TRUE(plat::InitDisplay(plat::DisplayKind::X11));
    {
        texttest::RegisterClasses();
        Gui gui(kFrame, 1020, 600, {});
        ASSERT_EQ(gui.status, 0);
        InterfaceUI* frame = gui.Frame(1);
        // The main window and the frame must both be mapped before keys can reach them or their
        // pixels can be read.
        ASSERT_TRUE(PumpUntil([&] { return Viewable(gui.mainWindow) && Viewable(frame->GetHwnd()); }));
        // The controllers are declared after gui, so they are destroyed before the host that made
        // them.
        std::unique_ptr<TextLineCtrl> line(
            static_cast<TextLineCtrl*>(gui.host->CreateCtrl(5, kElementTextLine)));
        std::unique_ptr<EditboxCtrl> edit(
            static_cast<EditboxCtrl*>(gui.host->CreateCtrl(6, kElementEditbox)));
        std::unique_ptr<ComboboxCtrl> combo(
            static_cast<ComboboxCtrl*>(gui.host->CreateCtrl(7, kElementCombobox)));
        std::unique_ptr<TreeViewCtrl> tree(
            static_cast<TreeViewCtrl*>(gui.host->CreateCtrl(8, kElementTreeView)));
        // A condition that is never true makes the pump run for its whole time limit; the result
        // is therefore not checked.
        PumpUntil([] { return false; }, 300); // let the first exposes settle

        // Typed on the X server's keyboard into the box opened over the text line.
        plat::Point over = gui.ScreenPoint(1, 60, 26);
        // Point 60,26 of frame 1 lies inside the rectangles of both the text line (16 to 36 high)
        // and the edit box (16 to 40 high).
        ASSERT_EQ(testwin::RunTool({"xdotool", "mousemove", std::to_string(over.x), std::to_string(over.y)}),
                  0);
        edit->ShowOver(1, u"", line.get(), 1);
        auto* box = texttest::ViewOf<EditboxObject>(gui, 6);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(box->GetEditWindow()); }));
        // Cleared only once the box is on screen, so calls logged while it opened cannot pass for
        // the result of the typing.
        Log().Clear();
        ASSERT_EQ(testwin::RunTool({"xdotool", "type", "--delay", "20", "Front left"}), 0);
        ASSERT_EQ(testwin::RunTool({"xdotool", "key", "Return"}), 0);
        // xdotool returning only means the keys were sent; the event comes once the pump has
        // handled them. Peek leaves the log for Take below, and stopping here on a timeout keeps
        // entered[0] valid.
        ASSERT_TRUE(PumpUntil([] { return !Named(Log().Peek(), "host.OnTextEntered").empty(); }));
        std::vector<Call> entered = Named(Log().Take(), "host.OnTextEntered");
        EXPECT_EQ(entered[0].id, 6);
        EXPECT_EQ(entered[0].args[0], 10); // "Front left"
        const char16_t* text = u"";
        edit->GetText(&text);
        EXPECT_EQ(std::u16string(text), u"Front left");

        // The punctuation keys type their characters too, shifted or not.
        edit->ShowOver(1, u"", line.get(), 1);
        ASSERT_TRUE(PumpUntil([&] { return Viewable(box->GetEditWindow()); }));
        // Without the C++ escapes this is 19 characters, with one double quote and one backslash.
        // Take emptied the log after the first round, so the wait below can only end on a new
        // event.
        ASSERT_EQ(testwin::RunTool({"xdotool", "type", "--delay", "20", "a/b;c:d'e\"[f]\\g`?|<"}), 0);
        ASSERT_EQ(testwin::RunTool({"xdotool", "key", "Return"}), 0);
        ASSERT_TRUE(PumpUntil([] { return !Named(Log().Peek(), "host.OnTextEntered").empty(); }));
        Log().Clear();
        edit->GetText(&text);
        EXPECT_EQ(std::u16string(text), u"a/b;c:d'e\"[f]\\g`?|<");

        // An open combo box and a tree.
        for (const char16_t* t : {u"Front left tweeter", u"Front right tweeter", u"Rear left", u"Rear right"})
            combo->AddItem(t, 0);
        tree->AddRoot(u"Car");
        tree->AddGroup(0, u"Front");
        tree->AddGroup(1, u"Rear");
        tree->AddItem(10, 0, u"Tweeter left", 0, 0);
        tree->AddItem(11, 0, u"Tweeter right", 0, 0);
        // The last argument asks for selection, so this item is the selected one in the picture.
        tree->AddItem(12, 1, u"Woofer", 0, 1);
        auto* comboView = texttest::ViewOf<ComboboxObject>(gui, 7);
        ASSERT_NE(comboView, nullptr);
        comboView->ShowList(1);
        PumpUntil([] { return false; }, 400);

        plat::NativeWindow nw = plat::GetNativeWindow(frame->GetHwnd());
        // 400 by 280 is the whole frame: 420 - 20 wide and 300 - 20 high.
        plat::Surface shot =
            plat::CaptureWindow(static_cast<Display*>(nw.display), nw.window, plat::Rect{0, 0, 400, 280});
        ASSERT_TRUE(shot.Valid());
        // A mismatch does not end the test here, so the list is still closed below.
        EXPECT_TRUE(MatchesGolden(
            shot, std::string(QHD_SOURCE_DIR) + "/tests/fixtures/toolkit/text_views.png", "text_views"));
        comboView->ShowList(0);
    }
    plat::ShutdownDisplay();
}
