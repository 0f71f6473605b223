#pragma once
// DockedPanelUI: the base of the panels that live inside the main window. It owns what every
// docked panel shares: the cover at base + 0xF0 (grey while the panel is busy behind a
// floating editor, transparent in help mode, when it swallows clicks) and the help areas from
// base + 0xF1 on, each with its help topic key. In help mode the area under the pointer lights
// (the application lights one area in the whole window) and a click on it opens its topic.
//
// A docked panel derives from it, gives its topic keys, and binds its own controls through
// Kit(); the cover and help areas are in the table already.

#include <cstdint>
#include <string>
#include <vector>

#include "app/panel_kit.h"
#include "app/panel_services.h"
#include "toolkit/controllers/interface_ctrl.h"

namespace app {

class DockedPanelUI : public BoundPanel<toolkit::InterfaceCtrl>, public virtual OverlayService {
public:
    static constexpr int32_t kCover = 0xF0;
    static constexpr int32_t kFirstHelpArea = 0xF1;

    // helpKeys: the topic of each help area from base + 0xF1 on (one to three); areas that
    // share a key light together.
    DockedPanelUI(Quenta2App* application, int32_t id, std::vector<std::u16string> helpKeys);

    // Busy: the cover greys the panel and takes its clicks; help mode: the cover turns
    // transparent and the help areas take over. Every help area goes dark.
    void SetOverlay(int busy) override;
    // Lights the areas of the topic of the area with this id (none when it is not ours).
    void UpdateHelpHover(int32_t elementId) override;
    // In help mode: the first help area under the pointer lights, in the whole window.
    void OnMouseMove(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys, int32_t zero) override;

protected:
    Quenta2App* const app_;

private:
    toolkit::MultiStateCtrl* cover_;
    std::vector<toolkit::MultiStateCtrl*> helpAreas_;
    std::vector<std::u16string> helpKeys_;
};

} // namespace app
