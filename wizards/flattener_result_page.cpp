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

namespace ui = ids::WizardFlattenerResult;
constexpr int32_t P = ui::kFrame;

// The engine's element ids, in the order of its roles; the panel's own buttons (help, restore
// and the panel's phase legend) have no place on the page.
constexpr int32_t kEngineIds[flattener::kEngineIds] = {
    P + ui::ViewToggle,
    P + ui::ViewIndicator0,
    P + ui::Zoom0,
    P + ui::ZoomTop0,
    P + ui::ZoomBottom0,
    P + ui::DeEq0,
    P + ui::AllPass0,
    P + ui::MagnitudeChart0,
    P + ui::PhaseChart0,
    P + ui::Points0,
    P + ui::Delays0,
    P + ui::PointInfo0,
    0,
    P + ui::MagnitudeLegend,
    P + ui::MastersToggle,
    P + ui::BandsToggle,
    P + ui::Advice,
    P + ui::PhaseLegend,
    P + ui::SumWithoutText,
    P + ui::SumWithText,
    P + ui::SumLegend,
    P + ui::SumSelection0,
    P + ui::SumSelection1,
    P + ui::SumSelection2,
    P + ui::SumSelection3,
    P + ui::SumSelection4,
    P + ui::NotAvailable,
    0,
    0,
    0,
};
// A button event of a group's control points: the id without its low byte.
constexpr int32_t kPointsMask = 0x00FFFF00;

class FlattenerResultPage : public KitPage, public WizardPageService {
public:
    FlattenerResultPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next),
          engine_(std::make_unique<flattener::FlattenerEngine>(application, Kit(), 1, kEngineIds,
                                                               [this] { return &Master(*application_); })) {
        // The legend's swatches and the sliders' slots show with the parts they belong to.
        legend_ = Kit().Add<toolkit::MultiStateCtrl>(ui::MagnitudeLegend);
        for (int i = 0; i < 3; ++i) {
            legendParts_.push_back(Kit().Add<toolkit::MultiStateCtrl>(ui::MagnitudeSwatch0 + i));
            legendParts_.push_back(Kit().Add<toolkit::TextLineCtrl>(ui::MagnitudeLegend0 + i));
        }
        for (int g = 0; g < flattener::kGroups; ++g)
            slots_[static_cast<size_t>(g)] = Kit().Add<toolkit::MultiStateCtrl>(ui::ZoomSlot0 + g);
        // The advice is a sentence longer than its line.
        Kit().Add<toolkit::TextLineCtrl>(ui::Advice)->SetText(Wrapped(application->MessageText(101)));
    }
    ~FlattenerResultPage() override = default;

    void OnOpen() override {
        engine_->SetupAllCharts();
        engine_->ResetAllPoints();
        engine_->Refresh(&Master(*application_));
        SyncParts();
    }

    void OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t value) override {
        (void)zero, (void)value;
        const int opened = engine_->OnClick(&Master(*application_), view);
        SyncParts();
        if (opened == 0)
            application_->CloseInputAnalysis();
    }
    void OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                  int32_t keys) override {
        if (!view || !IsOpen())
            return;
        const int32_t id = view->GetId();
        if ((id & kPointsMask) == P + ui::Points0) {
            application_->ShowInputAnalysis(id & 0xFF, &Master(*application_), engine_.get());
            return;
        }
        KitPage::OnButton(view, pressed, inside, x, y, keys);
        application_->CloseInputAnalysis();
    }
    void OnValue(toolkit::ObjectsWnd* view, double position) override {
        engine_->OnValue(&Master(*application_), view, position);
    }
    void OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) override {
        engine_->OnDoubleClick(&Master(*application_), view, x, y, value);
    }
    void OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) override {
        engine_->OnPointMoved(&Master(*application_), view, index, x, y, keys);
    }
    void OnPointSelected(toolkit::ObjectsWnd* view, int32_t index, int32_t flag) override {
        (void)index, (void)flag;
        engine_->OnPointSelected(&Master(*application_), view);
    }
    void OnPointClicked(toolkit::ObjectsWnd* view, int32_t index, int32_t pressed) override {
        engine_->OnPointClicked(&Master(*application_), view, index, pressed);
    }
    void OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData, const void* data,
                 int32_t zero) override {
        (void)x, (void)y, (void)zero;
        engine_->OnWheel(&Master(*application_), view, wheelData, data);
    }
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override {
        (void)frame, (void)focused, (void)data;
        engine_->OnKeyDown(&Master(*application_), key);
    }
    void OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                 int32_t data) override {
        (void)frame, (void)focused, (void)data;
        engine_->OnKeyUp(key);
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
