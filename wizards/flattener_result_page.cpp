// The de-equalisation result page: the flattener's view of the six master inputs as the
// wizard measured them, where the user fine-tunes the all-pass points; a click on a group's
// curves opens its input analysis.

#include "measure/flattener/flattener_engine.h"
#include "resources/gui_ids.h"
#include "toolkit/views/objects_wnd.h"
#include "wizards/wizard_pages.h"

#include <array>
#include <memory>
#include <vector>

namespace app::wizard {
namespace {

// The engine's elements, in the order of its roles; the panel's own buttons (help, restore
// and the panel's phase legend) have no place on the page.
constexpr int32_t kEngineOffsets[flattener::kEngineIds] = {
    ids::WizardFlattenerResult::ViewToggle,
    ids::WizardFlattenerResult::ViewIndicator0,
    ids::WizardFlattenerResult::Zoom0,
    ids::WizardFlattenerResult::ZoomTop0,
    ids::WizardFlattenerResult::ZoomBottom0,
    ids::WizardFlattenerResult::DeEq0,
    ids::WizardFlattenerResult::AllPass0,
    ids::WizardFlattenerResult::MagnitudeChart0,
    ids::WizardFlattenerResult::PhaseChart0,
    ids::WizardFlattenerResult::Points0,
    ids::WizardFlattenerResult::Delays0,
    ids::WizardFlattenerResult::PointInfo0,
    0,
    ids::WizardFlattenerResult::MagnitudeLegend,
    ids::WizardFlattenerResult::MastersToggle,
    ids::WizardFlattenerResult::BandsToggle,
    ids::WizardFlattenerResult::Advice,
    ids::WizardFlattenerResult::PhaseLegend,
    ids::WizardFlattenerResult::SumWithoutText,
    ids::WizardFlattenerResult::SumWithText,
    ids::WizardFlattenerResult::SumLegend,
    ids::WizardFlattenerResult::SumSelection0,
    ids::WizardFlattenerResult::SumSelection1,
    ids::WizardFlattenerResult::SumSelection2,
    ids::WizardFlattenerResult::SumSelection3,
    ids::WizardFlattenerResult::SumSelection4,
    ids::WizardFlattenerResult::NotAvailable,
    0,
    0,
    0,
};

class FlattenerResultPage : public KitPage, public WizardPageService {
public:
    FlattenerResultPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next),
          engine_(std::make_unique<flattener::FlattenerEngine>(application, Kit(), 1, kEngineOffsets,
                                                               [this] { return &Master(*application_); })) {
        // The legend's swatches and the sliders' slots show with the parts they belong to.
        legend_ = Kit().Add<toolkit::MultiStateCtrl>(ids::WizardFlattenerResult::MagnitudeLegend);
        for (int i = 0; i < 3; ++i) {
            legendParts_.push_back(
                Kit().Add<toolkit::MultiStateCtrl>(ids::WizardFlattenerResult::MagnitudeSwatch0 + i));
            legendParts_.push_back(
                Kit().Add<toolkit::TextLineCtrl>(ids::WizardFlattenerResult::MagnitudeLegend0 + i));
        }
        for (int g = 0; g < flattener::kGroups; ++g)
            slots_[static_cast<size_t>(g)] =
                Kit().Add<toolkit::MultiStateCtrl>(ids::WizardFlattenerResult::ZoomSlot0 + g);
        // The advice is a sentence longer than its line.
        Kit()
            .Add<toolkit::TextLineCtrl>(ids::WizardFlattenerResult::Advice)
            ->SetText(Wrapped(application->MessageText(101)));
        // After the rows, every click but one that opened a group's analysis closes it.
        Kit().AfterEveryClick([this](const ControlEvent&) {
            SyncParts();
            if (!engine_->TakeOpened())
                application_->CloseInputAnalysis();
        });
        // A press or release anywhere on the open page closes the analysis panel.
        Kit().EveryButton([this](const ControlEvent& e) {
            if (e.id && IsOpen())
                application_->CloseInputAnalysis();
        });
    }
    ~FlattenerResultPage() override = default;

    void OnOpen() override {
        engine_->SetupAllCharts();
        engine_->ResetAllPoints();
        engine_->Refresh(&Master(*application_));
        SyncParts();
    }

    flattener::FlattenerEngine& Engine() { return *engine_; }

private:
    void SyncParts() {
        for (toolkit::ObjectCtrl* part : legendParts_)
            part->SetVisible(legend_->IsVisible());
        for (int g = 0; g < flattener::kGroups; ++g)
            slots_[static_cast<size_t>(g)]->SetVisible(engine_->Group(g).zoomSlider->IsVisible());
    }

    std::unique_ptr<flattener::FlattenerEngine> engine_;
    toolkit::MultiStateCtrl* legend_;
    std::vector<toolkit::ObjectCtrl*> legendParts_;
    std::array<toolkit::MultiStateCtrl*, flattener::kGroups> slots_{};
};

} // namespace

} // namespace app::wizard

namespace app {

toolkit::InterfaceCtrl* MakeFlattenerResultPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::FlattenerResultPage(application, entry);
}

} // namespace app
