// The speaker selection page (which drivers the car has) and the crossover speaker page
// (which drivers share an output). Both show the car with its driver icons and rebuild the
// wizard outputs from what the page shows when it is left.

#include "app/menus.h"
#include "app/speaker_icon_map.h"
#include "device/protocol/firmware_features.h"
#include "model/setup/speaker_codes.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"
#include "wizards/speaker_tables.h"
#include "wizards/wizard_pages.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace app::wizard {
namespace {

// Both car pages number their speaker icons by speaker code from Speaker0.
constexpr int32_t kIconOffset = ids::WizardSelectSpeaker::Speaker0, kNoIcon = 0xFF;
// CarPage computes icon ids for both pages from this single offset. If the resources ever differ,
// the build must stop rather than have one page address the wrong controls.
static_assert(ids::WizardSelectXoSpeaker::Speaker0 == kIconOffset);
// The layout buttons by slot byte; only the rows with a layout have one.
constexpr int32_t kLayoutButtons = 0x300;
// The constructor adds a slot's byte to the base, so the buttons must be numbered like the slots.
// This checks the row with byte 0x02 as a sample.
static_assert(ids::WizardSelectSpeaker::LayoutButton02 == kLayoutButtons + 0x02);
// Builds that offer super tweeters, midwoofers, surround and the front joins of three drivers.
constexpr int kLayoutMenu = 151;
// The first command chooses the super tweeter layout, the one after it the midwoofer layout.
constexpr uint32_t kLayoutCommand = 0x8C00;
constexpr int kOutputs = SetupModel::kOutputs;

// The comparison is unsigned, so a negative build number counts as newer than any normal minimum,
// not as old.
bool OldBuild(Quenta2App& app) {
    return static_cast<unsigned>(app.UnitFirmwareBuild(-1)) <
           static_cast<unsigned>(app.MinFirmwareBuild(device::feature::kAllPass, -1));
}

// Looks at the current memory only; other memories of the bank may be in another mode.
bool FirMemory(Quenta2App& app) {
    const SetupModel& m = *app.GetModel();
    return m.configBank->memories[m.currentMemory]->firMode != 0;
}

// Returns the configuration's output, which the wizard edits. The index must lie below kOutputs.
OutputChannel& WizardOutput(Quenta2App& app, int i) {
    return *app.GetModel()->configOutputs[i];
}

// A speaker page: the kit page with the car's icon map.
class CarPage : public KitPage, public SpeakerPageService {
public:
    CarPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        // The anchors have to be computed first, because the icon map is built from them.
        CarAnchors(GetSize(), DrawingScale(), anchors_);
        icons_ = MakeCarIcons(*this, anchors_);
    }

    // The wizard moves on past this page without leaving it (after message 87).
    void GoToNextPage() override {
        if (GenericWizardPageUI* next = Neighbour(1))
            MoveTo(next);
    }

protected:
    // An icon's id must keep the speaker code in its low byte, because clicks and the icon map get
    // the code back with & 0xFF. In a code the group is the upper three bits and the role the
    // lower five: 0xB8 is group 160, role 24.
    int32_t IconId(int code) const { return Kit().Id(kIconOffset) + code; }
    toolkit::ObjectCtrl* Icon(int code) const { return icons_->ControlOfCode(IconId(code)); }
    bool Shown(int code) const {
        toolkit::ObjectCtrl* icon = Icon(code);
        return icon && icon->IsVisible();
    }
    // Codes come in the icon map's order, which also fixes the order in which OutputsOfIcons sees
    // them.
    std::vector<int> ShownCodes(bool onlyOn) const {
        std::vector<int> codes;
        for (int i = 0; i < SpeakerIconMap::kIcons; ++i) {
            const int code = icons_->CodeAt(i) & 0xFF;
            toolkit::ObjectCtrl* icon = Icon(code);
            if (icon && icon->IsVisible() && (!onlyOn || icon->GetState() == 1))
                codes.push_back(code);
        }
        return codes;
    }
    // Lays the icons of these codes out around their anchors.
    void Arrange(const std::vector<int>& codes) {
        std::vector<int32_t> ids;
        for (int c : codes)
            ids.push_back(IconId(c));
        icons_->ArrangeGroups(ids.data(), nullptr, static_cast<int>(ids.size()));
    }
    // Rebuilds the wizard outputs, one per entry, numbered from 1.
    void AssignOutputs(const std::vector<SpeakerOutput>& outputs) {
        // All outputs are cleared first, so those beyond the new list end up unused rather than
        // keeping an old speaker.
        for (int i = 0; i < kOutputs; ++i)
            WizardOutput(*application_, i).ResetAssignment();
        // Entries beyond the number of outputs are dropped.
        const int n = std::min<int>(kOutputs, static_cast<int>(outputs.size()));
        for (int i = 0; i < n; ++i) {
            const SpeakerOutput& o = outputs[static_cast<size_t>(i)];
            WizardOutput(*application_, i)
                .AssignSpeaker(0, i + 1, o.group, o.role, o.roles.data(), o.count, 0);
        }
    }
    // Roles come in output order, one per used output, so a role held by two outputs appears
    // twice. With the default group every group counts.
    std::vector<int> UsedRoles(int group = -1) const {
        std::vector<int> roles;
        for (int i = 0; i < kOutputs; ++i) {
            const OutputChannel& o = WizardOutput(*application_, i);
            if (o.used && (group < 0 || o.group == group))
                roles.push_back(o.role);
        }
        return roles;
    }
    // Groups are multiples of 32, so the shift gives the anchor's index: group 64 is anchor 2.
    // Anchors are fractions of the page's size, hence the multiplication.
    float AnchorY(int group) { return anchors_[group >> 5].y * GetSize().height; }
    // A click marks the page changed, so completing it resets the later pages; the page's
    // own mark does not make it forget its choices.
    void MarkChanged() {
        marking_ = true;
        MarkForReset();
        marking_ = false;
    }
    // Only marks from outside MarkChanged ask for a rebuild; a page's own click must not wipe the
    // choices it has just made.
    void OnMarkedForReset() override {
        if (!marking_)
            rebuild_ = true;
    }
    // Reading clears the flag, so it may be asked once per opening; a second call would answer
    // false.
    bool TakeRebuild() {
        const bool rebuild = rebuild_;
        rebuild_ = false;
        return rebuild;
    }

    std::unique_ptr<SpeakerIconMap> icons_;
    plat::PointF anchors_[8];
    // Starts as true, so the first opening begins without remembered choices.
    bool rebuild_ = true;
    bool marking_ = false;
};

// ---------------------------------------------------------------------------------------
// Speaker selection: the user switches the car's drivers on and off.

class SelectSpeakerPage : public CarPage {
public:
    SelectSpeakerPage(Quenta2App* application, const PageEntry& entry) : CarPage(application, entry) {
        for (int k = 0; k < kSpeakerSlots; ++k) {
            const int b = kSpeakerSlotCodes[static_cast<size_t>(k)];
            Slot& s = slots_[static_cast<size_t>(k)];
            s.byte = b;
            s.badge = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectSpeaker::Badge00 + b);
            s.label = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSelectSpeaker::Label00 + b);
            // Rows without a layout choice get no button. Their pointer stays null, and later code
            // has to test it.
            if (LayoutRowType(b) < 0)
                continue;
            s.button = Kit().Add<toolkit::MultiStateCtrl>(kLayoutButtons + b);
            // A layout button is the page's own: the opening release is Next's, not its.
            Kit().Button(
                kLayoutButtons + b, 1,
                [this, k](const ControlEvent&) {
                    const Slot& slot = slots_[static_cast<size_t>(k)];
                    ShowFrontLayoutMenu(LayoutRowType(slot.byte), slot.label);
                },
                {.accept = [this](const ControlEvent& e) { return open_ && !(e.x == 0 && e.y == 0); }});
        }
        // -1 means there is no state to restore for that icon.
        saved_.fill(-1);
        // The icon map holds full ids while Click takes an offset from the page's base, hence the
        // subtraction.
        for (int i = 0; i < SpeakerIconMap::kIcons; ++i)
            Kit().Click(icons_->CodeAt(i) - Kit().Base(), 1,
                        [this](const ControlEvent& e) { ClickIcon(e.id); });
        Kit().Command(kLayoutCommand, 0x100, [this](const ControlEvent& e) { ChooseLayout(e.id); });
    }

    // Rebuilds the whole page from the wizard outputs: hide everything, choose the icons for the
    // layout, switch on the drivers the outputs name, then place the badges. ChooseLayout calls it
    // again to redraw with a new layout.
    void OnOpen() override {
        Quenta2App& app = *application_;
        for (Slot& s : slots_)
            for (toolkit::ObjectCtrl* c :
                 {static_cast<toolkit::ObjectCtrl*>(s.badge), static_cast<toolkit::ObjectCtrl*>(s.label),
                  static_cast<toolkit::ObjectCtrl*>(s.button)})
                if (c)
                    c->SetVisible(0);
        icons_->HideAll();
        // The layout is read from the assigned speakers only while none is known, so a layout the
        // user picked survives leaving the page and coming back.
        if (layout_ == kLayoutUnset)
            layout_ = LayoutOfRoles(UsedRoles());
        const bool analysis = AnalysisMode(app);
        const int* positions = Master(app).table12;
        const IconList list = SpeakerIconList(OldBuild(app), analysis, layout_, positions,
                                              FirCrowded(FirMemory(app), positions));
        // The list may settle on another layout than the one asked for, so its answer replaces the
        // page's own.
        layout_ = list.layout;
        buttonsAllowed_ = list.buttonsAllowed;
        // Kept apart because ClickIcon works out buttonsAllowed_ again and needs what the list
        // allowed in analysis mode.
        if (analysis)
            analysisButtons_ = list.buttonsAllowed;
        std::vector<int> codes;
        for (const IconChoice& c : list.icons)
            codes.push_back(c.code);
        Arrange(codes);
        for (const IconChoice& c : list.icons)
            if (toolkit::ObjectCtrl* icon = Icon(c.code)) {
                icon->SetVisible(1);
                icon->SetEnable(1);
                icon->SetState(0);
            }
        // Every driver switched on counts, shown or not: an output whose driver the current
        // list hides still holds Next.
        std::set<int> on;
        if (!analysis) {
            for (int i = 0; i < kOutputs; ++i) {
                const OutputChannel& o = WizardOutput(app, i);
                if (!o.used)
                    continue;
                // An output with a combined role switches on each driver it serves, so after joins
                // on the crossover page the single drivers show here again. Collecting into a set
                // counts a driver named by two outputs once.
                for (int d : DriversOfRole(o.role))
                    if (toolkit::ObjectCtrl* icon = Icon(o.group + d)) {
                        icon->SetState(1);
                        on.insert(o.group + d);
                    }
            }
        } else {
            // A driver the source feeds is locked on.
            for (const IconChoice& c : list.icons)
                if (toolkit::ObjectCtrl* icon = Icon(c.code)) {
                    // In analysis mode the states come from the list, not from the outputs. An
                    // icon can be clicked only if it starts off.
                    icon->SetState(c.state);
                    icon->SetEnable(c.state == 0);
                    if (c.state == 1)
                        on.insert(c.code);
                }
        }
        // A layout change restores the icons' states but not the count.
        onCount_ = static_cast<int>(on.size());
        // Runs after the states were taken from the outputs and so overrides them. The outputs
        // still hold the old selection at this point, because they are rewritten only on leaving.
        if (restore_) {
            restore_ = false;
            for (int i = 0; i < SpeakerIconMap::kIcons; ++i)
                if (toolkit::ObjectCtrl* icon = Icon(icons_->CodeAt(i) & 0xFF);
                    icon && saved_[static_cast<size_t>(i)] >= 0)
                    icon->SetState(saved_[static_cast<size_t>(i)]);
        }
        // Has to follow the icon states, because it ends in ShowSlots, which decides visibility
        // from them.
        PlaceSlots();
        EnableNext(OnCount() > 0);
    }

    // Clicks change only the icons; the selection reaches the wizard outputs here. Only visible
    // icons that are on are taken, so a driver the list hides loses its output.
    void OnLeave() override { AssignOutputs(OutputsOfIcons(ShownCodes(true))); }

    // Two channels: Back returns to the page before the master input's.
    void GoBack() override {
        if (Master(*application_).inputMode != 2) {
            CarPage::GoBack();
            return;
        }
        // With the automatic switching step chosen, Back leads to its question, otherwise to the
        // source type page.
        const bool autoSwitch = application_->WizardOptions()[kWizardAutoSwitchChoice] != 0;
        GenericWizardPageUI* target =
            FindInSequence(autoSwitch ? ids::WizardAutocommQuest::kFrame : ids::WizardSourceType::kFrame);
        if (!target)
            return;
        // This path bypasses the base class's Back, so leaving and resetting are done by hand
        // before the move. When the target is not in the sequence the method has already returned
        // and the page stays as it is.
        OnLeave();
        Reset();
        MoveTo(target);
    }

    int Layout() const { return layout_; }

private:
    // A place beside the car for one visible driver: its badge, its label and, on some rows, a
    // layout button. The controls are fixed by the constructor, while the driver shown there
    // changes.
    struct Slot {
        int byte = 0;
        toolkit::MultiStateCtrl* badge = nullptr;
        toolkit::TextLineCtrl* label = nullptr;
        toolkit::MultiStateCtrl* button = nullptr;
        // The id of the icon whose driver this slot describes, 0 for none. PlaceSlots fills it and
        // ShowSlots relies on it.
        int32_t icon = 0;
    };

    Slot* SlotOfByte(int byte) {
        const int k = SpeakerSlotOf(byte);
        return k < 0 ? nullptr : &slots_[static_cast<size_t>(k)];
    }

    int OnCount() const { return onCount_; }

    // The subwoofers share one badge, lit when either the left twin 0xB7 or the single 0xB8 is on.
    // The right twin need not be asked, because ClickIcon switches the twins together.
    bool SubwooferRowOn() const {
        toolkit::ObjectCtrl* left = Icon(0xB7);
        if (left && left->GetState() != 0)
            return true;
        toolkit::ObjectCtrl* mono = Icon(0xB8);
        return mono && mono->GetState() != 0;
    }

    void PlaceSlots() {
        const float s = DrawingScale();
        for (Slot& slot : slots_)
            slot.icon = 0;
        // Counts the visible icons of each group, so the k-th visible icon takes the group's k-th
        // slot. Hidden icons leave no gap: two visible icons of group 32 get places 0 and 1
        // whatever their roles.
        int seen[8] = {};
        for (int i = 0; i < SpeakerIconMap::kIcons; ++i) {
            const int code = icons_->CodeAt(i) & 0xFF;
            toolkit::ObjectCtrl* icon = Icon(code);
            if (!icon || !icon->IsVisible())
                continue;
            const int group = GroupOf(code);
            Slot* slot = SlotOfByte(SlotByte(group, seen[group >> 5]++, false));
            if (!slot)
                continue;
            slot->icon = 0;
            // Without a badge element the slot's icon stays 0, which makes ShowSlots skip it.
            if (!slot->badge->HasElement())
                continue;
            slot->icon = IconId(code);
            const plat::PointF at = icon->GetPosition(0);
            const plat::SizeF is = icon->GetSize(), bs = slot->badge->GetSize();
            if (group == 160) {
                // Only the middle subwoofer icon positions the shared badge; the other subwoofers
                // keep their slot's icon but move nothing.
                if (RoleOf(code) != 24)
                    continue;
                // Centred under the icon: a badge 80 wide below an icon 40 wide starts 20 to the
                // left of it.
                const float x = at.x - (bs.width - is.width) / 2, y = at.y + is.height + 2;
                slot->badge->Move(x, y);
                slot->label->Move(x + 2 * s, y + 2 * s);
            } else {
                const float y = at.y + (is.height - bs.height) / 2;
                float x;
                // Even bytes are on the left and odd ones on the right. Most badges line up in two
                // fixed columns, but the centre group's stand next to the icon with a gap of 5: an
                // icon at 400, 30 wide, with a badge 80 wide gives 315 or 435.
                if (slot->byte % 2 == 0)
                    x = group == 128 ? at.x - (5 + bs.width) : 308 * s;
                else
                    x = group == 128 ? at.x + is.width + 5 : 635 * s;
                slot->badge->Move(x, y);
                // The layout button goes on the outer side of the badge, away from the car.
                if (slot->button)
                    slot->button->Move(slot->byte % 2 == 0 ? x - 16 * s : x + 83 * s, y);
                slot->label->Move(x + 2 * s, y + 2 * s);
            }
            slot->label->SetText(application_->LabelText(SlotLabel(code)));
        }
        ShowSlots();
    }

    // Changes visibility only. That is enough after a click, since a click switches drivers but
    // does not change which icons are on the page and so leaves the slots where they are.
    void ShowSlots() {
        for (Slot& slot : slots_) {
            toolkit::ObjectCtrl* icon = slot.icon ? icons_->ControlOfCode(slot.icon) : nullptr;
            if (!icon)
                continue;
            // The subwoofer row asks for the whole row, as its badge stands for several icons.
            const bool on = GroupOf(slot.icon) == 160 ? SubwooferRowOn() : icon->GetState() == 1;
            slot.badge->SetVisible(on);
            slot.label->SetVisible(on);
            if (slot.button)
                slot.button->SetVisible(on && buttonsAllowed_);
        }
    }

    // Only a real change moves the count: a partner that already was as wanted does not.
    void Switch(int code, int state) {
        toolkit::ObjectCtrl* icon = Icon(code);
        if (!icon || icon->GetState() == state)
            return;
        icon->SetState(state);
        onCount_ += state == 1 ? 1 : -1;
    }
    // A driver without an icon counts as off.
    int StateOf(int code) const {
        toolkit::ObjectCtrl* icon = Icon(code);
        return icon ? icon->GetState() : 0;
    }

    void ClickIcon(int32_t id) {
        if (!open_)
            return;
        Quenta2App& app = *application_;
        const int code = id & 0xFF;
        toolkit::ObjectCtrl* icon = Icon(code);
        if (icon) {
            const bool analysis = AnalysisMode(app);
            if (analysis && !icon->IsEnabled())
                return;
            // Old builds never get the layout buttons. In analysis mode they appear only if the
            // list allowed them when the page opened.
            buttonsAllowed_ = !OldBuild(app) && (!analysis || analysisButtons_);
            MarkChanged();
            const int partner = PartnerCode(code);
            const int role = RoleOf(code);
            // Switching a driver off takes its partner off too, in every group that has partners.
            if (icon->GetState() == 1) {
                Switch(code, 0);
                if (partner >= 0)
                    Switch(partner, 0);
            } else {
                Switch(code, 1);
                // Left and right drivers are switched on as a pair. In the centre group only the
                // clicked driver goes on, while the subwoofers follow the rule below.
                if (GroupOf(code) != 128 && GroupOf(code) != 160 && partner >= 0)
                    Switch(partner, 1);
                else if (role == 24) {
                    // The single subwoofer and the twins exclude each other. With only the twins
                    // on, a click on 0xB8 takes the count from 2 to 3 and then down to 1.
                    Switch(0xB7, 0);
                    Switch(0xB9, 0);
                } else if (role == 23 || role == 25) {
                    // The other way round: with only 0xB8 on, a click on a twin takes the count
                    // from 1 to 2, back to 1 and, with the second twin, to 2.
                    Switch(0xB8, 0);
                    Switch(partner, 1);
                }
            }
            ShowSlots();
        }
        EnableNext(OnCount() > 0);
    }

    void ShowFrontLayoutMenu(int rowType, toolkit::TextLineCtrl* label) {
        // Cleared first, so a menu that fails to load leaves no row from an earlier one behind.
        menuRowType_ = -1;
        plat::Menu menu;
        if (!LoadMenuResource(
                kLayoutMenu, [this](int32_t l) { return application_->LabelText(l); }, &menu))
            return;
        const plat::RectF r = label->GetRect(1);
        // One menu serves all rows; its two items are relabelled with the drivers of the row that
        // was clicked.
        const std::array<int, 2> labels = LayoutMenuLabels(rowType);
        for (int i = 0; i < 2; ++i)
            if (plat::MenuItem* item = menu.Find(kLayoutCommand + static_cast<uint32_t>(i)))
                item->text = application_->LabelText(labels[static_cast<size_t>(i)]);
        menu.SetChecked(kLayoutCommand, layout_ == kLayoutSuper);
        menu.SetChecked(kLayoutCommand + 1, layout_ != kLayoutSuper);
        // Must be set before the menu is shown: ChooseLayout receives only the command and learns
        // the row from here.
        menuRowType_ = rowType;
        plat::TrackPopupMenu(menu, plat::tpm::RightButton, static_cast<int32_t>(std::ceil(r.x - 5)),
                             static_cast<int32_t>(std::ceil(r.y + r.height)), application_->GetHwnd());
    }

    // The layout applies to the whole page, not just to the row whose menu was used. Icon states
    // are saved, the page is rebuilt with OnOpen, and the states are put back there.
    void ChooseLayout(int32_t command) {
        const int layout = command == static_cast<int32_t>(kLayoutCommand) ? kLayoutSuper : kLayoutMidwoofer;
        if (layout == layout_)
            return;
        layout_ = layout;
        // Keeps the intermediate steps of the rebuild off the screen. The lock is released below
        // only if this call returned non-zero.
        const int32_t locked = SetRedrawLock(1);
        if (!AnalysisMode(*application_)) {
            // The row's chosen driver on, its alternative off; the other rows as they are.
            for (int i = 0; i < SpeakerIconMap::kIcons; ++i) {
                const int code = icons_->CodeAt(i) & 0xFF;
                // A negative choice means the layout does not concern this icon, so its present
                // state is kept.
                const int choice = LayoutChoiceState(menuRowType_, layout_, code);
                saved_[static_cast<size_t>(i)] = choice >= 0 ? choice : StateOf(code);
            }
            restore_ = true;
        }
        // layout_ is already set here, so the rebuild does not derive it from the outputs again.
        OnOpen();
        if (locked)
            SetRedrawLock(0);
    }

    std::array<Slot, kSpeakerSlots> slots_;
    int menuRowType_ = -1;
    bool restore_ = false;
    // Indexed by position in the icon map, not by speaker code.
    std::array<int, SpeakerIconMap::kIcons> saved_{};
    bool analysisButtons_ = false;
    bool buttonsAllowed_ = false;
    int layout_ = kLayoutUnset;
    // Drives the Next button. It includes drivers whose icon the current list hides, so it can
    // exceed the number of lit icons.
    int onCount_ = 0;
};

// ---------------------------------------------------------------------------------------
// Crossover speakers: join buttons between neighbouring drivers of a group.

// The join buttons sit at FrontLeftJoin0 + their code.
constexpr int kJoinCount = 17;
// The upper three bits are the group and the low digit the button's index: 0x43 is button 3 of
// group 64. The rear has no buttons 2 and 4, the centre only button 0. joins_ and saved_ follow
// this order.
constexpr int kJoinCodes[kJoinCount] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x20, 0x21, 0x22, 0x23,
                                        0x24, 0x40, 0x41, 0x43, 0x60, 0x61, 0x63, 0x80};

class SelectXoSpeakerPage : public CarPage {
public:
    SelectXoSpeakerPage(Quenta2App* application, const PageEntry& entry) : CarPage(application, entry) {
        warning_ = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardSelectXoSpeaker::LimitWarning);
        warningText_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardSelectXoSpeaker::LimitWarningText);
        for (int i = 0; i < kJoinCount; ++i) {
            const int32_t join = ids::WizardSelectXoSpeaker::FrontLeftJoin0 + kJoinCodes[i];
            joins_[static_cast<size_t>(i)] = Kit().Add<toolkit::MultiStateCtrl>(join);
            // The low byte of the id is the join's code. A state of -1 makes Toggle flip the
            // button.
            Kit().Click(join, 1, [this](const ControlEvent& e) {
                if (!open_)
                    return;
                Toggle(e.id & 0xFF, -1, true);
                MarkChanged();
            });
        }
    }

    // Splits the outputs back into one per driver, then applies the remembered joins on top, so
    // the counts always start from the unjoined state. Joined outputs are written only when the
    // page is left.
    void OnOpen() override {
        Quenta2App& app = *application_;
        // When an earlier page was changed, the joins may no longer fit the drivers and are
        // forgotten; otherwise they are as the user left them.
        if (TakeRebuild())
            saved_.fill(0);
        icons_->HideAll();
        for (int i = 0; i < kJoinCount; ++i) {
            joins_[static_cast<size_t>(i)]->SetState(saved_[static_cast<size_t>(i)]);
            joins_[static_cast<size_t>(i)]->SetVisible(0);
        }
        warning_->SetVisible(0);
        warningText_->SetVisible(0);
        layout_ = LayoutOfRoles(UsedRoles());
        // One output per driver while the page is open.
        std::vector<int> drivers;
        // An output serving several drivers contributes each of them, which undoes the joins
        // written by an earlier leave.
        for (int i = 0; i < kOutputs; ++i) {
            const OutputChannel& o = WizardOutput(app, i);
            if (o.used)
                for (int d : DriversOfRole(o.role))
                    drivers.push_back(o.group + d);
        }
        drivers.resize(std::min<size_t>(drivers.size(), kOutputs));
        outputs_ = static_cast<int>(drivers.size());
        nonSubwoofer_ = static_cast<int>(
            std::count_if(drivers.begin(), drivers.end(), [](int c) { return !IsSubwooferRole(RoleOf(c)); }));
        OutputChannel* outputs[kOutputs];
        for (int i = 0; i < kOutputs; ++i)
            outputs[i] = &WizardOutput(app, i);
        // The driver list is complete before this loop, so overwriting the outputs in place loses
        // nothing. Outputs beyond the list are reset.
        for (int k = 0; k < kOutputs; ++k) {
            if (k >= outputs_) {
                outputs[k]->ResetAssignment();
                continue;
            }
            const int code = drivers[static_cast<size_t>(k)];
            int roles[4] = {kNoRole, kNoRole, kNoRole, kNoRole};
            const int count = std::min(app.CollectGroupRoles(GroupOf(code), outputs, roles), 4);
            outputs[k]->AssignSpeaker(0, k, GroupOf(code), RoleOf(code), roles, count, 0);
        }
        Arrange(drivers);
        for (int c : drivers)
            if (toolkit::ObjectCtrl* icon = Icon(c)) {
                icon->SetVisible(1);
                icon->SetEnable(1);
                icon->SetState(1);
            }
        const bool analysis = AnalysisMode(app);
        // Filled after the counts are set, because JoinsOfSource uses outputs_, and before the
        // loop below, which applies the button states it sets.
        std::vector<toolkit::MultiStateCtrl*> listed;
        if (analysis)
            listed = JoinsOfSource();
        for (int i = 0; i < kJoinCount; ++i) {
            const int code = kJoinCodes[i];
            // Toggle also switches the mirrored button and counts both sides, so only the left
            // groups and the centre are gone through. Including the right ones would subtract each
            // saving twice.
            const bool left = GroupOf(code) == 0 || GroupOf(code) == 64 || GroupOf(code) == 128;
            if (left && joins_[static_cast<size_t>(i)]->GetState() == 1)
                Toggle(code, 1, false);
        }
        CheckOutputLimit();
        LayoutJoins();
        // LayoutJoins has positioned the buttons by now; here its choice of visible ones is
        // replaced by those the source names.
        if (analysis) {
            for (toolkit::MultiStateCtrl* b : joins_)
                b->SetVisible(0);
            for (toolkit::MultiStateCtrl* b : listed)
                b->SetVisible(1);
        }
    }

    // Remembers the joins for the next opening, then builds the outputs group by group from the
    // visible drivers and the buttons that are on.
    void OnLeave() override {
        Quenta2App& app = *application_;
        // Cleared first, so a finding from an earlier leave cannot hold up a selection that is now
        // in order or in analysis mode, where the check is not made.
        mismatch_ = false;
        for (int i = 0; i < kJoinCount; ++i)
            saved_[static_cast<size_t>(i)] = joins_[static_cast<size_t>(i)]->GetState();
        std::vector<SpeakerOutput> outputs;
        const std::vector<int> shown = ShownCodes(false);
        for (int group : kGroupOrder) {
            std::vector<int> drivers;
            for (int c : shown)
                if (GroupOf(c) == group)
                    drivers.push_back(RoleOf(c));
            std::sort(drivers.begin(), drivers.end());
            // An output's list holds four roles, so further drivers of a group are dropped.
            if (drivers.size() > 4)
                drivers.resize(4);
            const std::vector<int> roles = JoinedRoles(drivers, GroupButtons(group));
            // All outputs of a group carry the same complete role list and differ only in their
            // own role: if JoinedRoles returns two roles, two outputs arise and each lists both.
            SpeakerOutput o{group, 0, {kNoRole, kNoRole, kNoRole, kNoRole}, static_cast<int>(roles.size())};
            for (size_t i = 0; i < roles.size() && i < 4; ++i)
                o.roles[i] = roles[i];
            for (int r : roles) {
                o.role = r;
                outputs.push_back(o);
            }
        }
        AssignOutputs(outputs);
        if (!AnalysisMode(app)) {
            std::vector<int> codes;
            for (int i = 0; i < kOutputs; ++i)
                if (const OutputChannel& o = WizardOutput(app, i); o.used)
                    codes.push_back(o.group + o.role);
            mismatch_ = TarvisMismatch(codes);
        }
    }

    // Lets the base class complete the page first. With a mismatch and the question still
    // unanswered (-1), message 87 is shown and 0 returned instead of the base's result.
    int SetDone(int skipped) override {
        const int done = CarPage::SetDone(skipped);
        if (mismatch_ && application_->GetAskAnswer(kAskTarvis) == -1) {
            application_->ShowMessage(87, kIconWarning, 0, application_->MessageText(87));
            return 0;
        }
        return done;
    }

private:
    // Null for a code without a button, such as 0x42. Callers rely on this to go through all five
    // indices of a group that has fewer.
    toolkit::MultiStateCtrl* Join(int code) const {
        for (int i = 0; i < kJoinCount; ++i)
            if (kJoinCodes[i] == code)
                return joins_[static_cast<size_t>(i)];
        return nullptr;
    }
    // Pairs 0 with 32 and 64 with 96. The centre and the subwoofers have no other side and give
    // -1.
    static int MirrorGroup(int group) {
        switch (group) {
        case 0:
        case 64:
            return group + 32;
        case 32:
        case 96:
            return group - 32;
        default:
            return -1;
        }
    }
    int StateOf(int code) const {
        toolkit::MultiStateCtrl* b = Join(code);
        return b ? b->GetState() : 0;
    }
    // b0..b4 as leaving reads them; the rear's buttons 1 and 3 stand for b2 and b3.
    std::array<int, kJoinButtons> GroupButtons(int group) const {
        // A group not named below keeps five zeros, meaning that none of its drivers are joined.
        std::array<int, kJoinButtons> b{};
        if (group == 0 || group == 32) {
            for (int i = 0; i < kJoinButtons; ++i)
                b[static_cast<size_t>(i)] = StateOf(group + i);
        } else if (group == 64 || group == 96) {
            b[0] = StateOf(group);
            b[2] = StateOf(group + 1);
            b[3] = StateOf(group + 3);
        } else if (group == 128) {
            b[0] = StateOf(group);
        }
        return b;
    }

    // Sets a join on both sides and adjusts the output counts. The old state is not compared, so
    // callers must pass real changes; OnOpen may repeat a state of 1 only because its counts start
    // without joins.
    void Toggle(int code, int state, bool check) {
        const int group = code & 0xE0, index = code & 0x0F;
        toolkit::MultiStateCtrl* a = Join(code);
        if (!a)
            return;
        if (state < 0)
            state = a->GetState() == 1 ? 0 : 1;
        // Only one join per group may be on, so the others go off first and give back their
        // saving. The recursion ends after one level, as switching off does not come through here.
        if (state == 1)
            for (int i = 0; i < kJoinButtons; ++i)
                if (i != index && StateOf(group + i) == 1)
                    Toggle(group + i, 0, true);
        a->SetState(state);
        int sides = 1;
        // Works from either side: a click on 0x23 also sets 0x03.
        if (const int mirror = MirrorGroup(group); mirror >= 0)
            if (toolkit::MultiStateCtrl* b = Join(mirror + index)) {
                b->SetState(state);
                sides = 2;
            }
        // A join that saves one output takes two away when it exists on both sides, so 8 outputs
        // become 6; in the centre it takes one. Switching it off adds the same number back.
        const int change = ButtonSaving(index) * sides * (state == 1 ? -1 : 1);
        outputs_ += change;
        nonSubwoofer_ += change;
        if (check)
            CheckOutputLimit();
    }

    // The warning and the Next button always go together: while the joins leave too many outputs,
    // the user cannot go on.
    void CheckOutputLimit() {
        Quenta2App& app = *application_;
        const bool over =
            OverOutputLimit(FirMemory(app), app.GetChannelListSize(0) > 13, outputs_, nonSubwoofer_);
        warning_->SetVisible(over);
        warningText_->SetVisible(over);
        EnableNext(!over);
    }

    // Analysis mode: the source's own channels decide the joins; the buttons they name are
    // the ones shown.
    std::vector<toolkit::MultiStateCtrl*> JoinsOfSource() {
        Quenta2App& app = *application_;
        // The user's own joins are dropped, since in analysis mode the source alone decides them.
        saved_.fill(0);
        for (toolkit::MultiStateCtrl* b : joins_) {
            b->SetState(0);
            b->SetVisible(0);
        }
        const int* positions = Master(app).table12;
        std::vector<toolkit::MultiStateCtrl*> listed;
        const int centreDrivers = static_cast<int>(UsedRoles(128).size());
        for (const ButtonChoice& c : AnalysisButtons(positions, UsedRoles(0), UsedRoles(64), centreDrivers,
                                                     FirCrowded(FirMemory(app), positions), layout_)) {
            // The choice is applied to the named group and its other side. Buttons are listed even
            // when their state is 0, so the user also sees the joins that are off.
            for (int group : {c.group, MirrorGroup(c.group)}) {
                toolkit::MultiStateCtrl* b = group >= 0 ? Join(group + c.index) : nullptr;
                if (!b)
                    continue;
                b->SetState(c.state);
                listed.push_back(b);
            }
        }
        int subwoofers = 0;
        for (int i = 0; i < kOutputs; ++i)
            if (const OutputChannel& o = WizardOutput(app, i); o.used && IsSubwooferRole(o.role))
                ++subwoofers;
        // The outputs are still one per driver here, because the joins are applied to the counts
        // only afterwards.
        nonSubwoofer_ = outputs_ - subwoofers;
        return listed;
    }

    // Moves or hides a button together with its mirror. Only the height changes, each side keeps
    // its own x; for a hidden button y is ignored, which is why callers pass 0.
    void Place(int code, float y, bool shown) {
        for (int group : {code & 0xE0, MirrorGroup(code & 0xE0)}) {
            toolkit::MultiStateCtrl* b = group >= 0 ? Join(group + (code & 0x0F)) : nullptr;
            if (!b)
                continue;
            if (shown)
                b->Move(b->GetPosition(0).x, y);
            b->SetVisible(shown);
        }
    }
    float HeightOf(int code) const {
        toolkit::MultiStateCtrl* b = Join(code);
        return b ? b->GetSize().height : 0;
    }

    // Lines the buttons up with the gaps between the driver icons, around the group's anchor. With
    // fewer than two drivers nothing is placed, and the buttons stay hidden as OnOpen left them.
    void LayoutJoins() {
        const std::vector<int> front = UsedRoles(0), rear = UsedRoles(64);
        const float h0 = HeightOf(0), h1 = HeightOf(1), h2 = HeightOf(2), h3 = HeightOf(3), h4 = HeightOf(4);
        // The gaps that make the small buttons together as tall as the big one. With h0 20 and h3
        // 50, g3 is 10; with h4 100, g4 is 20.
        const float g3 = h3 - 2 * h0, g4 = (h4 - 3 * h0) / 2;
        const float a = AnchorY(0);
        if (front.size() == 2) {
            // Two drivers have a single gap, so just one button is shown. Which one depends on the
            // pair of drivers and the layout.
            const int shown = CrossoverButtonIndex(0, PairRole(front[0], front[1]), 2, layout_);
            for (int i = 0; i < 3; ++i)
                Place(i, a - h1 / 2, i == shown);
            Place(3, 0, false);
            Place(4, 0, false);
        } else if (front.size() == 3) {
            // With the anchor at 100, h0 and h2 20 and h3 50, button 0 covers 75 to 95, button 2
            // covers 105 to 125, and button 3, for all three drivers, 75 to 125.
            Place(0, a - h0 - g3 / 2, true);
            Place(1, 0, false);
            // Old builds do not offer this join, so its button stays hidden for them.
            Place(2, a + g3 / 2, !OldBuild(*application_));
            Place(3, a - h3 / 2, true);
            Place(4, 0, false);
        } else if (front.size() == 4) {
            // With the anchor at 100, small buttons 20 high and h4 100, the three start at 50, 90
            // and 130, and button 4 spans 50 to 150.
            Place(0, a - 3 * h0 / 2 - g4, true);
            Place(1, a - h1 / 2, true);
            Place(2, a + h2 / 2 + g4, true);
            Place(3, 0, false);
            Place(4, a - h4 / 2, true);
        }
        const float r = AnchorY(64);
        if (rear.size() == 2) {
            const int shown = CrossoverButtonIndex(64, PairRole(rear[0], rear[1]), 2, layout_);
            Place(0x40, r - HeightOf(0x41) / 2, shown == 0);
            Place(0x41, r - HeightOf(0x41) / 2, shown == 1);
            Place(0x43, 0, false);
        } else if (rear.size() == 3) {
            // The rear uses the front's gap g3. Its button 1 takes the lower place that button 2
            // has in front.
            Place(0x40, r - HeightOf(0x40) - g3 / 2, true);
            Place(0x41, r + g3 / 2, true);
            Place(0x43, r - HeightOf(0x43) / 2, true);
        }
        // The centre has one join at a fixed place, so it is only made visible, at the height it
        // already has.
        if (UsedRoles(128).size() == 2)
            Place(0x80, Join(0x80) ? Join(0x80)->GetPosition(0).y : 0, true);
    }

    toolkit::MultiStateCtrl* warning_;
    toolkit::TextLineCtrl* warningText_;
    std::array<toolkit::MultiStateCtrl*, kJoinCount> joins_{};
    // Join states from the last leave, in the order of kJoinCodes.
    std::array<int, kJoinCount> saved_{};
    // Outputs needed with the present joins, in total and without subwoofers. Toggle changes both
    // alike, since no subwoofer can be joined.
    int outputs_ = 0, nonSubwoofer_ = 0;
    int layout_ = kLayoutUnset;
    // Found by OnLeave and read by SetDone.
    bool mismatch_ = false;
};

} // namespace

} // namespace app::wizard

namespace app {

toolkit::InterfaceCtrl* MakeSelectSpeakerPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::SelectSpeakerPage(application, entry);
}

toolkit::InterfaceCtrl* MakeSelectXoSpeakerPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::SelectXoSpeakerPage(application, entry);
}

} // namespace app
