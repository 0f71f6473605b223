/*
 * Runs a panel as a parent of controllers. AddControl has the host make a child and takes
 * ownership, and the lookups and Refresh then walk that one list in the order of adding. The
 * panel's own settings live in props, which points into the record copy, so the setters there
 * change the copy first and send a command only when bound.
 */
#include "toolkit/controllers/interface_ctrl.h"

#include "toolkit/host/gui_command.h"
#include "toolkit/host/main_view.h"

namespace toolkit {

InterfaceCtrl::InterfaceCtrl(MainView* host_, int32_t id_, const GuiElement* element_)
    : ObjectCtrl(host_, id_, kElementInterface,
                 element_ && element_->type == kElementInterface ? element_ : nullptr) {
    props = record.Props<InterfaceProps>();
}

InterfaceCtrl::~InterfaceCtrl() {
    // Children die in list order.
    for (auto& child : children)
        child.reset();
}

// Children send first and the panel last; the two position arguments are dropped because the base
// ignores them too.
void InterfaceCtrl::Refresh(int32_t, int32_t, int32_t onlyIfChanged) {
    for (auto& child : children)
        child->Refresh(0, 0, onlyIfChanged);
    ObjectCtrl::Refresh(0, 0, onlyIfChanged);
}

ObjectCtrl* InterfaceCtrl::AddControl(int32_t childId, int32_t childType) {
    if (!host)
        return nullptr;
    ObjectCtrl* ctrl = host->CreateCtrl(childId, childType);
    // A null from the factory stays out of the list, so the loops over children can dereference
    // without a check.
    if (ctrl)
        children.emplace_back(ctrl);
    return ctrl;
}

// Looks at direct children only, not at theirs; with duplicate ids the one added first wins.
ObjectCtrl* InterfaceCtrl::FindChild(int32_t childId) const {
    for (const auto& child : children)
        if (child->GetId() == childId)
            return child.get();
    return nullptr;
}

int32_t InterfaceCtrl::CollectChildrenOfType(int32_t childType, std::vector<ObjectCtrl*>* out) const {
    if (!out)
        return 0;
    // Matches are appended to what out already holds, and the result is 0 either way, so read the
    // vector and not the return value.
    for (const auto& child : children)
        if (child->GetTypeCode() == childType)
            out->push_back(child.get());
    return 0;
}

ObjectCtrl* InterfaceCtrl::FindInList(const std::vector<ObjectCtrl*>* list, int32_t childId) {
    if (!list)
        return nullptr;
    for (ObjectCtrl* ctrl : *list)
        if (ctrl && ctrl->GetId() == childId)
            return ctrl;
    return nullptr;
}

int32_t InterfaceCtrl::SetRedrawLock(int32_t flag) {
    if (!host || flag == redrawLocked)
        return 0;
    redrawLocked = flag;
    Send(GUI_SET_REDRAW_LOCK, &flag, 4);
    return 1;
}

int32_t InterfaceCtrl::SetTopMost(int32_t flag) {
    if (!props)
        return 0;
    props->topMost = flag;
    if (Bound())
        Send(GUI_SET_TOPMOST, &flag, 4);
    return 0;
}

int32_t InterfaceCtrl::BringToFront(int32_t flag) {
    if (!props)
        return 0;
    props->topMost = flag;
    if (Bound())
        Send(GUI_BRING_TO_FRONT, &flag, 4);
    return 0;
}

int32_t InterfaceCtrl::CopyChildPlacement(int32_t sourceId, int32_t targetId) {
    PlacementArgs args{sourceId, targetId};
    return Send(GUI_COPY_PLACEMENT, &args, sizeof args);
}

int32_t InterfaceCtrl::RunModal(int32_t dialogTemplateId, float dx, float dy) {
    if (!props || !host || !props->modal)
        return 0;
    // The result field starts at 0, so 0 is also what comes back if nothing fills it in.
    RunModalArgs args{dialogTemplateId, 0, dx, dy};
    Send(GUI_RUN_MODAL, &args, sizeof args);
    return args.result;
}

} // namespace toolkit
