// Slider thumbs stay on their tracks and inside their own views: at either end of its range
// the thumb of every slider of the configuration and equaliser panels lies inside the view
// (a repaint of the view alone clips to it, which cut a thumb at an end in half) and inside
// the track drawn behind it, and its travel is centred on the view.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <regex>
#include <string>

#include "tests/panels/config_b_fixture.h"
#include "toolkit/views/slider_object.h"

namespace {

class SliderTrackTest : public configtest::ConfigPanelTest {};

// The frames of these panels, by their names in the description.
const char* const kFrames[] = {"ChannelMap",  "GainChannel",  "EqSettings", "EqEditor", "SourceSens2",
                               "SourceSens6", "SourceSens12", "EqDynamic",  "AutoEq",   "BassBoost"};

TEST_F(SliderTrackTest, ThumbsStayInsideTheirViewsAndOnTheirTracksAtBothEnds) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(QHD_GUI_DESCRIPTION));
    Start();
    int checked = 0;
    for (const char* frameName : kFrames) {
        const pugi::xml_node frame = doc.find_node([&](const pugi::xml_node& n) {
            return std::string(n.name()) == "Interface" &&
                   std::string(n.attribute("Name").value()) == frameName;
        });
        ASSERT_TRUE(frame) << frameName;
        for (const pugi::xpath_node& x : frame.select_nodes(".//slider")) {
            const pugi::xml_node s = x.node();
            const std::string name = s.attribute("Name").value();
            SCOPED_TRACE(std::string(frameName) + "." + name);
            // Its track: <name>Slot, or SlotN for SensitivityN.
            std::smatch m;
            const std::string trackName = std::regex_match(name, m, std::regex("Sensitivity(\\d+)"))
                                              ? "Slot" + m[1].str()
                                              : name + "Slot";
            const pugi::xml_node t = frame.find_child_by_attribute("Name", trackName.c_str());
            auto* view = dynamic_cast<toolkit::SliderObject*>(View(s.attribute("ID").as_int()));
            ASSERT_NE(view, nullptr);
            toolkit::BaseObject* track = t ? View(t.attribute("ID").as_int()) : nullptr;
            const plat::RectF v = view->GetRect();
            const bool horizontal = std::string(s.attribute("Orientation").value()) == "Horizontal";
            plat::RectF ends[2];
            for (double step : {-1.0, 1.0}) {
                view->StepBy(step);
                plat::headless::Pump();
                const plat::RectF thumb = view->CursorRect();
                auto inside = [&](const plat::RectF& r) {
                    return horizontal ? thumb.x >= r.x && thumb.x + thumb.width <= r.x + r.width
                                      : thumb.y >= r.y && thumb.y + thumb.height <= r.y + r.height;
                };
                EXPECT_TRUE(inside(v)) << "end " << step;
                if (track) {
                    EXPECT_TRUE(inside(track->GetRect())) << "end " << step;
                }
                ends[step > 0] = thumb;
            }
            // The travel is centred on the view, so the middle value sits mid-track: a slot
            // written as a size instead of its far edge stopped the thumb short of one end.
            const float before =
                horizontal ? std::min(ends[0].x, ends[1].x) - v.x : std::min(ends[0].y, ends[1].y) - v.y;
            const float after =
                horizontal
                    ? v.x + v.width - std::max(ends[0].x + ends[0].width, ends[1].x + ends[1].width)
                    : v.y + v.height - std::max(ends[0].y + ends[0].height, ends[1].y + ends[1].height);
            EXPECT_NEAR(before, after, 1.0f);
            ++checked;
        }
    }
    EXPECT_GT(checked, 60);
}

} // namespace
