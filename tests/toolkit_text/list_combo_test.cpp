// The list and the combo box: items from their controllers, the highlighted row under the
// pointer, the wheel and the keys wrapping round, the item-selected event (never for a row
// that does not exist), the combo box opening down, up and shortened near the frame's edge,
// its label cut to fit, command 27 range-checked and the frame's pixels put back on closing.

#include "tests/toolkit_text/text_fixture.h"

#include <cmath>
#include <map>

#include "base/utf16.h"

#include "platform/controls/scroll_bar.h"
#include "toolkit/controllers/list_ctrl.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/combobox_object.h"
#include "toolkit/views/list_object.h"

using namespace toolkit;
using namespace texttest;

namespace {

const char* kLists = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="38,38,38">
    <list ID="30" lPxPos="250" tPxPos="10" rPxPos="300" bPxPos="30" FontSize="12" BackColRGB="26,26,26"
          TxtColRGB="232,232,232" SelBackColorRGB="63,167,214" SelTextColorRGB="255,255,255"/>
    <Combobox ID="40" lPxPos="10" tPxPos="10" rPxPos="130" bPxPos="30" LblRect="4,2,64,18" ListFontSize="10"
              BackColRGB="48,48,48" LblColor="232,232,232" ListBackColor="38,38,38" ListTxtColor="232,232,232"
              ListSelBackColor="63,167,214" ListSelTextColor="255,255,255"/>
    <Combobox ID="41" lPxPos="10" tPxPos="250" rPxPos="130" bPxPos="270" LblRect="4,2,116,18" ListFontSize="10"/>
    <Combobox ID="42" lPxPos="150" tPxPos="200" rPxPos="230" bPxPos="220" LblRect="4,2,76,18" ListFontSize="10"/>
  </Interface></quentaHD>)";

class ListComboTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        gui = Build(kLists);
        list.reset(static_cast<ListCtrl*>(gui->host->CreateCtrl(30, kElementList)));
        for (int32_t id : {40, 41, 42})
            combos[id].reset(static_cast<ComboboxCtrl*>(gui->host->CreateCtrl(id, kElementCombobox)));
        plat::headless::Pump();
        testgui::Log().Clear();
    }
    void Fill(int32_t id, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            std::u16string text = u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i));
            combos[id]->AddItem(text.c_str(), 100 + i);
        }
        plat::headless::Pump();
    }
    std::unique_ptr<testgui::Gui> gui;
    std::unique_ptr<ListCtrl> list;
    std::map<int32_t, std::unique_ptr<ComboboxCtrl>> combos;
};

} // namespace

TEST_F(ListComboTest, ListGrowsWithItsItemsAndReportsOnlyExistingRows) {
    auto* view = ViewOf<ListObject>(*gui, 30);
    ASSERT_NE(view, nullptr);
    float row = view->GetRowHeight();
    EXPECT_GT(row, 10.0f);
    EXPECT_EQ(list->AddItem(u"One", 1), 1);
    EXPECT_EQ(view->GetRect().height, row);  // exactly one row
    EXPECT_EQ(view->GetRect().width, 50.0f); // a short text leaves the width
    list->AddItem(u"Two", 2);
    list->AddItem(u"A third, rather longer row", 3);
    EXPECT_GT(view->GetRect().width, 50.0f); // grows sideways only
    EXPECT_EQ(view->GetRect().height, 3 * row);
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemValue(2), 3);
    EXPECT_EQ(list->GetItemValue(3), 0);
    EXPECT_EQ(list->GetItemValue(-1), 0);

    // A press before any row was hovered reports nothing: there is no row -1.
    Click(*gui, 255, 12);
    EXPECT_TRUE(Events().empty());
    // The lower half of the first row is still row 0.
    MoveTo(*gui, 260, static_cast<int32_t>(10 + row * 0.75f));
    EXPECT_EQ(view->GetHotRow(), 0);
    Click(*gui, 260, static_cast<int32_t>(10 + row * 0.75f));
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnSelect#30(0)"}));
    MoveTo(*gui, 260, static_cast<int32_t>(10 + row * 2.5f));
    EXPECT_EQ(view->GetHotRow(), 2);
}

TEST_F(ListComboTest, ListWheelAndKeysWrapBothWays) {
    auto* view = ViewOf<ListObject>(*gui, 30);
    for (const char16_t* t : {u"a", u"b", u"c"})
        list->AddItem(t, 0);
    float row = view->GetRowHeight();
    Click(*gui, 260, static_cast<int32_t>(10 + row * 2.5f)); // hot 2, the list has the focus
    Events();
    struct Step {
        int wheel;    // 0: a key instead
        uint32_t key; //
        int32_t hot;
    };
    const Step steps[] = {{-120, 0, 0},           {-120, 0, 1},         {120, 0, 0},          {120, 0, 2},
                          {0, plat::vk::Down, 0}, {0, plat::vk::Up, 2}, {0, plat::vk::Up, 1}, {0, 'Q', 1}};
    for (const Step& s : steps) {
        if (s.wheel)
            Wheel(*gui, s.wheel, 260, 20);
        else
            Key(s.key);
        EXPECT_EQ(view->GetHotRow(), s.hot) << s.wheel << " " << s.key;
    }
    // Emptied: the highlight stays, the height is one row, a press reports nothing.
    list->RemoveAllItems();
    plat::headless::Pump();
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(view->GetHotRow(), 1);
    EXPECT_EQ(view->GetRect().height, row);
    Events();
    Key(plat::vk::Down);
    EXPECT_EQ(view->GetHotRow(), 0);
    Key(plat::vk::Up);
    EXPECT_EQ(view->GetHotRow(), -1);
    view->OnLButtonDown(260, 12, 0);
    EXPECT_TRUE(Events().empty());
}

// A row under the pointer is tinted faintly in the selection colour before the list has the
// focus; the tint goes with the pointer, and with it off the list every pixel is as before.
TEST_F(ListComboTest, TheRowUnderThePointerIsTintedAndGoesBackOnLeave) {
    auto* view = ViewOf<ListObject>(*gui, 30);
    for (const char16_t* t : {u"a", u"b", u"c"})
        list->AddItem(t, 0);
    list->Invalidate();
    plat::headless::Pump();
    const float row = view->GetRowHeight();
    const plat::Surface* shown = gui->Frame(1)->GetShownPicture();
    ASSERT_NE(shown, nullptr);
    const plat::Surface before = shown->Clone();
    // Pixels of a row that differ from before (not its edge lines, which rows of a fractional
    // height share), and its colour right of the text.
    auto changed = [&](int32_t r) {
        const plat::RectF rr = view->RowRect(r);
        int n = 0;
        for (int y = static_cast<int>(rr.y) + 1; y < static_cast<int>(rr.y + rr.height) - 1; ++y)
            for (int x = static_cast<int>(rr.x); x < static_cast<int>(rr.x + rr.width); ++x)
                n += shown->PixelAt(x, y) != before.PixelAt(x, y) ? 1 : 0;
        return n;
    };
    auto tint = [&](int32_t r) {
        const plat::RectF rr = view->RowRect(r);
        return shown->ColorAt(static_cast<int>(rr.x + rr.width - 3), static_cast<int>(rr.y + rr.height / 2));
    };
    const plat::Argb back = tint(1);

    MoveTo(*gui, 260, static_cast<int32_t>(10 + row * 1.5f));
    EXPECT_EQ(view->GetHotRow(), -1) << "no focus: the highlight does not follow";
    EXPECT_EQ(view->GetPointerRow(), 1);
    EXPECT_GT(changed(1), 0);
    EXPECT_EQ(changed(0) + changed(2), 0);
    // Towards the selection colour (63,167,214), far short of it, over the list's 26,26,26.
    const plat::Argb lit = tint(1);
    EXPECT_GT((lit & 0xFF), (back & 0xFF) + 20);
    EXPECT_LT((lit & 0xFF), 0x60u);

    MoveTo(*gui, 260, static_cast<int32_t>(10 + row * 2.5f));
    EXPECT_EQ(changed(1), 0);
    EXPECT_GT(changed(2), 0);
    MoveTo(*gui, 600, 450); // out of the frame's window: its leave message
    EXPECT_EQ(view->GetPointerRow(), -1);
    for (int32_t r : {0, 1, 2})
        EXPECT_EQ(changed(r), 0) << r;
}

TEST_F(ListComboTest, ComboSelectsTheFirstItemAndCutsItsLabelToFit) {
    auto* view = ViewOf<ComboboxObject>(*gui, 40);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HasSavedSurface()); // before the list first opens
    EXPECT_EQ(view->GetSelected(), -1);
    combos[40]->AddItem(u"A very long label text that cannot fit", 7);
    combos[40]->AddItem(u"Short", 8);
    plat::headless::Pump();
    EXPECT_EQ(view->GetSelected(), 0);
    std::u16string label = view->LabelText();
    ASSERT_FALSE(label.empty());
    EXPECT_NE(label, u"A very long label text that cannot fit");
    EXPECT_EQ(u"A very long label text that cannot fit"[label.size() - 1], label.back()); // cut from the end
    plat::Font font;
    font.size = 10;
    font.unit = plat::FontUnit::Pixel;
    EXPECT_LE(plat::MeasureText(Utf16ToUtf8(label), font).width, 60.0f);
    std::u16string longer =
        std::u16string(u"A very long label text that cannot fit").substr(0, label.size() + 1);
    EXPECT_GT(plat::MeasureText(Utf16ToUtf8(longer), font).width, 60.0f);

    // The controller: an index outside its items sends nothing; by value; the value.
    combos[40]->SelectItem(5);
    EXPECT_EQ(view->GetSelected(), 0);
    EXPECT_EQ(combos[40]->SelectItemByValue(8), 8);
    plat::headless::Pump();
    EXPECT_EQ(view->GetSelected(), 1);
    EXPECT_EQ(view->LabelText(), u"Short");
    EXPECT_EQ(combos[40]->SelectItemByValue(99), 8);
    // Command 27 outside the items is refused by the view too: the label keeps its item.
    int32_t outside = 9;
    gui->host->SendCommand(40, kElementCombobox, GUI_SELECT_ITEM, &outside, 4);
    EXPECT_EQ(view->GetSelected(), 1);
    EXPECT_EQ(view->LabelText(), u"Short");
    // Command 33: a colour, the same again, and 0 back to the element's.
    plat::Argb element = view->GetLabelColor();
    combos[40]->SetTextColor(0x0000FF);
    EXPECT_EQ(view->GetLabelColor(), 0xFF0000FFu);
    combos[40]->SetTextColor(0);
    EXPECT_EQ(view->GetLabelColor(), element);
    combos[40]->RemoveAllItems();
    EXPECT_EQ(view->GetSelected(), -1);
    EXPECT_EQ(combos[40]->GetSelectedValue(), 0);
}

TEST_F(ListComboTest, ComboOpensDownUpOrShortenedNearTheFrameEdge) {
    struct Case {
        int32_t id, items;
        bool up;
        int32_t visible; // rows shown
        bool scrollBar;
    };
    // Frame 400 x 300; row pitch 1.25 x 13 + 2 = 18.25.
    const Case cases[] = {
        {40, 5, false, 5, false},  // room below
        {41, 5, true, 5, false},   // near the bottom: all rows fit above
        {40, 20, false, 14, true}, // fits nowhere, the box in the upper half: down, shortened
        {42, 20, true, 10, true},  // fits nowhere, the box in the lower half: up, shortened
    };
    for (const Case& c : cases) {
        combos[c.id]->RemoveAllItems();
        Fill(c.id, c.items);
        auto* view = ViewOf<ComboboxObject>(*gui, c.id);
        plat::RectF box = view->GetRect();
        Click(*gui, static_cast<int32_t>(box.x + 5), static_cast<int32_t>(box.y + 5));
        ASSERT_TRUE(view->IsListOpen()) << c.id;
        plat::RectF l = view->GetListRect();
        EXPECT_FLOAT_EQ(view->GetRowPitch(), 18.25f);
        EXPECT_EQ(view->GetVisibleRows(), c.visible) << c.id;
        EXPECT_FLOAT_EQ(l.height, static_cast<float>(c.visible) * 18.25f);
        if (c.up)
            EXPECT_FLOAT_EQ(l.Bottom(), box.y) << c.id;
        else
            EXPECT_GE(l.y, box.Bottom()) << c.id;
        EXPECT_GE(l.y, 0.0f);
        EXPECT_LE(l.Bottom(), 300.0f);
        EXPECT_EQ(plat::IsWindowVisible(view->GetScrollBar()), c.scrollBar) << c.id;
        if (c.scrollBar) {
            plat::ScrollBarState s;
            ASSERT_TRUE(plat::GetScrollBarState(view->GetScrollBar(), &s));
            EXPECT_EQ(s.maximum, c.items - c.visible);
            // One row past the bottom of the window scrolls to the end of the list.
            for (int32_t i = 0; i < c.visible; ++i)
                Key(plat::vk::Down);
            EXPECT_EQ(view->GetHot(), c.visible);
            EXPECT_EQ(view->GetTop(), c.items - c.visible);
            // The scroll bar's line up moves the window.
            plat::SendMessage(gui->Frame(1)->GetHwnd(), plat::wm::VScroll,
                              plat::MakeWParam(plat::sb::LineUp, 0),
                              static_cast<plat::LParam>(view->GetScrollBar()));
            EXPECT_EQ(view->GetTop(), c.items - c.visible - 1);
        }
        Key(plat::vk::Escape); // not a key of the combo box: it stays open
        EXPECT_TRUE(view->IsListOpen());
        Click(*gui, static_cast<int32_t>(box.x + 5), static_cast<int32_t>(box.y + 5));
        EXPECT_FALSE(view->IsListOpen()) << c.id;
        EXPECT_FALSE(plat::IsWindowVisible(view->GetScrollBar()));
    }
    EXPECT_TRUE(Events().empty());
}

TEST_F(ListComboTest, ComboChoosesByClickAndEnterAndPutsTheFrameBack) {
    Fill(40, 4);
    auto* view = ViewOf<ComboboxObject>(*gui, 40);
    const plat::Surface* back = gui->Frame(1)->GetMemDC();
    ASSERT_NE(back, nullptr);
    plat::Rect under{8, 30, 140, 110};
    plat::Surface before = back->Crop(under);

    Click(*gui, 15, 15);
    ASSERT_TRUE(view->IsListOpen());
    EXPECT_EQ(gui->Frame(1)->GetPopupView(), view);
    plat::RectF l = view->GetListRect();
    // Hover the third row, click it.
    int32_t y = static_cast<int32_t>(l.y + 2.5f * view->GetRowPitch());
    MoveTo(*gui, 20, y);
    EXPECT_EQ(view->GetHot(), 2);
    Click(*gui, 20, y);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnSelect#40(2)"}));
    EXPECT_FALSE(view->IsListOpen());
    EXPECT_EQ(view->GetSelected(), 2);
    EXPECT_EQ(gui->Frame(1)->GetPopupView(), nullptr);
    plat::Surface after = back->Crop(under);
    int differing = 0;
    for (int py = 0; py < before.Height(); ++py)
        for (int px = 0; px < before.Width(); ++px)
            differing += before.ColorAt(px, py) != after.ColorAt(px, py);
    EXPECT_EQ(differing, 0);

    // Keys: Down wraps, Enter chooses.
    Click(*gui, 15, 15);
    Key(plat::vk::Down);
    Key(plat::vk::Down);
    EXPECT_EQ(view->GetHot(), 0);
    plat::headless::Wheel(120, 0, 0);
    plat::headless::Pump();
    Key(plat::vk::Return);
    EXPECT_EQ(Events(), (std::vector<std::string>{"host.OnSelect#40(0)"}));
    // Opening another combo box closes this one.
    Fill(42, 2);
    Click(*gui, 15, 15);
    ASSERT_TRUE(view->IsListOpen());
    Click(*gui, 155, 205);
    EXPECT_FALSE(view->IsListOpen());
    EXPECT_TRUE(ViewOf<ComboboxObject>(*gui, 42)->IsListOpen());
}
