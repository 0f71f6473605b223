// The delay result page: whether the measured delays need compensating and how the input
// polarities are corrected, with the measured inputs' speakers on the car; leaving it forward
// writes the decision to the unit.

#include "app/unit_commands.h"
#include "panels/config/speaker_selection_map.h"
#include "resources/gui_ids.h"
#include "wizards/wizard_pages.h"

#include <memory>

namespace app::wizard {
namespace {

// The car of this page sits this far right of where the other pages have it, to leave the
// results a column on its left, of about this many characters.
constexpr float kCarShift = 124;
constexpr size_t kColumnLength = 36;

class DelayCompResultPage : public KitPage, public WizardPageService {
public:
    DelayCompResultPage(Quenta2App* application, const PageEntry& entry)
        : KitPage(application, entry.id, entry.step, entry.back, entry.next) {
        plat::PointF anchors[8];
        CarAnchors(GetSize(), DrawingScale(), anchors);
        const float width = GetSize().width > 0 ? GetSize().width : 800;
        for (plat::PointF& a : anchors)
            a.x += kCarShift * DrawingScale() / width;
        map_ = std::make_unique<SpeakerSelectionMap>(
            application, Kit(), *this, anchors, false, [this] { return &Master(*application_); },
            [](const std::u16string& t) { return Wrapped(t, kColumnLength); });
        status_ = Kit().Add<toolkit::TextLineCtrl>(ids::WizardDelayCompResult::Status);
    }

    void OnOpen() override {
        status_->SetText(u"");
        // A fresh measurement: what it found necessary is offered switched on.
        map_->ShowResult(Master(*application_), true);
    }

    int SetDone(int skipped) override {
        KitPage::SetDone(skipped);
        Quenta2App& app = *application_;
        InputEq& m = Master(app);
        const bool manual = map_->IsManualPolarity();
        if (manual) {
            // The user corrects by hand: an input is corrected where its mark differs from
            // what was measured.
            const int n = SpeakerSelectionMap::InputCount(m);
            const int* codes = SpeakerSelectionMap::InputCodes(m);
            for (int i = 0; i < n; ++i) {
                if (codes[i] == kNoInput)
                    continue;
                const int code = SpeakerSelectionMap::SpeakerCodeAt(codes[i]);
                if (code < 0)
                    continue;
                const int mark = map_->IsSpeakerMarked(SpeakerSelectionMap::IndexOfSpeakerCode(code));
                m.delayB[i] = mark == m.delayB[i] ? 0 : 1;
            }
        }
        m.delayFlagB = 1;
        m.delayModeB = manual ? 1 : 0;
        const int rc = unit::Write(app, unit::WriteDelays, &m);
        if (rc != 0) {
            // The unit did not take the decision: the page stays to try again.
            status_->SetTextColor(kErrorColour);
            status_->SetText(WithCode(app.LabelText(kLabelError), rc));
            return 0;
        }
        return 1;
    }

private:
    std::unique_ptr<SpeakerSelectionMap> map_;
    toolkit::TextLineCtrl* status_;
};

} // namespace

} // namespace app::wizard

namespace app {

toolkit::InterfaceCtrl* MakeDelayCompResultPage(Quenta2App* application, const PageEntry& entry) {
    return new wizard::DelayCompResultPage(application, entry);
}

} // namespace app
