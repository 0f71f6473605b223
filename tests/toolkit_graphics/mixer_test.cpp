// The mixer view and its controller on the headless display: pin layout, lanes, connection
// commands and selection, the pin highlight and the events it gives, pixels of a connection,
// and connections to blocks that cannot be placed.

#include "tests/toolkit_graphics/graphics_fixture.h"

#include <cmath>

#include "toolkit/controllers/mixer_ctrl.h"
#include "toolkit/views/mixer_object.h"

namespace mixer_test {

using namespace toolkit;
using namespace gfxtest;
using testgui::Log;
using testgui::Texts;

namespace {

// Two blocks of 100 pixels at (50, 50) .. (350, 250), four pins a side; pins 10 long with a
// radius of 4: a left pin spans x 50 .. 68, a right pin 331 .. 349.
const char* kMixer = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,0">
    <MixerBlock ID="50" lPxPos="50" tPxPos="50" rPxPos="350" bPxPos="250" NumBlock="2" BlockPosY="0,100"
        NumPinSx="4" NumPinDx="4" PinLength="10" PinRay="4" BlockHeight="100" LineWidth="1"
        BackColRGB="200,200,200" SelectedColorRGB="63,167,214"/>
    <MixerBlock ID="51" lPxPos="50" tPxPos="260" rPxPos="350" bPxPos="300" NumBlock="1" NumPinSx="2" NumPinDx="2"
        PinLength="10" PinRay="4" BlockHeight="40" BackColRGB="200,200,200"/>
  </Interface>
</quentaHD>)";

constexpr plat::Argb kBlack = 0xFF000000;

// The brightest pixel of the 3 x 3 square at (x, y): thin lines at fractional places share
// their ink between two rows or columns.
plat::Argb Brightest(const plat::Surface& s, int x, int y) {
    plat::Argb best = 0;
    int bestSum = -1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            plat::Argb c = s.ColorAt(x + dx, y + dy);
            int sum = plat::RedOf(c) + plat::GreenOf(c) + plat::BlueOf(c);
            if (sum > bestSum) {
                bestSum = sum;
                best = c;
            }
        }
    return best;
}
// Grey ink of the back colour, at least about half covered.
bool GreyInk(const plat::Surface& s, int x, int y) {
    plat::Argb c = Brightest(s, x, y);
    return plat::RedOf(c) > 0x50 && plat::RedOf(c) == plat::GreenOf(c) && plat::GreenOf(c) == plat::BlueOf(c);
}
bool AccentInk(const plat::Surface& s, int x, int y) {
    plat::Argb c = Brightest(s, x, y);
    return plat::BlueOf(c) > 0x80 && plat::RedOf(c) < plat::BlueOf(c) / 2;
}

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
        gui = std::make_unique<GraphicsGui>(kMixer);
        ASSERT_EQ(gui->status, 0);
        mixer = gui->Controller<MixerCtrl>(50, kElementMixerBlock);
        view = gui->Find<MixerObject>(50);
        ASSERT_TRUE(mixer && view);
    }
    void TearDown() override {
        mixer.reset();
        gui.reset();
    }
    void ActivateAll() {
        for (int32_t b = 0; b < 2; ++b)
            for (int32_t side = 0; side < 2; ++side)
                mixer->SetPinActive(b, -1, 1, side, 0);
    }
    void Paint() { gui->Frame(1)->InvalidateArea(nullptr, 1); }

    std::unique_ptr<GraphicsGui> gui;
    std::unique_ptr<MixerCtrl> mixer;
    MixerObject* view = nullptr;
};

} // namespace

TEST_F(MixerTest, ActivePinsTakeThePlacesFromTheTopInactiveOnesNone) {
    mixer->SetPinActive(0, 1, 1, 0, 0);
    mixer->SetPinActive(0, 3, 1, 0, 0);
    Paint();
    // Spacing (100 - 8) / 5 = 18.4; the first centre 4 + 18.4 below the block's top.
    float x, y;
    mixer->GetPinPoint(0, 0, 1, &x, &y);
    EXPECT_FLOAT_EQ(x, 50.0f);
    EXPECT_NEAR(y, 72.4f, 0.01);
    mixer->GetPinPoint(0, 0, 3, &x, &y);
    EXPECT_NEAR(y, 90.8f, 0.01);
    float inner[2] = {0, 0};
    mixer->GetPinInnerPoint(0, 3, 0, inner);
    EXPECT_FLOAT_EQ(inner[0], 68.0f);
    EXPECT_EQ(mixer->IsPinActive(0, 3, 0), 1);
    EXPECT_EQ(mixer->IsPinActive(0, 0, 0), 0);
    EXPECT_EQ(mixer->IsPinActive(0, 3, 7), 0) << "another side value";
    EXPECT_TRUE(GreyInk(gui->Buffer(), 55, 72)) << "the stem";
    EXPECT_TRUE(PixelIs(gui->Buffer(), 55, 63, kBlack)) << "no inactive pin above it";
}

TEST_F(MixerTest, ConnectionsTakeTheLaneOfTheirSourceBlock) {
    ActivateAll();
    mixer->SetConnection(0, 0, 0, 1, 1);
    mixer->SetConnection(0, 1, 1, 2, 1);
    mixer->SetConnection(1, 0, 0, 3, 1);
    Paint();
    // Pins from x 68 to 331: step 263 / 7; two source blocks, ranks 0 and 1.
    float f = 263.0f / 7, mid = (68.0f + 331.0f) / 2;
    EXPECT_NEAR(view->GetLaneX(0), mid - f, 0.01);
    EXPECT_NEAR(view->GetLaneX(1), mid - f, 0.01) << "same block, same lane";
    EXPECT_NEAR(view->GetLaneX(2), mid, 0.01);
    // The vertical segment of the connection from block 1 up to block 0 lies on its lane.
    int lane = static_cast<int>(std::lround(mid));
    EXPECT_TRUE(GreyInk(gui->Buffer(), lane, 150));
    EXPECT_TRUE(PixelIs(gui->Buffer(), lane + 10, 150, kBlack));
    // A connected pin's circle is filled.
    EXPECT_TRUE(GreyInk(gui->Buffer(), 64, 72));
}

TEST_F(MixerTest, ConnectionCommandsAddRemoveFindAndSelect) {
    ActivateAll();
    mixer->SetConnection(0, 0, 1, 2, 1);
    mixer->SetConnection(0, 0, 1, 2, 1);
    EXPECT_EQ(view->GetConnections().size(), 2u) << "no duplicate check";
    EXPECT_EQ(mixer->IsConnected(0, 0, 1, 2), 1);
    mixer->SetConnection(0, 0, 1, 2, 0);
    EXPECT_EQ(view->GetConnections().size(), 1u);
    EXPECT_EQ(mixer->IsConnected(0, 0, 1, 2), 1);
    EXPECT_EQ(mixer->IsConnected(0, 1, 1, 2), 0);

    mixer->SetConnection(0, 0, 0, 3, 1);
    mixer->SetConnection(1, 1, 1, 2, 1);
    mixer->SelectPinConnections(0, 0, 0); // both from left pin (0, 0)
    auto selected = [&] {
        std::vector<int32_t> s;
        for (const MixerConnection& c : view->GetConnections())
            s.push_back(c.spare);
        return s;
    };
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 1, 0}));
    mixer->SelectPinConnections(0, 0, 0);
    EXPECT_EQ(selected(), (std::vector<int32_t>{0, 0, 0}));
    mixer->SelectPinConnections(1, 2, 1); // ends at right pin (1, 2)
    EXPECT_EQ(selected(), (std::vector<int32_t>{1, 0, 1}));
    Paint();

    MixerConnectionList list;
    list.AddTail(MixerConnection{1, 3, 0, 0, 1});
    mixer->SetConnections(list);
    ASSERT_EQ(view->GetConnections().size(), 1u);
    EXPECT_EQ(view->GetConnections()[0].spare, 1) << "selected flags come along";
}

TEST_F(MixerTest, ThePinUnderThePointerIsHighlightedAndReported) {
    ActivateAll();
    mixer->SetConnection(0, 0, 1, 2, 1);
    mixer->SelectPinConnections(0, 0, 0);
    Paint();
    Log().Clear();
    float x, y;
    mixer->GetPinPoint(0, 0, 2, &x, &y);
    auto py = static_cast<int32_t>(y);
    view->OnMouseMove(60, py + 3, 0);
    int32_t block, pin;
    view->GetHighlight(0, &block, &pin);
    EXPECT_EQ(block, 0);
    EXPECT_EQ(pin, 2);
    EXPECT_TRUE(AccentInk(gui->Buffer(), 55, py)) << "drawn in the highlight colour";
    view->OnLButtonDown(60, py, plat::mk::LButton);
    view->OnMouseMove(200, 150, plat::mk::LButton);
    view->GetHighlight(0, &block, &pin);
    EXPECT_EQ(pin, 2) << "moving off with the button held keeps it";
    view->OnLButtonUp(60, py, 0);
    view->OnLButtonDblClk(60, py, 0);
    view->OnMouseMove(200, 150, 0);
    view->GetHighlight(0, &block, &pin);
    EXPECT_EQ(pin, -1);
    EXPECT_EQ(Texts(Log().Take(), {"host.OnMixerPin"}),
              (std::vector<std::string>{"host.OnMixerPin#50(0,2,0,60," + std::to_string(py) + ",1,0)",
                                        "host.OnMixerPin#50(0,2,0,60," + std::to_string(py) + ",0,0)",
                                        "host.OnMixerPin#50(0,2,0,60," + std::to_string(py) + ",1,1)"}));
    EXPECT_EQ(view->GetConnections()[0].spare, 1) << "a press on a pin leaves the selection";
    view->OnLButtonDown(200, 150, plat::mk::LButton);
    EXPECT_EQ(view->GetConnections()[0].spare, 0) << "a press on empty space deselects";
}

TEST_F(MixerTest, ConnectionsToBlocksThatCannotBePlacedDrawNothing) {
    // Two blocks: the block above the first lies one pitch above block 0.
    ActivateAll();
    mixer->SetConnection(-1, 0, 1, 0, 1);
    mixer->SetConnection(0, 9, 1, 0, 1); // no such pin
    Paint();
    EXPECT_FALSE(std::isnan(view->GetLaneX(0)));
    EXPECT_TRUE(std::isnan(view->GetLaneX(1)));

    // One block: no pitch to measure, so connections beyond it draw nothing.
    auto single = gui->Controller<MixerCtrl>(51, kElementMixerBlock);
    auto* one = gui->Find<MixerObject>(51);
    single->SetPinActive(0, -1, 1, 0, 0);
    single->SetPinActive(0, -1, 1, 1, 0);
    single->SetConnection(-1, 0, 0, 1, 1);
    single->SetConnection(0, 0, 5, 1, 1);
    single->SetConnection(0, 0, 0, 1, 1);
    single->SelectPinConnections(0, 0, 0);
    single->SelectPinConnections(-1, 0, 0);
    Paint();
    EXPECT_TRUE(std::isnan(one->GetLaneX(0)));
    EXPECT_TRUE(std::isnan(one->GetLaneX(1)));
    EXPECT_FALSE(std::isnan(one->GetLaneX(2)));
}

} // namespace mixer_test
