// The link-bus page through the panel fixture: a slot beside each used output's speaker,
// partners toggled together, select all, and what leaving does: in the link-bus wizard a new
// link or an unlink asks for the unit to be finalized and then applies the flags; twin units
// keep each side's own flags.

#include "app/message_box_ui.h"
#include "tests/wizards/wizard_fixture.h"

namespace wizardtest {
namespace link_bus_page_test {
namespace {

namespace ui = ids::WizardSelectVarnet;
constexpr int32_t V = ui::kFrame, kIcon = V + 0x100, kSlot = V + 0x200;

struct Output {
    int group, role, flag;
};

class LinkBusTest : public WizardFixture {
protected:
    // The live outputs, in order; every other output unused.
    void SetOutputs(std::initializer_list<Output> outputs) {
        SetupModel& m = *App().GetModel();
        for (auto& o : m.outputs)
            o->ResetAssignment();
        size_t c = 0;
        for (const Output& o : outputs) {
            OutputChannel& out = *m.outputs[c++];
            out.used = 1;
            out.group = o.group;
            out.role = o.role;
            out.speakerCode = 0x1200 + o.group + o.role;
            out.channelNumber = static_cast<int>(c);
            out.channelFlag = o.flag;
        }
    }
    int LiveFlag(size_t output) { return App().GetModel()->outputs[output]->channelFlag; }
    int WizardFlag(size_t output) { return App().GetModel()->configOutputs[output]->channelFlag; }
    void StartLinkBus() {
        App().StartVarnetWizard();
        plat::headless::Pump();
        ASSERT_EQ(OpenId(), V);
    }
};

TEST_F(LinkBusTest, SlotsBesideTheSpeakersToggleWithTheirPartners) {
    Start({.simulatedUnit = true});
    // Front woofers, centre tweeter (linked) and woofer, a subwoofer.
    SetOutputs({{0, 20, 0}, {32, 20, 0}, {128, 1, 1}, {128, 20, 0}, {160, 24, 0}});
    StartLinkBus();
    const auto* page = dynamic_cast<const app::KitPanel*>(App().Page(app::kSelectVarnetPage));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(BoundControlsHaveElements(page->GetKit()));
    for (int slotByte : {0x00, 0x21, 0x80, 0x81, 0xA0})
        EXPECT_TRUE(Visible(kSlot + slotByte)) << slotByte;
    for (int slotByte : {0x02, 0x23, 0xA1, 0xC0})
        EXPECT_FALSE(Visible(kSlot + slotByte)) << slotByte;
    EXPECT_FALSE(Visible(V + ui::TwinUnit1));
    // An even slot sits left of its speaker, an odd one right of it.
    const plat::RectF left = View(kSlot + 0x00)->GetRect(), leftIcon = View(kIcon + 20)->GetRect();
    EXPECT_EQ(left.x + left.width + 5, leftIcon.x);
    EXPECT_EQ(left.y + left.height / 2, leftIcon.y + leftIcon.height / 2);
    EXPECT_GT(View(kSlot + 0x21)->GetRect().x, View(kIcon + 52)->GetRect().x);
    // The centre woofer comes first in its group: it takes the right slot.
    EXPECT_GT(View(kSlot + 0x81)->GetRect().x, View(kIcon + 148)->GetRect().x);
    EXPECT_EQ(State(kSlot + 0x80), 1);
    EXPECT_EQ(State(kSlot + 0x81), 0);

    // The front pair toggles together; the centre pair flips, so different stays different.
    Click(kSlot + 0x00);
    EXPECT_EQ(State(kSlot + 0x00), 1);
    EXPECT_EQ(State(kSlot + 0x21), 1);
    Click(kSlot + 0x81);
    EXPECT_EQ(State(kSlot + 0x81), 1);
    EXPECT_EQ(State(kSlot + 0x80), 0);
    EXPECT_EQ(State(V + ui::SelectAll), 0);
    // Select all never deselects.
    Click(V + ui::SelectAllCaption);
    for (int slotByte : {0x00, 0x21, 0x80, 0x81, 0xA0})
        EXPECT_EQ(State(kSlot + slotByte), 1) << slotByte;
    EXPECT_EQ(State(V + ui::SelectAll), 1);
    Click(V + ui::SelectAll);
    EXPECT_EQ(State(kSlot + 0x00), 1);

    // A new link asks for the unit to be finalized and restarted; the answer applies the flags.
    ClickOnPage(app::kWizardFinish);
    EXPECT_EQ(OpenId(), V);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), 100);
    Click(app::MessageBoxUI::kOk);
    EXPECT_EQ(OpenId(), 0);
    EXPECT_TRUE(plat::IsWindowVisible(App().GetHwnd()));
    for (size_t o = 0; o < 5; ++o)
        EXPECT_EQ(LiveFlag(o), 1) << o;
}

TEST_F(LinkBusTest, OnlyUnlinkingAsksToFinalizeAndNoChangeLeavesQuietly) {
    Start();
    SetOutputs({{0, 20, 1}, {32, 20, 1}, {160, 24, 1}});
    StartLinkBus();
    Click(kSlot + 0x00);
    EXPECT_EQ(State(kSlot + 0x21), 0);
    ClickOnPage(app::kWizardFinish);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), 99);
    Click(app::MessageBoxUI::kOk);
    EXPECT_EQ(OpenId(), 0);
    EXPECT_EQ(LiveFlag(0), 0);
    EXPECT_EQ(LiveFlag(1), 0);
    EXPECT_EQ(LiveFlag(2), 1);

    // The next run starts from the outputs; a toggle undone is no change.
    const size_t shown = Messages().size();
    StartLinkBus();
    EXPECT_EQ(State(kSlot + 0x00), 0);
    EXPECT_EQ(State(kSlot + 0xA0), 1);
    Click(kSlot + 0xA0);
    Click(kSlot + 0xA0);
    ClickOnPage(app::kWizardFinish);
    EXPECT_EQ(Messages().size(), shown);
    EXPECT_EQ(OpenId(), 0);
}

TEST_F(LinkBusTest, ACancelledVisitIsNotKeptForTheNextRun) {
    Start();
    SetOutputs({{0, 20, 0}, {32, 20, 0}});
    // A visit in the I/O wizard, which the window's close then cancels.
    StartWizard(0);
    EnterPage(V);
    Click(kSlot + 0x00);
    plat::SendMessage(Page(V)->GetWindowHandle(), plat::wm::SysCommand, plat::sc::Close, 0);
    plat::headless::Pump();
    ASSERT_EQ(OpenId(), 0);
    EXPECT_EQ(LiveFlag(0), 0);
    // The link-bus wizard starts from the outputs: nothing to finalize.
    StartLinkBus();
    EXPECT_EQ(State(kSlot + 0x00), 0);
    ClickOnPage(app::kWizardFinish);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(OpenId(), 0);
}

TEST_F(LinkBusTest, TwinUnitsKeepEachSidesOwnFlags) {
    Start();
    App().GetModel()->swMode = 3;
    MemoryBank& bank = *App().GetModel()->bank;
    bank.twinLinkA = 1;
    bank.twinLinkB = 2;
    // The right woofer linked and the left one not; split subwoofers, the first linked.
    SetOutputs({{0, 20, 0}, {32, 20, 1}, {160, 23, 1}, {160, 25, 0}});
    StartLinkBus();
    EXPECT_TRUE(Visible(V + ui::TwinUnit1));
    EXPECT_TRUE(Visible(V + ui::TwinUnit2Caption));
    EXPECT_TRUE(Visible(V + ui::TwinCentre2));
    EXPECT_FALSE(Visible(V + ui::TwinCentre1));
    EXPECT_TRUE(Visible(V + ui::TwinSubSplit));
    EXPECT_FALSE(Visible(V + ui::TwinSub1));
    EXPECT_EQ(State(kSlot + 0x00), 0);
    EXPECT_EQ(State(kSlot + 0x21), 1);
    EXPECT_EQ(State(kSlot + 0xA0), 1);
    EXPECT_EQ(State(kSlot + 0xA1), 0);
    // Each slot alone.
    Click(kSlot + 0x00);
    EXPECT_EQ(State(kSlot + 0x21), 1);
    Click(kSlot + 0xA0);
    EXPECT_EQ(State(kSlot + 0xA1), 0);
    Click(kSlot + 0x00);
    Click(kSlot + 0xA0);
    // Nothing changed: no question, and the right side stays linked.
    ClickOnPage(app::kWizardFinish);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(OpenId(), 0);
    EXPECT_EQ(LiveFlag(1), 1);
    EXPECT_EQ(LiveFlag(2), 1);
}

TEST_F(LinkBusTest, OtherWizardsCarryTheFlagsSilently) {
    Start();
    SetOutputs({{0, 20, 0}, {32, 20, 0}});
    StartWizard(0);
    EnterPage(V);
    Click(kSlot + 0x21);
    EXPECT_EQ(State(kSlot + 0x00), 1);
    ClickOnPage(app::kWizardNext);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(OpenId(), kClosing);
    EXPECT_EQ(WizardFlag(0), 1);
    EXPECT_EQ(WizardFlag(1), 1);
    EXPECT_EQ(LiveFlag(0), 0);
}

} // namespace
} // namespace link_bus_page_test
} // namespace wizardtest
