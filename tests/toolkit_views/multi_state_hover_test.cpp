// Hover looks of multi-state views: an icon that lights under the pointer and a hidden row
// plate that tints faintly. The pointer goes through the headless display's routing (moves,
// and the leave a tracked window is sent) and the pixels the frame's window shows are read back.

#include "tests/toolkit_views/views_fixture.h"

#include "tests/support/picture_diff.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/multi_state_object.h"

namespace multi_state_hover_test {

using namespace toolkit;
using namespace testgui;
using namespace viewtest;

namespace {

// Both lie over a recording view that logs the clip of each repaint; the rest of the frame is
// bare surface. The plate has the selection tint and half of it for the pointer.
const char* kViews = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="38,38,38">
    <multistate ID="10" FileName="\Image\speaker_20.png" NState="4" HoverOffset="3" lPxPos="100" tPxPos="40" rPxPos="120" bPxPos="60"/>
    <multistate ID="11" Visible="0" BackColRGB="63,167,214" BackColAlpha="56" HoverAlpha="28" lPxPos="20" tPxPos="200" rPxPos="220" bPxPos="222"/>
    <list ID="12" lPxPos="10" tPxPos="10" rPxPos="300" bPxPos="250" BackColRGB="38,38,38"/>
  </Interface>
</quentaHD>)";

constexpr int32_t kHighlighted = 3;
constexpr uint32_t kSurface = 0xFF262626;

class MultiStateHover : public PackedViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        Start(kViews);
        if (IsSkipped() || HasFatalFailure())
            return;
        icon = ViewOf<MultiStateObject>(*gui, 10);
        plate = ViewOf<MultiStateObject>(*gui, 11);
        under = gui->View(12);
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(plate, nullptr);
        ASSERT_NE(under, nullptr);
        ASSERT_EQ(icon->GetRect(), (plat::RectF{100, 40, 20, 20}));
        MoveTo(*gui, 5, 5); // in the frame, away from both
    }

    void SetVisible(int32_t id, int32_t v) { Send(*gui, id, kElementMultiState, GUI_SET_VISIBLE, &v, 4); }
    void MoveView(int32_t id, float x, float y) {
        const float to[2] = {x, y};
        Send(*gui, id, kElementMultiState, GUI_MOVE, to, 8);
    }

    MultiStateObject* icon = nullptr;
    MultiStateObject* plate = nullptr;
    RecordingView* under = nullptr;
};

} // namespace

// Over the icon it lights, and only its rectangle is repainted; off it (elsewhere in the
// frame, or out of the window) every pixel is as before.
TEST_F(MultiStateHover, AnIconLightsUnderThePointerAndGoesBackOnLeave) {
    const plat::Surface before = Shown();
    MoveTo(*gui, 110, 50);
    EXPECT_EQ(icon->ShownCell(), kHighlighted);
    EXPECT_EQ(under->lastClip, icon->GetRect()) << "a repaint of the icon alone";
    const auto [in, out] = PixelsDiffering(Shown(), before, icon->GetRect());
    EXPECT_GT(in, 0);
    EXPECT_EQ(out, 0);

    MoveTo(*gui, 130, 50);
    EXPECT_EQ(icon->ShownCell(), 0);
    EXPECT_EQ(PixelsDiffering(Shown(), before).second, 0);

    MoveTo(*gui, 110, 50);
    ASSERT_EQ(icon->ShownCell(), kHighlighted);
    MoveTo(*gui, 600, 450); // out of the frame's window: its leave message
    EXPECT_EQ(icon->ShownCell(), 0);
    EXPECT_EQ(PixelsDiffering(Shown(), before).second, 0);
}

// Icons are laid out and shown again while the pointer rests: one moved from under it goes
// back at once, one shown under it lights without waiting for the next move.
TEST_F(MultiStateHover, AnIconMovedOrShownUnderAStillPointerFollowsIt) {
    const plat::Surface before = Shown();
    MoveTo(*gui, 110, 50);
    ASSERT_EQ(icon->ShownCell(), kHighlighted);
    MoveView(10, 140, 40);
    EXPECT_EQ(icon->ShownCell(), 0);
    MoveView(10, 100, 40);
    EXPECT_EQ(icon->ShownCell(), kHighlighted) << "back under the pointer";

    SetVisible(10, 0);
    MoveTo(*gui, 5, 5);
    MoveTo(*gui, 105, 45);
    SetVisible(10, 1);
    EXPECT_EQ(icon->ShownCell(), kHighlighted);
    MoveTo(*gui, 5, 5);
    EXPECT_EQ(PixelsDiffering(Shown(), before).second, 0);
}

// A hidden plate tints its rectangle at its hover alpha under the pointer (wherever over the
// row, whatever lies above it) and nothing else; a shown plate keeps its own tint.
TEST_F(MultiStateHover, AHiddenPlateTintsItsRowUnderThePointer) {
    const plat::Surface before = Shown();
    ASSERT_EQ(before.PixelAt(120, 210), kSurface);
    const plat::RectF row = plate->GetRect();
    for (int32_t x : {21, 120, 219}) {
        SCOPED_TRACE(x);
        MoveTo(*gui, x, 210);
        EXPECT_TRUE(plate->IsHoverTinted());
        EXPECT_EQ(under->lastClip, row);
        const plat::Surface tinted = Shown();
        // 28 of 255 of the accent over the surface.
        EXPECT_EQ(tinted.PixelAt(120, 210), 0xFF283439u);
        const auto [in, out] = PixelsDiffering(tinted, before, row);
        EXPECT_EQ(in, 200 * 22);
        EXPECT_EQ(out, 0);
    }
    MoveTo(*gui, 120, 230);
    EXPECT_EQ(PixelsDiffering(Shown(), before).second, 0);

    SetVisible(11, 1);
    const plat::Surface selected = Shown();
    EXPECT_EQ(selected.PixelAt(120, 210), 0xFF2B424Du);
    MoveTo(*gui, 120, 210);
    EXPECT_FALSE(plate->IsHoverTinted());
    EXPECT_EQ(PixelsDiffering(Shown(), selected).second, 0);
    SetVisible(11, 0);
    EXPECT_TRUE(plate->IsHoverTinted()) << "unselected under the pointer: the hover tint again";
    MoveTo(*gui, 600, 450);
    EXPECT_EQ(PixelsDiffering(Shown(), before).second, 0);
}

} // namespace multi_state_hover_test
