// The sources: per source its name, coloured by its state, and the button of its input
// sensitivity panel; a click on a name makes that source active. It also carries out the
// Config menu's commands that switch the auxiliary sources on and off.

#include <vector>

#include "app/docked_panel_ui.h"
#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "platform/window/window.h"
#include "resources/gui_ids.h"

namespace app {
namespace {

constexpr int kSources = SetupModel::kSources;
// First of the 16 menu command ids bound in the constructor; the offset from it is the source
// index.
constexpr uint32_t kAuxMenuFirst = 0x8700;
constexpr int32_t kActiveColour = 0x3B96DD;
constexpr int32_t kOffColour = 0x787878;

// The position in names_ and buttons_ is the source index, and the handlers pass it on as it is.
// Clicks on names go to Activate, the buttons to OpenSensitivity and the menu commands to
// ToggleSource, which ends by refreshing the rows and the other source views.
class SourceSettingsUI : public DockedPanelUI, public SourceSettingsService {
public:
    SourceSettingsUI(Quenta2App* application, int32_t id)
        : DockedPanelUI(application, id, {u"0000000000000202"}) {
        names_ = Kit().AddRange<toolkit::TextLineCtrl>(ids::SourceSettings::SourceName1, kSources);
        buttons_ = Kit().AddRange<toolkit::MultiStateCtrl>(ids::SourceSettings::Sensitivity1, kSources);
        Kit().Click(
            ids::SourceSettings::SourceName1, kSources, [this](const ControlEvent& e) { Activate(e.index); },
            toolkit::kElementTextLine);
        Kit().Button(ids::SourceSettings::Sensitivity1, kSources,
                     [this](const ControlEvent& e) { OpenSensitivity(e.index); });
        // Sixteen ids are bound, more than ToggleSource may accept: it drops any index from
        // kSources up.
        Kit().Command(kAuxMenuFirst, 16, [this](const ControlEvent& e) { ToggleSource(e.index & 0xF); });
    }

    void OnHover(toolkit::ObjectsWnd*, int32_t, int32_t, int32_t) override {
        if (app_)
            plat::SetCursor(app_->Cursor(1));
    }
    // Values, keys and the wheel are deliberately without effect on this panel.
    void OnValue(toolkit::ObjectsWnd*, double) override {}
    void OnKeyDown(toolkit::ObjectsWnd*, toolkit::ObjectsWnd*, int32_t, int32_t) override {}
    void OnWheel(toolkit::ObjectsWnd*, int32_t, int32_t, int32_t, const void*, int32_t) override {}

    // ---- SourceSettingsService ----
    void Refresh() override {
        if (!Model())
            return;
        for (int i = 0; i < kSources; ++i)
            app_->ShowSourceRow(i, names_[static_cast<size_t>(i)], buttons_[static_cast<size_t>(i)]);
        RefreshColours();
    }

    void RefreshColours() override {
        if (!Model())
            return;
        const InputEq* active = Model()->GetActiveSource();
        for (int i = 0; i < kSources; ++i) {
            const InputEq& s = *Model()->sources[i];
            // Being active is tested first, so the active source keeps its colour even if it is
            // not available.
            names_[static_cast<size_t>(i)]->SetTextColor(&s == active  ? kActiveColour
                                                         : s.available ? 0
                                                                       : kOffColour);
        }
    }

private:
    SetupModel* Model() const { return app_ ? app_->GetModel() : nullptr; }

    void Activate(int source) {
        // A source that is switched off cannot be made active by clicking its name.
        if (!Model() || !Model()->sources[source]->available)
            return;
        app_->SetActiveSource(source, 0);
        app_->RefreshSourceViews();
    }

    void OpenSensitivity(int source) {
        if (!Model())
            return;
        const int kind = Model()->sources[0]->inputMode;
        // The sensitivity panels: two inputs, the master's twelve high-level and six other inputs.
        const int32_t panel = source != 0 ? ids::SourceSens2::kFrame
                              : kind == 1 ? ids::SourceSens12::kFrame
                                          : ids::SourceSens6::kFrame;
        app_->OpenPanel({.id = panel, .data = source, .modal = 0});
        // With the automatic input switch off, opening the panel also makes its source the active
        // one; with it on, the active source is left alone.
        if (!Model()->bank->autoAux.on)
            app_->SetActiveSource(source, 0);
        app_->MarkModified();
    }

    void ToggleSource(int source) {
        if (!Model() || source >= kSources)
            return;
        InputEq& s = *Model()->sources[source];
        // Taken before the flag changes and before any call to SetActiveSource, since the steps
        // below need to know what was active at the start.
        const bool wasActive = Model()->GetActiveSource() == &s;
        s.available = s.available ? 0 : 1;
        // The write takes the whole set of sources, even though only one flag has changed.
        InputEq* all[kSources];
        for (int i = 0; i < kSources; ++i)
            all[i] = Model()->sources[i].get();
        unit::Write(*app_, unit::WriteSourceSettings, all);
        AutoAuxSettings& aux = Model()->bank->autoAux;
        if (!s.available) {
            // The automatic input switch goes off first, so that MASTER can be made active.
            if (aux.selector == source || (wasActive && aux.on)) {
                // The selector must not stay on a source that was just switched off. If 2 goes off
                // while 3 is enabled, it becomes 3; if only 1 is left, it becomes 1.
                if (aux.selector == source)
                    aux.selector = NextEnabledAuxSource(source);
                aux.on = 0;
                unit::Write(*app_, unit::WriteAutoAux, &aux);
            }
            if (wasActive)
                app_->SetActiveSource(0, 0);
            // Type 1 goes with source 2 and type 2 with source 3, so switching that source off
            // resets the type. This can be a second write of the same block, after the one that
            // turned the automatic switch off.
            if ((source == 2 && aux.type == 1) || (source == 3 && aux.type == 2)) {
                aux.type = 0;
                unit::Write(*app_, unit::WriteAutoAux, &aux);
            }
        }
        Refresh();
        app_->RefreshSourceViews();
    }

    // The next enabled auxiliary source after the one given (1, 2, 3, 1 ...); the source itself
    // when none is.
    int NextEnabledAuxSource(int source) const {
        // From 2 the search visits 3, 1, 2, 3 and 1, so five tries cover all three auxiliary
        // sources. ToggleSource has already cleared the given source's flag, so it comes back only
        // when the others are off too.
        int s = source;
        for (int tries = 0; tries < 5; ++tries) {
            s = s % 3 + 1;
            if (Model()->sources[s]->available)
                return s;
        }
        return source;
    }

    std::vector<toolkit::TextLineCtrl*> names_;
    std::vector<toolkit::MultiStateCtrl*> buttons_;
};

} // namespace

toolkit::InterfaceCtrl* MakeSourceSettings(Quenta2App* application, const PanelEntry& entry) {
    return new SourceSettingsUI(application, entry.id);
}

} // namespace app
