/*
 * Greys a docked panel while it is busy and, in help mode, turns pointer moves and clicks into
 * help topics. A move over an area is reported to the application as that area's id;
 * UpdateHelpHover turns an id back into a topic key and lights the areas that carry it. SetOverlay
 * darkens all areas, so lighting starts afresh with the next move.
 */
#include "app/docked_panel_ui.h"

#include "app/quenta2_app.h"
#include "platform/draw/geometry.h"

namespace app {

namespace {

constexpr plat::Argb kBusyGrey = plat::MakeArgb(230, 60, 60, 60);
constexpr plat::Argb kClear = plat::MakeArgb(0, 0, 0, 0);

// The right and bottom edges are outside: with x 10 and width 5, 10 to 14 hit and 15 does not.
bool Contains(const plat::RectF& r, int32_t x, int32_t y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

} // namespace

DockedPanelUI::DockedPanelUI(Quenta2App* application, int32_t id, std::vector<std::u16string> helpKeys)
    : BoundPanel(application, id, application ? application->FindElement(id) : nullptr), app_(application),
      cover_(Kit().Add<toolkit::MultiStateCtrl>(kCover)), helpKeys_(std::move(helpKeys)) {
    // The cover swallows the clicks of a busy panel (and of help mode outside the areas).
    Kit().Click(kCover, 1, [this](const ControlEvent&) {
        if (app_)
            app_->OnInfoButton();
    });
    // Areas and keys share one index, so helpKeys_ must keep its size and order from here on.
    helpAreas_ = Kit().AddRange<toolkit::MultiStateCtrl>(kFirstHelpArea, static_cast<int>(helpKeys_.size()));
    Kit().Click(kFirstHelpArea, static_cast<int>(helpKeys_.size()), [this](const ControlEvent& e) {
        if (app_)
            app_->OpenHelpTopic(helpKeys_[static_cast<size_t>(e.index)].c_str());
    });
}

void DockedPanelUI::SetOverlay(int busy) {
    ReleaseCapture();
    const bool help = app_ && app_->GetHelpMode();
    cover_->SetBackColor(help ? kClear : kBusyGrey, 1);
    cover_->SetVisible(busy || help ? 1 : 0);
    for (toolkit::MultiStateCtrl* area : helpAreas_)
        area->SetVisible(0);
}

void DockedPanelUI::UpdateHelpHover(int32_t elementId) {
    // The areas are one run of ids from kFirstHelpArea on.
    const int32_t at = elementId - Kit().Id(kFirstHelpArea);
    // An id from elsewhere gives an index out of range and a null key, which darkens every area
    // here.
    const std::u16string* key = at >= 0 && at < static_cast<int32_t>(helpAreas_.size())
                                    ? &helpKeys_[static_cast<size_t>(at)]
                                    : nullptr;
    for (size_t i = 0; i < helpAreas_.size(); ++i)
        helpAreas_[i]->SetVisible(key && helpKeys_[i] == *key ? 1 : 0);
}

void DockedPanelUI::OnMouseMove(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys, int32_t zero) {
    if (!app_ || !app_->GetHelpMode()) {
        BoundPanel::OnMouseMove(view, x, y, keys, zero);
        return;
    }
    // A move outside all areas refreshes nothing, so the lights stay as they are.
    for (toolkit::MultiStateCtrl* area : helpAreas_)
        if (area->HasElement() && Contains(area->GetRect(0), x, y)) {
            app_->RefreshPanels(area->GetId());
            return;
        }
}

} // namespace app
