#include "panels/crossover/filter_settings_ui.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/panel_table.h"
#include "app/quenta2_app.h"
#include "model/setup/setup_model.h"
#include "model/setup/speaker_codes.h"
#include "panels/crossover/filter_settings_layout.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/multi_state_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/objects_wnd.h"

namespace panels {

using namespace crossover;

namespace {

// Anchors of the speaker groups on the car picture (822 x 586), by group index.
const plat::PointF kAnchors[8] = {
    {157.f / 822, 226.f / 586}, {351.f / 822, 226.f / 586}, {157.f / 822, 352.f / 586},
    {351.f / 822, 352.f / 586}, {254.f / 822, 126.f / 586}, {254.f / 822, 466.f / 586},
    {157.f / 822, 426.f / 586}, {351.f / 822, 426.f / 586},
};

// The floating editor's map is narrower than the car picture: its groups stand in two close
// columns between the two columns of value cells its frame lays out, as fractions of the
// frame (720 x 400).
const plat::PointF kEditorAnchors[8] = {
    {222.f / 720, 92.f / 400},  {266.f / 720, 92.f / 400},  {222.f / 720, 262.f / 400},
    {266.f / 720, 262.f / 400}, {244.f / 720, 170.f / 400}, {244.f / 720, 338.f / 400},
    {222.f / 720, 206.f / 400}, {266.f / 720, 206.f / 400},
};

} // namespace

toolkit::MultiStateCtrl* FilterSettingsUI::State(int32_t offset) {
    return Kit().Optional<toolkit::MultiStateCtrl>(offset);
}

toolkit::TextLineCtrl* FilterSettingsUI::Line(int32_t offset) {
    return Kit().Optional<toolkit::TextLineCtrl>(offset);
}

// The element's type in the frame picks the controller class, so one list of offsets can mix
// captions and fields. An offset the frame lacks, or one of another type, adds nothing.
void FilterSettingsUI::Decoration(int32_t offset) {
    // A static caption or field: only shown and hidden, so its controller follows its element.
    const toolkit::GuiElement* element = app_ ? app_->FindElement(Id(offset)) : nullptr;
    if (!element)
        return;
    if (element->type == toolkit::kElementTextLine)
        Kit().Add<toolkit::TextLineCtrl>(offset);
    else if (element->type == toolkit::kElementMultiState)
        Kit().Add<toolkit::MultiStateCtrl>(offset);
}

void FilterSettingsUI::Show(int32_t offset, bool visible) {
    if (toolkit::ObjectCtrl* c = Kit().Find(offset))
        c->SetVisible(visible ? 1 : 0);
}

void FilterSettingsUI::SetTextOf(int32_t offset, const std::u16string& text) {
    if (toolkit::ObjectCtrl* c = Kit().Find(offset))
        c->SetText(text);
}

FilterSettingsUI::FilterSettingsUI(app::Quenta2App* application, int32_t id)
    : DockedPanelUI(application, id, {u"0000000000000401", u"0000000000000402", u"0000000000000401"}) {
    // The map calls back with absolute icon ids while State takes offsets, hence the subtraction
    // of Base(). The anchors are fractions of the picture or frame, so they must match the frame
    // chosen here.
    iconMap_ = std::make_unique<app::SpeakerIconMap>(
        Id(ed::Speaker00Icon), this, IsDocked() ? kAnchors : kEditorAnchors,
        [this](int32_t iconId) { return static_cast<toolkit::ObjectCtrl*>(State(iconId - Base())); });
    // Any click ends the keyboard's hold on a value; a click on a value text takes it again.
    Kit().EveryClick([this](const app::ControlEvent&) { activeValue_ = nullptr; });
    // The binding table, by area. Controls one frame lacks are left out; a caption over its
    // button counts as the button.
    BindFrameButtons();
    BindCrossoverValues();
    BindDelayValues();
    BindValueBoxes();
    BindMapButtons();
    BindOverview();
    // The typed values in both frames' reading order; a frame shows one distance unit at a time.
    Kit().TabOrder({kValueText + kLowFrequency, kValueText + kHighFrequency, ui::DistanceCm, ui::DistanceInch,
                    ui::DistanceMs, ui::Trim});
    BindPopupCommands();
    AddMapCells();
    BindSpeakerIcons();
    AddDecorations();
    if (Has(ui::Source0))
        State(ui::Source0)->SetState(1);
    // Page 0 is the crossover page of a frame with a tab. 2 marks a frame without one, which shows
    // both pages at once; SelectPageAt switches between 0 and 1 and does not produce 2.
    page_ = Has(ed::PageTab) && Has(ed::PageTabBackground) ? 0 : 2;
}

void FilterSettingsUI::BindFrameButtons() {
    auto present = Kit().IfPresent();
    present.Button(ui::Source0, 4, [this](const Event& e) { SelectSource(e.index); },
                   {.caption = ui::Source0Caption});
    present.Button(ed::Close, 1, [this](const Event&) { CloseNow(); });
    present.Button(ui::OpenEditor, 1, [this](const Event&) { app_->ShowFilterEditor(); },
                   {.caption = ui::OpenEditorCaption});
    // The page tab turns on the press, by where it falls; it shows the page, not the press.
    present.Button(ed::PageTab, 1, {}, {.accept = [this](const Event& e) {
                       // A nonzero detail marks the press, so the release does not turn the page a
                       // second time. The work is done in this accept test, which is why the
                       // button's own handler is empty.
                       if (e.detail)
                           SelectPageAt(e.x, e.y);
                       // Refusing the event leaves the tab's state to the page it stands for.
                       return false;
                   }});
    // Works as a one-shot: the timer stops itself on its first tick and then lifts the opening
    // guard.
    Kit().Timer(kGuardTimer, [this] {
        Kit().StopTimer(kGuardTimer);
        openingGuard_ = 0;
    });
    for (int32_t c :
         {ui::SourceN[0], ui::SourceN[1], ui::SourceN[2], ui::SourceN[3], ed::Close, ui::OpenEditor})
        State(c);
    for (int32_t c : {ed::PageTabBackground, ed::PageTab, ed::SharedFlag})
        State(c);
}

void FilterSettingsUI::BindCrossoverValues() {
    auto present = Kit().IfPresent();
    present.Button(ui::Polarity, 1, [this](const Event&) { ToggleInvert(EditedOutput(), CurrentMemory()); },
                   {.caption = ui::PolarityCaption});
    present.Button(ui::Link, 1, [this](const Event&) { ToggleLink(); }, {.caption = ui::LinkCaption});
    present.Button(kValueButton + kPassType, 1, [this](const Event&) { OpenPassTypeMenu(); });
    present.Button(kValueButton + kFamily, 1, [this](const Event&) { OpenFamilyMenu(); });
    // One binding covers two neighbouring buttons, low side first. Index 0 therefore selects the
    // low-pass side and index 1 the high-pass side, and the choice must be stored before the menu
    // opens because the menu call carries no side of its own.
    present.Button(kValueButton + kLowFrequency, 2, [this](const Event& e) {
        lowPassSelected_ = e.index == 0 ? 1 : 0;
        OpenFrequencyMenu();
    });
    present.Button(kValueButton + kLowSlope, 2, [this](const Event& e) {
        lowPassSelected_ = e.index == 0 ? 1 : 0;
        OpenSlopeMenu();
    });
    // The six texts lie in the order of the Value enumerators, which start at 1: a click on the
    // third text has index 2 and activates value 3, kLowFrequency.
    present.Click(kValueText + 1, 6, [this](const Event& e) { ActivateValue(e.index + 1); },
                  {.type = kTextLine});
    // Slot 0 of both arrays stays null so that a Value enumerator can be used as the index
    // directly.
    for (int n = 1; n <= 6; ++n) {
        valueButtons_[n] = State(kValueButton + n);
        valueTexts_[n] = Line(kValueText + n);
    }
    State(ui::Polarity);
    State(ui::Link);
}

// The step buttons are bound in pairs, so the Down element must directly follow its Up element:
// index 0 steps by 1, index 1 by -1. The trim's resting state comes from integer division: state 4
// gives 4 / 3 * 3 = 3, the start of the second group, and state 2 gives 0.
void FilterSettingsUI::BindDelayValues() {
    auto present = Kit().IfPresent();
    for (int32_t text : {ui::DistanceCm, ui::DistanceInch, ui::DistanceMs, ui::Trim})
        present.Click(text, 1,
                      [this, text](const Event&) {
                          // The box opens before the colours are refreshed, so the recolouring
                          // already sees this value's box open.
                          Kit().OpenValue(text);
                          RefreshValueColours();
                      },
                      {.type = kTextLine});
    present.Button(ui::DelayUnit, 1, [this](const Event&) { ToggleDelayTextUnit(); },
                   {.caption = ui::DelayUnitCaption});
    present.Button(ui::DistanceUp, 2, [this](const Event& e) { StepDistance(e.index == 0 ? 1 : -1); });
    for (int32_t c : {ui::DelayUnit, ui::DistanceUp, ui::DistanceDown})
        State(c);
    for (int32_t c : {ui::DistanceCm, ui::DistanceInch, ui::DistanceMs, ui::Trim, ui::ResultingDelay})
        Line(c);
    // The trim buttons keep their group of three states (the second group under the
    // multi-selection) while they show their press.
    present.Button(ui::TrimUp, 2, [this](const Event& e) { AdjustTrim(e.index == 0 ? 1 : -1); },
                   {.rest = [this](int i) { return State(ui::TrimUp + i)->GetState() / 3 * 3; }});
    State(ui::TrimUp);
    State(ui::TrimDown);
}

void FilterSettingsUI::BindMapButtons() {
    auto present = Kit().IfPresent();
    present.Click(ed::UnitCm, 1, [this](const Event&) { SetMapUnit(kCentimetres); });
    present.Click(ed::UnitInch, 1, [this](const Event&) { SetMapUnit(kInches); });
    present.Click(ed::UnitMs, 1, [this](const Event&) { SetMapUnit(kMilliseconds); });
    // The reference is 1 for the listening position and 0 for the farthest speaker; ShowsDistance
    // tests for the 1.
    present.Click(ed::ReferenceListening, 1, [this](const Event&) { SetReference(1); });
    present.Click(ed::ReferenceFarthest, 1, [this](const Event&) { SetReference(0); });
    for (int32_t c : {ed::UnitCm, ed::UnitInch, ed::UnitMs, ed::ReferenceListening, ed::ReferenceFarthest,
                      ed::FarthestMark})
        State(c);
    for (int32_t c : {ed::MapTitle, ed::ValueTitle})
        Line(c);
    const std::pair<int32_t, int> labels[] = {{ed::UnitCmLabel, 160},
                                              {ed::UnitInchLabel, 161},
                                              {ed::UnitMsLabel, 162},
                                              {ed::ReferenceListeningLabel, 167},
                                              {ed::ReferenceFarthestLabel, 168}};
    // The labels get their text once, here, from the app's numbered label texts; a frame without a
    // label skips the lookup.
    for (const auto& [label, text] : labels)
        if (Has(label))
            Line(label)->SetText(app_->LabelText(text));
}

// Each part of an overview row is a run of elements, one per row, so the event's index is the row
// number. The count of the select cells serves for all the parts, and the other runs must be at
// least as long.
void FilterSettingsUI::BindOverview() {
    auto present = Kit().IfPresent();
    present.Button(ui::MultiSelect, 1, [this](const Event&) { ToggleMultiSelect(); },
                   {.caption = ui::MultiSelectCaption});
    present.Click(ui::RowNMarker.first, ui::RowNSelect.count,
                  [this](const Event& e) { MakeRowCurrent(e.index); }, {.type = kTextLine});
    present.Click(ui::RowNSwitchA.first, ui::RowNSelect.count,
                  [this](const Event& e) { ToggleRowSwitchA(e.index); });
    // Label, trim and select cell all lead to SelectRow and pass the click's key flags on, so a
    // Ctrl click works the same on each of them.
    for (int32_t part : {ui::RowNLabel.first, ui::RowNTrim.first})
        present.Click(part, ui::RowNSelect.count, [this](const Event& e) { SelectRow(e.index, e.detail); },
                      {.type = kTextLine});
    present.Click(ui::RowNSelect.first, ui::RowNSelect.count,
                  [this](const Event& e) { SelectRow(e.index, e.detail); });
    State(ui::MultiSelect);
    for (int j = 0; j < ui::RowNSelect.count; ++j) {
        for (int32_t part : {ui::RowNLabel.first, ui::RowNTrim.first, ui::RowNMarker.first})
            Line(part + j);
        for (int32_t part : {ui::RowNSwitchA.first, ui::RowNSelect.first, ui::RowNCursor.first})
            State(part + j);
        // The cursor rows start hidden, whatever the frame's own setting is.
        State(ui::RowNCursor[j])->SetVisible(0);
        if (Has(ui::RowNTrim[j]))
            Line(ui::RowNTrim[j])->SetText(app_->LabelText(15));
        if (Has(ui::RowNMarker[j]))
            Line(ui::RowNMarker[j])->SetText(u"");
    }
}

void FilterSettingsUI::AddMapCells() {
    for (int32_t code : kSpeakerSlotCodes) {
        State(ed::Cell00DelayFrame + code);
        Line(ed::Cell00Delay + code);
        Line(ed::Cell00Crossover + code);
        State(ed::Cell00CrossoverFrame + code);
        State(ed::Cell00PassType + code);
        State(ed::Cell00Polarity + code);
    }
}

void FilterSettingsUI::BindSpeakerIcons() {
    // Each icon has a binding of its own with a count of 1, so the event's index says nothing
    // about the speaker and the handler works from the id.
    for (int i = 0; i < app::SpeakerIconMap::kIcons; ++i)
        Kit().IfPresent().Click(iconMap_->CodeAt(i) - Base(), 1, [this](const Event& e) {
            // The low byte of the icon's id is the speaker's group plus role. An id ending in 0xE1
            // becomes kSpeakerCodeBase + 0xE1, so the frame must keep icon ids aligned with the
            // codes in that byte.
            ClickSpeaker(kSpeakerCodeBase + (e.id & 0xFF), e.detail);
        });
}

void FilterSettingsUI::AddDecorations() {
    for (int32_t c : kCrossoverDecor)
        Decoration(c);
    for (int32_t c : kDelayDecor)
        Decoration(c);
    for (int32_t c : kDockedOnly)
        Decoration(c);
}

FilterSettingsUI::~FilterSettingsUI() = default;

// ---- model shortcuts ----

OutputChannel* FilterSettingsUI::ShownOutput() const {
    // The model is tested first, so a panel without a loaded setup gets null instead of asking for
    // an output. Callers have to expect null.
    return app_ && app_->GetModel() ? app_->GetCurrentOutput(0) : nullptr;
}

// Differs from ShownOutput in the argument 1, which asks for the output an edit goes to. Use this
// one before changing anything and ShownOutput for display.
OutputChannel* FilterSettingsUI::EditedOutput() const {
    return app_ && app_->GetModel() ? app_->GetCurrentOutput(1) : nullptr;
}

// The clamp makes the result usable as an index into an output's blocks and the bank's memories
// without a further check; without an app it is 0.
int FilterSettingsUI::CurrentMemory() const {
    const int m = app_ ? app_->GetCurrentMemory() : 0;
    return std::clamp(m, 0, MemoryBank::kMemories - 1);
}

// A memory number out of range, or a missing model, counts as not FIR, so callers may pass an
// unchecked number.
bool FilterSettingsUI::IsFirMemory(int memory) const {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    return model && memory >= 0 && memory < MemoryBank::kMemories &&
           model->bank->memories[memory]->firMode != 0;
}

bool FilterSettingsUI::IsExpert() const {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    return model && model->bank->firstE8Flag != 0;
}

// The caller settles the link question first, for example with LinkFlagFor, and passes the answer
// in. An unlinked or null output has no partner, and app_ is then left untouched.
OutputChannel* FilterSettingsUI::LinkedPartner(OutputChannel* output, int memory, int linkFlag) const {
    (void)memory;
    return output && linkFlag ? app_->FindStereoPartner(output) : nullptr;
}

// Needs a non-null output and a valid memory, as both are used unchecked. A nonzero lowPass looks
// at the next higher way, since an output's low-pass side meets that way's high-pass side; zero
// looks at the next lower one.
int FilterSettingsUI::LinkFlagFor(OutputChannel* output, int memory, int lowPass) const {
    int flag = output->blocks[memory].eqLink;
    // In a FIR memory an unlinked way follows the link of the way it shares the crossover point with.
    if (!flag && IsFirMemory(memory))
        if (OutputChannel* way = AdjacentWay(output, lowPass != 0))
            flag = way->blocks[memory].eqLink;
    return flag;
}

// Finds the output's role in its position's list and steps to the neighbouring entry. With roles
// {0, 1, 2} and an output of role 1, higher gives entry 0, and the code sought is speakerCode - 1
// + 0. Needs a loaded model; an output outside the positions, or whose role is not listed, gives
// null.
OutputChannel* FilterSettingsUI::AdjacentWay(OutputChannel* output, bool higher) const {
    SetupModel* model = app_->GetModel();
    if (!output || output->positionIndex < 0 || output->positionIndex >= SetupModel::kPositions)
        return nullptr;
    const InputChannelEq& position = *model->positions[output->positionIndex];
    // Holds the loop and the neighbour test to at most four roles, whatever count the position
    // carries.
    const int count = std::clamp(position.roleCount, 0, 4);
    for (int i = 0; i < count; ++i) {
        if (position.roles[i] != output->role)
            continue;
        // A lower role number is a higher-frequency way.
        const int other = higher ? i - 1 : i + 1;
        // The highest way has no higher neighbour and the lowest no lower one.
        if (other < 0 || other >= count)
            return nullptr;
        // Swaps the role within the code and keeps the speaker group, so the neighbour comes from
        // the same place in the car.
        return app_->FindOutputByCode(output->speakerCode - output->role + position.roles[other]);
    }
    return nullptr;
}

bool FilterSettingsUI::IsEditorShown() const {
    toolkit::InterfaceCtrl* editor = app_->Panel(app::kFilterEditor);
    return editor && editor->IsVisible();
}

// Counts the equaliser's editor as well as the crossover's, unlike IsEditorShown.
bool FilterSettingsUI::IsFloatingEditorShown() const {
    for (app::PanelSlot slot : {app::kEqEditor, app::kFilterEditor})
        if (toolkit::InterfaceCtrl* panel = app_->Panel(slot))
            if (panel->IsVisible())
                return true;
    return false;
}

// ---- input ----

void FilterSettingsUI::OnOtherPanelEvent() {
    // The value is released before the recolouring, so that it is drawn without an active value.
    activeValue_ = nullptr;
    RefreshValueColours();
}

// Changes nothing without an output to edit or in a pass-through memory. The link display is
// refreshed after the request, so it shows the state the request left.
void FilterSettingsUI::ToggleLink() {
    OutputChannel* output = EditedOutput();
    if (!output || app_->IsPassThroughMemory(-1))
        return;
    app_->RequestOutputLink(output, CurrentMemory(), -1, 1);
    RefreshLinkState();
}

void FilterSettingsUI::ToggleDelayTextUnit() {
    if (!EditedOutput())
        return;
    // Anything other than centimetres turns to centimetres, so the button alternates between two
    // units. From the initial 3, kCentimetres, the first click gives milliseconds and button state
    // 0.
    delayTextUnit_ = delayTextUnit_ == kCentimetres ? kMilliseconds : kCentimetres;
    State(ui::DelayUnit)->SetState(delayTextUnit_ == kCentimetres ? 1 : 0);
    RefreshDelayTexts();
}

void FilterSettingsUI::ToggleMultiSelect() {
    // Relies on multiSelect_ being 0 or 1. The new state is handed to the app and is not stored
    // here.
    const int state = 1 - multiSelect_;
    // The lock brackets the app's refresh of the link buttons and must be released again before
    // the selection changes below.
    SetRedrawLock(1);
    app_->RefreshLinkButtons(state);
    SetRedrawLock(0);
    OutputChannel* output = EditedOutput();
    // Leaving the multi-selection reduces the selection to the output being edited; entering it
    // keeps the selection as it is.
    if (!state && output)
        app_->SelectOnlyOutput(output->speakerCode, 1);
}

void FilterSettingsUI::SelectSource(int source) {
    if (!app_->GetModel())
        return;
    app_->SetMemorySource(CurrentMemory(), source, 1);
    RefreshSourceButtons();
}

// Rows count from firstOverviewIndex_: with a first index of 4, row 2 is output 6.
void FilterSettingsUI::MakeRowCurrent(int row) {
    OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + row);
    // An output that is not selected, or is off in the current memory, cannot become the current
    // one; the click then changes no output.
    if (o && o->selected && !o->blocks[CurrentMemory()].off)
        app_->SetCurrentOutput(o->speakerCode, 1);
    // Runs even when the row was refused, because the click itself has already dropped the active
    // value and its colour has to go.
    RefreshValueColours();
}

void FilterSettingsUI::ToggleRowSwitchA(int row) {
    if (OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + row))
        app_->SetOutputSwitchA(o, o->switchA ? 0 : 1, 1);
    RefreshValueColours();
}

// Takes the same path as a click on the speaker's icon, so list and map follow one set of
// selection rules.
void FilterSettingsUI::SelectRow(int row, int32_t keys) {
    if (OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + row))
        ClickSpeaker(o->speakerCode, keys);
    RefreshValueColours();
}

void FilterSettingsUI::SelectPageAt(int32_t x, int32_t y) {
    // The tab's first half is the crossover page, the rest the delay page.
    toolkit::ObjectCtrl* tab = State(ed::PageTab);
    const plat::RectF r = tab->GetRect(0);
    // At least 1, so that the division below cannot be by zero.
    const int states = std::max(1, tab->GetStateCount());
    // The first page's part is the tab's width divided by its state count, a half with two states.
    // For a tab at x = 100, 200 wide, x = 199 is still page 0 and x = 200 is page 1. The far edges
    // are excluded, and a point outside the tab counts as page 1.
    const bool first = x >= r.x && x < r.x + r.width / states && y >= r.y && y < r.y + r.height;
    const int page = first ? 0 : 1;
    // A press on the page already showing skips the refresh. page_ is set first, as RefreshChannel
    // takes no page argument.
    if (page != page_) {
        page_ = page;
        RefreshChannel();
    }
}

} // namespace panels

namespace app {

// Serves both the docked panel and the floating editor; the entry's id alone decides which frame
// the new object works on. The object is returned as a plain pointer and not kept here, so its
// lifetime is up to the caller.
toolkit::InterfaceCtrl* MakeFilterSettings(Quenta2App* application, const PanelEntry& entry) {
    return new panels::FilterSettingsUI(application, entry.id);
}

} // namespace app
