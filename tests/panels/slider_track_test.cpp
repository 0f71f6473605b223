// Slider thumbs stay on their tracks: at either end of its range the thumb of each slider of
// the output gain and bass boost panels lies inside the track drawn behind it.
#include <gtest/gtest.h>

#include "app/panel_kit.h"
#include "app/panel_table.h"
#include "resources/gui_ids.h"
#include "tests/panels/config_b_fixture.h"
#include "toolkit/views/slider_object.h"

namespace {

class SliderTrackTest : public configtest::ConfigPanelTest {};

TEST_F(SliderTrackTest, ThumbsStayOnTheirTracksAtBothEnds) {
    struct Pair {
        app::PanelSlot panel;
        int32_t frame, slider, track;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < 13; ++i)
        pairs.push_back({app::kGainChannel, ids::GainChannel::kFrame, ids::GainChannel::Level1 + i,
                         ids::GainChannel::LevelSlot1 + i});
    namespace bb = ids::BassBoost;
    for (const auto& [slider, track] : {std::pair{bb::Frequency, bb::FrequencySlot},
                                        {bb::Gain, bb::GainSlot},
                                        {bb::Q, bb::QSlot},
                                        {bb::Level, bb::LevelSlot},
                                        {bb::SecondGain, bb::SecondGainSlot},
                                        {bb::Range, bb::RangeSlot}})
        pairs.push_back({app::kBassBoost, bb::kFrame, slider, track});

    Start();
    for (const Pair& p : pairs) {
        SCOPED_TRACE(testing::Message() << std::hex << p.frame + p.slider);
        const auto* panel = dynamic_cast<const app::KitPanel*>(App().Panel(p.panel));
        ASSERT_NE(panel, nullptr);
        auto* control = dynamic_cast<toolkit::SliderCtrl*>(panel->GetKit().Find(p.slider));
        auto* view = dynamic_cast<toolkit::SliderObject*>(View(p.frame + p.slider));
        toolkit::BaseObject* track = View(p.frame + p.track);
        ASSERT_TRUE(control && view && track);
        const plat::RectF t = track->GetRect();
        for (double value : {control->GetMin(), control->GetMax()}) {
            control->SetValue(value);
            plat::headless::Pump();
            const plat::RectF thumb = view->CursorRect();
            if (thumb.width > thumb.height) { // vertical: the thumb is wider than tall
                EXPECT_GE(thumb.y, t.y) << value;
                EXPECT_LE(thumb.y + thumb.height, t.y + t.height) << value;
            } else {
                EXPECT_GE(thumb.x, t.x) << value;
                EXPECT_LE(thumb.x + thumb.width, t.x + t.width) << value;
            }
        }
    }
}

} // namespace
