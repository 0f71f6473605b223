/*
 * Declares a floating panel that offers the same filter values through sliders, an edit box and
 * points on a chart. Pointer, wheel, double-click and key input arrives through the overridden
 * On... handlers, while the public Set... methods take single values from elsewhere. The controls,
 * the chart range and the plot are shared state of one object, so a value changed by one route has
 * to be shown by the others too.
 */
#pragma once
// BassBoostUI: the bass boost of the current memory: one bell (frequency, gain, Q) and, in
// mode 1, a second gain (the target) and a level. It draws the bell's response and, in mode 1,
// the target's on a chart with a handle for each, and sends every change to the unit.

#include <cstdint>
#include <memory>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "panels/config/chart_range.h"
#include "panels/config/pointer_hint.h"

class BellPair;
class ResponsePlot;
// A forward declaration is enough here, because Plot takes the section by reference.
struct BiquadSection;

namespace panels {

class BassBoostUI : public app::BoundPanel<app::GenericChildUI>, public app::FloatingPanelService {
public:
    static constexpr uintptr_t kHintTimer = 5633;
    static constexpr uint32_t kHintDelayMs = 1281;
    static constexpr int kGridPoints = 100;

    BassBoostUI(app::Quenta2App* application, int32_t panelId, int32_t closeId, int32_t dragId);
    // Must be defined where ResponsePlot is a complete type: plot_ is a unique_ptr to a type that
    // is only declared here, and an inline or defaulted destructor in this header would not
    // compile in files that lack its definition.
    ~BassBoostUI() override;

    void Show(float x, float y, void* extra, int32_t modal) override;
    void Hide() override;
    void OnShow() override;

    void OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) override;
    void OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData, const void* data,
                 int32_t zero) override;
    void OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) override;
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override;
    void OnHover(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) override;

    // Frequency and second gain take a send flag from the caller; the other setters have no such
    // choice.
    void SetFrequency(double f, bool send);
    void SetGain(double g);
    void SetSecondGain(double g, bool send);
    void SetQ(double q);
    void SetLevel(double l);
    int Range() const { return range_.Value(); }

private:
    BellPair* Record() const;
    bool ModeOneAvailable() const;
    void LayoutMode(int mode);
    void Send();
    void RefreshCurves();
    void Plot(int32_t series, const BiquadSection& section);
    void SetRange(double value);
    void MoveHandle(int index, double f, double y);
    void ResetHandle(int index);
    void ToggleSwitch();
    void SelectMode(int mode);

    toolkit::SliderCtrl* frequency_;
    toolkit::SliderCtrl* gain_;
    toolkit::SliderCtrl* q_;
    toolkit::SliderCtrl* level_;
    toolkit::SliderCtrl* secondGain_;
    toolkit::TextLineCtrl* frequencyText_;
    toolkit::TextLineCtrl* gainText_;
    toolkit::TextLineCtrl* qText_;
    toolkit::TextLineCtrl* levelText_;
    toolkit::TextLineCtrl* secondGainText_;
    toolkit::TextLineCtrl* hint_;
    PointHint pointHint_;
    toolkit::EditboxCtrl* edit_;
    toolkit::ChartCtrl* chart_;
    toolkit::CtrlPointsCtrl* points_;
    toolkit::MultiStateCtrl* switch_;
    toolkit::MultiStateCtrl* mode0_;
    toolkit::MultiStateCtrl* mode1_;
    ChartRange range_;
    std::unique_ptr<ResponsePlot> plot_;
};

} // namespace panels
