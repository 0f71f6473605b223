// The master-input page: which speaker signal each input channel of the MASTER source carries,
// chosen on a car picture. A chosen position shows its channel number with steps beside its
// speaker; the result is the source type's input table of the wizard copy.

#include "app/speaker_icon_map.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"
#include "wizards/setup_tables.h"
#include "wizards/wizard_pages.h"

#include <cstdio>
#include <memory>

namespace app::wizard {
namespace {

// Lets the user assign input channels to speaker positions and keeps the result in an
// InputAssignment until the page is left. OnOpen loads the channel table into it, clicks and steps
// change it, and OnLeave stores it back unless two positions share a channel. Layout decides which
// positions are offered and where their controls sit, and RefreshNext must follow each change,
// because it marks duplicates and enables Next. The input mode held in type_ steers the page: 1
// adds the full-range and power-on controls, and 2 locks the choice and makes Next jump ahead.
constexpr int kMessageTooManyInputs = 97;
// Per position code: the speaker icon, the box, plus, minus and the channel number.
constexpr int32_t kIcons = ids::WizardMasterInput::Speaker0, kBoxes = 0x200, kPluses = 0x300,
                  kMinuses = 0x400, kNumbers = 0x500;
// The red part of a colour is in the lowest byte, so 255 is plain red.
constexpr int32_t kNumberColour = 0xE8E8E8, kDuplicateColour = 255;
constexpr float kGap = 5.0f;
// Controls are addressed as range start plus position code, so the resource ids must run in step
// with the codes. One id of each range is checked at compile time.
static_assert(ids::WizardMasterInput::Speaker20 == kIcons + 20 &&
              ids::WizardMasterInput::Box14 == kBoxes + 14 &&
              ids::WizardMasterInput::Plus14 == kPluses + 14 &&
              ids::WizardMasterInput::Minus14 == kMinuses + 14 &&
              ids::WizardMasterInput::Number14 == kNumbers + 14);

// A position goes by two numbers: its code, which forms control ids, and its index in
// kInputPositionTable, which positions_ and assignment_ use. PositionOfCode turns the first into
// the second and gives a negative value for a code without a position.
class MasterInputPage : public KitPage, public WizardPageService {
public:
    MasterInputPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        plat::PointF anchors[8];
        CarAnchors(GetSize(), DrawingScale(), anchors);
        icons_ = MakeCarIcons(*this, anchors);
        warning_ = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardMasterInput::DuplicateWarning);
        warningText_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardMasterInput::DuplicateWarningText);
        powerOn_ = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardMasterInput::PowerOnHiLevel);
        powerOnCaption_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardMasterInput::PowerOnHiLevelCaption);
        powerOnCaption_->SetText(application->LabelText(68));
        mainInput_[0] = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardMasterInput::MainInputMaster);
        mainInput_[1] = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardMasterInput::MainInputOptical);
        Kit().Add<toolkit::TextLineCtrl>(ids::WizardMasterInput::MainInputMasterCaption);
        Kit().Add<toolkit::TextLineCtrl>(ids::WizardMasterInput::MainInputOpticalCaption);
        groupsTitle_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardMasterInput::GroupsTitle);
        for (int g = 0; g < 5; ++g) {
            fullRange_[g] = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardMasterInput::FullRangeN[g]);
            fullRangeCaptions_[g] =
                Kit().Add<toolkit::TextLineCtrl>(ids::WizardMasterInput::FullRangeNCaption[g]);
        }
        for (int p = 0; p < kInputPositions; ++p) {
            const int code = kInputPositionTable[static_cast<size_t>(p)].code;
            Position& c = positions_[static_cast<size_t>(p)];
            c.box = Kit().Add<toolkit::MultiStateCtrl>(kBoxes + code);
            c.plus = Kit().Add<toolkit::MultiStateCtrl>(kPluses + code);
            c.minus = Kit().Add<toolkit::MultiStateCtrl>(kMinuses + code);
            c.number = Kit().Add<toolkit::TextLineCtrl>(kNumbers + code);
        }

        // CodeAt gives a full control id while Click expects an offset, so the base is taken off.
        // The handler subtracts the id of the first icon instead, which leaves the position code.
        for (int i = 0; i < SpeakerIconMap::kIcons; ++i)
            Kit().Click(icons_->CodeAt(i) - Kit().Base(), 1,
                        [this](const ControlEvent& e) { ClickIcon(e.id - Kit().Id(kIcons)); });
        Kit().Click(ids::WizardMasterInput::FullRangeN.first, ids::WizardMasterInput::FullRangeN.count,
                    [this](const ControlEvent& e) { ClickFullRange(e.index); });
        Kit().Click(ids::WizardMasterInput::PowerOnHiLevel, 1,
                    [this](const ControlEvent&) { TogglePowerOn(); });
        // Two channels leave nothing to step.
        const ButtonOptions steps{
            .accept = [this](const ControlEvent& e) { return type_ != 2 && TakesButtonEvent(e); }};
        for (int p = 0; p < kInputPositions; ++p) {
            const int code = kInputPositionTable[static_cast<size_t>(p)].code;
            for (const bool minus : {false, true})
                Kit().Button((minus ? kMinuses : kPluses) + code, 1,
                             [this, code, minus](const ControlEvent&) {
                                 // The step works on a pair, so all assigned numbers are written
                                 // again and not just the one beside the button. Duplicates are
                                 // judged last, from the new channels.
                                 assignment_.StepPair(code, minus);
                                 ShowNumbers();
                                 RefreshNext();
                             },
                             steps);
        }
        // The main input chosen already (state 2 and up) takes no press.
        for (int flag = 0; flag < 2; ++flag)
            Kit().Button(
                flag ? ids::WizardMasterInput::MainInputOptical : ids::WizardMasterInput::MainInputMaster, 1,
                [this, flag](const ControlEvent&) {
                    // Written to the configuration at the press; it does not wait for OnLeave as
                    // the channel table does.
                    application_->GetModel()->configBank->secondE8Flag = flag;
                    RefreshInputMode();
                },
                {.caption = flag ? ids::WizardMasterInput::MainInputOpticalCaption
                                 : ids::WizardMasterInput::MainInputMasterCaption,
                 .accept = [this, flag](const ControlEvent& e) {
                     // RefreshInputMode gives the chosen input state 3 and the other 0, so a press
                     // on the chosen one is refused here.
                     return mainInput_[flag]->GetState() < 2 && TakesButtonEvent(e);
                 }});
    }

    void OnOpen() override {
        Quenta2App& app = *application_;
        InputEq& master = Master(app);
        type_ = master.inputMode;
        // Layout reads the full-range choice back from these buttons, so they must be set before
        // it runs.
        RefreshGroupButtons();
        int* table = nullptr;
        const int count = app.GetInputChannels(&table);
        // A fresh assignment replaces the one from the last visit. If there is no table, it simply
        // stays unloaded.
        assignment_ = InputAssignment(count, type_ == 1);
        if (table)
            assignment_.Load(table, count);
        warning_->SetVisible(0);
        warningText_->SetVisible(0);
        warning_->SetState(MainInputFlag());
        powerOn_->SetVisible(type_ == 1);
        powerOnCaption_->SetVisible(type_ == 1);
        if (type_ == 1)
            powerOn_->SetState(master.hiLevelPowerOn);
        RefreshInputMode();
        Layout();
        // Comes after Layout, which may clear the surround channels and puts all numbers back to
        // the normal colour.
        RefreshNext();
    }

    void OnLeave() override {
        // A table with two positions on one channel is never stored.
        if (warning_->IsVisible())
            return;
        int* table = nullptr;
        const int count = application_->GetInputChannels(&table);
        if (table)
            assignment_.Store(table, count);
    }

    int SetDone(int skipped) override {
        KitPage::SetDone(skipped);
        Quenta2App& app = *application_;
        const MemoryBank& bank = *app.GetModel()->configBank;
        // The limits hold for analysis mode with firMode set on the current memory. One count is
        // checked against the channel list's size and the other against 8, so nine on the second
        // count bring the message. Returning 0 makes GoNext below stay on the page.
        if (AnalysisMode(app) && bank.memories[app.GetCurrentMemory()]->firMode &&
            (assignment_.CountAssigned(true) > app.GetChannelListSize(1) ||
             assignment_.CountAssigned(false) > 8)) {
            app.ShowMessage(kMessageTooManyInputs, kIconWarning, 0, app.MessageText(kMessageTooManyInputs));
            return 0;
        }
        app.SendSourceConfiguration(1);
        return KitPage::SetDone(skipped);
    }

private:
    // Plain pointers to controls that the kit added; this page does not delete them.
    struct Position {
        toolkit::MultiStateCtrl *box, *plus, *minus;
        toolkit::TextLineCtrl* number;
    };

    int MainInputFlag() const { return application_->GetModel()->configBank->secondE8Flag; }
    // Can be null when the icon map has no control for the code, so callers test the result.
    toolkit::ObjectCtrl* Icon(int code) const { return icons_->ControlOfCode(Kit().Id(kIcons) + code); }

    void RefreshGroupButtons() {
        const InputEq& master = Master(*application_);
        for (int g = 0; g < 5; ++g) {
            // Outside mode 1 the buttons are hidden but still set to 1, because Layout reads them
            // in any mode. In mode 1 a group is on when its number occurs in table12: with 0 and 1
            // in the table, the first two buttons are on and the other three off.
            int full = 1;
            if (type_ == 1)
                full = std::find(std::begin(master.table12), std::end(master.table12), g) !=
                       std::end(master.table12);
            fullRange_[g]->SetState(full);
            fullRange_[g]->SetVisible(type_ == 1);
            fullRangeCaptions_[g]->SetVisible(type_ == 1);
        }
        groupsTitle_->SetVisible(type_ == 1);
    }

    void RefreshInputMode() {
        Quenta2App& app = *application_;
        const int flag = MainInputFlag();
        // Compared as unsigned, a negative build counts as new enough: -1 becomes 4294967295.
        // Builds that are too old show the master input as chosen and cannot pick the optical one.
        if (static_cast<unsigned>(app.UnitFirmwareBuild(-1)) <
            static_cast<unsigned>(app.MinFirmwareBuild(device::feature::kMainInput, -1))) {
            mainInput_[0]->SetState(3);
            mainInput_[1]->SetEnabled(0);
        } else {
            mainInput_[1]->SetEnabled(1);
            mainInput_[0]->SetState(flag == 0 ? 3 : 0);
            mainInput_[1]->SetState(flag == 1 ? 3 : 0);
        }
        // The warning picture has a state per main input, so it follows the flag even while
        // hidden.
        warning_->SetState(flag);
    }

    // Rebuilds the whole picture from the group buttons, the mode and the assignment. Callers run
    // RefreshNext afterwards, since the number colours are reset here.
    void Layout() {
        int fullRange[5];
        for (int g = 0; g < 5; ++g)
            fullRange[g] = fullRange_[g]->GetState();
        const bool analysis = AnalysisMode(*application_);
        offered_ = OfferedCodes(fullRange, type_, analysis);
        // The surround is measured only in analysis mode. Other positions the picture does not
        // show keep their channels: the stored table is the unit's, not this page's.
        if (!analysis && type_ != 2)
            for (int p : {kSurroundLeftPosition, kSurroundRightPosition})
                assignment_.Clear(p);
        // Everything is hidden and then placed anew, so drawing is held until the end to keep the
        // half-built picture off the screen.
        SetRedrawLock(1);
        icons_->HideAll();
        for (const Position& c : positions_) {
            for (toolkit::ObjectCtrl* part :
                 {static_cast<toolkit::ObjectCtrl*>(c.box), static_cast<toolkit::ObjectCtrl*>(c.plus),
                  static_cast<toolkit::ObjectCtrl*>(c.minus), static_cast<toolkit::ObjectCtrl*>(c.number)})
                part->SetVisible(0);
            c.number->SetTextColor(kNumberColour);
        }
        std::vector<int32_t> ids;
        for (int code : offered_)
            ids.push_back(Kit().Id(kIcons) + code);
        // The icons must be arranged before the loop below, which places each box from its icon's
        // final rectangle.
        icons_->ArrangeGroups(ids.data(), nullptr, static_cast<int>(ids.size()));
        const float s = DrawingScale();
        for (int code : offered_) {
            toolkit::ObjectCtrl* icon = Icon(code);
            if (!icon)
                continue;
            icon->SetEnable(1);
            icon->SetState(0);
            icon->SetVisible(1);
            // The index is used unchecked, so each code from OfferedCodes must have an entry in
            // the position table.
            const Position& c = positions_[static_cast<size_t>(PositionOfCode(code))];
            const plat::RectF r = icon->GetRect(0);
            const plat::SizeF box = c.box->GetSize();
            // Centres the box on the icon: with an icon 40 high and a box 20 high, the box starts
            // 10 below the icon's top.
            const float y = r.y + (r.height - box.height) / 2;
            const int group = code & 0xE0;
            // The top three bits of a code give its group, and the groups named here get their
            // controls to the right of the icon. Code 148 belongs to group 128, which otherwise
            // goes left, so it is listed singly.
            if (group == 32 || group == 96 || group == 224 || code == 148 || group == 160) {
                const float x = r.x + r.width + kGap;
                c.box->Move(x, y);
                c.plus->Move(x + 17 * s, y);
                c.minus->Move(x + 17 * s, y + 10 * s);
                c.number->Move(x, y + 2 * s);
            } else {
                // On the left the box ends kGap before the icon. The offsets inside the box are
                // scaled with the drawing, while kGap is not.
                const float x = r.x - (kGap + box.width);
                c.box->Move(x, y);
                c.plus->Move(x + 47 * s, y);
                c.minus->Move(x + 47 * s, y + 10 * s);
                c.number->Move(x + 63 * s, y + 2 * s);
            }
            c.number->SetText(u"");
        }
        // An assigned position that is not offered stays hidden but keeps its channel, and OnLeave
        // stores it with the rest.
        for (int p = 0; p < kInputPositions; ++p)
            if (assignment_.ChannelOf(p) >= 0 && Offered(p))
                ShowPosition(p, true);
        SetRedrawLock(0);
    }

    bool Offered(int position) const {
        return std::find(offered_.begin(), offered_.end(),
                         kInputPositionTable[static_cast<size_t>(position)].code) != offered_.end();
    }

    void ShowPosition(int position, bool on) {
        const int code = kInputPositionTable[static_cast<size_t>(position)].code;
        if (toolkit::ObjectCtrl* icon = Icon(code))
            icon->SetState(on ? 1 : 0);
        const Position& c = positions_[static_cast<size_t>(position)];
        for (toolkit::ObjectCtrl* part :
             {static_cast<toolkit::ObjectCtrl*>(c.box), static_cast<toolkit::ObjectCtrl*>(c.plus),
              static_cast<toolkit::ObjectCtrl*>(c.minus), static_cast<toolkit::ObjectCtrl*>(c.number)})
            part->SetVisible(on ? 1 : 0);
        if (on)
            ShowNumber(position);
    }
    void ShowNumber(int position) {
        char text[16];
        // Channels count from 0 inside and from 1 on screen, so channel 0 reads "1". An unassigned
        // position holds a negative channel and must not get here; ShowNumbers and the callers of
        // ShowPosition test for that.
        std::snprintf(text, sizeof text, "%d", assignment_.ChannelOf(position) + 1);
        positions_[static_cast<size_t>(position)].number->SetText(Utf8ToUtf16(text));
    }
    void ShowNumbers() {
        for (int p = 0; p < kInputPositions; ++p)
            if (assignment_.ChannelOf(p) >= 0)
                ShowNumber(p);
    }

    // Duplicates in red with the warning, Next only without them and with both front sides.
    void RefreshNext() {
        // Works from the assignment alone, so it can run after any change. One duplicate is enough
        // to show the warning, which blocks Next here and the storing in OnLeave.
        const auto twice = assignment_.Duplicates();
        bool any = false;
        for (int p = 0; p < kInputPositions; ++p) {
            positions_[static_cast<size_t>(p)].number->SetTextColor(
                twice[static_cast<size_t>(p)] ? kDuplicateColour : kNumberColour);
            any = any || twice[static_cast<size_t>(p)];
        }
        warning_->SetVisible(any);
        warningText_->SetVisible(any);
        EnableNext(!any && assignment_.FrontsAssigned());
    }

    void ClickIcon(int code) {
        const int position = PositionOfCode(code);
        toolkit::ObjectCtrl* icon = Icon(code);
        // The mode with two channels takes no changes, and an icon without a position or a control
        // is ignored.
        if (!IsOpen() || type_ == 2 || position < 0 || !icon)
            return;
        const int mirror = PositionOfCode(MirrorCode(code));
        if (icon->GetState() != 0) {
            // Switching off frees the mirrored position too, so left and right go together. A
            // negative mirror means there is no partner.
            for (int p : {position, mirror})
                if (p >= 0) {
                    assignment_.Clear(p);
                    ShowPosition(p, false);
                }
        } else {
            SetRedrawLock(1);
            assignment_.TakeFreeChannels(code);
            // A position may still have no channel after this, for instance when none was free; it
            // is then shown as off.
            for (int p : {position, mirror})
                if (p >= 0)
                    ShowPosition(p, assignment_.ChannelOf(p) >= 0);
            SetRedrawLock(0);
        }
        RefreshNext();
    }

    void ClickFullRange(int group) {
        if (!IsOpen() || type_ == 2)
            return;
        const int state = fullRange_[group]->GetState() ? 0 : 1;
        // Groups 0 and 1 are partners, as are 2 and 3, and group 4 stands alone. A click on group
        // 2 gives 2 and 3 the same new state, even if they differed before.
        const int mirror = group == 0 ? 1 : group == 1 ? 0 : group == 2 ? 3 : group == 3 ? 2 : -1;
        for (int g : {group, mirror}) {
            if (g < 0)
                continue;
            fullRange_[g]->SetState(state);
            // The offered positions change with the button, so the channels are released first;
            // otherwise one could stay on a position that is no longer shown.
            for (int p : PositionsOfGroup(g))
                assignment_.Clear(p);
        }
        Layout();
        RefreshNext();
    }

    void TogglePowerOn() {
        if (!IsOpen() || type_ == 2)
            return;
        InputEq& master = Master(*application_);
        // Goes straight into the master input's record, and any value other than 0 turns to 0.
        master.hiLevelPowerOn = master.hiLevelPowerOn ? 0 : 1;
        powerOn_->SetState(master.hiLevelPowerOn);
    }

    // Two channels leave nothing to choose: Next passes over the steps that need the master
    // input's levels and goes on to the automatic input switch or the speakers.
    void GoNext() override {
        if (type_ != 2) {
            KitPage::GoNext();
            return;
        }
        Quenta2App& app = *application_;
        app.SendSourceConfiguration(1);
        // This route bypasses KitPage::GoNext, so it has to store the table and ask SetDone itself
        // before moving.
        OnLeave();
        if (!SetDone(0))
            return;
        GenericWizardPageUI* target =
            FindInSequence(app.WizardOptions()[kWizardAutoSwitchChoice] ? ids::WizardAutocommQuest::kFrame
                                                                        : ids::WizardSelectSpeaker::kFrame);
        // If the wanted page is not in the sequence, the last one serves as target. With no
        // target, or with this page as the last one, the wizard stays here.
        if (!target)
            target = LastInSequence();
        if (!target || target == this)
            return;
        if (const auto* pages = app.CurrentWizardPages()) {
            bool after = false;
            for (toolkit::InterfaceCtrl* p : *pages) {
                // Steps are switched off for the pages strictly between this one and the target.
                // In the order this, A, B, target, the steps of A and B are disabled: the target
                // ends the walk before its own turn, and the flag for this page is raised after
                // its turn.
                if (p == target)
                    break;
                if (after)
                    if (auto* page = dynamic_cast<GenericWizardPageUI*>(p))
                        for (WizardStep& step : app.MutableWizardSteps())
                            if (step.step == page->GetStage())
                                step.enabled = 0;
                if (p == this)
                    after = true;
            }
        }
        MoveTo(target);
    }

    std::unique_ptr<SpeakerIconMap> icons_;
    toolkit::MultiStateCtrl* warning_;
    toolkit::TextLineCtrl* warningText_;
    toolkit::MultiStateCtrl* powerOn_;
    toolkit::TextLineCtrl* powerOnCaption_;
    // Indexed by the value of secondE8Flag: 0 is the master input and 1 the optical one.
    toolkit::MultiStateCtrl* mainInput_[2];
    toolkit::TextLineCtrl* groupsTitle_;
    toolkit::MultiStateCtrl* fullRange_[5];
    toolkit::TextLineCtrl* fullRangeCaptions_[5];
    std::array<Position, kInputPositions> positions_{};
    // The starting values are replaced by OnOpen, which knows the real channel count and mode.
    InputAssignment assignment_{6, false};
    // Holds position codes, not indexes; Layout rebuilds it, and Offered searches it by code.
    std::vector<int> offered_;
    // A copy of the master's inputMode taken in OnOpen, so a change of mode shows when the page is
    // opened again.
    int type_ = 0;
};

} // namespace

} // namespace app::wizard

namespace app {

// The new page is handed over as a plain pointer and no copy is kept here, so its lifetime is up
// to the caller.
toolkit::InterfaceCtrl* MakeMasterInputPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::MasterInputPage(application, entry);
}

} // namespace app
