// A slider's thumb lights under the pointer: the pointer is moved through the headless
// display's routing (moves, and the leave a tracked window is sent) over a slider drawn from
// the program's image pack, and the pixels the frame's window shows are read back.

#include "tests/toolkit_views/views_fixture.h"

#include "tests/support/picture_diff.h"
#include "toolkit/host/gui_command.h"
#include "toolkit/views/slider_object.h"

namespace slider_hover_test {

using namespace toolkit;
using namespace testgui;
using namespace viewtest;

namespace {

// The slider lies over a recording view that stands for its track and logs the clip of each
// repaint; the rest of the frame is bare surface.
const char* kSlider = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="38,38,38">
    <slider ID="10" lPxPos="176" tPxPos="24" rPxPos="204" bPxPos="164" FileName="\Image\thumb_v.png" NState="4"
            SlotArea="10,6,18,134" Orientation="V" MinValue="0" MaxValue="100" Step="1" Transparent="1"/>
    <list ID="11" lPxPos="170" tPxPos="20" rPxPos="210" bPxPos="170" BackColRGB="58,58,58"/>
  </Interface>
</quentaHD>)";

constexpr int32_t kHighlighted = 3;

class SliderHover : public PackedViewsTest {
protected:
    void SetUp() override {
        ViewsTest::SetUp();
        Start(kSlider);
        if (IsSkipped() || HasFatalFailure())
            return;
        slider = ViewOf<SliderObject>(*gui, 10);
        track = gui->View(11);
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(slider->GetStateCount(), 4);
        MoveTo(*gui, 20, 20); // in the frame, away from the slider
    }

    static int Differing(const plat::Surface& a, const plat::Surface& b) {
        return PixelsDiffering(a, b).second;
    }
    // The sum of the colour channels over the thumb where it is now.
    int ThumbBrightness() const {
        const plat::Surface* shown = gui->Frame(1)->GetShownPicture();
        const plat::RectF r = slider->CursorRect();
        int sum = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
                const uint32_t c = shown->PixelAt(x, y);
                sum += static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255));
            }
        return sum;
    }
    plat::Point ThumbMiddle() const {
        const plat::RectF r = slider->CursorRect();
        return {static_cast<int32_t>(r.x + r.width / 2), static_cast<int32_t>(r.y + r.height / 2)};
    }

    SliderObject* slider = nullptr;
    RecordingView* track = nullptr;
};

} // namespace

// Over the thumb it lights, and only its rectangle is repainted; off the thumb (on the rest of
// the slider, or out of the window) every pixel is as before.
TEST_F(SliderHover, TheThumbLightsUnderThePointerAndGoesBackOnLeave) {
    const plat::Surface before = Shown();
    const int normal = ThumbBrightness();
    const plat::Point thumb = ThumbMiddle();

    MoveTo(*gui, thumb.x, thumb.y);
    EXPECT_EQ(slider->ShownCell(), kHighlighted);
    EXPECT_GT(ThumbBrightness(), normal);
    EXPECT_EQ(track->lastClip, slider->CursorRect()) << "a repaint of the thumb alone";

    MoveTo(*gui, thumb.x, thumb.y + 40); // on the slider, below the thumb
    EXPECT_EQ(slider->ShownCell(), 0);
    EXPECT_EQ(Differing(Shown(), before), 0);

    MoveTo(*gui, thumb.x, thumb.y);
    ASSERT_EQ(slider->ShownCell(), kHighlighted);
    MoveTo(*gui, 600, 450); // out of the frame's window: its leave message
    EXPECT_EQ(slider->ShownCell(), 0);
    EXPECT_EQ(Differing(Shown(), before), 0);
}

// A dragged thumb stays lit while the pointer runs past the end of the slot, and goes back on
// release away from it; a thumb moved from under a still pointer goes back too.
TEST_F(SliderHover, ADraggedThumbStaysLitUntilReleased) {
    const plat::Surface before = Shown();
    ASSERT_DOUBLE_EQ(slider->GetPosition(), 0.5);
    const plat::Point thumb = ThumbMiddle();
    MoveTo(*gui, thumb.x, thumb.y);
    Press(*gui, thumb.x, thumb.y);
    MoveTo(*gui, thumb.x, 5); // above the slider: the thumb stops at the top, the pointer goes on
    EXPECT_DOUBLE_EQ(slider->GetPosition(), 1.0);
    ASSERT_FALSE(slider->CursorRect().Contains(static_cast<float>(thumb.x), 5.0f));
    EXPECT_EQ(slider->ShownCell(), kHighlighted);
    const int lit = ThumbBrightness();
    Release(*gui, thumb.x, 5);
    EXPECT_EQ(slider->ShownCell(), 0);
    EXPECT_LT(ThumbBrightness(), lit);

    const plat::Point top = ThumbMiddle();
    MoveTo(*gui, top.x, top.y);
    ASSERT_EQ(slider->ShownCell(), kHighlighted);
    const double middle = 0.5;
    Send(*gui, 10, kElementSlider, GUI_SET_POSITION, &middle, 8);
    EXPECT_EQ(slider->ShownCell(), 0);
    EXPECT_EQ(Differing(Shown(), before), 0) << "back in the middle, unlit";
}

// A disabled slider and one showing its current (accent) cell keep their look under the pointer.
TEST_F(SliderHover, DisabledAndCurrentThumbsKeepTheirCell) {
    struct Case {
        const char* name;
        int32_t code;
        int32_t value;
        int32_t cell;
    };
    for (const Case& c : {Case{"disabled", GUI_SET_ENABLE, 0, 0}, Case{"current", GUI_SET_STATE, 1, 1}}) {
        SCOPED_TRACE(c.name);
        Send(*gui, 10, kElementSlider, c.code, &c.value, 4);
        const plat::Surface before = Shown();
        const plat::Point thumb = ThumbMiddle();
        MoveTo(*gui, thumb.x, thumb.y);
        EXPECT_EQ(slider->ShownCell(), c.cell);
        EXPECT_EQ(Differing(Shown(), before), 0);
        MoveTo(*gui, 20, 20);
        const int32_t undo = c.code == GUI_SET_ENABLE ? 1 : 0;
        Send(*gui, 10, kElementSlider, c.code, &undo, 4);
    }
}

} // namespace slider_hover_test
