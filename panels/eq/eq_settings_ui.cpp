/*
 * Runs the equalizer editor panel, which shows one of three views: the curve of an input (0), the
 * master curve of a memory (1) or the curve of an output position (2). The constructor binds the
 * controls and sets the ranges; selection and view state live in the application object, so they
 * are read through State and written through SetState. Small accessors turn that selection into
 * model objects and give null when a link in the chain is missing, which callers must check. Edits
 * change the model first, then mark it modified, refresh the controls and send the result to the
 * unit. Layout works by hiding the controls of all the views, after which a refresh shows those of
 * the current one.
 */
#include "panels/eq/eq_settings_ui.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "app/panel_table.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "device/protocol/firmware_features.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace eqpanel {

namespace ui = ids::EqSettings;
namespace unit = app::unit;

namespace {

constexpr const char16_t* kInputNames[6] = {u"Front Left", u"Front Right", u"Rear Left",
                                            u"Rear Right", u"Center",      u"Subwoofer"};

std::vector<std::u16string> HelpKeys(int32_t id) {
    // The floating editor has no second help area.
    if (id == ui::kFrame)
        return {u"0000000000000005", u"0000000000000204"};
    return {u"0000000000000005"};
}

} // namespace

// Off is state 0 whatever the type. Otherwise the state combines three kinds with the flag: type 7
// with flag 0 gives 0 + 2 + 1 = 3, and type 5 with flag 1 gives 1 + 4 + 1 = 6. With a flag of 0 or
// 1 the states run from 1 to 6 without overlap.
int BandButtonState(int on, int type, int flag) {
    if (!on)
        return 0;
    const int kind = type == 7 ? 1 : (type == 5 || type == 6) ? 2 : 0;
    return flag + 2 * kind + 1;
}

// Pass types 0 and 2 ignore the low-pass frequency and allow the full 20000. Otherwise the limit
// is twice that frequency, kept within 100 to 20000: 80 gives 160, 30 gives 100 and 15000 gives
// 20000.
double CrossoverUpperLimit(int passType, double lowPassFrequency) {
    const double f = (passType == 0 || passType == 2) ? 20000.0 : 2.0 * lowPassFrequency;
    return std::clamp(f, 100.0, 20000.0);
}

// Cuts toward zero instead of rounding: 2.37 gives 2.3 and -2.37 gives -2.3. The small push away
// from zero makes up for binary fractions: 0.7 + 0.1 is stored just below 0.8, and without the
// push it would be cut to 0.7.
double CutToTenth(double value) {
    const double s = value == 0.0 ? 1.0 : (value > 0.0 ? 1.0 : -1.0);
    return std::trunc(value * 10.0 + s * 1e-8) / 10.0;
}

EqSettingsUI::EqSettingsUI(app::Quenta2App* application, int32_t id)
    : DockedPanelUI(application, id, HelpKeys(id)), plot_(20.0, 20000.0, kGridPoints) {
    // Both frames hold the charts, the point sets and the band's sliders.
    frequency_ = Kit().Add<toolkit::SliderCtrl>(ui::Frequency);
    gain_ = Kit().Add<toolkit::SliderCtrl>(ui::Gain);
    q_ = Kit().Add<toolkit::SliderCtrl>(ui::Q);
    phase_ = Kit().Add<toolkit::SliderCtrl>(ui::Phase);
    width_ = Kit().Add<toolkit::SliderCtrl>(ui::Width);
    gainRange_ = Kit().Add<toolkit::SliderCtrl>(ui::GainRange);
    outputChart_ = Kit().Add<toolkit::ChartCtrl>(ui::OutputChart);
    inputChart_ = Kit().Add<toolkit::ChartCtrl>(ui::InputChart);
    masterChart_ = Kit().Add<toolkit::ChartCtrl>(ui::MasterChart);
    outputPoints_ = Kit().Add<toolkit::CtrlPointsCtrl>(ui::OutputPoints);
    inputPoints_ = Kit().Add<toolkit::CtrlPointsCtrl>(ui::InputPoints);
    masterPoints_ = Kit().Add<toolkit::CtrlPointsCtrl>(ui::MasterPoints);
    // Controls with their initial texts.
    Kit().Optional<TextLine>(ui::CtrlHint)->SetVisible(0);
    Kit().Optional<TextLine>(ui::SecondHint)->SetVisible(0);
    for (int i = 0; i < 6; ++i)
        Kit().Optional<TextLine>(ui::InputNameN[i])->SetText(kInputNames[i]);
    for (int i = 0; i < 13; ++i) {
        Kit().Optional<TextLine>(ui::Column0Trim + i)->SetText(app_ ? app_->LabelText(15) : u"");
        Kit().Optional<TextLine>(ui::Column0Edit + i)->SetText(u"");
        // Some strips may have no polarity text, so it is looked up before its text is set.
        if (Has(ui::Column0Polarity + i))
            Kit().Optional<TextLine>(ui::Column0Polarity + i)->SetText(u"0°");
        Kit().Optional<MultiState>(ui::Column0Marker + i)->SetVisible(0);
    }
    // The gain range follows the range slider's default.
    toolkit::SliderCtrl* range = gainRange_;
    // Without a range slider the value already held in the application state is used for the
    // labels and the axes below.
    if (range->HasElement())
        SetState(kGainRange, static_cast<int>(range->GetDefaultValue()));
    Kit().Optional<TextLine>(ui::GainTop)->SetText(Utf8ToUtf16(std::to_string(State(kGainRange))));
    Kit().Optional<TextLine>(ui::GainBottom)->SetText(Utf8ToUtf16(std::to_string(-State(kGainRange))));
    Kit().Optional<TextLine>(ui::PhaseTop)->SetText(u"180°");
    Kit().Optional<TextLine>(ui::PhaseBottom)->SetText(u"-180°");
    const double g = State(kGainRange);
    // The charts and the point sets get the same symmetric range, so a point lies at the height of
    // its curve. A range of 12 gives an axis from -12 to 12.
    for (toolkit::ChartCtrl* chart : {outputChart_, inputChart_, masterChart_})
        chart->SetYRange(-g, g, 0);
    Kit().Optional<toolkit::ChartCtrl>(ui::InputPhaseChart);
    // The curve grid takes over the chart's own frequency limits; without an output chart it stays
    // at 20 to 20000.
    if (outputChart_->HasElement())
        plot_.SetRange(outputChart_->GetXMin(), outputChart_->GetXMax());
    for (toolkit::CtrlPointsCtrl* points : {outputPoints_, inputPoints_, masterPoints_})
        points->SetYRange(-g, g);
    Kit().Optional<toolkit::CtrlPointsCtrl>(ui::InputPhasePoints);
    BindTimers();
    BindControls();

    SelectBand(Band());
    SetView(2);
    stripMode_ = 1;
    SetStripMode(0);
    // Only the docked panel registers itself and starts the two send timers, so a floating editor
    // beside it does not run a second pair.
    if (IsDocked()) {
        docked_ = this;
        Kit().StartTimer(kCurveSendTimer, 600);
        Kit().StartTimer(kGraphicSendTimer, kGraphicSendMs);
    } else {
        // The floating editor opens only through ShowAt.
        SetVisible(0);
    }
}

EqSettingsUI* EqSettingsUI::docked_ = nullptr;

// The kit stops the panel's running timers.
EqSettingsUI::~EqSettingsUI() {
    // The floating editor is destroyed through here too, and it must not clear the pointer to a
    // docked panel that still exists.
    if (docked_ == this)
        docked_ = nullptr;
}

// ---- application state ----

int EqSettingsUI::State(EqViewState which) const {
    return app_ ? app_->EqEditorState()[which] : 0;
}

// The values belong to the application, not to this panel, so editors made for the same
// application share selection, view and gain range. Without an application the write is dropped
// and State reads 0.
void EqSettingsUI::SetState(EqViewState which, int value) {
    if (app_)
        app_->EqEditorState()[which] = value;
}

SetupModel* EqSettingsUI::Model() const {
    return app_ ? app_->GetModel() : nullptr;
}

int EqSettingsUI::Memory() const {
    return app_ ? app_->GetCurrentMemory() : 0;
}

bool EqSettingsUI::GraphicMode() const {
    SetupModel* m = Model();
    return m && m->bank && m->bank->eqKind == 1;
}

// Both builds are compared as unsigned numbers, so a negative value turns into a very large one: a
// unit build of -1 reaches every minimum, and a minimum of -1 is reached only by a unit build of
// -1.
bool EqSettingsUI::BuildReaches(int feature) const {
    if (!app_)
        return false;
    return static_cast<unsigned>(app_->UnitFirmwareBuild(-1)) >=
           static_cast<unsigned>(app_->MinFirmwareBuild(feature, -1));
}

MemoryPreset* EqSettingsUI::CurrentPreset() const {
    SetupModel* m = Model();
    const int memory = Memory();
    if (!m || !m->bank || memory < 0 || memory >= MemoryBank::kMemories)
        return nullptr;
    return m->bank->memories[memory].get();
}

// Model() is null when there is no application, so this one test covers both pointers before app_
// is used.
InputEq* EqSettingsUI::ActiveSource() const {
    return Model() ? app_->GetActiveSource() : nullptr;
}

InputEq* EqSettingsUI::FirstSource() const {
    SetupModel* m = Model();
    return m ? m->sources[0].get() : nullptr;
}

int EqSettingsUI::ActiveSourceIndex() const {
    return app_ ? app_->GetActiveSourceIndex() : 0;
}

// The result is null for an input index outside the range as well as for an input that has no
// curve. The three accessors below that also index by input follow the same rule.
PeqCurve* EqSettingsUI::InputCurve() const {
    InputEq* s = ActiveSource();
    const int i = Input();
    return s && i >= 0 && i < InputEq::kInputs ? s->inputCurves[i].get() : nullptr;
}

PeqCurve* EqSettingsUI::PhaseCurve() const {
    InputEq* s = ActiveSource();
    const int i = Input();
    return s && i >= 0 && i < InputEq::kInputs ? s->allPassCurves[i].get() : nullptr;
}

const PeqCurve* EqSettingsUI::PositionCurve() const {
    InputChannelEq* position = app_ && Model() ? app_->GetCurrentInputChannelEq() : nullptr;
    return position ? position->slots[Memory()].curve.get() : nullptr;
}

EqSection* EqSettingsUI::InputSection() const {
    InputEq* s = ActiveSource();
    const int i = Input();
    return s && i >= 0 && i < InputEq::kInputs ? s->sections[i].get() : nullptr;
}

GraphicEq31* EqSettingsUI::InputGraphic() const {
    InputEq* s = ActiveSource();
    const int i = Input();
    return s && i >= 0 && i < InputEq::kInputs ? s->graphics[i].get() : nullptr;
}

// The pointer leads into the position's own filter set, so writing through it changes the model
// directly. Position, memory and section are all checked here, which lets callers pass a selection
// unchecked as long as they test the result.
SectionRecord* EqSettingsUI::Section(InputChannelEq* position, int memory, int section) const {
    if (!position || memory < 0 || memory >= InputChannelEq::kMemories || section < 0 || section >= kSections)
        return nullptr;
    ParametricEq13* peq = position->slots[memory].peq.get();
    return peq ? &peq->sections[section] : nullptr;
}

// The link is kept per memory: two positions can be linked in one memory and independent in
// another. Null means that the edit concerns this position alone. The memory index is not checked
// here and must be valid.
InputChannelEq* EqSettingsUI::Mirror(InputChannelEq* position, int memory) const {
    if (!position || !app_ || !position->slots[memory].linkFlag)
        return nullptr;
    return app_->FindPairedInputChannelEq(position);
}

void EqSettingsUI::SendSourceFlags() {
    InputEq* s = ActiveSource();
    if (!s)
        return;
    // The order of the four values is part of the message: the all-pass switch comes third and
    // switch3, which SetFrontsLink sets, comes last.
    int flags[4] = {s->switch1, s->switch2, s->allPassSwitch, s->switch3};
    unit::WriteOn(*app_, unit::JobWriteInputSwitches, 0, ActiveSourceIndex(), Input(), flags);
}

// ---- controls ----

toolkit::ObjectCtrl* EqSettingsUI::Any(int32_t offset) {
    if (toolkit::ObjectCtrl* bound = Kit().Find(offset))
        return bound;
    const toolkit::GuiElement* e = app_ ? app_->FindElement(Kit().Id(offset)) : nullptr;
    switch (e ? e->type : toolkit::kElementMultiState) {
    case toolkit::kElementTextLine:
        return Kit().Optional<TextLine>(offset);
    case toolkit::kElementSlider:
        return Kit().Optional<Slider>(offset);
    case toolkit::kElementChart:
        return Kit().Optional<toolkit::ChartCtrl>(offset);
    case toolkit::kElementCtrlPoints:
        return Kit().Optional<toolkit::CtrlPointsCtrl>(offset);
    case toolkit::kElementEditbox:
        return Kit().Optional<toolkit::EditboxCtrl>(offset);
    default:
        return Kit().Optional<MultiState>(offset);
    }
}

bool EqSettingsUI::Has(int32_t offset) {
    return Any(offset)->HasElement();
}

int32_t EqSettingsUI::OffsetOf(toolkit::ObjectsWnd* view) const {
    return view ? view->GetId() - Kit().Base() : -1;
}

// A control's captions (the kit's) come and go with it.
void EqSettingsUI::SetVisible(int32_t offset, int flag) {
    Any(offset)->SetVisible(flag);
    Kit().Show(offset, flag);
    DimEmptyValueRow(offset);
}

// A band type without a phase, width or Q leaves that row empty: its caption stays in place,
// dimmed, so the rows keep their order and the empty one reads as not applying.
void EqSettingsUI::DimEmptyValueRow(int32_t offset) {
    for (const ValueRow& row : valueRows_)
        if (offset == row.slider || offset == row.text) {
            const bool empty = !Any(row.slider)->IsVisible() && !Any(row.text)->IsVisible();
            Kit().Optional<TextLine>(row.caption)->SetDimmed(empty);
        }
}

void EqSettingsUI::SetEnabledState(int32_t offset, int enabled, int state) {
    toolkit::ObjectCtrl* c = Any(offset);
    c->SetEnable(enabled);
    c->SetState(state);
}

void EqSettingsUI::ShowText(int32_t text, double value, const char* format) {
    Kit().Optional<TextLine>(text)->SetText(app::FormatNumber(format, value));
}

void EqSettingsUI::ShowValue(int32_t slider, int32_t text, double value, const char* format) {
    Kit().Optional<Slider>(slider)->SetValue(value);
    ShowText(text, value, format);
}

// The ends are sorted first because a slider may run from high to low, and std::clamp needs its
// lower bound to be no greater than the upper. With ends of 10 and 0.5, a value of 12 becomes 10.
// A missing slider sets no limit.
double EqSettingsUI::ClampToSlider(int32_t slider, double value) {
    toolkit::SliderCtrl* s = Kit().Optional<Slider>(slider);
    if (!s->HasElement())
        return value;
    return std::clamp(value, std::min(s->GetMin(), s->GetMax()), std::max(s->GetMin(), s->GetMax()));
}

toolkit::CtrlPointsCtrl* EqSettingsUI::ViewPoints() {
    switch (View()) {
    case 0:
        return inputPoints_;
    case 1:
        return masterPoints_;
    default:
        return outputPoints_;
    }
}

// Looks up the slider that shares a row with this text. A text that belongs to no row counts as
// not shown.
bool EqSettingsUI::BandSliderShown(int32_t text) {
    for (const ValueRow& row : valueRows_)
        if (row.text == text)
            return Kit().Optional<Slider>(row.slider)->IsVisible() != 0;
    return false;
}

// ---- small operations ----

int EqSettingsUI::IsFirMode(int memory) const {
    SetupModel* m = Model();
    if (!m || !m->bank || memory < 0 || memory >= MemoryBank::kMemories || !m->bank->memories[memory])
        return 0;
    return m->bank->memories[memory]->firMode;
}

// Needs a unit build that supports the feature, a role outside the four listed ones and a
// crossover of pass type 2 or 3. The crossover is read from the FIR or the IIR block, depending on
// the memory's mode. A missing block counts as type 0, which refuses.
int EqSettingsUI::IsAllPassAllowed(const OutputChannel* output, int memory) const {
    if (!output || !BuildReaches(device::feature::kAllPass))
        return 0;
    const int role = output->role;
    if (role == 23 || role == 24 || role == 25 || role == 31)
        return 0;
    const OutputMemoryBlock& b = output->blocks[memory];
    const int pass = IsFirMode(memory) ? (b.fir ? b.fir->passType : 0) : (b.iir ? b.iir->passType : 0);
    return pass == 2 || pass == 3 ? 1 : 0;
}

int EqSettingsUI::CountSectionsOfType(const InputChannelEq* position, int memory, int type) const {
    if (!position || !position->slots[memory].peq)
        return 0;
    // In FIR mode only the first three sections are counted; a matching type in a later section is
    // ignored.
    const int count = IsFirMode(memory) ? 3 : kSections;
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += position->slots[memory].peq->sections[i].type == type ? 1 : 0;
    return n;
}

// Gives 3 to 6 for the four roles of the position, the same range that ResetToFlat walks when it
// sends the all-pass sections, or -1 when the output's role is not among them.
int EqSettingsUI::GetSelectedRoleIndex() const {
    if (!app_ || !Model())
        return -1;
    OutputChannel* out = app_->GetCurrentOutput(0);
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    if (!out || !position)
        return -1;
    for (int k = 0; k < 4; ++k)
        if (position->roles[k] == out->role)
            return k + 3;
    return -1;
}

// Only outputs of unit 0 are considered; the same channel number on another unit is skipped. Empty
// entries in the list are allowed.
OutputChannel* EqSettingsUI::FindRowOutput(int column) const {
    SetupModel* m = Model();
    if (!m)
        return nullptr;
    for (auto& out : m->outputs)
        if (out && out->channelNumber == column && out->unitIndex == 0)
            return out.get();
    return nullptr;
}

int EqSettingsUI::CountSelectableColumns() const {
    // Looking a control up can bind it, so Has and Kit() are reached through a non-const pointer
    // here.
    auto* self = const_cast<EqSettingsUI*>(this);
    if (!self->Has(ui::Strip0Select))
        return 0;
    int n = 0;
    for (int i = 0; i < 13; ++i)
        n += self->Kit().Optional<MultiState>(ui::Strip0Select + i)->IsEnabled() ? 1 : 0;
    return n;
}

// ---- reset and closing ----

void EqSettingsUI::ResetToFlat() {
    SetupModel* m = Model();
    if (!m || !app_->GetCurrentOutput(0))
        return;
    InputChannelEq* position = app_->GetCurrentInputChannelEq();
    if (!position)
        return;
    const int memory = Memory();
    switch (View()) {
    case 0: {
        PeqCurve* curve = InputCurve();
        if (!curve)
            return;
        curve->ResetBands();
        if (EqSection* s = InputSection())
            s->Reset();
        if (GraphicEq31* g = InputGraphic())
            g->Reset();
        app_->MarkModified();
        RefreshBandValues(0);
        RefreshCurves();
        // Curve, section and graphic bands have all been reset by now; the mode decides only which
        // of them is sent. The snapshot is renewed on the curve path alone.
        if (GraphicMode()) {
            unit::SendItem(*app_, unit::WriteSourceInputGeq, 0, ActiveSourceIndex(), Input());
        } else {
            for (int b = 0; b < 9; ++b)
                inputSnapshot_[b] = CurveBand(*curve, b);
            unit::SendItem(*app_, unit::JobWriteInputCurves, 0, ActiveSourceIndex(), Input());
        }
        break;
    }
    case 1: {
        MemoryPreset* p = CurrentPreset();
        if (!p)
            return;
        p->masterCurve->ResetBands();
        p->masterSection->Reset();
        p->masterGraphic->Reset();
        app_->MarkModified();
        RefreshBandValues(0);
        RefreshCurves();
        if (GraphicMode()) {
            unit::SendOn(*app_, unit::WriteMemoryGeq, memory);
        } else {
            for (int b = 0; b < 5; ++b)
                masterSnapshot_[b] = CurveBand(*p->masterCurve, b);
            unit::SendOn(*app_, unit::JobWriteMasterCurve, memory);
        }
        break;
    }
    case 2: {
        const int fir = IsFirMode(memory);
        InputChannelEq* mirror = Mirror(position, memory);
        // Three passes run over the position and its mirror: reset both, send both, then update
        // the outputs. Without a link the mirror is null and is skipped in each pass.
        for (InputChannelEq* p : {position, mirror}) {
            if (!p)
                continue;
            PositionSlot& slot = p->slots[memory];
            for (int s = 0; s < kSections; ++s)
                slot.peq->Reset(s, fir);
            slot.graphic->Reset();
            // The curve is cleared in FIR mode only, and it may be absent; the section set and the
            // graphic bands must exist.
            if (fir && slot.curve)
                slot.curve->ResetBands();
        }
        for (InputChannelEq* p : {position, mirror}) {
            if (!p)
                continue;
            PositionSlot& slot = p->slots[memory];
            if (fir) {
                // The snapshot describes the selected position, so the mirror must not overwrite
                // it. Entries 0 to 8 hold the curve's bands and 9 to 15 the first seven sections.
                if (p == position) {
                    for (int b = 0; b < 9 && slot.curve; ++b)
                        outputSnapshot_[b] = {slot.curve->GetBandFrequency(b), slot.curve->GetBandGain(b, 1),
                                              slot.curve->GetBandQ(b)};
                    for (int s = 0; s < 7; ++s)
                        outputSnapshot_[9 + s] = {slot.peq->sections[s].frequency, slot.peq->sections[s].gain,
                                                  slot.peq->sections[s].q};
                }
                unit::WriteOn(*app_, unit::WritePositionPeq, memory, p->positionIndex, 3, p);
                for (int k = 3; k <= 6; ++k)
                    unit::WriteOn(*app_, unit::JobWriteAllPassSections, memory, p->positionIndex, k, p);
            } else if (GraphicMode()) {
                unit::WriteOn(*app_, unit::WritePositionGeq, memory, p->positionIndex, 0, slot.graphic.get());
            } else {
                unit::WriteOn(*app_, unit::WritePositionEq, memory, p->positionIndex, 0, slot.peq.get());
            }
        }
        for (InputChannelEq* p : {position, mirror}) {
            if (!p)
                continue;
            for (int r = 0; r < 4; ++r) {
                OutputChannel* out = m->FindOutputByCode(p->group + p->roles[r]);
                if (!out)
                    continue;
                OutputMemoryBlock& b = out->blocks[memory];
                // The order matters: the current value moves to allPassB before allPassA is
                // cleared. With 4 in allPassA, the result is 4 in allPassB and -1 in allPassA; the
                // other way round both would be -1.
                b.allPassB = b.allPassA;
                b.allPassA = -1;
            }
        }
        app_->MarkModified();
        Refresh();
        break;
    }
    default:
        break;
    }
}

// Only boxes that are open receive the closing call.
void EqSettingsUI::CloseEditBoxes() {
    for (int32_t box : {ui::ValueEdit, ui::ValueEdit2})
        if (Kit().Optional<toolkit::EditboxCtrl>(box)->IsOpen())
            Kit().Optional<toolkit::EditboxCtrl>(box)->ShowOver(0, nullptr, nullptr, 0);
}

void EqSettingsUI::Close() {
    // A docked panel does not close, and a close that arrives while the editor is being opened or
    // placed is ignored, so it cannot hide the window halfway through.
    if (placingGuard_ || IsDocked() || openingGuard_ || !app_)
        return;
    CloseEditBoxes();
    // Reloading every panel takes a moment: the wait cursor shows meanwhile.
    const plat::Hcursor previous = plat::SetCursor(app_->Cursor(0));
    app_->ShowEqBesideAnalyzer();
    app_->UpdatePanels(0);
    SetVisible(0);
    app_->ReloadPanels();
    // Pending painting is done before the old cursor returns, so the wait cursor covers the redraw
    // as well.
    plat::UpdateWindow(app_->GetHwnd());
    plat::SetCursor(previous);
}

// Beside the analyzer (attached) the editor offers neither the analyzer it already has nor its
// own close: the analyzer's close takes both apart again.
void EqSettingsUI::PlaceAt(int mode, float x, float y) {
    // Showing or moving the window can lead back into Close; the guard makes such a call do
    // nothing until placement is finished. An early return added below would leave it set and
    // block Close for good.
    placingGuard_ = 1;
    if (!IsVisible())
        ShowAt(x, y);
    else
        Move(x, y);
    const int attached = mode ? 1 : 0;
    placedBy_ = attached ? Placement::BesideAnalyzer : Placement::OverMainWindow;
    if (Has(ui::OpenAnalyzer))
        SetVisible(ui::OpenAnalyzer, !attached);
    if (!IsDocked() && Has(ids::EqEditor::Close))
        SetVisible(ids::EqEditor::Close, !attached);
    // Each placement starts with strip mode 0, so a mode chosen while attached does not carry over
    // to the next placement.
    if (Has(ui::StripModeLevels)) {
        SetVisible(ui::StripModeLevels, attached);
        Kit().Optional<MultiState>(ui::StripModeLevels)->SetState(0);
        SetStripMode(0);
    }
    placingGuard_ = 0;
}

// A band index means something else in each view: leaving a view starts the next at band 0.
void EqSettingsUI::HideModeControls(int) {
    SetState(kSelectedBand, 0);
    HideViewControls();
}

// Laying a view out again (every refresh does) keeps the selected band; the refresh selects
// it again, or its nearest shown neighbour.
void EqSettingsUI::HideViewControls() {
    for (int32_t c : {ui::OutputChart, ui::OutputPoints, ui::InputChart, ui::InputPoints, ui::MasterChart,
                      ui::MasterPoints, ui::InputPhaseChart, ui::InputPhasePoints})
        SetVisible(c, 0);
    // These controls are looked up first because a frame may lack some of them; the charts and
    // point sets above are hidden without a lookup.
    for (int32_t c : {ui::PositionIcon,
                      ui::InputSelector,
                      ui::ShowTotal,
                      ui::ShowEq,
                      ui::ShowCrossover,
                      ui::ShowPhase,
                      ui::PhaseIndicator,
                      ui::GainIndicator,
                      ui::Gain,
                      ui::GainText,
                      ui::Phase,
                      ui::PhaseText,
                      ui::OpenFlattener,
                      ui::MasterLabel,
                      ui::GlobalEq1,
                      ui::GlobalEq2,
                      ui::FrontsLinkLeft,
                      ui::FrontsLinkRight,
                      ui::InputMenu,
                      ui::FirMemoryIndicator,
                      ui::FirLabel,
                      ui::FirIndicator,
                      ui::SourceFlag2,
                      ui::SourceFlag3,
                      ui::OpenSensitivity,
                      ui::InputModeLabel,
                      ui::InputMode0,
                      ui::InputMode1,
                      ui::InputMode2,
                      ui::FirCurveOn,
                      ui::EqLink,
                      ui::CopyLeft,
                      ui::CopyRight,
                      ui::Bypass,
                      ui::GainBottom,
                      ui::GainTop,
                      ui::GainRange,
                      ui::PhaseBottom,
                      ui::PhaseTop,
                      ui::ResetFlat,
                      ui::Frequency,
                      ui::FrequencyText,
                      ui::Q,
                      ui::QText,
                      ui::Width,
                      ui::WidthText,
                      ui::BandLabel,
                      ui::BandState,
                      ui::TypeMarker,
                      ui::FirRoleAllPass,
                      ui::FirLastBand,
                      ui::FirAllPass1,
                      ui::FirAllPass2})
        if (Has(c))
            SetVisible(c, 0);
    for (int i = 0; i < 6; ++i)
        if (Has(ui::InputNameN[i]))
            SetVisible(ui::InputNameN[i], 0);
    for (int i = 0; i < kSections; ++i) {
        SetVisible(ui::SectionN[i], 0);
        // Type buttons exist for sections 1 to 11 only, so the runs must not be indexed outside
        // that range.
        if (i >= 1 && i <= 11)
            for (const ids::IdRun& g : {ui::SectionNType0, ui::SectionNType1, ui::SectionNType2})
                if (Has(g[i]))
                    SetVisible(g[i], 0);
    }
    for (int i = 0; i < 3; ++i) {
        SetVisible(ui::FirSectionN[i], 0);
        if (i >= 1)
            for (const ids::IdRun& g : {ui::FirSectionNType0, ui::FirSectionNType1, ui::FirSectionNType2})
                if (Has(g[i]))
                    SetVisible(g[i], 0);
    }
    for (int v = 0; v < 3; ++v)
        SetVisible(ui::ViewInput + v, 0);
    HideSourceRows();
    ShowChannelColumns();
    // The captions depend on which section buttons are visible, so this has to come after the
    // loops that hide them.
    ShowSectionRowCaptions();
}

void EqSettingsUI::ShowSectionRowCaptions() {
    // The section buttons' row, then the rows of the three type buttons, IIR and FIR.
    // A type row starts at section 1: section 0 has no type buttons.
    struct Row {
        int32_t caption;
        ids::IdRun first, firFirst;
    };
    const Row rows[] = {
        {ui::SectionRow0Caption, ui::SectionN, ui::FirSectionN},
        {ui::SectionRow1Caption, ui::SectionNType0, ui::FirSectionNType0},
        {ui::SectionRow2Caption, ui::SectionNType1, ui::FirSectionNType1},
        {ui::SectionRow3Caption, ui::SectionNType2, ui::FirSectionNType2},
    };
    // Both tests are needed: an offset without an element must not count as a visible button.
    auto shown = [this](int32_t offset) { return Has(offset) && Any(offset)->IsVisible(); };
    for (const Row& row : rows) {
        if (!Has(row.caption))
            continue;
        const int from = row.first.from;
        bool any = false;
        // The section row starts at 0 and covers all sections, while the type rows start at 1 and
        // stop at 11. The search ends at the first visible button, since one is enough to keep the
        // caption.
        for (int i = from; i < kSections && !any; ++i)
            any = (from == 0 || i <= 11) && shown(row.first[i]);
        for (int i = from; i < 3 && !any; ++i)
            any = shown(row.firFirst[i]);
        // A caption shows if an IIR or a FIR button of its row is visible, so the same four
        // captions serve both modes.
        Any(row.caption)->SetVisible(any);
    }
}

} // namespace eqpanel

namespace app {

// The entry's id goes straight to the constructor, where it also selects the help keys, so one
// factory serves the docked panel and the floating editor.
toolkit::InterfaceCtrl* MakeEqSettings(Quenta2App* app, const PanelEntry& entry) {
    return new eqpanel::EqSettingsUI(app, entry.id);
}

} // namespace app
