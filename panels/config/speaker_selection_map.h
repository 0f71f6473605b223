#pragma once
// SpeakerSelectionMap: the master inputs' measured delays and polarities on a car picture,
// shared by the delay compensation panel and the wizard's delay result page. It lives in its
// host's frame (ids from the host's id) and binds its controls on the host's kit: per measured
// input the speaker icon of the position it carries, a polarity mark beside it (1 inverted,
// 2 not known) with the input's number, the two result texts, the automatic or manual polarity
// choice and the compensation switch. The live map (the panel) sends the switch to the unit at
// once and takes no polarity choice; the other (the wizard) keeps the choice for its owner.

#include "app/panel_kit.h"
#include "app/speaker_icon_map.h"
#include "resources/gui_ids.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class InputEq;

namespace app {

class SpeakerSelectionMap {
public:
    static constexpr int kButtons = 20;
    // Offsets from the host's id: the delay-compensation panel's, which the wizard's result page
    // shares under other names.
    static constexpr int32_t kCompensation = ids::DelayCompensation::Compensation,
                             kAutoPolarity = ids::DelayCompensation::AutoPolarity,
                             kManualPolarity = ids::DelayCompensation::ManualPolarity,
                             kDelayText = ids::DelayCompensation::DelayResult,
                             kPolarityTitle = ids::DelayCompensation::PolarityTitle,
                             kPolarityArea = ids::DelayCompensation::PolarityArea,
                             kAutoText = ids::DelayCompensation::AutoPolarityText,
                             kManualText = ids::DelayCompensation::ManualPolarityText,
                             kEnableText = ids::DelayCompensation::EnableCaption,
                             kIcons = ids::DelayCompensation::Speaker0, kMarks = 0x200, kNumbers = 0x500;

    // The master source the map shows now; null: nothing to show.
    using MasterFn = std::function<InputEq*()>;
    // Fits a result text to its line (the wizard's narrow column); none: as it stands.
    using TextFn = std::function<std::u16string(const std::u16string&)>;

    // anchors: the eight speaker groups' places as fractions of the host's size.
    SpeakerSelectionMap(Quenta2App* application, PanelKit& kit, toolkit::InterfaceCtrl& host,
                        const plat::PointF anchors[8], bool live, MasterFn master, TextFn fit = {});

    // Shows the record's result. fromCalculation: a fresh measurement, whose necessary
    // compensation is switched on.
    void ShowResult(InputEq& m, bool fromCalculation);
    bool IsManualPolarity() const;
    // The mark of a speaker button (its state while shown, else 0).
    int IsSpeakerMarked(int index) const;
    static int SpeakerCodeAt(int inputCode);
    static int IndexOfSpeakerCode(int32_t idOrCode);
    static int InputCount(const InputEq& m);
    static const int* InputCodes(const InputEq& m);

private:
    bool PolarityKnown() const;
    std::u16string Fitted(int message) const;
    void ToggleCompensation();
    void ChoosePolarity(bool manual);
    void ApplyPolarityMode(const InputEq& m);
    void Refresh(const InputEq& m);
    void PlaceMarkBeside(toolkit::ObjectCtrl& icon, int code);
    static void Offer(toolkit::MultiStateCtrl* control, toolkit::TextLineCtrl* caption, bool on);

    Quenta2App* app_;
    PanelKit& kit_;
    toolkit::InterfaceCtrl& host_;
    bool live_;
    MasterFn master_;
    TextFn fit_;
    std::unique_ptr<SpeakerIconMap> icons_;
    toolkit::MultiStateCtrl *compensation_, *auto_, *manual_, *area_;
    toolkit::TextLineCtrl *delayText_, *polarityTitle_, *autoText_, *manualText_, *enableText_;
    std::array<toolkit::MultiStateCtrl*, kButtons> marks_{};
    std::array<toolkit::TextLineCtrl*, kButtons> numbers_{};
    std::array<bool, kButtons> markable_{};
};

} // namespace app
