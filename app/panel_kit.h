#pragma once
// The kit every panel and wizard page is built on, so that a panel class is its own logic and
// one binding table:
// - ids are offsets from the panel's base id (ids::<Frame>::<Name> from the generated
//   "resources/gui_ids.h"), so one class serves every instance of its frame;
// - Add<Ctrl>(offset) gives a typed controller, never null: a control the description lacks is
//   a placeholder that reaches no view, reported on stderr and by MissingElements();
// - the binding table maps (offset, count) to a handler for clicks, button releases, values,
//   texts and popup-menu commands; a button's caption (a text line over it) is bound with it
//   and counts as the button; a button shows its pressed state while held and fires once, on
//   release over it (or, where asked, on any release);
// - Change() runs the panel conventions' order for a setting: model first, then the unit
//   command through the dispatcher, then the setup marked modified, then the refresh.
//
// A panel derives from BoundPanel<base> (base: the docked panel base, GenericChildUI, the
// wizard page base) and fills the table in its constructor:
//
//     Kit().Button(ids::AsioSettings::Ok, 1, [this](const ControlEvent&) { ApplyDevice(); },
//                  {.caption = ids::AsioSettings::OkCaption});
//
// Events for ids the table does not hold go on to the base class.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/panel_services.h"
#include "toolkit/controllers/button_ctrl.h"
#include "toolkit/controllers/chart_ctrl.h"
#include "toolkit/controllers/ctrl_points_ctrl.h"
#include "toolkit/controllers/editbox_ctrl.h"
#include "toolkit/controllers/grid_ctrl.h"
#include "toolkit/controllers/interface_ctrl.h"
#include "toolkit/controllers/knob_ctrl.h"
#include "toolkit/controllers/list_ctrl.h"
#include "toolkit/controllers/multi_state_ctrl.h"
#include "toolkit/controllers/prg_bar_ctrl.h"
#include "toolkit/controllers/scroll_bar_ctrl.h"
#include "toolkit/controllers/slider_ctrl.h"
#include "toolkit/controllers/text_line_ctrl.h"
#include "toolkit/controllers/tree_view_ctrl.h"
#include "toolkit/description/gui_element.h"

namespace toolkit {
class ObjectsWnd;
}

namespace app {

class Quenta2App;

// The element type each controller class binds to.
template <class Ctrl> struct ControlType;
#define QHD_CONTROL_TYPE(Ctrl, code)                                                                         \
    template <> struct ControlType<toolkit::Ctrl> { static constexpr int32_t kCode = toolkit::code; }
QHD_CONTROL_TYPE(ButtonCtrl, kElementSwButton);
QHD_CONTROL_TYPE(MultiStateCtrl, kElementMultiState);
QHD_CONTROL_TYPE(GridCtrl, kElementGrid);
QHD_CONTROL_TYPE(TextLineCtrl, kElementTextLine);
QHD_CONTROL_TYPE(PrgBarCtrl, kElementPrgBar);
QHD_CONTROL_TYPE(SliderCtrl, kElementSlider);
QHD_CONTROL_TYPE(KnobCtrl, kElementKnob);
QHD_CONTROL_TYPE(ListCtrl, kElementList);
QHD_CONTROL_TYPE(ChartCtrl, kElementChart);
QHD_CONTROL_TYPE(CtrlPointsCtrl, kElementCtrlPoints);
QHD_CONTROL_TYPE(ComboboxCtrl, kElementCombobox);
QHD_CONTROL_TYPE(EditboxCtrl, kElementEditbox);
QHD_CONTROL_TYPE(TreeViewCtrl, kElementTreeView);
QHD_CONTROL_TYPE(ScrollBarCtrl, kElementScrollBar);
#undef QHD_CONTROL_TYPE

// What a bound handler is told.
struct ControlEvent {
    int32_t id = 0;                 // the bound control's id (a caption's events carry its button's id)
    int index = 0;                  // its place in the bound range: id - (base + offset)
    double value = 0.0;             // values
    const char16_t* text = nullptr; // texts (null when the edit was cancelled)
    int32_t detail = 0;             // clicks: the view's value
    int32_t x = 0, y = 0, keys = 0; // buttons: where the release was
};
using ControlHandler = std::function<void(const ControlEvent&)>;

struct ButtonOptions {
    // Offset of the first caption, which lies over the first button; 0: none.
    int32_t caption = 0;
    // Fire on every release, also one outside the button.
    bool anyRelease = false;
};

// A control of the table: for the bound-controls check.
struct BoundControl {
    int32_t id = 0;
    int32_t type = 0;
    bool hasElement = false;
};

class PanelKit {
public:
    PanelKit(toolkit::InterfaceCtrl& panel, Quenta2App* application);
    PanelKit(const PanelKit&) = delete;
    PanelKit& operator=(const PanelKit&) = delete;
    ~PanelKit();

    int32_t Base() const { return panel_.GetId(); }
    int32_t Id(int32_t offset) const { return Base() + offset; }
    Quenta2App* App() const { return app_; }

    // The controller of base + offset, made once; never null.
    template <class Ctrl> Ctrl* Add(int32_t offset) {
        toolkit::ObjectCtrl* made = AddControl(offset, ControlType<Ctrl>::kCode);
        if (auto* typed = dynamic_cast<Ctrl*>(made))
            return typed;
        auto placeholder = std::make_unique<Ctrl>(panel_.GetHost(), Id(offset), nullptr);
        Ctrl* result = placeholder.get();
        KeepPlaceholder(std::move(placeholder));
        return result;
    }
    // count controllers from base + offset on.
    template <class Ctrl> std::vector<Ctrl*> AddRange(int32_t offset, int count) {
        std::vector<Ctrl*> out;
        for (int i = 0; i < count; ++i)
            out.push_back(Add<Ctrl>(offset + i));
        return out;
    }
    // The controller bound at base + offset; null when the table has none.
    toolkit::ObjectCtrl* Find(int32_t offset) const;

    // ---- the binding table ----
    // Each binds count ids from base + offset on (adding their controls when they have none
    // yet) to the handler; a later row for the same id and event replaces nothing: the first
    // row wins.
    void Click(int32_t offset, int count, ControlHandler handler, int32_t type = toolkit::kElementMultiState);
    void Button(int32_t offset, int count, ControlHandler handler, ButtonOptions options = {});
    void Value(int32_t offset, int count, ControlHandler handler, int32_t type = toolkit::kElementSlider);
    void Text(int32_t offset, int count, ControlHandler handler, int32_t type = toolkit::kElementEditbox);
    // Popup-menu commands first .. first + count - 1 (command ids, not offsets).
    void Command(uint32_t first, int count, ControlHandler handler);
    // Text lines whose click opens an edit box over them, in the order Tab walks them: Tab in a
    // box open over one accepts it as Enter does and opens the next shown and enabled one as a
    // click would; Shift+Tab goes back.
    void TabOrder(std::vector<int32_t> lineOffsets);

    // Dispatch from the panel's event operations: true when the table held the id.
    bool OnClick(toolkit::ObjectsWnd* view, int32_t detail);
    bool OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                  int32_t keys);
    bool OnValue(toolkit::ObjectsWnd* view, double value);
    bool OnText(toolkit::ObjectsWnd* view, const char16_t* text);
    bool OnCommand(uint32_t command);
    // True when the key was a Tab the tab order took.
    bool OnKey(toolkit::ObjectsWnd* sender, toolkit::ObjectsWnd* focused, int32_t key);

    // ---- changes out ----
    // A setting edit (unit::Change): change() on the model, then send() (a typed send of
    // app/unit_commands.h; the dispatcher shows a failure), then the setup is marked modified,
    // then refresh(). Returns the send's result (kNothingSent without a model).
    int Change(const std::function<void()>& change, const std::function<int()>& send,
               const std::function<void()>& refresh = {});

    // Every control the panel bound, in the order bound.
    std::vector<BoundControl> BoundControls() const;
    // The ids among them that reach no element of the description (missing or of another type).
    std::vector<int32_t> MissingElements() const;

private:
    enum class Event { Click, Button, Value, Text };
    struct Row {
        Event event;
        int32_t first; // absolute ids
        int count;
        int32_t captionFirst; // Button rows: 0 for none
        bool anyRelease;
        ControlHandler handler;
    };
    struct CommandRow {
        uint32_t first;
        int count;
        ControlHandler handler;
    };

    // The controller of the id: the one bound already, the host's, or a placeholder.
    toolkit::ObjectCtrl* AddControl(int32_t offset, int32_t type);
    // Takes the place of an untyped placeholder of the same id.
    void KeepPlaceholder(std::unique_ptr<toolkit::ObjectCtrl> placeholder);
    void Bind(Event event, int32_t offset, int count, int32_t type, ControlHandler handler,
              ButtonOptions options = {});
    // The row for the id and event, and the index of the id in it (captions map to buttons).
    const Row* Match(Event event, int32_t id, int* index) const;
    // Hands the event of a bound view to its row's handler, with fill adding its details.
    bool Deliver(Event event, toolkit::ObjectsWnd* view, const std::function<void(ControlEvent&)>& fill);

    toolkit::InterfaceCtrl& panel_;
    Quenta2App* app_;
    std::vector<Row> rows_;
    std::vector<CommandRow> commands_;
    std::vector<int32_t> tabOrder_; // offsets
    int32_t tabAt_ = 0;             // the line of the order clicked last
    std::vector<toolkit::ObjectCtrl*> bound_;
    std::vector<std::unique_ptr<toolkit::ObjectCtrl>> placeholders_;
};

// What every panel on the kit shows of its table (the tests' bound-controls check reads it).
class KitPanel {
public:
    virtual ~KitPanel() = default;
    virtual const PanelKit& GetKit() const = 0;
};

// A panel base with the kit: the table's ids go to their handlers, every other event to Base.
template <class Base> class BoundPanel : public Base, public KitPanel, public virtual PanelMenuService {
public:
    template <class... Args>
    explicit BoundPanel(Quenta2App* application, Args&&... args)
        : Base(application, std::forward<Args>(args)...), kit_(*this, application) {}

    void OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t value) override {
        if (!kit_.OnClick(view, value))
            Base::OnClick(view, zero, value);
    }
    void OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                  int32_t keys) override {
        if (!kit_.OnButton(view, pressed, inside, x, y, keys))
            Base::OnButton(view, pressed, inside, x, y, keys);
    }
    void OnValue(toolkit::ObjectsWnd* view, double position) override {
        if (!kit_.OnValue(view, position))
            Base::OnValue(view, position);
    }
    void OnTextEntered(toolkit::ObjectsWnd* view, const char16_t* text) override {
        if (!kit_.OnText(view, text))
            Base::OnTextEntered(view, text);
    }
    int OnMenuCommand(uint32_t command) override { return kit_.OnCommand(command) ? 1 : 0; }
    void OnKeyDown(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                   int32_t data) override {
        if (!kit_.OnKey(frame, focused, key))
            Base::OnKeyDown(frame, focused, key, data);
    }

    PanelKit& Kit() { return kit_; }
    const PanelKit& Kit() const { return kit_; }
    const PanelKit& GetKit() const override { return kit_; }

private:
    PanelKit kit_;
};

} // namespace app
