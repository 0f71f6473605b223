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

namespace ui = ids::Flattener;
constexpr int32_t F = ui::kFrame;

} // namespace

const int32_t FlattenerUI::kEngineIdTable[kEngineIds] = {
    F + ui::ViewToggle,
    F + ui::ViewIndicator0,
    F + ui::Zoom0,
    F + ui::ZoomTop0,
    F + ui::ZoomBottom0,
    F + ui::DeEq0,
    F + ui::AllPass0,
    F + ui::MagnitudeChart0,
    F + ui::PhaseChart0,
    F + ui::Points0,
    F + ui::Delays0,
    F + ui::PointInfo0,
    0,
    F + ui::MagnitudeLegend,
    F + ui::MastersToggle,
    F + ui::BandsToggle,
    0,
    0,
    F + ui::SumWithoutText,
    F + ui::SumWithText,
    F + ui::PhaseLegendB,
    F + ui::SumSelection0,
    F + ui::SumSelection1,
    F + ui::SumSelection2,
    F + ui::SumSelection3,
    F + ui::SumSelection4,
    F + ui::NotAvailable,
    F + ui::PhaseLegendA,
    F + ui::Help,
    F + ui::RestoreAllPass,
};

FlattenerUI::FlattenerUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId)
    : BoundPanel(application, panelId, closeId, dragId) {
    // The ids are the frame's own: another instance would need its own table.
    engine_ =
        std::make_unique<FlattenerEngine>(application, Kit(), 0, kEngineIdTable, [this] { return Source(); });
    deEqWizard_ = Kit().Add<toolkit::MultiStateCtrl>(ui::DeEqWizard);
    deEqWizardCaption_ = Kit().Add<toolkit::TextLineCtrl>(ui::DeEqWizardCaption);
    onOff_ = Kit().Add<toolkit::MultiStateCtrl>(ui::OnOff);
    onOffCaption_ = Kit().Add<toolkit::TextLineCtrl>(ui::OnOffCaption);
    mode_ = Kit().Add<toolkit::MultiStateCtrl>(ui::ModeIndicator);
    legend_ = Kit().Add<toolkit::MultiStateCtrl>(ui::MagnitudeLegend);
    for (int i = 0; i < 3; ++i) {
        legendParts_.push_back(Kit().Add<toolkit::MultiStateCtrl>(ui::MagnitudeSwatch0 + i));
        legendParts_.push_back(Kit().Add<toolkit::TextLineCtrl>(ui::MagnitudeLegend0 + i));
    }
    for (int g = 0; g < kGroups; ++g)
        slots_[static_cast<size_t>(g)] = Kit().Add<toolkit::MultiStateCtrl>(ui::ZoomSlot0 + g);
    Kit().Button(ui::DeEqWizard, 1,
                 [this](const app::ControlEvent&) {
                     Hide();
                     if (application_)
                         application_->StartFlattenerWizard();
                 },
                 {.caption = ui::DeEqWizardCaption});
    SetVisible(0);
}

FlattenerUI::~FlattenerUI() = default;

InputEq* FlattenerUI::Source() const {
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    return model ? model->sources[0].get() : nullptr;
}

void FlattenerUI::Show(float x, float y, void* extra, int32_t modal) {
    const int mode = extra ? *static_cast<const int*>(extra) : 0;
    engine_->SetDisplayMode(nullptr, mode);
    engine_->SetupAllCharts();
    engine_->ResetAllPoints();
    mode_->SetState(mode);
    if (InputEq* source = Source())
        onOff_->SetState(source->flattenerBypass ? 1 : 0);
    SetupModel* model = application_ ? application_->GetModel() : nullptr;
    deEqWizard_->SetEnabled(model && model->bank->passThroughFlag ? 0 : 1);
    deEqWizard_->SetVisible(mode == 0 ? 1 : 0);
    deEqWizardCaption_->SetVisible(mode == 0 ? 1 : 0);
    GenericChildUI::Show(x, y, nullptr, modal);
}

void FlattenerUI::SyncLegend() {
    for (toolkit::ObjectCtrl* part : legendParts_)
        part->SetVisible(legend_->IsVisible());
    for (int g = 0; g < kGroups; ++g)
        slots_[static_cast<size_t>(g)]->SetVisible(engine_->Group(g).zoomSlider->IsVisible());
}

void FlattenerUI::OnShow() {
    const int locked = SetRedrawLock(1);
    engine_->Refresh(Source());
    SyncLegend();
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
    source->flattenerBypass = source->flattenerBypass ? 0 : 1;
    onOff_->SetState(source->flattenerBypass);
    application_->OnFlattenerChanged();
    engine_->SendInputConfig(*source);
}

void FlattenerUI::OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t value) {
    (void)zero, (void)value;
    if (!view)
        return;
    const int32_t id = view->GetId();
    if (id == onOff_->GetId() || id == onOffCaption_->GetId()) {
        ToggleFlattener();
        return;
    }
    const int opened = engine_->OnClick(Source(), view);
    SyncLegend();
    if (opened == 0 && application_)
        application_->CloseInputAnalysis();
}

void FlattenerUI::OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                           int32_t keys) {
    if (!view)
        return;
    const int32_t id = view->GetId();
    if (id >= F + ui::Points0 && id < F + ui::Points0 + 0x100)
        return;
    if (!Kit().OnButton(view, pressed, inside, x, y, keys))
        engine_->OnButton(Source(), view, pressed, inside);
    if (application_)
        application_->CloseInputAnalysis();
}

void FlattenerUI::OnValue(toolkit::ObjectsWnd* view, double position) {
    engine_->OnValue(Source(), view, position);
}

void FlattenerUI::OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) {
    engine_->OnDoubleClick(Source(), view, x, y, value);
}

void FlattenerUI::OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) {
    engine_->OnPointMoved(Source(), view, index, x, y, keys);
}

void FlattenerUI::OnPointSelected(toolkit::ObjectsWnd* view, int32_t index, int32_t flag) {
    (void)index, (void)flag;
    engine_->OnPointSelected(Source(), view);
}

void FlattenerUI::OnPointClicked(toolkit::ObjectsWnd* view, int32_t index, int32_t pressed) {
    engine_->OnPointClicked(Source(), view, index, pressed);
}

void FlattenerUI::OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData,
                          const void* data, int32_t zero) {
    (void)x, (void)y, (void)zero;
    engine_->OnWheel(Source(), view, wheelData, data);
}

void FlattenerUI::OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                            int32_t data) {
    (void)frame, (void)focused, (void)data;
    engine_->OnKeyDown(Source(), key);
}

void FlattenerUI::OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                          int32_t data) {
    (void)frame, (void)focused, (void)data;
    engine_->OnKeyUp(key);
}

} // namespace flattener

namespace app {

toolkit::InterfaceCtrl* MakeFlattener(Quenta2App* application, const PanelEntry& entry) {
    return new flattener::FlattenerUI(application, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
