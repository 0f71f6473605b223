/*
 * Connects the flattener panel's controls to an engine that draws and edits the curves, and
 * handles the panel's own buttons. Show gives the engine the display mode and sets up its charts
 * before the base class shows the panel; OnShow then has the engine refresh from the source.
 * SyncLegend copies visibility that the engine has already decided, so it has to run after the
 * engine call. The source is looked up through the application's model when needed and not stored
 * here, so it can be null at any call.
 */
#include "measure/flattener/flattener_ui.h"

#include "app/panel_table.h"
#include "app/quenta2_app.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/setup_model.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"

namespace flattener {

namespace {

// The engine's elements on this panel, by role.
constexpr int32_t kEngineOffsets[kEngineIds] = {
    ids::Flattener::ViewToggle,
    ids::Flattener::ViewIndicator0,
    ids::Flattener::Zoom0,
    ids::Flattener::ZoomTop0,
    ids::Flattener::ZoomBottom0,
    ids::Flattener::DeEq0,
    ids::Flattener::AllPass0,
    ids::Flattener::MagnitudeChart0,
    ids::Flattener::PhaseChart0,
    ids::Flattener::Points0,
    ids::Flattener::Delays0,
    ids::Flattener::PointInfo0,
    0,
    ids::Flattener::MagnitudeLegend,
    ids::Flattener::MastersToggle,
    ids::Flattener::BandsToggle,
    0,
    0,
    ids::Flattener::SumWithoutText,
    ids::Flattener::SumWithText,
    ids::Flattener::PhaseLegendB,
    ids::Flattener::SumSelection0,
    ids::Flattener::SumSelection1,
    ids::Flattener::SumSelection2,
    ids::Flattener::SumSelection3,
    ids::Flattener::SumSelection4,
    ids::Flattener::NotAvailable,
    ids::Flattener::PhaseLegendA,
    ids::Flattener::Help,
    ids::Flattener::RestoreAllPass,
};

} // namespace

FlattenerUI::FlattenerUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId) {
    // The engine is given a function instead of a pointer, so it can ask for the model's current
    // source at the moment it needs it.
    engine_ =
        std::make_unique<FlattenerEngine>(application, Kit(), 0, kEngineOffsets, [this] { return Source(); });
    deEqWizard_ = Kit().Add<toolkit::MultiStateCtrl>(ids::Flattener::DeEqWizard);
    deEqWizardCaption_ = Kit().Add<toolkit::TextLineCtrl>(ids::Flattener::DeEqWizardCaption);
    onOff_ = Kit().Add<toolkit::MultiStateCtrl>(ids::Flattener::OnOff);
    mode_ = Kit().Add<toolkit::MultiStateCtrl>(ids::Flattener::ModeIndicator);
    legend_ = Kit().Add<toolkit::MultiStateCtrl>(ids::Flattener::MagnitudeLegend);
    for (int i = 0; i < 3; ++i) {
        legendParts_.push_back(Kit().Add<toolkit::MultiStateCtrl>(ids::Flattener::MagnitudeSwatch0 + i));
        legendParts_.push_back(Kit().Add<toolkit::TextLineCtrl>(ids::Flattener::MagnitudeLegend0 + i));
    }
    // The slot ids must be consecutive from ZoomSlot0, in group order, because the group number is
    // added to the first id.
    for (int g = 0; g < kGroups; ++g)
        slots_[static_cast<size_t>(g)] = Kit().Add<toolkit::MultiStateCtrl>(ids::Flattener::ZoomSlot0 + g);
    Kit().Button(ids::Flattener::DeEqWizard, 1,
                 [this](const app::ControlEvent&) {
                     Hide();
                     if (application_)
                         application_->StartFlattenerWizard();
                 },
                 {.caption = ids::Flattener::DeEqWizardCaption});
    Kit().Click(ids::Flattener::OnOff, 1, [this](const app::ControlEvent&) { ToggleFlattener(); },
                {.caption = ids::Flattener::OnOffCaption});
    // After the rows (the panel's and the engine's), every click but one that opened a group's
    // analysis closes the analysis panel.
    Kit().AfterEveryClick([this](const app::ControlEvent&) {
        // The click may have switched what the engine shows, so the copied visibility is brought
        // up to date here.
        SyncLegend();
        if (!engine_->TakeOpened() && application_)
            application_->CloseInputAnalysis();
    });
    // A press or release anywhere on the panel closes the analysis panel.
    Kit().EveryButton([this](const app::ControlEvent& e) {
        if (e.id && application_)
            application_->CloseInputAnalysis();
    });
    SetVisible(0);
}

FlattenerUI::~FlattenerUI() = default;

// Null without an application or a model. Show and ToggleFlattener test for that before they touch
// the bypass flag.
InputEq* FlattenerUI::Source() const {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    return model ? model->sources[0].get() : nullptr;
}

void FlattenerUI::Show(float x, float y, void* extra, int32_t modal) {
    // extra must point to an int that is valid during this call; it is read here and not passed on
    // to the base class.
    const int mode = extra ? *static_cast<const int*>(extra) : 0;
    engine_->SetDisplayMode(nullptr, mode);
    engine_->SetupAllCharts();
    engine_->ResetAllPoints();
    mode_->SetState(mode);
    if (InputEq* source = Source())
        onOff_->SetState(source->flattenerBypass ? 1 : 0);
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    // The button stays enabled when there is no model; a set passThroughFlag alone disables it.
    deEqWizard_->SetEnabled(model && model->bank->passThroughFlag ? 0 : 1);
    deEqWizard_->SetVisible(mode == 0 ? 1 : 0);
    deEqWizardCaption_->SetVisible(mode == 0 ? 1 : 0);
    GenericChildUI::Show(x, y, nullptr, modal);
}

void FlattenerUI::SyncLegend() {
    for (toolkit::ObjectCtrl* part : legendParts_)
        part->SetVisible(legend_->IsVisible());
    // Reads the sliders as they stand, so an engine call that changes them must come first, as in
    // OnShow.
    for (int g = 0; g < kGroups; ++g)
        slots_[static_cast<size_t>(g)]->SetVisible(engine_->Group(g).zoomSlider->IsVisible());
}

void FlattenerUI::OnShow() {
    const int locked = SetRedrawLock(1);
    engine_->Refresh(Source());
    SyncLegend();
    // The lock is lifted here just when the call above returned nonzero.
    if (locked)
        SetRedrawLock(0);
}

void FlattenerUI::ClearDisplayMode() {
    engine_->SetDisplayMode(Source(), 0);
    SyncLegend();
}

void FlattenerUI::ResetLevel() {
    engine_->ResetLevel();
}

void FlattenerUI::ToggleFlattener() {
    InputEq* source = Source();
    if (!source || !application_)
        return;
    // Any nonzero value becomes 0 and 0 becomes 1. The flag is written before the application and
    // the engine are told, so both find the new value in the source.
    source->flattenerBypass = source->flattenerBypass ? 0 : 1;
    onOff_->SetState(source->flattenerBypass);
    application_->OnFlattenerChanged();
    engine_->SendInputConfig(*source);
}

} // namespace flattener

namespace app {

toolkit::InterfaceCtrl* MakeFlattener(Quenta2App* application, const PanelEntry& entry) {
    // Nothing here keeps the pointer, so the caller takes over the new panel.
    return new flattener::FlattenerUI(application, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
