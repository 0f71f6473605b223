// Every text of the equaliser frames holds its whole text inside its line at the design size,
// at one and a half times it and at the smallest window, in each view of the docked panel and
// of the floating editor: the frames and their fonts scale together, so nothing may be cut off,
// run as a marquee or leave its frame.
#include <gtest/gtest.h>

#include <string>

#include "app/panel_table.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "panels/eq/eq_settings_ui.h"
#include "platform/draw/text.h"
#include "resources/gui_ids.h"
#include "tests/support/panel_fixture.h"
#include "toolkit/frame/main_window_geometry.h"
#include "toolkit/views/text_line_object.h"

namespace eq_text_fit_test {

namespace {

namespace ui = ids::EqSettings;
namespace editor = ids::EqEditor;
constexpr int32_t kDocked = ui::kFrame;
constexpr int32_t kFloating = editor::kFrame;

class EqTextFitTest : public paneltest::PanelFixture {
protected:
    SetupModel& M() { return *App().GetModel(); }
    eqpanel::EqSettingsUI& Docked() {
        return *dynamic_cast<eqpanel::EqSettingsUI*>(App().Panel(app::kEqMain));
    }

    // Speakers on the first four outputs, every input in use, and the selected band at the
    // widest values its texts can show.
    void WidestValues() {
        AssignFrontSpeakers();
        M().sources[0]->available = 1;
        M().sources[0]->active = 1;
        M().sources[0]->switch3 = 0;
        for (int i = 0; i < InputEq::kInputs; ++i)
            M().sources[0]->inputs[i].used = 1;
        App().SetCurrentOutput(M().outputs[0]->speakerCode, 1);
        for (int memory : {0, 1})
            M().positions[0]->slots[memory].peq->sections[1].Set(2, 1, 19999.0, -14.9, -359.0, 15.9, 1999.0);
        Docked().Refresh();
        plat::headless::Pump();
        Click(kDocked + ui::Section1);
    }

    // Each shown text of the frame: its whole text in the line's own font inside the line,
    // standing still, and the line inside the frame. Returns how many were looked at.
    int ExpectTextsFit(int32_t frameId, const std::string& when) {
        toolkit::InterfaceUI* frame = Frame(frameId);
        EXPECT_NE(frame, nullptr);
        if (!frame || !frame->IsVisible())
            return 0;
        const plat::RectF area = frame->GetRect();
        int looked = 0;
        for (toolkit::BaseObject* child : frame->GetChildren()) {
            auto* line = dynamic_cast<toolkit::TextLineObject*>(child);
            if (!line || !line->IsVisible() || line->GetRecord().show == 0 || line->GetRecord().text.empty())
                continue;
            ++looked;
            const std::string text = Utf16ToUtf8(line->GetRecord().text);
            const plat::RectF r = line->GetRect();
            const plat::SizeF size = plat::MeasureText(text, line->CurrentFont(), 96);
            SCOPED_TRACE(::testing::Message()
                         << when << ", element 0x" << std::hex << line->GetId() << std::dec << " \"" << text
                         << "\" in " << r.width << " x " << r.height);
            EXPECT_LE(size.width, r.width);
            EXPECT_LE(size.height, r.height + 1);
            EXPECT_FALSE(line->IsScrolling());
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.Right(), area.width + 0.5f);
            EXPECT_LE(r.Bottom(), area.height + 0.5f);
        }
        return looked;
    }

    // Every view of both instances: input, master and output of an IIR and a FIR memory, the
    // strip mode, and the floating editor's views.
    void ExpectEveryViewFits(const std::string& size) {
        const struct {
            const char* what;
            int32_t view;
            int index, fir, strips;
        } layouts[] = {
            {"input", ui::ViewInput, 0, 0, 0},   {"master", ui::ViewMaster, 1, 0, 0},
            {"output", ui::ViewOutput, 2, 0, 0}, {"output, FIR memory", ui::ViewOutput, 2, 1, 0},
            {"strips", ui::ViewOutput, 2, 0, 1},
        };
        for (const auto& l : layouts) {
            M().bank->memories[0]->firMode = l.fir;
            Docked().Refresh();
            Click(kDocked + l.view);
            EXPECT_EQ(App().EqEditorState()[eqpanel::kView], l.index) << size << ", " << l.what;
            if (l.strips)
                Click(kDocked + ui::StripModeLevels);
            EXPECT_EQ(Docked().StripModeOn(), l.strips);
            EXPECT_GT(ExpectTextsFit(kDocked, size + ", docked " + l.what), 20);
            if (l.strips)
                Click(kDocked + ui::StripModeLevels);
        }
        M().bank->memories[0]->firMode = 0;
        Docked().Refresh();
        App().ShowEqEditor();
        plat::headless::Pump();
        EXPECT_TRUE(Visible(kFloating));
        for (const auto& [what, view] :
             {std::pair{"input", editor::ViewInput}, std::pair{"master", editor::ViewMaster},
              std::pair{"output", editor::ViewOutput}}) {
            Click(kFloating + view);
            EXPECT_GT(ExpectTextsFit(kFloating, size + ", floating " + what), 20);
        }
        // It lies over the docked panel, which the next size clicks again.
        Click(kFloating + editor::Close);
        EXPECT_FALSE(Visible(kFloating));
    }
};

struct WindowSize {
    const char* what;
    int32_t width, height;
    float scale; // of the frames against the design
};

class EqTextFitAtSize : public EqTextFitTest, public ::testing::WithParamInterface<WindowSize> {};

TEST_P(EqTextFitAtSize, EveryTextOfEveryViewFits) {
    const WindowSize size = GetParam();
    Start({.simulatedUnit = true});
    WidestValues();
    const float designWidth = Frame(kDocked)->GetRect().width;
    Resize(size.width, size.height);
    ASSERT_NEAR(Frame(kDocked)->GetRect().width / designWidth, size.scale, 0.03f)
        << "the frames did not scale";
    ExpectEveryViewFits(size.what);

    // The frames shown beside the panel (car map, outputs list, output gains, sources): their
    // captions ran as marquees in the smallest window, as the panel's did.
    int frames = 0;
    for (toolkit::InterfaceUI* frame : App().GetFrames())
        if (frame->IsVisible() && frame->GetId() != kDocked)
            frames += ExpectTextsFit(frame->GetId(), std::string(size.what) + ", beside") > 0;
    EXPECT_GE(frames, 5);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EqTextFitAtSize,
                         ::testing::Values(WindowSize{"design size", 1020, 600, 1.0f},
                                           WindowSize{"1.5 times", 1530, 900, 1.5f},
                                           WindowSize{"smallest window", toolkit::kMinWindowWidth,
                                                      toolkit::kMinWindowHeight, 720.0f / 1020.0f}),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return info.index == 0   ? std::string("Design")
                                    : info.index == 1 ? std::string("OneAndAHalf")
                                                      : std::string("Smallest");
                         });

} // namespace

} // namespace eq_text_fit_test
