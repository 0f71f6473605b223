#pragma once
// InterfaceCtrl: the controller of a frame element and the base of every panel. It owns the
// panel's child controllers (made through the host's controller factory) and receives the
// host events that the application routes to the panel by element id. Every event
// operation does nothing by default; the reserved hooks keep their places in the order.

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/controllers/object_ctrl.h"

namespace toolkit {

class ObjectsWnd;

class InterfaceCtrl : public ObjectCtrl {
public:
    InterfaceCtrl(MainView* host, int32_t id, const GuiElement* element);
    ~InterfaceCtrl() override;

    // Each child's Refresh (0, 0, onlyIfChanged) in list order, then the panel's own.
    void Refresh(int32_t a, int32_t b, int32_t onlyIfChanged) override;
    virtual void ReservedHookA(int32_t) {}
    virtual void ReservedHookB(int32_t, int32_t, int32_t) {}
    virtual void OnClick(ObjectsWnd* view, int32_t zero, int32_t value) {
        (void)view, (void)zero, (void)value;
    }
    virtual void ReservedHookC(int32_t, int32_t, int32_t, int32_t) {}
    virtual void OnButton(ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                          int32_t keys) {
        (void)view, (void)pressed, (void)inside, (void)x, (void)y, (void)keys;
    }
    virtual void ReservedHookD(int32_t, int32_t) {}
    virtual void OnOtherPanelEvent() {}
    virtual void OnValue(ObjectsWnd* view, double position) { (void)view, (void)position; }
    virtual void OnDoubleClick(ObjectsWnd* view, int32_t x, int32_t y, int32_t value) {
        (void)view, (void)x, (void)y, (void)value;
    }
    virtual void OnActivate(ObjectsWnd* view, int32_t active, int32_t data) {
        (void)view, (void)active, (void)data;
    }
    virtual void OnPointMoved(ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) {
        (void)view, (void)index, (void)x, (void)y, (void)keys;
    }
    virtual void OnPointSelected(ObjectsWnd* view, int32_t index, int32_t flag) {
        (void)view, (void)index, (void)flag;
    }
    virtual void OnPointClicked(ObjectsWnd* view, int32_t index, int32_t pressed) {
        (void)view, (void)index, (void)pressed;
    }
    virtual void OnWheel(ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData, const void* data,
                         int32_t zero) {
        (void)view, (void)x, (void)y, (void)wheelData, (void)data, (void)zero;
    }
    virtual void OnClose(ObjectsWnd* view, int32_t zero, int32_t one) { (void)view, (void)zero, (void)one; }
    virtual void ReservedHookE(int32_t, int32_t, int32_t) {}
    virtual void OnMouseMove(ObjectsWnd* view, int32_t x, int32_t y, int32_t keys, int32_t zero) {
        (void)view, (void)x, (void)y, (void)keys, (void)zero;
    }
    virtual void OnTextEntered(ObjectsWnd* view, const char16_t* text) { (void)view, (void)text; }
    virtual void OnHover(ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) {
        (void)view, (void)x, (void)y, (void)keys;
    }
    virtual void OnKeyDown(ObjectsWnd* frame, ObjectsWnd* focused, int32_t key, int32_t data) {
        (void)frame, (void)focused, (void)key, (void)data;
    }
    virtual void OnKeyUp(ObjectsWnd* frame, ObjectsWnd* focused, int32_t key, int32_t data) {
        (void)frame, (void)focused, (void)key, (void)data;
    }
    virtual void ReservedHookF(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
    virtual void ReservedHookG(int32_t, int32_t) {}
    virtual void ReservedHookH(int32_t, int32_t, int32_t, int32_t) {}
    virtual void ReservedHookI(int32_t, int32_t, int32_t, int32_t) {}
    virtual void ReservedHookJ(int32_t, int32_t, int32_t, int32_t) {}
    virtual void ReservedHookK(int32_t, int32_t) {}

    // A controller for the id and type from the host's factory, owned by the panel from
    // then on; null (nothing added) for a type without controllers.
    ObjectCtrl* AddControl(int32_t id, int32_t typeCode);
    ObjectCtrl* FindChild(int32_t id) const;
    int32_t CollectChildrenOfType(int32_t typeCode, std::vector<ObjectCtrl*>* out) const;
    static ObjectCtrl* FindInList(const std::vector<ObjectCtrl*>* list, int32_t id);
    const std::vector<std::unique_ptr<ObjectCtrl>>& GetChildren() const { return children; }

    // Command 64 when the flag changes; 1 when it was sent.
    int32_t SetRedrawLock(int32_t flag);
    int32_t SetTopMost(int32_t flag);
    int32_t BringToFront(int32_t flag);
    int32_t CopyChildPlacement(int32_t sourceId, int32_t targetId);
    // Runs the frame as a modal window from the template with that id; its result, 0 when
    // the frame is not modal or on another thread.
    int32_t RunModal(int32_t dialogTemplateId, float dx, float dy);
    const InterfaceProps* GetProps() const { return props; }

protected:
    std::vector<std::unique_ptr<ObjectCtrl>> children;
    InterfaceProps* props = nullptr; // in the record copy; null without a block
    int32_t redrawLocked = 0;
};

} // namespace toolkit
