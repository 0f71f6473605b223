#include "panels/crossover/filter_settings_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/menus.h"
#include "app/panel_table.h"
#include "app/quenta2_app.h"
#include "base/utf16.h"
#include "model/crossover_design.h"
#include "model/setup/setup_model.h"
#include "model/spectrum.h"
#include "platform/controls/popup_menu.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/multi_state_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/frame/interface_ui.h"
#include "toolkit/views/objects_wnd.h"

namespace panels {

namespace {

namespace ui = ids::FilterSettings;
namespace ed = ids::FilterEditor;

constexpr int kRate = 96000;
constexpr int kRows = 13;
constexpr int kMsgIncoherentFrequency = 15;
constexpr int kMsgOutOfHearingRange = 98;
constexpr int kPassTypeMenu = 136, kFamilyMenu = 135, kFrequencyMenu = 137, kSlopeMenu = 138;
constexpr double kMapGap = 5.0;
constexpr int32_t kControlKey = 8; // the click's key flags: Ctrl held

// Offsets shared by both frames.
constexpr int32_t kDelayUnit = ui::DelayUnit, kPolarity = ui::Polarity, kLink = ui::Link;
constexpr int32_t kDistanceInch = ui::DistanceInch, kDistanceCm = ui::DistanceCm,
                  kResultingDelay = ui::ResultingDelay, kTrim = ui::Trim, kDistanceUp = ui::DistanceUp,
                  kDistanceDown = ui::DistanceDown, kTrimUp = ui::TrimUp, kTrimDown = ui::TrimDown,
                  kEdit1 = ui::ValueEdit1, kFrequencyEdit = ui::FrequencyEdit, kOpenEditor = ui::OpenEditor,
                  kMultiSelect = ui::MultiSelect, kDistanceMs = ui::DistanceMs, kEdit2 = ui::ValueEdit2,
                  kFirstSource = ui::Source0;
// Offsets of the floating editor's page tab, units, references and map.
constexpr int32_t kPageTabBackground = ed::PageTabBackground, kPageTab = ed::PageTab, kUnitCm = ed::UnitCm,
                  kUnitCmLabel = ed::UnitCmLabel, kUnitInch = ed::UnitInch,
                  kUnitInchLabel = ed::UnitInchLabel, kSharedFlag = ed::SharedFlag, kUnitMs = ed::UnitMs,
                  kUnitMsLabel = ed::UnitMsLabel, kFarthestMark = ed::FarthestMark, kMapTitle = ed::MapTitle,
                  kValueTitle = ed::ValueTitle, kReferenceListening = ed::ReferenceListening,
                  kReferenceListeningLabel = ed::ReferenceListeningLabel,
                  kReferenceFarthest = ed::ReferenceFarthest,
                  kReferenceFarthestLabel = ed::ReferenceFarthestLabel, kClose = ed::Close;
constexpr int32_t kValueButton = 0x100, kValueText = 0x200;
constexpr int32_t kRowSelect = 0x300, kRowSwitchA = 0x400, kRowLabel = 0x500, kRowTrim = 0x600,
                  kRowMarker = 0x700, kRowCursor = 0x800, kIcons = 0x900, kCellDelayFrame = 0xA00,
                  kCellDelay = 0xB00, kCellCrossoverFrame = 0xC00, kCellCrossover = 0xD00,
                  kCellPassType = 0xE00, kCellPolarity = 0xF00;
enum Value { kPassType = 1, kFamily, kLowFrequency, kHighFrequency, kLowSlope, kHighSlope };

constexpr int32_t kCellCodes[FilterSettingsUI::kCells] = {0x00, 0x02, 0x04, 0x06, 0x21, 0x23, 0x25,
                                                          0x27, 0x40, 0x42, 0x44, 0x61, 0x63, 0x65,
                                                          0x80, 0x81, 0xA0, 0xA1, 0xC0, 0xE1};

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

// Captions and fields of the crossover values, and of the distance and trim values: the
// floating editor shows each set on its own page, in the same place.
constexpr int32_t kCrossoverDecor[] = {ui::PassTypeCaption,
                                       ui::PassTypeField,
                                       ui::FamilyCaption,
                                       ui::FamilyField,
                                       ui::LowPassFrequencyCaption,
                                       ui::LowPassFrequencyField,
                                       ui::HighPassFrequencyCaption,
                                       ui::HighPassFrequencyField,
                                       ui::LowPassSlopeCaption,
                                       ui::LowPassSlopeField,
                                       ui::HighPassSlopeCaption,
                                       ui::HighPassSlopeField,
                                       ui::PolarityCaption,
                                       ui::LinkCaption};
constexpr int32_t kDelayDecor[] = {ui::DistanceCaption, ui::DistanceCmUnit, ui::DistanceInchUnit,
                                   ui::DistanceMsUnit,  ui::TrimCaption,    ui::TrimUnit};
// The resulting delay in its own unit is the docked panel's.
constexpr int32_t kDockedOnly[] = {ui::DelayCaption, ui::DelayUnitCaption, ui::DelayUnit, ui::ResultingDelay};

enum Unit { kSamples = 0, kMilliseconds = 2, kCentimetres = 3, kInches = 4 };

std::u16string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return Utf8ToUtf16(text);
}

std::u16string UnitText(double value, int unit) {
    return Format(unit == kMilliseconds ? "%.2f" : "%.1f", value);
}

int ClampPassType(int type) {
    return type > 3 ? 0 : type < 0 ? 3 : type;
}

} // namespace

bool FilterSettingsUI::Has(int32_t offset) const {
    return app_ && app_->FindElement(Id(offset)) != nullptr;
}

toolkit::ObjectCtrl* FilterSettingsUI::Control(int32_t offset) const {
    return Kit().Find(offset);
}

template <class Ctrl> Ctrl* FilterSettingsUI::Optional(int32_t offset) {
    // Controls one of the two frames lacks stay out of the table; they are placeholders that
    // reach no view.
    if (Has(offset))
        return Kit().Add<Ctrl>(offset);
    if (auto* kept = dynamic_cast<Ctrl*>(Control(offset)))
        return kept;
    placeholders_.push_back(std::make_unique<Ctrl>(GetHost(), Id(offset), nullptr));
    return static_cast<Ctrl*>(placeholders_.back().get());
}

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
    if (toolkit::ObjectCtrl* c = Find(offset))
        c->SetVisible(visible ? 1 : 0);
}

toolkit::ObjectCtrl* FilterSettingsUI::Find(int32_t offset) const {
    if (toolkit::ObjectCtrl* c = Control(offset))
        return c;
    for (const auto& p : placeholders_)
        if (p->GetId() == Id(offset))
            return p.get();
    return nullptr;
}

void FilterSettingsUI::SetTextOf(int32_t offset, const std::u16string& text) {
    if (toolkit::ObjectCtrl* c = Find(offset))
        c->SetText(text);
}

FilterSettingsUI::FilterSettingsUI(app::Quenta2App* application, int32_t id)
    : DockedPanelUI(application, id, {u"0000000000000401", u"0000000000000402", u"0000000000000401"}) {
    iconMap_ = std::make_unique<app::SpeakerIconMap>(
        Id(kIcons), this, IsDocked() ? kAnchors : kEditorAnchors, [this](int32_t iconId) {
            return static_cast<toolkit::ObjectCtrl*>(Optional<toolkit::MultiStateCtrl>(iconId - Base()));
        });

    // The binding table. Controls one frame lacks are left out; a caption over its button
    // counts as the button.
    using Event = app::ControlEvent;
    auto onClick = [&](int32_t offset, int count, int32_t type, app::ControlHandler handler) {
        if (Has(offset))
            Kit().Click(offset, count, std::move(handler), type);
    };
    auto onButton = [&](int32_t offset, int count, int32_t caption, app::ControlHandler handler) {
        if (Has(offset))
            Kit().Button(offset, count, std::move(handler),
                         {.caption = caption && Has(caption) ? caption : 0});
    };
    constexpr int32_t kState = toolkit::kElementMultiState, kText = toolkit::kElementTextLine;

    onButton(kFirstSource, 4, ui::Source0Caption, [this](const Event& e) { SelectSource(e.index); });
    onButton(kClose, 1, 0, [this](const Event&) { CloseNow(); });
    onButton(kOpenEditor, 1, ui::OpenEditorCaption, [this](const Event&) { app_->ShowFilterEditor(); });
    onButton(kPolarity, 1, ui::PolarityCaption,
             [this](const Event&) { ToggleInvert(Current(1), CurrentMemory()); });
    onButton(kLink, 1, ui::LinkCaption, [this](const Event&) { ToggleLink(); });
    onButton(kValueButton + kPassType, 1, 0, [this](const Event&) { OpenPassTypeMenu(); });
    onButton(kValueButton + kFamily, 1, 0, [this](const Event&) { OpenFamilyMenu(); });
    onButton(kValueButton + kLowFrequency, 2, 0, [this](const Event& e) {
        lowPassSelected_ = e.index == 0 ? 1 : 0;
        OpenFrequencyMenu();
    });
    onButton(kValueButton + kLowSlope, 2, 0, [this](const Event& e) {
        lowPassSelected_ = e.index == 0 ? 1 : 0;
        OpenSlopeMenu();
    });
    onClick(kValueText + 1, 6, kText, [this](const Event& e) { ActivateValue(e.index + 1); });
    for (int32_t text : {kDistanceCm, kDistanceInch, kDistanceMs, kTrim})
        onClick(text, 1, kText, [this](const Event& e) {
            OpenEditBox(e.id);
            RefreshValueColours();
        });
    onButton(kDelayUnit, 1, ui::DelayUnitCaption, [this](const Event&) { ToggleDelayTextUnit(); });
    onButton(kDistanceUp, 2, 0, [this](const Event& e) { StepDistance(e.index == 0 ? 1 : -1); });
    onClick(kUnitCm, 1, kState, [this](const Event&) { SetMapUnit(kCentimetres); });
    onClick(kUnitInch, 1, kState, [this](const Event&) { SetMapUnit(kInches); });
    onClick(kUnitMs, 1, kState, [this](const Event&) { SetMapUnit(kMilliseconds); });
    onClick(kReferenceListening, 1, kState, [this](const Event&) { SetReference(1); });
    onClick(kReferenceFarthest, 1, kState, [this](const Event&) { SetReference(0); });
    onButton(kMultiSelect, 1, ui::MultiSelectCaption, [this](const Event&) { ToggleMultiSelect(); });
    onClick(kRowMarker, kRows, kText, [this](const Event& e) { MakeRowCurrent(e.index); });
    onClick(kRowSwitchA, kRows, kState, [this](const Event& e) { ToggleRowSwitchA(e.index); });
    for (int32_t part : {kRowLabel, kRowTrim})
        onClick(part, kRows, kText, [this](const Event& e) { SelectRow(e.index, e.detail); });
    onClick(kRowSelect, kRows, kState, [this](const Event& e) { SelectRow(e.index, e.detail); });

    for (int n = 1; n <= 6; ++n) {
        valueButtons_[n] = Optional<toolkit::MultiStateCtrl>(kValueButton + n);
        valueTexts_[n] = Optional<toolkit::TextLineCtrl>(kValueText + n);
    }
    // The typed values in both frames' reading order; a frame shows one distance unit at a time.
    Kit().TabOrder({kValueText + kLowFrequency, kValueText + kHighFrequency, kDistanceCm, kDistanceInch,
                    kDistanceMs, kTrim});
    for (int32_t c : {kFirstSource, kFirstSource + 1, kFirstSource + 2, kFirstSource + 3, kClose, kOpenEditor,
                      kPolarity, kLink, kDelayUnit, kDistanceUp, kDistanceDown, kUnitCm, kUnitInch, kUnitMs,
                      kReferenceListening, kReferenceFarthest, kMultiSelect})
        Optional<toolkit::MultiStateCtrl>(c);
    for (int32_t c :
         {kDistanceCm, kDistanceInch, kDistanceMs, kTrim, kResultingDelay, kMapTitle, kValueTitle})
        Optional<toolkit::TextLineCtrl>(c);
    Optional<toolkit::MultiStateCtrl>(kFarthestMark);
    // The trim buttons keep their group of three states; OnButton shows their press.
    Optional<toolkit::MultiStateCtrl>(kTrimUp);
    Optional<toolkit::MultiStateCtrl>(kTrimDown);
    Optional<toolkit::MultiStateCtrl>(kPageTabBackground);
    Optional<toolkit::MultiStateCtrl>(kPageTab);
    edit1_ = Optional<toolkit::EditboxCtrl>(kEdit1);
    edit2_ = Optional<toolkit::EditboxCtrl>(kEdit2);
    edit3_ = Optional<toolkit::EditboxCtrl>(kFrequencyEdit);
    const std::pair<int32_t, int> labels[] = {{kUnitCmLabel, 160},
                                              {kUnitInchLabel, 161},
                                              {kUnitMsLabel, 162},
                                              {kReferenceListeningLabel, 167},
                                              {kReferenceFarthestLabel, 168}};
    for (const auto& [label, text] : labels)
        if (Has(label))
            Optional<toolkit::TextLineCtrl>(label)->SetText(app_->LabelText(text));
    for (int j = 0; j < kRows; ++j) {
        for (int32_t part : {kRowLabel, kRowTrim, kRowMarker})
            Optional<toolkit::TextLineCtrl>(part + j);
        for (int32_t part : {kRowSwitchA, kRowSelect, kRowCursor})
            Optional<toolkit::MultiStateCtrl>(part + j);
        Find(kRowCursor + j)->SetVisible(0);
        if (Has(kRowTrim + j))
            Find(kRowTrim + j)->SetText(app_->LabelText(15));
        if (Has(kRowMarker + j))
            Find(kRowMarker + j)->SetText(u"");
    }
    for (int32_t code : kCellCodes) {
        Optional<toolkit::MultiStateCtrl>(kCellDelayFrame + code);
        Optional<toolkit::TextLineCtrl>(kCellDelay + code);
        Optional<toolkit::TextLineCtrl>(kCellCrossover + code);
        Optional<toolkit::MultiStateCtrl>(kCellCrossoverFrame + code);
        Optional<toolkit::MultiStateCtrl>(kCellPassType + code);
        Optional<toolkit::MultiStateCtrl>(kCellPolarity + code);
    }
    for (int i = 0; i < app::SpeakerIconMap::kIcons; ++i) {
        const int32_t icon = iconMap_->CodeAt(i) - Base();
        onClick(icon, 1, kState, [this](const Event& e) { ClickSpeaker(0x1200 + (e.id & 0xFF), e.detail); });
    }
    Optional<toolkit::MultiStateCtrl>(kSharedFlag);
    for (int32_t c : kCrossoverDecor)
        Decoration(c);
    for (int32_t c : kDelayDecor)
        Decoration(c);
    for (int32_t c : kDockedOnly)
        Decoration(c);
    if (Has(kFirstSource))
        Find(kFirstSource)->SetState(1);
    page_ = Has(kPageTab) && Has(kPageTabBackground) ? 0 : 2;
}

FilterSettingsUI::~FilterSettingsUI() = default;

// ---- model shortcuts ----

OutputChannel* FilterSettingsUI::Current(int mapSurround) const {
    return app_ && app_->GetModel() ? app_->GetCurrentOutput(mapSurround) : nullptr;
}

int FilterSettingsUI::CurrentMemory() const {
    const int m = app_ ? app_->GetCurrentMemory() : 0;
    return std::clamp(m, 0, MemoryBank::kMemories - 1);
}

bool FilterSettingsUI::IsFirMemory(int memory) const {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    return model && memory >= 0 && memory < MemoryBank::kMemories &&
           model->bank->memories[memory]->firMode != 0;
}

bool FilterSettingsUI::IsExpert() const {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    return model && model->bank->firstE8Flag != 0;
}

OutputChannel* FilterSettingsUI::LinkedPartner(OutputChannel* output, int memory, int linkFlag) const {
    (void)memory;
    return output && linkFlag ? app_->FindStereoPartner(output) : nullptr;
}

int FilterSettingsUI::LinkFlagFor(OutputChannel* output, int memory, int lowPass) const {
    int flag = output->blocks[memory].eqLink;
    // In a FIR memory an unlinked way follows the link of the way it shares the crossover point with.
    if (!flag && IsFirMemory(memory))
        if (OutputChannel* way = AdjacentWay(output, lowPass != 0))
            flag = way->blocks[memory].eqLink;
    return flag;
}

OutputChannel* FilterSettingsUI::AdjacentWay(OutputChannel* output, bool higher) const {
    SetupModel* model = app_->GetModel();
    if (!output || output->positionIndex < 0 || output->positionIndex >= SetupModel::kPositions)
        return nullptr;
    const InputChannelEq& position = *model->positions[output->positionIndex];
    const int count = std::clamp(position.roleCount, 0, 4);
    for (int i = 0; i < count; ++i) {
        if (position.roles[i] != output->role)
            continue;
        // A lower role number is a higher-frequency way.
        const int other = higher ? i - 1 : i + 1;
        if (other < 0 || other >= count)
            return nullptr;
        return app_->FindOutputByCode(output->speakerCode - output->role + position.roles[other]);
    }
    return nullptr;
}

bool FilterSettingsUI::IsEditorShown() const {
    toolkit::InterfaceCtrl* editor = app_->Panel(app::kFilterEditor);
    return editor && editor->IsVisible();
}

bool FilterSettingsUI::IsFloatingEditorShown() const {
    for (app::PanelSlot slot : {app::kEqEditor, app::kFilterEditor})
        if (toolkit::InterfaceCtrl* panel = app_->Panel(slot))
            if (panel->IsVisible())
                return true;
    return false;
}

// ---- editing ----

int FilterSettingsUI::IsPassTypeAllowed(int32_t command, int role, const int permissions[4]) const {
    if (app_ && app_->IsPassThroughMemory(-1)) {
        const int type = command - kPassTypeCommand;
        return type >= 0 && type < 4 && permissions ? permissions[type] : 0;
    }
    if (IsExpert())
        return 1;
    const int type = command - kPassTypeCommand;
    switch (role) {
    case 1:
    case 5:
        return type == 2 || type == 3;
    case 3:
        return type == 3;
    case 20:
    case 23:
    case 24:
    case 25:
        return type == 1 || type == 3;
    case 12:
    case 14:
    case 16:
        return type >= 0 && type <= 3;
    default:
        return 0;
    }
}

void FilterSettingsUI::SetFilterType(OutputChannel* output, int memory, int type) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return;
    OutputMemoryBlock& block = output->blocks[memory];
    OutputChannel* partner = LinkedPartner(output, memory, block.eqLink);
    const int direction = type < block.iir->passType ? -1 : 1;
    type = ClampPassType(type);
    // Search the allowed types in the request's direction, at most once round: a role no type
    // is allowed for keeps the pass type it has.
    int tried = 0;
    while (!IsPassTypeAllowed(FilterMenus::PassTypeCommand(type), output->role, block.crossoverFlags2)) {
        if (++tried >= 4)
            return;
        type = ClampPassType(type + direction);
    }
    const bool fir = IsFirMemory(memory);
    auto setType = [&](OutputChannel* o) {
        if (fir)
            o->blocks[memory].fir->passType = type;
        else
            o->blocks[memory].iir->passType = type;
    };
    setType(output);
    if (partner)
        setType(partner);
    passTypeCommand_ = FilterMenus::PassTypeCommand(type);

    SetupModel* model = app_->GetModel();
    if (type == 0 || type == 1) {
        // No high-pass side: the all-pass section that followed it goes.
        for (OutputChannel* o : {output, partner}) {
            if (!o)
                continue;
            OutputMemoryBlock& b = o->blocks[memory];
            const int section = b.allPassA;
            if (section >= 0 && section < ParametricEq13::kSections && o->positionIndex >= 0 &&
                o->positionIndex < SetupModel::kPositions) {
                InputChannelEq& position = *model->positions[o->positionIndex];
                SectionRecord& record = position.slots[memory].peq->sections[section];
                record.enabled = 0;
                if (fir) {
                    int positionIndex = o->positionIndex;
                    app_->SendCommand(0, 0xFF20, memory, &positionIndex, section, &position);
                } else {
                    record.type = 2;
                }
            }
            b.allPassA = -1;
            b.allPassB = -1;
        }
    }
    if (type == 3) {
        auto order = [&](double& low, double& high) {
            if (high > low)
                std::swap(low, high);
        };
        if (fir) {
            FirCrossover& x = *block.fir;
            order(x.lowPassFrequency, x.highPassFrequency);
            if (partner) {
                partner->blocks[memory].fir->lowPassFrequency = x.lowPassFrequency;
                partner->blocks[memory].fir->highPassFrequency = x.highPassFrequency;
            }
        } else {
            IirCrossover& x = *block.iir;
            order(x.lowPassFrequency, x.highPassFrequency);
            if (partner) {
                partner->blocks[memory].iir->lowPassFrequency = x.lowPassFrequency;
                partner->blocks[memory].iir->highPassFrequency = x.highPassFrequency;
            }
        }
    }
    ApplyFilter(output, memory, fir, 1);
    if (partner)
        ApplyFilter(partner, memory, fir, 1);
    app_->MarkModified();
}

void FilterSettingsUI::SetFamily(int family) {
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    if (!output || family < 0 || family > 2 || output->blocks[memory].iir->family == family)
        return;
    OutputChannel* partner = LinkedPartner(output, memory, output->blocks[memory].eqLink);
    IirCrossover& x = *output->blocks[memory].iir;
    x.family = family;
    familyCommand_ = FilterMenus::FamilyCommand(family);
    auto fit = [family](int slope) {
        if (family == kFamilyLinkwitzRiley && (slope / 6) % 2 == 1)
            return slope + 6;
        if (family == kFamilyBessel && slope > 36)
            return 36;
        return slope;
    };
    x.lowPassSlope = fit(x.lowPassSlope);
    x.highPassSlope = fit(x.highPassSlope);
    if (partner) {
        IirCrossover& p = *partner->blocks[memory].iir;
        p.family = family;
        p.lowPassSlope = x.lowPassSlope;
        p.highPassSlope = x.highPassSlope;
    }
    app_->MarkModified();
    ApplyFilter(output, memory, 0, 1);
    if (partner)
        ApplyFilter(partner, memory, 0, 1);
}

void FilterSettingsUI::SetSlope(OutputChannel* output, int slope, int lowPass, OutputChannel* origin) {
    if (!output)
        return;
    const int memory = CurrentMemory();
    OutputChannel* partner = LinkedPartner(output, memory, LinkFlagFor(output, memory, lowPass));
    if (IsFirMemory(memory)) {
        auto set = [&](OutputChannel* o) {
            FirCrossover& x = *o->blocks[memory].fir;
            (lowPass ? x.lowPassSlope : x.highPassSlope) = slope;
        };
        set(output);
        if (partner)
            set(partner);
        (lowPass ? lowSlopeCommand_ : highSlopeCommand_) = FilterMenus::SlopeCommand(slope);
        // The neighbouring way's other side meets this one at the same crossover point.
        OutputChannel* way = AdjacentWay(output, lowPass != 0);
        if (way && way != origin)
            SetSlope(way, slope, lowPass ? 0 : 1, output);
        ApplyFilter(output, memory, 1, 1);
        if (partner)
            ApplyFilter(partner, memory, 1, 1);
    } else {
        IirCrossover& x = *output->blocks[memory].iir;
        const int current = lowPass ? x.lowPassSlope : x.highPassSlope;
        if (x.family == kFamilyLinkwitzRiley && (slope / 6) % 2 == 1) {
            slope += slope < current ? -6 : 6;
            if (slope < 6)
                slope = 12;
            if (slope > 48)
                slope = 48;
        } else if (x.family == kFamilyBessel && slope > 36) {
            slope = 36;
        }
        (lowPass ? x.lowPassSlope : x.highPassSlope) = slope;
        if (partner) {
            IirCrossover& p = *partner->blocks[memory].iir;
            (lowPass ? p.lowPassSlope : p.highPassSlope) = slope;
        }
        (lowPass ? lowSlopeCommand_ : highSlopeCommand_) = FilterMenus::SlopeCommand(slope);
        ApplyFilter(output, memory, 0, 1);
        if (partner)
            ApplyFilter(partner, memory, 0, 1);
    }
    app_->MarkModified();
}

int FilterSettingsUI::SetCrossoverFrequency(OutputChannel* output, int memory, double frequency, int lowPass,
                                            int warn, int force, OutputChannel* origin) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return 0;
    if (!origin)
        origin = output;
    OutputChannel* partner = LinkedPartner(output, memory, LinkFlagFor(output, memory, lowPass));
    frequency = std::clamp(std::floor(frequency + 0.5), 10.0, 44000.0);
    const bool fir = IsFirMemory(memory);
    OutputMemoryBlock& block = output->blocks[memory];
    const int passType = fir ? block.fir->passType : block.iir->passType;
    const double low = fir ? block.fir->lowPassFrequency : block.iir->lowPassFrequency;
    const double high = fir ? block.fir->highPassFrequency : block.iir->highPassFrequency;
    int result = 0;
    const bool crossed = lowPass ? high >= frequency : frequency >= low;
    if (!(passType == kPassBandPass && crossed && !force)) {
        bool linked = true;
        if (fir || !IsExpert()) {
            OutputChannel* way = AdjacentWay(output, lowPass != 0);
            if (way && way != origin)
                linked =
                    SetCrossoverFrequency(way, memory, frequency, lowPass ? 0 : 1, 0, force, output) != 0;
        }
        if (linked) {
            auto set = [&](OutputChannel* o) {
                OutputMemoryBlock& b = o->blocks[memory];
                if (fir)
                    (lowPass ? b.fir->lowPassFrequency : b.fir->highPassFrequency) = frequency;
                else
                    (lowPass ? b.iir->lowPassFrequency : b.iir->highPassFrequency) = frequency;
            };
            set(output);
            if (partner)
                set(partner);
            (lowPass ? lowFrequencyCommand_ : highFrequencyCommand_) = menus_.FindFrequencyItem(frequency);
            const int refresh = origin == output ? 1 : 0;
            ApplyFilter(output, memory, fir, refresh);
            if (partner)
                ApplyFilter(partner, memory, fir, refresh);
            result = 1;
        }
    }
    if (warn && frequency > 20000 && app_->GetAskAnswer(app::kFreqOutRange) == -1)
        app_->ShowMessage(kMsgOutOfHearingRange, app::kIconWarning, 0,
                          app_->MessageText(kMsgOutOfHearingRange));
    app_->MarkModified();
    return result;
}

void FilterSettingsUI::ToggleInvert(OutputChannel* output, int memory) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return;
    OutputChannel* partner = LinkedPartner(output, memory, output->blocks[memory].eqLink);
    const bool fir = IsFirMemory(memory);
    SetRedrawLock(1);
    int& invert = fir ? output->blocks[memory].fir->invert : output->blocks[memory].iir->invert;
    invert = invert ? 0 : 1;
    ApplyFilter(output, memory, fir, 1);
    if (partner) {
        (fir ? partner->blocks[memory].fir->invert : partner->blocks[memory].iir->invert) = invert;
        ApplyFilter(partner, memory, fir, 1);
    }
    SetRedrawLock(0);
    app_->MarkModified();
}

void FilterSettingsUI::AdjustTrim(int steps) {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (!model)
        return;
    const int build = app_->UnitFirmwareBuild(-1);
    device::DeviceProtocol* protocol = app_->GetProtocol(-1);
    int perOutput = 1;
    if (build >= app_->MinFirmwareBuild(214, -1) ||
        (protocol && protocol->GetFirmwareType() == 2 && build >= app_->MinFirmwareBuild(173, -1)))
        perOutput = 0;
    // A step is 0.01 ms, 0.96 of a sample: the trim, held in whole samples, moves by the
    // nearest whole number of samples, and at least by one. Milliseconds to samples truncates,
    // so the rounding goes through the unit that does not (2 steps are 2 samples, not 1).
    int samples = static_cast<int>(std::lround(ConvertDelayUnit(kDelaySeconds, steps * 0.00001, kSamples)));
    if (samples == 0 && steps != 0)
        samples = steps > 0 ? 1 : -1;
    SetRedrawLock(1);
    for (auto& o : model->outputs)
        if (o->used && o->selected)
            app_->AdjustOutputTrim(o.get(), samples, 0, perOutput);
    SetRedrawLock(0);
    if (!perOutput)
        app_->SendCommand(0, 0x8C, CurrentMemory(), nullptr, 0, nullptr);
    RefreshDelayTexts(1);
}

void FilterSettingsUI::ApplyFilter(OutputChannel* output, int memory, int fir, int refresh) {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return;
    OutputMemoryBlock& block = output->blocks[memory];
    if (fir)
        DesignFirCrossover(block.fir.get(), output->HasSubwooferRole() ? 1 : 0, kRate);
    else
        DesignIirCrossover(block.iir.get(), kRate);
    if (refresh) {
        RefreshFilterValues();
        RefreshMapCells(memory);
        app_->RefreshEqViews(1);
    }
    AlignAllPassFrequency(output, memory, fir);
    if (output == Current(1) && !IsFloatingEditorShown())
        app_->RedrawEqCurves();
    int channel = output->channelNumber;
    void* designed = fir ? static_cast<void*>(block.fir.get()) : static_cast<void*>(block.iir.get());
    app_->SendCommand(0, fir ? 0xFF1A : 0xFF19, memory, &channel, block.eqLink, designed);
}

void FilterSettingsUI::AlignAllPassFrequency(OutputChannel* output, int memory, int fir) {
    if (!output || output->positionIndex < 0 || output->positionIndex >= SetupModel::kPositions)
        return;
    const OutputMemoryBlock& block = output->blocks[memory];
    ParametricEq13* peq = app_->GetModel()->positions[output->positionIndex]->slots[memory].peq.get();
    if (!peq)
        return;
    const double high = fir ? block.fir->highPassFrequency : block.iir->highPassFrequency;
    for (int i = 0; i < ParametricEq13::kSections; ++i) {
        SectionRecord& s = peq->sections[i];
        if (s.enabled && i == block.allPassA && (s.type == 5 || s.type == 6))
            s.frequency = high;
    }
}

void FilterSettingsUI::RecomputeAllFilters() {
    RefreshChannel();
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (!model)
        return;
    const int memory = CurrentMemory();
    const bool fir = IsFirMemory(memory);
    for (auto& o : model->outputs) {
        if (fir)
            DesignFirCrossover(o->blocks[memory].fir.get(), o->HasSubwooferRole() ? 1 : 0, kRate);
        else
            DesignIirCrossover(o->blocks[memory].iir.get(), kRate);
    }
    app_->RedrawEqCurves();
}

// ---- refresh ----

void FilterSettingsUI::RefreshChannel() {
    if (!app_ || !app_->GetModel())
        return;
    OutputChannel* output = Current(0);
    const int memory = CurrentMemory();
    const bool passThrough = app_->IsPassThroughMemory(-1);
    int hideAll = output ? 0 : 1;
    if (output && (output->positionIndex == 7 || output->positionIndex == 8) && !passThrough)
        hideAll = 1;
    const int32_t controls[] = {kPolarity,        kLink,
                                kValueButton + 1, kValueButton + 2,
                                kValueButton + 3, kValueButton + 4,
                                kValueButton + 5, kValueButton + 6,
                                kDistanceUp,      kDistanceDown,
                                kTrimUp,          kTrimDown};
    if (output) {
        SetRedrawLock(1);
        for (int32_t c : controls)
            if (toolkit::ObjectCtrl* ctrl = Find(c))
                ctrl->SetEnable(1);
        Find(kLink)->SetEnable(passThrough ? 0 : 1);
        if (Has(kDelayUnit))
            Find(kDelayUnit)->SetState(delayTextUnit_ == kCentimetres ? 1 : 0);
        ShowPageControls(hideAll);
        if (!hideAll) {
            Show(kOpenEditor, true);
            Find(kLink)->SetEnable(output->partnerCode >= 0 && !passThrough ? 1 : 0);
            passTypeCommand_ = familyCommand_ = lowFrequencyCommand_ = highFrequencyCommand_ =
                lowSlopeCommand_ = highSlopeCommand_ = -1;
            RefreshFilterValues();
            RefreshDelayTexts(0);
            RefreshSourceButtons();
        }
        RefreshOverview(0);
        Refresh();
        Invalidate();
        SetRedrawLock(0);
    }
    if (hideAll || app_->GetSwMode() == 2) {
        Show(kOpenEditor, false);
        for (int32_t c : controls) {
            if (toolkit::ObjectCtrl* ctrl = Find(c)) {
                ctrl->ReadBack();
                ctrl->SetEnable(0);
            }
        }
        if (Has(kDelayUnit)) {
            Find(kDelayUnit)->ReadBack();
            Find(kDelayUnit)->SetEnable(0);
        }
    }
    (void)memory;
    Redraw();
}

void FilterSettingsUI::ShowPageControls(int hideAll) {
    if (hideAll) {
        for (int n = 1; n <= 6; ++n)
            valueTexts_[n]->SetVisible(0);
        for (int32_t c : {kDistanceCm, kDistanceInch, kDistanceMs, kResultingDelay, kTrim})
            Show(c, false);
        return;
    }
    const bool ms = mapUnit_ == kMilliseconds;
    if (page_ == 2) {
        for (int32_t c :
             {kPageTab, kPageTabBackground, kFarthestMark, kUnitCm, kUnitCmLabel, kUnitInch, kUnitInchLabel,
              kUnitMs, kUnitMsLabel, kReferenceListening, kReferenceListeningLabel, kReferenceFarthest,
              kReferenceFarthestLabel, kMapTitle, kValueTitle})
            Show(c, false);
        for (int n = 1; n <= 6; ++n) {
            valueButtons_[n]->SetVisible(1);
            valueTexts_[n]->SetVisible(1);
        }
        for (int32_t c :
             {kDistanceUp, kDistanceDown, kTrimUp, kTrimDown, kDistanceCm, kDistanceInch, kDistanceMs, kTrim})
            Show(c, true);
        Show(kResultingDelay, IsDocked());
        return;
    }
    if (page_ != 0 && page_ != 1)
        return;
    const bool delayPage = page_ == 1;
    for (int32_t c : {kPageTab, kPageTabBackground})
        if (toolkit::ObjectCtrl* ctrl = Find(c)) {
            ctrl->SetVisible(1);
            ctrl->SetState(page_);
        }
    Show(kFarthestMark, delayPage && ms);
    SetTextOf(kValueTitle, app_->LabelText(ms ? 163 : 165));
    SetTextOf(kMapTitle, app_->LabelText(ms ? 164 : 166));
    for (int n = 1; n <= 6; ++n) {
        valueButtons_[n]->SetVisible(delayPage ? 0 : 1);
        valueTexts_[n]->SetVisible(delayPage ? 0 : 1);
    }
    for (int32_t c : {kDistanceUp, kDistanceDown, kTrimUp, kTrimDown, kTrim, kUnitCm, kUnitCmLabel, kUnitInch,
                      kUnitInchLabel, kUnitMs, kUnitMsLabel, kReferenceListening, kReferenceListeningLabel,
                      kReferenceFarthest, kReferenceFarthestLabel, kValueTitle, kMapTitle})
        Show(c, delayPage);
    Show(kResultingDelay, delayPage && IsDocked());
    for (int32_t c : kCrossoverDecor)
        Show(c, !delayPage);
    for (int32_t c : {kPolarity, kLink})
        Show(c, !delayPage);
    for (int32_t c : kDelayDecor)
        Show(c, delayPage);
    ShowDistanceTexts(delayPage);
    for (int32_t c : kDockedOnly)
        Show(c, delayPage && IsDocked());
}

void FilterSettingsUI::ShowDistanceTexts(bool shown) {
    const bool ms = mapUnit_ == kMilliseconds;
    // The floating editor keeps its three distance texts in one place: only the map unit's shows.
    const bool cm = !ms && (IsDocked() || mapUnit_ == kCentimetres);
    const bool inch = !ms && (IsDocked() || mapUnit_ == kInches);
    Show(kDistanceCm, shown && cm);
    Show(ui::DistanceCmUnit, shown && cm);
    Show(kDistanceInch, shown && inch);
    Show(ui::DistanceInchUnit, shown && inch);
    Show(kDistanceMs, shown && ms);
    Show(ui::DistanceMsUnit, shown && ms);
}

void FilterSettingsUI::RefreshFilterValues() {
    OutputChannel* output = Current(0);
    if (!output)
        return;
    const int memory = CurrentMemory();
    OutputMemoryBlock& block = output->blocks[memory];
    if (Find(kLink)->IsEnabled())
        Find(kLink)->SetState(block.eqLink);
    const bool fir = IsFirMemory(memory);
    const int* permissions = block.crossoverFlags2;
    const int* values = block.crossoverFlags3; // low, high frequency; low, high slope
    int passType = 0, lowSlope = 0, highSlope = 0, invert = 0;
    double low = 0.0, high = 0.0;
    if (fir) {
        const FirCrossover& x = *block.fir;
        passType = x.passType, lowSlope = x.lowPassSlope, highSlope = x.highPassSlope, invert = x.invert;
        low = x.lowPassFrequency, high = x.highPassFrequency;
        valueButtons_[kFamily]->SetEnable(0);
        valueTexts_[kFamily]->SetText(u"FIR");
        familyCommand_ = -1;
    } else {
        const IirCrossover& x = *block.iir;
        passType = x.passType, lowSlope = x.lowPassSlope, highSlope = x.highPassSlope, invert = x.invert;
        low = x.lowPassFrequency, high = x.highPassFrequency;
        valueTexts_[kFamily]->SetText(menus_.FamilyText(x.family));
        if (familyCommand_ == -1)
            familyCommand_ = FilterMenus::FamilyCommand(x.family);
        valueButtons_[kFamily]->SetEnable(1);
    }
    Find(kPolarity)->SetState(invert ? 1 : 0);
    valueTexts_[kPassType]->SetText(menus_.PassTypeText(passType));
    valueTexts_[kLowFrequency]->SetText(Format("%.0f", low));
    valueTexts_[kHighFrequency]->SetText(Format("%.0f", high));
    valueTexts_[kLowSlope]->SetText(menus_.SlopeText(lowSlope));
    valueTexts_[kHighSlope]->SetText(menus_.SlopeText(highSlope));
    if (passTypeCommand_ == -1)
        passTypeCommand_ = FilterMenus::PassTypeCommand(passType);
    if (lowFrequencyCommand_ == -1)
        lowFrequencyCommand_ = menus_.FindFrequencyItem(low);
    if (highFrequencyCommand_ == -1)
        highFrequencyCommand_ = menus_.FindFrequencyItem(high);
    if (lowSlopeCommand_ == -1)
        lowSlopeCommand_ = FilterMenus::SlopeCommand(lowSlope);
    if (highSlopeCommand_ == -1)
        highSlopeCommand_ = FilterMenus::SlopeCommand(highSlope);
    ShowFrequencyControls(memory, values, passType);
    ShowSlopeControls(memory, values, passType);

    const int anyType = permissions[0] || permissions[1] || permissions[2] || permissions[3];
    EnableValueControl(memory, anyType, kValueButton + kPassType, kValueText + kPassType);
    EnableValueControl(memory, block.crossoverFlag && !fir, kValueButton + kFamily, kValueText + kFamily);
    for (int n = kLowFrequency; n <= kHighSlope; ++n)
        EnableValueControl(memory, values[n - kLowFrequency], kValueButton + n, kValueText + n);
    valuesNotLoaded_ = 0;

    if (Has(kUnitCm))
        Find(kUnitCm)->SetState(mapUnit_ == kCentimetres ? 1 : 0);
    if (Has(kUnitInch))
        Find(kUnitInch)->SetState(mapUnit_ == kInches ? 1 : 0);
    if (Has(kUnitMs))
        Find(kUnitMs)->SetState(mapUnit_ == kMilliseconds ? 1 : 0);
    if (Has(kReferenceListening))
        Find(kReferenceListening)->SetState(reference_);
    if (Has(kReferenceFarthest))
        Find(kReferenceFarthest)->SetState(1 - reference_);
    if (Has(kFarthestMark))
        Find(kFarthestMark)->SetState(1 - reference_);
}

void FilterSettingsUI::ShowFrequencyControls(int memory, const int* permissions, int passType) {
    (void)memory;
    if (page_ == 1)
        return;
    const bool lowSide = passType == kPassLowPass || passType == kPassBandPass;
    const bool highSide = passType == kPassHighPass || passType == kPassBandPass;
    valueTexts_[kLowFrequency]->SetVisible(lowSide ? 1 : 0);
    valueTexts_[kHighFrequency]->SetVisible(highSide ? 1 : 0);
    valueButtons_[kLowFrequency]->SetEnable(lowSide && permissions[0] ? 1 : 0);
    valueButtons_[kHighFrequency]->SetEnable(highSide && permissions[1] ? 1 : 0);
    if (!lowSide)
        lowFrequencyCommand_ = -1;
    if (!highSide)
        highFrequencyCommand_ = -1;
}

void FilterSettingsUI::ShowSlopeControls(int memory, const int* permissions, int passType) {
    (void)memory;
    if (page_ == 1)
        return;
    const bool lowSide = passType == kPassLowPass || passType == kPassBandPass;
    const bool highSide = passType == kPassHighPass || passType == kPassBandPass;
    valueTexts_[kLowSlope]->SetVisible(lowSide ? 1 : 0);
    valueTexts_[kHighSlope]->SetVisible(highSide ? 1 : 0);
    valueButtons_[kLowSlope]->SetEnable(lowSide && permissions[2] ? 1 : 0);
    valueButtons_[kHighSlope]->SetEnable(highSide && permissions[3] ? 1 : 0);
    if (!lowSide)
        lowSlopeCommand_ = -1;
    if (!highSide)
        highSlopeCommand_ = -1;
}

void FilterSettingsUI::EnableValueControl(int memory, int allowed, int32_t button, int32_t text) {
    if (valuesNotLoaded_)
        return;
    (void)memory;
    toolkit::ObjectCtrl* b = Find(button);
    auto* t = dynamic_cast<toolkit::TextLineCtrl*>(Find(text));
    if (!b || !t)
        return;
    if (!app_->IsPassThroughMemory(-1)) {
        t->SetTextColor(kDefaultColour);
        t->SetEnable(b->IsEnabled());
        return;
    }
    allowed = allowed && b->IsEnabled() ? 1 : 0;
    if (b->IsVisible())
        b->SetEnable(allowed);
    if (t->IsVisible()) {
        t->SetTextColor(allowed ? kDefaultColour : kGreyColour);
        t->SetEnable(allowed);
    }
}

void FilterSettingsUI::RefreshValueColours() {
    for (int32_t offset : {kValueText + 1, kValueText + 2, kValueText + 3, kValueText + 4, kValueText + 5,
                           kValueText + 6, kDistanceCm, kTrim}) {
        auto* t = dynamic_cast<toolkit::TextLineCtrl*>(Find(offset));
        if (!t || t == activeValue_)
            continue;
        t->SetTextColor(t->IsEnabled() ? kDefaultColour : kGreyColour);
    }
}

void FilterSettingsUI::RefreshDelayTexts(int withMap) {
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    if (output && output->blocks[memory].delay) {
        const OutputDelay& d = *output->blocks[memory].delay;
        const bool distance = reference_ == 1 || IsDocked();
        auto value = [&](int unit) { return distance ? d.GetDistance(unit) : d.GetDelay(unit); };
        SetTextOf(kDistanceCm, Format("%.1f", value(kCentimetres)));
        SetTextOf(kDistanceInch, Format("%.1f", value(kInches)));
        SetTextOf(kDistanceMs, Format("%.2f", value(kMilliseconds)));
        if (IsDocked()) {
            SetTextOf(kResultingDelay, UnitText(d.GetDelay(delayTextUnit_), delayTextUnit_));
            SetTextOf(kTrim, UnitText(d.GetTrim(delayTextUnit_), delayTextUnit_));
            // The trim follows the unit toggle; its unit label was fixed at "ms".
            SetTextOf(ui::TrimUnit, delayTextUnit_ == kCentimetres ? u"cm" : u"ms");
        } else {
            SetTextOf(kTrim, Format("%.2f", d.GetTrim(kMilliseconds)));
        }
    }
    if (withMap)
        RefreshMapCells(memory);
}

void FilterSettingsUI::RefreshDelayAndMemory() {
    RefreshDelayTexts(1);
    RefreshSourceButtons();
}

void FilterSettingsUI::RefreshSourceButtons() {
    if (!Has(kFirstSource) || !app_->GetModel())
        return;
    const MemoryPreset& m = *app_->GetModel()->bank->memories[CurrentMemory()];
    const int group = app_->GetModel()->bank->secondE8Flag ? 1 : 0;
    const bool show = reference_ == 1 || page_ != 1;
    for (int s = 0; s < 4; ++s) {
        toolkit::ObjectCtrl* b = Find(kFirstSource + s);
        b->SetVisible(show ? 1 : 0);
        if (show)
            b->SetState(group * 3 + (m.source == s ? 1 : 0));
    }
}

void FilterSettingsUI::RefreshOverview(int hide) {
    if (!Has(kRowLabel) || !app_->GetModel())
        return;
    if (hide) {
        for (int j = 0; j < kRows; ++j)
            for (int32_t c : {kRowSelect, kRowSwitchA, kRowLabel, kRowTrim, kRowMarker, kRowCursor})
                Show(c + j, false);
        Show(kMultiSelect, false);
        return;
    }
    const int multi = multiSelect_;
    const int mode = !IsDocked() && page_ == 1 ? -1 : 1;
    OutputChannel* current = Current(0);
    for (int j = 0; j < kRows; ++j) {
        app_->ShowOutputChannelRow(j, firstOverviewIndex_, multi, mode,
                                   dynamic_cast<toolkit::TextLineCtrl*>(Find(kRowLabel + j)),
                                   Find(kRowTrim + j), Find(kRowSwitchA + j),
                                   dynamic_cast<toolkit::TextLineCtrl*>(Find(kRowMarker + j)), nullptr,
                                   nullptr, Find(kRowSelect + j));
        Show(kRowCursor + j, false);
        if (current && app_->FindOutputChannel(firstOverviewIndex_ + j) == current)
            overviewCursor_ = j;
    }
    Show(kMultiSelect, true);
}

void FilterSettingsUI::RefreshSwitchA() {
    if (!Has(kRowSwitchA))
        return;
    for (int j = 0; j < kRows; ++j)
        if (OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + j))
            if (Has(kRowSwitchA + j))
                Find(kRowSwitchA + j)->SetState(o->switchA);
}

void FilterSettingsUI::RefreshLinkState() {
    if (OutputChannel* output = Current(0))
        Find(kLink)->SetState(output->blocks[CurrentMemory()].eqLink);
    RefreshOverview(0);
    app_->RefreshChannelMap();
}

void FilterSettingsUI::SetMultiSelect(int flag) {
    multiSelect_ = flag ? 1 : 0;
    if (Has(kMultiSelect)) {
        Find(kMultiSelect)->SetState(flag);
        RefreshOverview(0);
    }
    for (int32_t c : {kTrimUp, kTrimDown}) {
        toolkit::ObjectCtrl* b = Find(c);
        if (b->GetState() / 3 != flag)
            b->SetState(flag * 3 + b->GetState() % 3);
    }
}

void FilterSettingsUI::Redraw() {
    if (toolkit::ObjectCtrl* cover = Find(kCover))
        if (cover->IsVisible())
            cover->Invalidate();
}

void FilterSettingsUI::ForEachIconCell(const std::function<void(toolkit::ObjectCtrl*, int)>& visit) {
    int counters[8] = {};
    for (int32_t id : iconList_) {
        const int index = iconMap_->IndexOfCode(id);
        toolkit::ObjectCtrl* icon = iconMap_->ControlOfCode(id);
        if (index < 0 || !icon || !icon->IsVisible())
            continue;
        const int group = (id & 0xFF) & 0xE0;
        int& counter = counters[group >> 5];
        int code = 0;
        if (group == 0 || group == 64 || group == 192)
            code = group + 2 * counter;
        else if (group == 32 || group == 96 || group == 224)
            code = group + 2 * counter + 1;
        else if (group == 160)
            code = group + counter;
        else
            code = group - counter + 1;
        ++counter;
        const int cell = CellIndexOfCode(code);
        if (cell >= 0)
            visit(icon, cell);
    }
}

void FilterSettingsUI::Refresh() {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (IsDocked() || !model)
        return;
    const int memory = CurrentMemory();
    Find(kSharedFlag)->SetState(model->bank->secondE8Flag);
    iconMap_->HideAll();
    for (int32_t code : kCellCodes)
        for (int32_t part :
             {kCellDelayFrame, kCellDelay, kCellCrossoverFrame, kCellCrossover, kCellPassType, kCellPolarity})
            Show(part + code, false);
    iconList_.clear();
    for (auto& o : model->outputs)
        if (o->used && iconList_.size() < 20)
            iconList_.push_back(Id(kIcons) + o->group + o->role);
    iconMap_->ArrangeGroups(iconList_.data(), nullptr, static_cast<int>(iconList_.size()));
    for (int32_t id : iconList_) {
        toolkit::ObjectCtrl* icon = iconMap_->ControlOfCode(id);
        if (iconMap_->IndexOfCode(id) < 0 || !icon)
            continue;
        OutputChannel* o = app_->FindOutputByCode(0x1200 + (id & 0xFF));
        if (o && o->blocks[memory].off) {
            icon->SetEnable(0);
        } else {
            icon->SetEnable(1);
            icon->SetState(o && o->selected ? 1 : 0);
        }
        icon->SetVisible(1);
    }
    if (page_ == 2)
        return;
    float leftmost = 99999.f, rightmost = 0.f;
    // The centre and subwoofer icons stand side by side: their cells go beyond the group's
    // outer icons, never over a neighbouring icon.
    float groupLeft[8], groupRight[8];
    std::fill(std::begin(groupLeft), std::end(groupLeft), 99999.f);
    std::fill(std::begin(groupRight), std::end(groupRight), 0.f);
    for (int32_t id : iconList_) {
        toolkit::ObjectCtrl* icon = iconMap_->ControlOfCode(id);
        const int group = (id & 0xFF) & 0xE0;
        if (!icon || !icon->IsVisible())
            continue;
        const plat::RectF r = icon->GetRect(0);
        groupLeft[group >> 5] = std::min(groupLeft[group >> 5], r.x);
        groupRight[group >> 5] = std::max(groupRight[group >> 5], r.x + r.width);
        const bool side =
            group == 0 || group == 64 || group == 192 || group == 32 || group == 96 || group == 224;
        if (!side)
            continue;
        leftmost = std::min(leftmost, r.x);
        rightmost = std::max(rightmost, r.x + r.width);
    }
    ForEachIconCell([&](toolkit::ObjectCtrl* icon, int cell) {
        const int32_t code = kCellCodes[cell];
        const bool right = code % 2 == 1;
        const int group = code & 0xE0;
        const bool side = group != 128 && group != 160;
        const plat::RectF r = icon->GetRect(0);
        toolkit::ObjectCtrl* frame = Find(kCellDelayFrame + code);
        toolkit::ObjectCtrl* xframe = Find(kCellCrossoverFrame + code);
        const plat::SizeF size = frame->GetSize();
        const plat::SizeF xsize = xframe->GetSize();
        const double w = size.width, h = size.height;
        const double y = std::ceil(r.y + (r.height - h) / 2);
        const double outerLeft = side ? leftmost : groupLeft[group >> 5];
        const double outerRight = side ? rightmost : groupRight[group >> 5];
        const double x = right ? outerRight + kMapGap : outerLeft - kMapGap - w;
        const double xx = right ? outerRight + kMapGap : outerLeft - kMapGap - xsize.width;
        auto place = [&](int32_t part, double px, double py) {
            Find(part + code)->Move(static_cast<float>(std::ceil(px)), static_cast<float>(std::ceil(py)));
        };
        // Texts and states stand centred in the frame's height, whatever their own heights.
        auto middle = [&](int32_t part) { return y + (h - Find(part + code)->GetSize().height) / 2; };
        place(kCellDelayFrame, x, y);
        place(kCellDelay, x + 3.0 / 79 * w, middle(kCellDelay));
        place(kCellCrossoverFrame, xx, y);
        // The states sit at the icon's end of the crossover frame and the text beyond them: on
        // the left of a right cell, mirrored on the right of a left one (whose frame may be
        // wider than its delay frame), so that a long text never runs under a state.
        const double passAt = 1.0 / 79 * w, polarityAt = 19.0 / 79 * w, textAt = 38.0 / 79 * w;
        const double stateWidth = Find(kCellPassType + code)->GetSize().width;
        const double textWidth = Find(kCellCrossover + code)->GetSize().width;
        place(kCellCrossover, right ? xx + textAt : xx + xsize.width - textAt - textWidth,
              middle(kCellCrossover));
        place(kCellPassType, right ? xx + passAt : xx + xsize.width - passAt - stateWidth,
              middle(kCellPassType));
        place(kCellPolarity, right ? xx + polarityAt : xx + xsize.width - polarityAt - stateWidth,
              middle(kCellPolarity));
        const bool crossoverPage = page_ == 0;
        for (int32_t part : {kCellCrossoverFrame, kCellCrossover, kCellPassType, kCellPolarity})
            Show(part + code, crossoverPage);
        for (int32_t part : {kCellDelayFrame, kCellDelay})
            Show(part + code, !crossoverPage);
        SetTextOf(kCellDelay + code, u"");
        SetTextOf(kCellCrossover + code, u"");
        FillMapCell(memory, cell, FindOutputBySpeakerCode(icon->GetId()));
    });
}

void FilterSettingsUI::RefreshMapCells(int memory) {
    if (!Has(kCellDelay))
        return;
    if (page_ == 2) {
        for (int32_t code : kCellCodes)
            for (int32_t part : {kCellDelayFrame, kCellDelay, kCellCrossoverFrame, kCellCrossover,
                                 kCellPassType, kCellPolarity})
                Show(part + code, false);
        return;
    }
    ForEachIconCell([&](toolkit::ObjectCtrl* icon, int cell) {
        const int32_t code = kCellCodes[cell];
        FillMapCell(memory, cell, FindOutputBySpeakerCode(icon->GetId()));
        const bool crossoverPage = page_ == 0;
        for (int32_t part : {kCellCrossoverFrame, kCellCrossover, kCellPassType, kCellPolarity})
            Show(part + code, crossoverPage);
        for (int32_t part : {kCellDelayFrame, kCellDelay})
            Show(part + code, !crossoverPage);
    });
}

void FilterSettingsUI::FillMapCell(int memory, int cell, OutputChannel* output) {
    if (!output || cell < 0 || cell >= kCells || memory < 0 || memory >= MemoryBank::kMemories)
        return;
    const int32_t code = kCellCodes[cell];
    const OutputMemoryBlock& block = output->blocks[memory];
    if (block.delay) {
        const OutputDelay& d = *block.delay;
        const double value = reference_ == 1 ? d.GetDistance(mapUnit_) : d.GetDelay(mapUnit_);
        auto* text = dynamic_cast<toolkit::TextLineCtrl*>(Find(kCellDelay + code));
        if (mapUnit_ == kInches) {
            text->SetText(Format("%.1f inch", value));
            text->SetTextColor(kDefaultColour);
        } else if (mapUnit_ == kMilliseconds) {
            text->SetText(Format("%.2f ms", value + (d.trim ? d.GetTrim(kMilliseconds) : 0.0)));
            text->SetTextColor(d.trim ? kActiveColour : kDefaultColour);
        } else {
            text->SetText(Format("%.1f cm", value));
            text->SetTextColor(kDefaultColour);
        }
    }
    const bool fir = IsFirMemory(memory);
    const int passType = fir ? block.fir->passType : block.iir->passType;
    const double low = fir ? block.fir->lowPassFrequency : block.iir->lowPassFrequency;
    const double high = fir ? block.fir->highPassFrequency : block.iir->highPassFrequency;
    std::u16string text;
    char buffer[64];
    switch (passType) {
    case kPassNone:
        text = u"Full Range";
        break;
    case kPassLowPass:
        text = Format("%.0f Hz", low);
        break;
    case kPassHighPass:
        text = Format("%.0f Hz", high);
        break;
    case kPassBandPass:
        std::snprintf(buffer, sizeof buffer, "%.0f-%.0f Hz", high, low);
        text = Utf8ToUtf16(buffer);
        break;
    default:
        break;
    }
    SetTextOf(kCellCrossover + code, text);
    Find(kCellPolarity + code)->SetState(fir ? block.fir->invert : block.iir->invert);
    Find(kCellPassType + code)->SetState(passType);
}

int32_t FilterSettingsUI::CellIndexOfCode(int32_t id) const {
    for (int k = 0; k < kCells; ++k)
        if ((kCellCodes[k] & 0xFF) == (id & 0xFF))
            return k;
    return -1;
}

OutputChannel* FilterSettingsUI::FindOutputBySpeakerCode(int32_t code) const {
    SetupModel* model = app_ ? app_->GetModel() : nullptr;
    if (!model)
        return nullptr;
    for (auto& o : model->outputs)
        if ((o->speakerCode & 0xFF) == (code & 0xFF))
            return o.get();
    return nullptr;
}

// ---- the floating editor ----

void FilterSettingsUI::ShowAt(float x, float y) {
    if (IsDocked() || !app_)
        return;
    app_->EnableMainWindow(0);
    if (!IsVisible())
        Move(x, y);
    RefreshChannel();
    SetVisible(1);
    plat::SetTimer(app_->GetHwnd(), kGuardTimer, 1000);
    openingGuard_ = 1;
}

void FilterSettingsUI::OnTimer(uintptr_t timerId, plat::LParam lParam) {
    (void)lParam;
    if (timerId != kGuardTimer)
        return;
    plat::KillTimer(app_->GetHwnd(), kGuardTimer);
    openingGuard_ = 0;
}

void FilterSettingsUI::CloseEditBoxes() {
    for (toolkit::EditboxCtrl* box : {edit1_, edit3_, edit2_})
        box->ShowOver(0, nullptr, nullptr, 0);
}

void FilterSettingsUI::CloseEditor() {
    if (IsDocked() || openingGuard_ || !app_)
        return;
    for (toolkit::EditboxCtrl* box : {edit1_, edit3_, edit2_})
        if (box->IsOpen())
            box->ShowOver(0, nullptr, nullptr, 0);
    const plat::Hcursor previous = plat::SetCursor(app_->Cursor(0));
    app_->UpdatePanels(0);
    app_->EnableMainWindow(1);
    SetVisible(0);
    app_->ReloadPanels();
    plat::SetCursor(previous);
}

// ---- input ----

void FilterSettingsUI::OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t value) {
    // Any click ends the keyboard's hold on a value; a click on a value text takes it again.
    activeValue_ = nullptr;
    DockedPanelUI::OnClick(view, zero, value);
}

void FilterSettingsUI::OnOtherPanelEvent() {
    activeValue_ = nullptr;
    RefreshValueColours();
}

void FilterSettingsUI::ClickSpeaker(int code, int32_t keys) {
    if (!app_->GetModel())
        return;
    if ((keys & kControlKey) || multiSelect_) {
        SetRedrawLock(1);
        app_->ToggleOutputSelection(code, 1);
        app_->RefreshLinkButtons(-1);
        SetRedrawLock(0);
    } else {
        app_->SelectOnlyOutput(code, 1);
    }
}

void FilterSettingsUI::ToggleLink() {
    OutputChannel* output = Current(1);
    if (!output || app_->IsPassThroughMemory(-1))
        return;
    app_->RequestOutputLink(output, CurrentMemory(), -1, 1);
    RefreshLinkState();
}

void FilterSettingsUI::SetMapUnit(int unit) {
    if (mapUnit_ == unit)
        return;
    mapUnit_ = unit;
    Find(kUnitCm)->SetState(unit == kCentimetres);
    Find(kUnitInch)->SetState(unit == kInches);
    Find(kUnitMs)->SetState(unit == kMilliseconds);
    RefreshDelayTexts(1);
    const bool ms = unit == kMilliseconds;
    ShowDistanceTexts(true);
    Show(kFarthestMark, ms);
    SetTextOf(kValueTitle, app_->LabelText(ms ? 163 : 165));
    SetTextOf(kMapTitle, app_->LabelText(ms ? 164 : 166));
}

void FilterSettingsUI::ToggleDelayTextUnit() {
    if (!Current(1))
        return;
    delayTextUnit_ = delayTextUnit_ == kCentimetres ? kMilliseconds : kCentimetres;
    Find(kDelayUnit)->SetState(delayTextUnit_ == kCentimetres ? 1 : 0);
    RefreshDelayTexts(0);
}

void FilterSettingsUI::SetReference(int reference) {
    if (reference_ == reference)
        return;
    reference_ = reference;
    Find(kReferenceListening)->SetState(reference);
    Find(kReferenceFarthest)->SetState(1 - reference);
    Find(kFarthestMark)->SetState(1 - reference);
    RefreshDelayTexts(1);
    RefreshSourceButtons();
}

void FilterSettingsUI::ToggleMultiSelect() {
    const int state = 1 - multiSelect_;
    SetRedrawLock(1);
    app_->RefreshLinkButtons(state);
    SetRedrawLock(0);
    OutputChannel* output = Current(1);
    if (!state && output)
        app_->SelectOnlyOutput(output->speakerCode, 1);
}

void FilterSettingsUI::ActivateValue(int n) {
    if (!valueTexts_[n]->IsVisible() || !valueButtons_[n]->IsEnabled())
        return;
    valueTexts_[n]->SetTextColor(kActiveColour);
    activeValue_ = valueTexts_[n];
    // The frequencies are typed; the others step with the keys and the wheel.
    if (n == kLowFrequency || n == kHighFrequency) {
        OpenEditBox(Id(kValueText + n));
        RefreshValueColours();
    }
}

void FilterSettingsUI::SelectSource(int source) {
    if (!app_->GetModel())
        return;
    app_->SetMemorySource(CurrentMemory(), source, 1);
    RefreshSourceButtons();
}

void FilterSettingsUI::MakeRowCurrent(int row) {
    OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + row);
    if (o && o->selected && !o->blocks[CurrentMemory()].off)
        app_->SetCurrentOutput(o->speakerCode, 1);
    RefreshValueColours();
}

void FilterSettingsUI::ToggleRowSwitchA(int row) {
    if (OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + row))
        app_->SetOutputSwitchA(o, o->switchA ? 0 : 1, 1);
    RefreshValueColours();
}

void FilterSettingsUI::SelectRow(int row, int32_t keys) {
    if (OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + row))
        ClickSpeaker(o->speakerCode, keys);
    RefreshValueColours();
}

void FilterSettingsUI::StepDistance(int step) {
    // A larger distance is a smaller delay.
    app_->AdjustOutputDistance(Current(1), reference_ == 1 || IsDocked() ? step : -step);
    RefreshDelayTexts(1);
}

void FilterSettingsUI::CloseNow() {
    plat::KillTimer(app_->GetHwnd(), kGuardTimer);
    openingGuard_ = 0;
    CloseEditor();
}

void FilterSettingsUI::OpenEditBox(int32_t id) {
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    if (!output)
        return;
    const int32_t offset = id - Base();
    auto* target = dynamic_cast<toolkit::TextLineCtrl*>(Find(offset));
    if (!target || !target->HasElement())
        return;
    const OutputMemoryBlock& block = output->blocks[memory];
    const bool distance = reference_ == 1 || IsDocked();
    std::u16string text;
    toolkit::EditboxCtrl* box = nullptr;
    const OutputDelay* d = block.delay.get();
    auto stepsEnabled = [&](int32_t step) { return Find(step)->IsEnabled() != 0; };
    if ((offset == kDistanceCm || offset == kDistanceInch) && d && stepsEnabled(kDistanceUp)) {
        const int unit = offset == kDistanceCm ? kCentimetres : kInches;
        text = Format("%.1f", distance ? d->GetDistance(unit) : d->GetDelay(unit));
        box = edit1_;
    } else if (offset == kTrim && IsDocked() && d && stepsEnabled(kTrimUp)) {
        text = UnitText(d->GetTrim(delayTextUnit_), delayTextUnit_);
        box = edit1_;
    } else if (offset == kDistanceMs && d && stepsEnabled(kDistanceUp)) {
        text = Format("%.2f", distance ? d->GetDistance(kMilliseconds) : d->GetDelay(kMilliseconds));
        box = edit2_;
    } else if (offset == kTrim && !IsDocked() && d && stepsEnabled(kTrimUp)) {
        text = Format("%.2f", d->GetTrim(kMilliseconds));
        box = edit2_;
    } else if (offset == kValueText + kLowFrequency || offset == kValueText + kHighFrequency) {
        const bool fir = IsFirMemory(memory);
        const bool lowSide = offset == kValueText + kLowFrequency;
        const double f = fir ? (lowSide ? block.fir->lowPassFrequency : block.fir->highPassFrequency)
                             : (lowSide ? block.iir->lowPassFrequency : block.iir->highPassFrequency);
        text = Format("%.0f", f);
        box = edit3_;
    }
    if (box && !text.empty())
        box->ShowOver(1, text.c_str(), target, 0);
}

void FilterSettingsUI::OnTextEntered(toolkit::ObjectsWnd* view, const char16_t* text) {
    if (!view || !text || !*text || !app_ || !app_->GetModel()) {
        DockedPanelUI::OnTextEntered(view, text);
        return;
    }
    toolkit::EditboxCtrl* box = nullptr;
    for (toolkit::EditboxCtrl* b : {edit1_, edit2_, edit3_})
        if (b->GetId() == view->GetId())
            box = b;
    if (!box || !box->GetTarget()) {
        DockedPanelUI::OnTextEntered(view, text);
        return;
    }
    const double value = std::strtod(Utf16ToUtf8(text).c_str(), nullptr);
    const int32_t over = box->GetTarget()->GetId() - Base();
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    if (!output)
        return;
    const OutputDelay* d = output->blocks[memory].delay.get();
    const bool distance = reference_ == 1 || IsDocked();
    const bool distanceValue = (box == edit1_ && (over == kDistanceInch || over == kDistanceCm)) ||
                               (box == edit2_ && over == kDistanceMs);
    if (distanceValue && d) {
        const int unit = over == kDistanceInch ? kInches : over == kDistanceCm ? kCentimetres : kMilliseconds;
        const int samples = static_cast<int>(ConvertDelayUnit(unit, value, kSamples));
        const int difference = distance ? samples - d->distance : d->delay - samples;
        const int steps = static_cast<int>(std::floor(difference / 4.0 + 0.5));
        app_->AdjustOutputDistance(output, steps);
        RefreshDelayTexts(1);
    } else if (over == kTrim && d) {
        const int unit = box == edit1_ ? delayTextUnit_ : kMilliseconds;
        const double ms = ConvertDelayUnit(unit, value, kMilliseconds);
        const int steps = static_cast<int>(std::floor((ms - d->GetTrim(kMilliseconds)) / 0.01 + 0.5));
        AdjustTrim(steps);
    } else if (box == edit3_ && (over == kValueText + kLowFrequency || over == kValueText + kHighFrequency)) {
        SetCrossoverFrequency(output, memory, value, over == kValueText + kLowFrequency ? 1 : 0, 1, 0,
                              nullptr);
        RefreshDelayTexts(1);
    }
}

void FilterSettingsUI::OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x,
                                int32_t y, int32_t keys) {
    const int32_t offset = view ? view->GetId() - Base() : -1;
    if (offset == kPageTab && pressed) {
        toolkit::ObjectCtrl* tab = Find(kPageTab);
        const plat::RectF r = tab->GetRect(0);
        const int states = std::max(1, tab->GetStateCount());
        const bool first = x >= r.x && x < r.x + r.width / states && y >= r.y && y < r.y + r.height;
        const int page = first ? 0 : 1;
        if (page != page_) {
            page_ = page;
            RefreshChannel();
        }
        return;
    }
    if (offset == kTrimUp || offset == kTrimDown) {
        toolkit::ObjectCtrl* b = Find(offset);
        if (!b->IsEnabled())
            return;
        b->SetState(b->GetState() / 3 * 3 + (pressed ? 1 : 0));
        if (!pressed && inside)
            AdjustTrim(offset == kTrimUp ? 1 : -1);
        return;
    }
    DockedPanelUI::OnButton(view, pressed, inside, x, y, keys);
}

toolkit::EditboxCtrl* FilterSettingsUI::OpenEditBoxView() const {
    toolkit::EditboxCtrl* open = nullptr;
    for (toolkit::EditboxCtrl* box : {edit1_, edit3_, edit2_})
        if (box->IsOpen())
            open = box;
    return open;
}

void FilterSettingsUI::OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData,
                               const void* data, int32_t zero) {
    (void)x, (void)y, (void)zero;
    if (!app_ || !app_->GetModel())
        return;
    const int step = wheelData > 0 ? 1 : -1;
    toolkit::EditboxCtrl* box = nullptr;
    for (toolkit::EditboxCtrl* b : {edit1_, edit2_, edit3_})
        if (view && b->GetId() == view->GetId() && b->GetTarget())
            box = b;
    if (!box) {
        if (activeValue_ && !OpenEditBoxView())
            StepActiveValue(step);
        return;
    }
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    if (!output || !output->blocks[memory].delay)
        return;
    const OutputDelay& d = *output->blocks[memory].delay;
    const int32_t over = box->GetTarget()->GetId() - Base();
    const bool distance = reference_ == 1 || IsDocked();
    auto distanceOf = [&](int unit) { return distance ? d.GetDistance(unit) : d.GetDelay(unit); };
    const bool distanceSteps = Find(kDistanceUp)->IsEnabled();
    const bool trimSteps = Find(kTrimUp)->IsEnabled();
    if (box == edit1_ && (over == kDistanceInch || over == kDistanceCm) && distanceSteps) {
        app_->AdjustOutputDistance(output, distance ? step : -step);
        RefreshDelayTexts(1);
        box->SendText(Format("%.1f", distanceOf(over == kDistanceInch ? kInches : kCentimetres)));
    } else if (box == edit1_ && over == kTrim && IsDocked() && trimSteps) {
        AdjustTrim(step);
        box->SendText(UnitText(d.GetTrim(delayTextUnit_), delayTextUnit_));
    } else if (box == edit2_ && over == kDistanceMs && distanceSteps) {
        app_->AdjustOutputDistance(output, distance ? step : -step);
        RefreshDelayTexts(1);
        box->SendText(Format("%.2f", distanceOf(kMilliseconds)));
    } else if (box == edit2_ && over == kTrim && !IsDocked() && trimSteps) {
        AdjustTrim(step);
        box->SendText(Format("%.2f", d.GetTrim(kMilliseconds)));
    } else if (box == edit3_ && (over == kValueText + kLowFrequency || over == kValueText + kHighFrequency)) {
        const bool lowSide = over == kValueText + kLowFrequency;
        if (!valueButtons_[lowSide ? kLowFrequency : kHighFrequency]->IsEnabled())
            return;
        const char16_t* typed = static_cast<const char16_t*>(data);
        if (!typed)
            box->GetText(&typed);
        const double f = (typed ? std::strtod(Utf16ToUtf8(typed).c_str(), nullptr) : 0.0) + step;
        SetCrossoverFrequency(output, memory, f, lowSide ? 1 : 0, 0, 0, nullptr);
        const OutputMemoryBlock& b = output->blocks[memory];
        const bool fir = IsFirMemory(memory);
        const double held = fir ? (lowSide ? b.fir->lowPassFrequency : b.fir->highPassFrequency)
                                : (lowSide ? b.iir->lowPassFrequency : b.iir->highPassFrequency);
        box->SendText(Format("%.0f", held));
        if (held > 20000 && app_->GetAskAnswer(app::kFreqOutRange) == -1)
            app_->ShowMessage(kMsgOutOfHearingRange, app::kIconWarning, 0,
                              app_->MessageText(kMsgOutOfHearingRange));
    }
}

void FilterSettingsUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                                 int32_t data) {
    (void)data;
    if (Kit().OnKey(frame, focused, key))
        return;
    constexpr int32_t kUp = 0x26, kDown = 0x28, kCtrl = 0x11, kEnter = 0x0D;
    // An edit box with the focus raises its keys itself and its frame passes them on as well:
    // each key counts once.
    if (focused && frame != focused)
        for (toolkit::EditboxCtrl* box : {edit1_, edit2_, edit3_})
            if (box->GetId() == focused->GetId())
                return;
    if (toolkit::EditboxCtrl* box = OpenEditBoxView()) {
        if (key != kUp && key != kDown)
            return;
        const char16_t* text = nullptr;
        box->GetText(&text);
        std::vector<toolkit::ObjectsWnd*> views;
        app_->FindViewsById(box->GetId(), &views);
        if (!views.empty())
            OnWheel(views.front(), 0, 0, key == kUp ? 1 : -1, text, 0);
        return;
    }
    if (key == kUp || key == kDown) {
        const bool up = key == kUp;
        if (StepActiveValue(up ? -1 : 1))
            return;
        if (!Has(kRowCursor))
            return;
        const int old = overviewCursor_;
        if (up && overviewCursor_ > 0)
            --overviewCursor_;
        else if (!up && overviewCursor_ < kRows - 1)
            ++overviewCursor_;
        else if (up)
            RefreshOverview(0);
        if (overviewCursor_ != old) {
            Show(kRowCursor + old, false);
            Show(kRowCursor + overviewCursor_, !Find(kRowSelect + overviewCursor_)->IsVisible());
        } else {
            Show(kRowCursor + old, true);
        }
    } else if (key == kCtrl) {
        ctrlHeld_ = 1;
    } else if (key == kEnter) {
        OutputChannel* o = app_->FindOutputChannel(firstOverviewIndex_ + overviewCursor_);
        if (o && Find(kRowCursor + overviewCursor_)->IsVisible())
            ClickSpeaker(o->speakerCode, ctrlHeld_ ? kControlKey : 0);
    }
}

void FilterSettingsUI::OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                               int32_t data) {
    (void)frame, (void)focused, (void)data;
    if (key == 0x11)
        ctrlHeld_ = 0;
}

void FilterSettingsUI::ShowInCentre(bool crossover) {
    // The docked equaliser shares the centre of the main window: the chosen one goes on top.
    // Looked up by id: asking for every frame would make each one still waiting to be made.
    const int32_t raised = crossover ? Base() : kEqualiserId;
    std::vector<toolkit::ObjectsWnd*> views;
    app_->FindViewsById(raised, &views);
    for (toolkit::ObjectsWnd* view : views)
        if (toolkit::InterfaceUI* frame = view->AsFrame())
            plat::SetWindowPos(frame->GetHwnd(), plat::kHwndTop, 0, 0, 0, 0,
                               plat::swp::NoMove | plat::swp::NoSize | plat::swp::NoActivate);
    if (crossover)
        RefreshChannel();
    centre_ = crossover ? 1 : 0;
}

int FilterSettingsUI::OnMenuCommand(uint32_t command) {
    if (!app_ || !app_->GetModel())
        return 0;
    const int32_t id = static_cast<int32_t>(command);
    const int memory = CurrentMemory();
    if (id == kShowCrossoverCommand || id == kShowEqualiserCommand) {
        if (!IsDocked())
            return 0;
        ShowInCentre(id == kShowCrossoverCommand);
        return 1;
    }
    // The value popups answer the instance that opened them: the floating editor while it is
    // shown, else the docked panel.
    if (IsDocked() ? IsEditorShown() : !IsVisible())
        return DockedPanelUI::OnMenuCommand(command);
    switch (id & 0xFF00) {
    case kFamilyCommand:
        SetFamily(FilterMenus::FamilyFromCommand(id));
        return 1;
    case kPassTypeCommand:
        SetFilterType(Current(1), memory, FilterMenus::PassTypeFromCommand(id));
        return 1;
    case kSlopeCommand:
        SetSlope(Current(1), FilterMenus::SlopeFromCommand(id), lowPassSelected_, nullptr);
        return 1;
    case kFrequencyCommand:
        if (!SetCrossoverFrequency(Current(1), memory, menus_.FrequencyFromCommand(id), lowPassSelected_, 1,
                                   0, nullptr))
            app_->ShowMessage(kMsgIncoherentFrequency, app::kIconWarning, 0,
                              app_->MessageText(kMsgIncoherentFrequency));
        return 1;
    default:
        return DockedPanelUI::OnMenuCommand(command);
    }
}

int FilterSettingsUI::StepActiveValue(int step) {
    if (!activeValue_ || OpenEditBoxView())
        return 0;
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    if (activeValue_ == valueTexts_[kPassType] && valueButtons_[kPassType]->IsEnabled()) {
        const int32_t id = std::clamp(passTypeCommand_ + step, kPassTypeCommand, kPassTypeCommand + 3);
        SetFilterType(output, memory, id - kPassTypeCommand);
        return 1;
    }
    if (activeValue_ == valueTexts_[kFamily] && valueButtons_[kFamily]->IsEnabled()) {
        const int32_t id = std::clamp(familyCommand_ + step, kFamilyCommand, kFamilyCommand + 2);
        SetFamily(id - kFamilyCommand);
        return 1;
    }
    for (int n : {kLowSlope, kHighSlope}) {
        if (activeValue_ == valueTexts_[n] && valueButtons_[n]->IsEnabled()) {
            const int32_t current = n == kLowSlope ? lowSlopeCommand_ : highSlopeCommand_;
            const int32_t id = std::clamp(current + step, kSlopeCommand, kSlopeCommand + 7);
            SetSlope(output, FilterMenus::SlopeFromCommand(id), n == kLowSlope ? 1 : 0, nullptr);
            return 1;
        }
    }
    return 0;
}

// ---- popups ----

void FilterSettingsUI::TrackMenu(plat::Menu& menu, int32_t textOffset) {
    const plat::RectF r = Find(textOffset)->GetRect(1);
    const auto x = static_cast<int32_t>(std::ceil(r.x - 5));
    const auto y = static_cast<int32_t>(std::ceil(r.y + r.height));
    plat::TrackPopupMenu(menu, plat::tpm::RightButton, x, y, app_->GetHwnd());
}

void FilterSettingsUI::OpenPassTypeMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kPassTypeMenu, nullptr, &menu))
        return;
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    int type = 1;
    if (output) {
        const OutputMemoryBlock& b = output->blocks[memory];
        type = IsFirMemory(memory) ? b.fir->passType : b.iir->passType;
        for (int t = 0; t < 4; ++t)
            menu.SetGreyed(
                static_cast<uint32_t>(FilterMenus::PassTypeCommand(t)),
                !IsPassTypeAllowed(FilterMenus::PassTypeCommand(t), output->role, b.crossoverFlags2));
    }
    menu.SetChecked(static_cast<uint32_t>(FilterMenus::PassTypeCommand(type)), true);
    TrackMenu(menu, kValueText + kPassType);
}

void FilterSettingsUI::OpenFamilyMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kFamilyMenu, nullptr, &menu))
        return;
    OutputChannel* output = Current(1);
    const int family = output ? output->blocks[CurrentMemory()].iir->family : 1;
    if (FilterMenus::FamilyCommand(family) >= 0)
        menu.SetChecked(static_cast<uint32_t>(FilterMenus::FamilyCommand(family)), true);
    TrackMenu(menu, kValueText + kFamily);
}

void FilterSettingsUI::OpenFrequencyMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kFrequencyMenu, nullptr, &menu))
        return;
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    double f = 1000.0;
    if (output) {
        const OutputMemoryBlock& b = output->blocks[memory];
        const bool fir = IsFirMemory(memory);
        f = fir ? (lowPassSelected_ ? b.fir->lowPassFrequency : b.fir->highPassFrequency)
                : (lowPassSelected_ ? b.iir->lowPassFrequency : b.iir->highPassFrequency);
    }
    // The high-pass side ends at 20000 Hz: its menu has no "20500 - 44000" submenu.
    if (!lowPassSelected_ && menu.items.size() > 5)
        menu.items.erase(menu.items.begin() + 5);
    if (const int32_t item = menus_.FindFrequencyItem(f))
        menu.SetChecked(static_cast<uint32_t>(item), true);
    TrackMenu(menu, kValueText + (lowPassSelected_ ? kLowFrequency : kHighFrequency));
}

void FilterSettingsUI::OpenSlopeMenu() {
    plat::Menu menu;
    if (!app::LoadMenuResource(kSlopeMenu, nullptr, &menu))
        return;
    OutputChannel* output = Current(1);
    const int memory = CurrentMemory();
    int slope = 12;
    if (output) {
        const OutputMemoryBlock& b = output->blocks[memory];
        if (IsFirMemory(memory)) {
            slope = lowPassSelected_ ? b.fir->lowPassSlope : b.fir->highPassSlope;
        } else {
            slope = lowPassSelected_ ? b.iir->lowPassSlope : b.iir->highPassSlope;
            if (b.iir->family == kFamilyLinkwitzRiley)
                for (int s : {6, 18, 30, 42})
                    menu.SetGreyed(static_cast<uint32_t>(FilterMenus::SlopeCommand(s)), true);
            if (b.iir->family == kFamilyBessel)
                for (int s : {42, 48})
                    menu.SetGreyed(static_cast<uint32_t>(FilterMenus::SlopeCommand(s)), true);
        }
    }
    menu.SetChecked(static_cast<uint32_t>(FilterMenus::SlopeCommand(slope)), true);
    TrackMenu(menu, kValueText + (lowPassSelected_ ? kLowSlope : kHighSlope));
}

} // namespace panels

namespace app {

toolkit::InterfaceCtrl* MakeFilterSettings(Quenta2App* application, const PanelEntry& entry) {
    return new panels::FilterSettingsUI(application, entry.id);
}

} // namespace app
