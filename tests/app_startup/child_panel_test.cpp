// The floating panel base on the headless display: modality (and that a panel enables again
// only what it disabled), placement on show, the close button, and the drag clamp.

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "platform/controls/message_box.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "tests/support/temp_folder.h"
#include "toolkit/views/objects_wnd.h"
#include "toolkit/views/view_classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The main window and two hidden popups of 300 by 200. Only 57344 has child views: 57345, a 20 by
// 20 close button, and 57346, the strip it is dragged by. The tests rely on these ids and sizes.
const char* kDescription = R"(<quentaHD Size="1020,600">
  <Interface ID="1024" lPxPos="0" tPxPos="0" rPxPos="1020" bPxPos="600" BackColRGB="29,29,29"/>
  <Interface ID="57344" Visible="0" Style="WS_POPUP" lPxPos="100" tPxPos="100" rPxPos="400" bPxPos="300"
             BackColRGB="38,38,38">
    <multistate ID="57345" lPxPos="270" tPxPos="4" rPxPos="290" bPxPos="24" MousePressEvent="1"/>
    <multistate ID="57346" lPxPos="0" tPxPos="0" rPxPos="260" bPxPos="24" MousePressEvent="1"/>
  </Interface>
  <Interface ID="45056" Visible="0" Style="WS_POPUP" lPxPos="200" tPxPos="150" rPxPos="500" bPxPos="350"
             BackColRGB="38,38,38"/>
</quentaHD>)";

// The two panels sit in the application's floating-panel list, as the automatic EQ and the
// dynamic EQ panels.
toolkit::InterfaceCtrl* MakeChild(app::Quenta2App* a, const app::PanelEntry& e) {
    // The last two arguments are the ids of the close button and the drag handle; 45056 has
    // neither and passes 0 for both.
    return new app::BoundPanel<app::GenericChildUI>(a, e.id, e.id == 57344 ? 57345 : 0,
                                                    e.id == 57344 ? 57346 : 0);
}

class ChildPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit::RegisterValueViewClasses();
        plat::WindowClass cls;
        cls.name = "test.child.main";
        cls.proc = &plat::DefWindowProc;
        plat::RegisterClass(cls);
        // The client of the layout: the same 1020 by 600 as the Size in the description.
        main_ = plat::CreateWindowEx(0, cls.name, "main", plat::ws::Visible | plat::ws::OverlappedWindow, 100,
                                     50, 1020, 600, 0, 0, nullptr);
        std::filesystem::create_directories(folder_ / "program/Config");
        // The temporary stream closes at the end of the statement, so the description is fully
        // written before the application is built.
        std::ofstream(folder_ / "program/Config/quentaHD_gui.xml") << kDescription;
        // Both slots share one function, which tells the panels apart by the id in the entry.
        factories_.panels[app::kAutoEq] = factories_.panels[app::kEqDynamic] = &MakeChild;
        app::AppOptions options;
        options.view.programFolder = Utf8ToUtf16(folder_ / "program");
        options.dataHome = folder_ / "data";
        // Only the address is handed over, so factories_ is a member declared before app_ and
        // outlives it.
        options.factories = &factories_;
        app_ = std::make_unique<app::Quenta2App>(main_, options);
        ASSERT_EQ(app_->StartupResult(), 0);
        // The cast gives null if the slot holds another kind of panel, which the assertion below
        // turns into a failed set-up instead of a crash in a test.
        first_ = dynamic_cast<app::GenericChildUI*>(app_->Panel(app::kAutoEq));
        second_ = dynamic_cast<app::GenericChildUI*>(app_->Panel(app::kEqDynamic));
        ASSERT_TRUE(first_ && second_);
        plat::headless::Pump();
    }
    void TearDown() override {
        // The application goes first, while its main window still exists. TearDown also runs when
        // an assertion in SetUp failed, and reset on an empty pointer does nothing.
        app_.reset();
        plat::DestroyWindow(main_);
        plat::headless::Pump();
    }
    bool Enabled(plat::Hwnd h) const { return plat::IsWindowEnabled(h); }
    // The first view with this id, or null when there is none, so callers assert on it before use.
    toolkit::ObjectsWnd* View(int32_t id) const {
        std::vector<toolkit::ObjectsWnd*> views;
        app_->FindViewsById(id, &views);
        return views.empty() ? nullptr : views.front();
    }

    TempFolder folder_;
    plat::RecordingMessageBoxes boxes_;
    plat::Hwnd main_ = 0;
    app::AppFactories factories_;
    std::unique_ptr<app::Quenta2App> app_;
    // Borrowed from app_ and not deleted here; not to be used once app_ has been reset.
    app::GenericChildUI* first_ = nullptr;
    app::GenericChildUI* second_ = nullptr;
};

TEST_F(ChildPanelTest, AModalPanelDisablesTheOthersUntilItHides) {
    // The first two arguments are the place, the last one is 1 for modal and 0 for not modal.
    first_->Show(120, 130, nullptr, 1);
    EXPECT_TRUE(first_->IsVisible());
    EXPECT_TRUE(first_->OthersDisabled());
    EXPECT_FALSE(Enabled(main_));
    EXPECT_FALSE(Enabled(second_->GetWindowHandle()));
    EXPECT_TRUE(Enabled(first_->GetWindowHandle()));
    first_->Hide();
    EXPECT_FALSE(first_->IsVisible());
    EXPECT_TRUE(Enabled(main_));
    EXPECT_TRUE(Enabled(second_->GetWindowHandle()));
    EXPECT_TRUE(first_->IsModal()); // the flag stays until the next Show
}

// A second modal panel over the first disables nothing more; hiding it leaves the first
// one's modality in place, and a window someone else disabled stays disabled.
TEST_F(ChildPanelTest, APanelEnablesOnlyWhatItDisabled) {
    first_->Show(120, 130, nullptr, 1);
    second_->Show(220, 160, nullptr, 1);
    // The first panel has already disabled the main window, so the second has nothing of its own
    // to undo. Its own frame, disabled by the first, must be enabled again by its Show, or it
    // could not be used.
    EXPECT_FALSE(second_->OthersDisabled());
    EXPECT_TRUE(Enabled(second_->GetWindowHandle())); // its own frame is enabled
    second_->Hide();
    // The main window still belongs to the first panel's modality, and comes back only when that
    // one hides.
    EXPECT_FALSE(Enabled(main_));
    first_->Hide();
    EXPECT_TRUE(Enabled(main_));

    plat::EnableWindow(second_->GetWindowHandle(), false); // disabled by someone else
    // The second frame is already disabled when the first panel shows, so it is not among the
    // windows that Hide enables again. Enabling everything on Hide would break the last
    // expectation.
    first_->Show(120, 130, nullptr, 1);
    first_->Hide();
    EXPECT_TRUE(Enabled(main_));
    EXPECT_FALSE(Enabled(second_->GetWindowHandle()));
}

TEST_F(ChildPanelTest, ClosingAllPanelsHidesTheShownOnesAndUndoesTheirModality) {
    first_->Show(120, 130, nullptr, 1);
    // One modal and one non-modal panel are up together, so closing must handle both kinds and
    // still give the main window back.
    second_->Show(220, 160, nullptr, 0);
    app_->CloseAllPanels();
    EXPECT_FALSE(first_->IsVisible());
    EXPECT_FALSE(second_->IsVisible());
    EXPECT_TRUE(Enabled(main_));
}

TEST_F(ChildPanelTest, ANonModalPanelDisablesNothingAndAVisibleOneKeepsItsPlace) {
    first_->Show(120, 130, nullptr, 0);
    EXPECT_TRUE(Enabled(main_));
    const plat::RectF placed = first_->GetRect(1);
    EXPECT_FLOAT_EQ(placed.x, 120);
    EXPECT_FLOAT_EQ(placed.y, 130);
    // Show on a visible panel ignores the new place: x stays 120, not 300. After a Hide the next
    // Show places it afresh, at y 310.
    first_->Show(300, 300, nullptr, 0);
    EXPECT_FLOAT_EQ(first_->GetRect(1).x, 120);
    first_->Hide();
    first_->Show(300, 310, nullptr, 0);
    EXPECT_FLOAT_EQ(first_->GetRect(1).y, 310);
}

TEST_F(ChildPanelTest, TheCloseButtonHidesOnlyOnAReleaseInsideIt) {
    toolkit::ObjectsWnd* close = View(57345);
    ASSERT_NE(close, nullptr);
    first_->Show(120, 130, nullptr, 1);
    // The button is 20 by 20, so 5,5 lies inside it and 50,50 outside. The third argument differs
    // in the same way between the two releases: 0 outside, 1 inside.
    first_->OnButton(close, 1, 1, 5, 5, 1);
    first_->OnButton(close, 0, 0, 50, 50, 0); // released outside
    EXPECT_TRUE(first_->IsVisible());
    // The cancelled click must leave the modality alone as well as the panel.
    EXPECT_FALSE(Enabled(main_));
    first_->OnButton(close, 1, 1, 5, 5, 1);
    first_->OnButton(close, 0, 1, 5, 5, 0);
    EXPECT_FALSE(first_->IsVisible());
    EXPECT_TRUE(Enabled(main_));
    // The frame's close command (flag 0) hides too; another flag does nothing.
    first_->Show(120, 130, nullptr, 0);
    first_->OnClose(nullptr, 1, 0);
    EXPECT_TRUE(first_->IsVisible());
    first_->OnClose(nullptr, 0, 0);
    EXPECT_FALSE(first_->IsVisible());
}

TEST_F(ChildPanelTest, DraggingMovesOnlyWithTheLeftButtonAlone) {
    toolkit::ObjectsWnd* handle = View(57346);
    ASSERT_NE(handle, nullptr);
    first_->Show(120, 130, nullptr, 0);
    first_->OnButton(handle, 1, 1, 10, 10, 1);
    EXPECT_TRUE(first_->IsDragging());
    first_->OnMouseMove(handle, 40, 20, 3, 0); // both buttons: no move
    EXPECT_FLOAT_EQ(first_->GetRect(1).x, 120);
    // The move is measured from the press at 10,10: the pointer at 40,20 is 30 right and 10 down,
    // which takes the frame from 120,130 to 150,140.
    first_->OnMouseMove(handle, 40, 20, 1, 0);
    EXPECT_FLOAT_EQ(first_->GetRect(1).x, 150);
    EXPECT_FLOAT_EQ(first_->GetRect(1).y, 140);
    first_->OnButton(handle, 0, 1, 40, 20, 0);
    EXPECT_FALSE(first_->IsDragging());
}

TEST(ChildPanelDrag, ClampTable) {
    const plat::Rect screen{0, 0, 1920, 1080};
    // Left, top, right and bottom, so the frame is 300 wide and 200 high.
    const plat::Rect frame{100, 100, 400, 300};
    struct Case {
        int32_t dx, dy, x, y;
    };
    // Each row is the drag distance, then the expected top left corner. The whole frame stays on
    // the screen: 100 - 500 is held at 0, 100 + 5000 at 1920 - 300 = 1620, and downwards at 1080 -
    // 200 = 880. An axis that is not dragged keeps its 100.
    const Case cases[] = {
        {10, 20, 110, 120}, {-500, 0, 0, 100}, {0, -500, 100, 0}, {5000, 0, 1620, 100}, {0, 5000, 100, 880}};
    for (const Case& c : cases) {
        const plat::Point p = app::ClampedDragPosition(frame, c.dx, c.dy, screen);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
    // A second monitor left of the primary one: the virtual screen starts below 0.
    const plat::Point p = app::ClampedDragPosition(frame, -1000, 0, plat::Rect{-1280, 0, 1920, 1080});
    // 100 - 1000 = -900 is right of the edge at -1280, so nothing is clamped. A clamp at 0 instead
    // of the screen's own left edge would keep panels off that monitor.
    EXPECT_EQ(p.x, -900);
}

} // namespace
