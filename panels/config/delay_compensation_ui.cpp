// The master delay compensation: the unit's measured input delays and polarities on a car
// picture, and the switch that turns the compensation on. Its content is a speaker selection
// map, which shows a speaker for every position a master input carries.

#include <memory>

#include "app/generic_child_ui.h"
#include "app/panel_kit.h"
#include "app/quenta2_app.h"
#include "panels/config/speaker_selection_map.h"

namespace app {
namespace {

class DelayCompensationUI : public BoundPanel<GenericChildUI> {
public:
    DelayCompensationUI(Quenta2App* application, int32_t id, int32_t closeId, int32_t dragId)
        : BoundPanel(application, id, closeId, dragId) {
        const plat::SizeF size = GetSize();
        const float offset = 32;
        const plat::PointF points[8] = {{123 + offset, 295}, {317 + offset, 295}, {123 + offset, 421},
                                        {317 + offset, 421}, {220 + offset, 195}, {220 + offset, 535},
                                        {123 + offset, 495}, {317 + offset, 495}};
        plat::PointF anchors[8];
        for (int g = 0; g < 8; ++g)
            anchors[g] = {size.width > 0 ? points[g].x / size.width : 0,
                          size.height > 0 ? points[g].y / size.height : 0};
        map_ = std::make_unique<SpeakerSelectionMap>(application, Kit(), *this, anchors, true,
                                                     [this] { return Master(); });
        // Hidden until opened, whatever the description says.
        SetVisible(0);
    }

    void Show(float x, float y, void*, int32_t) override { GenericChildUI::Show(x, y, nullptr, 1); }

    void OnShow() override {
        if (InputEq* m = Master())
            map_->ShowResult(*m, false);
    }

private:
    InputEq* Master() const {
        return application_ && application_->GetModel() ? application_->GetModel()->sources[0].get()
                                                        : nullptr;
    }

    std::unique_ptr<SpeakerSelectionMap> map_;
};

} // namespace

toolkit::InterfaceCtrl* MakeDelayCompensation(Quenta2App* application, const PanelEntry& entry) {
    return new DelayCompensationUI(application, entry.id, entry.closeId, entry.dragId);
}

} // namespace app
