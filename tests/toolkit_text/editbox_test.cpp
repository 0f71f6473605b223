// The edit box: opened over a text line by its controller, typing and the editing keys,
// accepting (Enter, a click elsewhere, the loss of the focus) and cancelling (Escape), the
// capacity while typing, password and digits-only boxes, a paste, the alignment, and the
// placement of a box that would leave its frame.

#include "tests/toolkit_text/text_fixture.h"

#include <map>

#include "platform/clipboard/clipboard.h"
#include "platform/controls/edit_box.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/views/editbox_object.h"

using namespace toolkit;
using namespace texttest;

namespace {

const char* kBoxes = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="38,38,38">
    <Editbox ID="10" Visible="0" lPxPos="10" tPxPos="10" rPxPos="150" bPxPos="34" MaxLen="8" FontSize="14"/>
    <Editbox ID="11" Visible="0" lPxPos="10" tPxPos="50" rPxPos="150" bPxPos="74" Password="1"/>
    <Editbox ID="12" Visible="0" lPxPos="10" tPxPos="90" rPxPos="150" bPxPos="114" OnlyDigit="1" Alignment="R"/>
    <Editbox ID="13" lPxPos="10" tPxPos="130" rPxPos="150" bPxPos="154" AlwaysVisible="1"/>
    <textline ID="20" lPxPos="200" tPxPos="100" rPxPos="300" bPxPos="120" FontSize="10"/>
    <textline ID="21" lPxPos="350" tPxPos="280" rPxPos="390" bPxPos="296" FontSize="10"/>
  </Interface></quentaHD>)";

class EditboxTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        gui = Build(kBoxes);
        for (int32_t id : {10, 11, 12, 13})
            boxes[id].reset(static_cast<EditboxCtrl*>(gui->host->CreateCtrl(id, kElementEditbox)));
        line.reset(static_cast<TextLineCtrl*>(gui->host->CreateCtrl(20, kElementTextLine)));
        corner.reset(static_cast<TextLineCtrl*>(gui->host->CreateCtrl(21, kElementTextLine)));
        plat::headless::Pump();
        testgui::Log().Clear();
    }
    void TearDown() override {
        SetTouchKeyboardProbe(nullptr);
        plat::SetClipboardSink(nullptr);
        TextTest::TearDown();
    }
    plat::EditState State(int32_t id) {
        plat::EditState s;
        plat::GetEditState(ViewOf<EditboxObject>(*gui, id)->GetEditWindow(), &s);
        return s;
    }
    std::u16string Text(int32_t id) {
        const char16_t* text = u"";
        boxes[id]->GetText(&text);
        return text;
    }
    void Open(int32_t id, const char16_t* text, TextLineCtrl* over = nullptr, int32_t keepOwnFont = 0) {
        boxes[id]->ShowOver(1, text, over ? over : line.get(), keepOwnFont);
        plat::headless::Pump();
    }

    std::unique_ptr<testgui::Gui> gui;
    std::map<int32_t, std::unique_ptr<EditboxCtrl>> boxes;
    std::unique_ptr<TextLineCtrl> line, corner;
};

} // namespace

TEST_F(EditboxTest, OpensOverTheLineTypesAndAcceptsWithEnter) {
    EditboxCtrl& box = *boxes[10];
    EXPECT_EQ(box.IsOpen(), 0);
    Open(10, u"hello");
    EXPECT_EQ(box.IsOpen(), 1);
    EXPECT_EQ(box.GetTarget(), line.get());
    auto* view = ViewOf<EditboxObject>(*gui, 10);
    // The line's rectangle and font: twice its size less one.
    EXPECT_EQ(view->GetRect(), (plat::RectF{200, 100, 100, 20}));
    EXPECT_EQ(view->GetOpeningFont().pixelHeight, 19.0f);
    EXPECT_EQ(plat::GetFocus(), view->GetEditWindow());
    EXPECT_EQ(plat::GetCapture(), view->GetEditWindow());
    EXPECT_EQ(gui->Frame(1)->GetFocusView(), view);
    plat::EditState s = State(10);
    EXPECT_EQ(s.text, u"hello");
    EXPECT_EQ(s.selStart, 0); // all selected: typing replaces it
    EXPECT_EQ(s.selEnd, 5);

    Type(U"abcd");
    EXPECT_EQ(State(10).text, u"abcd");
    // Editing keys: Left twice, Back, Delete, Home, a character, End, a character.
    Key(plat::vk::Left);
    Key(plat::vk::Left);
    Key(plat::vk::Back);
    Key(plat::vk::Delete);
    EXPECT_EQ(State(10).text, u"ad");
    Key(plat::vk::Home);
    Type(U"x");
    Key(plat::vk::End);
    Type(U"y");
    EXPECT_EQ(State(10).text, u"xady");
    // Shift+Left selects, typing replaces the selection.
    plat::headless::Key(plat::vk::Shift, true);
    Key(plat::vk::Left);
    Key(plat::vk::Left);
    plat::headless::Key(plat::vk::Shift, false);
    EXPECT_EQ(State(10).selStart, 2);
    EXPECT_EQ(State(10).selEnd, 4);
    Type(U"z");
    EXPECT_EQ(State(10).text, u"xaz");
    // Keys other than Enter and Escape reach the host from the box.
    std::vector<testgui::Call> calls = testgui::Log().Take();
    EXPECT_FALSE(testgui::Named(calls, "host.OnKey").empty());
    EXPECT_TRUE(testgui::Named(calls, "host.OnTextEntered").empty());

    Key(plat::vk::Return);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextEntered#10(3)"}));
    EXPECT_EQ(Text(10), u"xaz");
    EXPECT_EQ(box.IsOpen(), 0);
    EXPECT_EQ(plat::GetFocus(), gui->Frame(1)->GetHwnd());
    EXPECT_EQ(plat::GetCapture(), 0u);
    EXPECT_EQ(gui->Frame(1)->GetFocusView(), nullptr);
}

TEST_F(EditboxTest, EscapeReportsTheOpeningTextAndClosesWithoutKeepingTheTyping) {
    Open(10, u"orig");
    Type(U"xyz");
    Key(plat::vk::Escape);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextEntered#10(4)"}));
    EXPECT_EQ(boxes[10]->IsOpen(), 0);
    EXPECT_EQ(gui->Frame(1)->GetFocusView(), nullptr);
    // Closing by command raises nothing.
    Open(10, u"again");
    boxes[10]->ShowOver(0, nullptr, nullptr, 0);
    plat::headless::Pump();
    EXPECT_EQ(boxes[10]->IsOpen(), 0);
    EXPECT_TRUE(Events().empty());
}

TEST_F(EditboxTest, AClickElsewhereAcceptsAClickInsideDoesNot) {
    Open(10, u"");
    Type(U"12");
    Click(*gui, 210, 110); // inside the box: the caret moves, nothing ends
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(boxes[10]->IsOpen(), 1);
    Click(*gui, 50, 250); // elsewhere in the frame
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextEntered#10(2)"}));
    EXPECT_EQ(boxes[10]->IsOpen(), 0);
    EXPECT_EQ(Text(10), u"12");
}

TEST_F(EditboxTest, LosingTheFocusAcceptsUnlessATouchKeyboardTookIt) {
    Open(10, u"");
    Type(U"abc");
    plat::SetFocus(gui->mainWindow);
    plat::headless::Pump();
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextEntered#10(3)"}));

    SetTouchKeyboardProbe([] { return true; });
    Open(10, u"");
    Type(U"de");
    plat::SetFocus(gui->mainWindow);
    plat::headless::Pump();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(boxes[10]->IsOpen(), 1);
    SetTouchKeyboardProbe(nullptr);
    EXPECT_EQ(IsTouchKeyboardShown(), 0); // this desktop has none
}

TEST_F(EditboxTest, TypingStopsAtTheCapacityAndWhatWasTypedIsWhatIsReported) {
    // MaxLen 8: the ninth character is refused while typing, not cut when read back.
    Open(10, u"");
    Type(U"abcdefghijkl");
    EXPECT_EQ(State(10).text, u"abcdefgh");
    EXPECT_EQ(State(10).limit, 8);
    Key(plat::vk::Return);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextEntered#10(8)"}));
    // An opening text longer than the box is shown as the box can give it back.
    Open(10, u"0123456789");
    EXPECT_EQ(State(10).text, u"01234567");
    Key(plat::vk::Escape);
    Events();
    // A smaller limit by command: typing stops earlier.
    boxes[10]->SetMaxLength(3);
    Open(10, u"");
    Type(U"wxyz");
    EXPECT_EQ(State(10).text, u"wxy");
    Key(plat::vk::Return);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextEntered#10(3)"}));
}

TEST_F(EditboxTest, PasswordIsMaskedNeverCopiedAndNeverInTheWindowTitle) {
    plat::ClipboardRecorder clipboard;
    plat::SetClipboardSink(&clipboard);
    Open(11, u"");
    Type(U"secret");
    plat::EditState s = State(11);
    EXPECT_EQ(s.text, u"secret");
    EXPECT_EQ(s.shown, std::u16string(6, u'\u2022'));
    auto* view = ViewOf<EditboxObject>(*gui, 11);
    EXPECT_EQ(plat::GetWindowText(view->GetEditWindow()), "");
    ControlKey('A');
    ControlKey('C');
    ControlKey('X');
    EXPECT_TRUE(clipboard.Texts().empty());
    EXPECT_EQ(State(11).text, u"secret");
    Key(plat::vk::Return);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextEntered#11(6)"}));
    // A plain box copies.
    Open(10, u"copy me");
    ControlKey('C');
    EXPECT_EQ(clipboard.Texts(), (std::vector<std::string>{"copy me"}));
}

TEST_F(EditboxTest, DigitsOnlyRefusesOtherCharactersAlsoInAPaste) {
    plat::ClipboardRecorder clipboard;
    plat::SetClipboardSink(&clipboard);
    Open(12, u"");
    Type(U"1a2 3");
    EXPECT_EQ(State(12).text, u"123");
    clipboard.SetText("4x5\n678");
    ControlKey('V');
    EXPECT_EQ(State(12).text, u"12345"); // one line, digits only
    Key(plat::vk::Return);
    Events();
    // A paste into a plain box stops at the capacity.
    clipboard.SetText("pasted text that is long");
    Open(10, u"ab");
    Key(plat::vk::End);
    ControlKey('V');
    EXPECT_EQ(State(10).text, u"abpasted");
}

TEST_F(EditboxTest, AlignmentPlacesShortTexts) {
    Open(10, u"12", nullptr, 1);
    float left = State(10).textLeft;
    Key(plat::vk::Return);
    Open(12, u"12", nullptr, 1);
    float right = State(12).textLeft;
    Key(plat::vk::Return);
    EXPECT_LT(left, 5.0f);
    EXPECT_GT(right, 100.0f); // near the right edge of a 140-pixel box
}

TEST_F(EditboxTest, KeepingItsOwnFontTheBoxStaysInsideTheFrame) {
    auto* view = ViewOf<EditboxObject>(*gui, 10);
    // Over the line at (350, 280) of a 400 x 300 frame: moved left and up to fit.
    Open(10, u"x", corner.get(), 1);
    EXPECT_EQ(corner->GetRect(0), (plat::RectF{350, 280, 40, 16}));
    EXPECT_EQ(view->GetRect(), (plat::RectF{260, 276, 140, 24}));
    EXPECT_EQ(view->GetOpeningFont().pixelHeight, view->GetElementFont().pixelHeight);
    Key(plat::vk::Escape);
    // Without a target the box opens where it is.
    boxes[10]->ShowOver(1, u"y", nullptr, 1);
    plat::headless::Pump();
    EXPECT_EQ(view->GetRect(), (plat::RectF{260, 276, 140, 24}));
    Key(plat::vk::Escape);
}

TEST_F(EditboxTest, AlwaysVisibleBoxStaysShownAndTheWheelReportsItsText) {
    auto* view = ViewOf<EditboxObject>(*gui, 13);
    EXPECT_TRUE(plat::IsWindowVisible(view->GetEditWindow()));
    boxes[13]->SendText(u"kept");
    plat::headless::Pump();
    EXPECT_EQ(State(13).text, u"kept");
    boxes[13]->ShowOver(1, nullptr, nullptr, 1);
    plat::headless::Pump();
    Key(plat::vk::Return);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnTextEntered#13(4)"}));
    EXPECT_TRUE(plat::IsWindowVisible(view->GetEditWindow()));
    view->OnMouseWheel(0, 0, plat::MakeWParam(0, static_cast<uint16_t>(-120)));
    std::vector<testgui::Call> wheel = testgui::Named(testgui::Log().Take(), "host.OnWheel");
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].args[3], 1); // with the text
}
