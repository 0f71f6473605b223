#pragma once
// The kit every panel and wizard page is built on, so that a panel class is its own logic and
// one binding table:
// - ids are offsets from the panel's base id (ids::<Frame>::<Name> from the generated
//   "resources/gui_ids.h"), so one class serves every instance of its frame;
// - Add<Ctrl>(offset) gives a typed controller, never null: a control the description lacks is
//   a placeholder that reaches no view, reported on stderr and by MissingElements();
//   Find<Ctrl>(offset) gives the bound one (null: none, or of another class); Is(view, offset)
//   tells whether an event's view is that control;
// - the binding table maps (offset, count) to a handler for clicks, button releases, values,
//   texts and popup-menu commands; a button's caption (a text line over it) is bound with it
//   and counts as the button; a button shows its pressed state while held and fires once, on
//   release over it (or, where asked, on any release, or only on one that follows its own press);
// - EveryButton() sees every button event of the panel first, bound or not; EveryClick() sees
//   every click first and AfterEveryClick() every click last, after its row or the base;
//   DoubleClick() rows take double clicks, MouseMove() rows the pointer's moves (a drag handle's);
// - PointDrag(), PointWheel(), PointSelect() and PointClick() bind a point set's handles: a drag
//   of one, a wheel notch on one, its selection, a press and release on or beside one;
//   EveryPointSelect() sees every selection of the panel first, bound or not;
// - Key() takes the panel's keys down and up that the kit's own (Tab, a value box's Up/Down) leave;
// - PressRelease() is the same press-and-release of a push button for code outside a table;
// - Change() runs the panel conventions' order for a setting: model first, then the unit
//   command through the dispatcher, then the setup marked modified, then the refresh;
// - a panel that serves two frames binds what only one of them holds through IfPresent() and
//   Optional<Ctrl>() (a silent stand-in when the frame lacks it): the other frame's panel gets
//   no row and no warning for it;
// - a value-edit row (ValueEdit) is one number of the panel with its slider, its text line and
//   the edit box that line opens: range, step, default, text and parse in one place;
// - the panel's timers are the kit's: Timer() names a handler, StartTimer()/StopTimer() run it,
//   the application's timer routing (the QHD_TIMER rows of the panel's registration file)
//   reaches it through the panel's TimerService.
//
// A panel derives from BoundPanel<base> (base: the docked panel base, GenericChildUI, the
// wizard page base) and fills the table in its constructor:
//
//     Kit().Button(ids::AsioSettings::Ok, 1, [this](const ControlEvent&) { ApplyDevice(); },
//                  {.caption = ids::AsioSettings::OkCaption});
//
// The base's own rows come first (BindBaseRows): the wizard page's navigation buttons, the
// floating panel's close button and drag handle. Events for ids the table does not hold go on
// to the base class.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    int32_t id = 0;                    // the bound control's id (a caption's events carry its button's id)
    int index = 0;                     // its place in the bound range: id - (base + offset)
    double value = 0.0;                // values
    const char16_t* text = nullptr;    // texts; an edit box cancelled (Escape) gives the text it opened with
    bool cancelled = false;            // texts: the box was cancelled, not accepted
    int32_t detail = 0;                // clicks: the view's value; point rows: the handle; keys: the key
    int32_t x = 0, y = 0, keys = 0;    // buttons: where the release was; double clicks, moves: where;
                                       // point drags: keys
    double pointX = 0.0, pointY = 0.0; // point drags: where the view puts the handle
};
using ControlHandler = std::function<void(const ControlEvent&)>;

struct ButtonOptions {
    // Offset of the first caption, which lies over the first button; 0: none.
    int32_t caption = 0;
    // Fire on every release, also one outside the button.
    bool anyRelease = false;
    // Fire only on a release that follows the button's own press (a stray release is dropped).
    bool afterPress = false;
    // Asked first, before the button shows anything: false drops the event (e.detail: pressed).
    std::function<bool(const ControlEvent&)> accept = {};
    // The look at rest of a toggle that shows its own state (pressed shows rest + 1); null: 0.
    std::function<int32_t(int index)> rest = {};
};

struct ClickOptions {
    int32_t type = toolkit::kElementMultiState;
    // Offset of the first caption, a text line over the first control: its click counts for
    // the control while that is enabled, and it comes and goes with it (Show).
    int32_t caption = 0;
};

// A number of the panel shown by a slider, a text line or both; a click on the text line opens
// an edit box over it. The kit moves it by slider, typed text, wheel and Up/Down in the open
// box, double click on the slider (the default) and StepCurrent, always through set and (unless
// told otherwise) within the range. Rows of count > 1 are indexed (e.index of the handlers).
struct ValueField {
    int32_t slider = 0; // offset of its slider; 0: none
    int32_t box = 0;    // offset of the edit box its text line opens; 0: none
    // Range and default when it has no slider (a slider's own are used otherwise).
    double min = 0.0, max = 0.0, defaultValue = 0.0;
    double boxStep = 1.0; // one wheel notch or Up/Down in the open box
    double keyStep = 1.0; // one StepCurrent
    const char* format = "%.1f";
    std::function<double(int index)> get = {};
    std::function<void(int index, double value)> set = {};
    // False while the field has no value to edit (its text opens no box); null: always.
    std::function<bool(int index)> available = {};
    // The box's format where it follows a unit the panel switches; null: format.
    std::function<const char*(int index)> formatOf = {};
    // One wheel notch or Up/Down in the open box (dir 1 or -1; typed: the box's text read) for a
    // value that moves by its model's own step; null: set(typed + dir * boxStep). The box then
    // shows get().
    std::function<void(int index, int dir, double typed)> step = {};
    // False: the panel binds the text line's click itself (it does more than open the box) and
    // opens the box with OpenValue.
    bool clickOpens = true;
    // The slider becomes the current one on a press on it or its text and as its box opens;
    // false: the row is never current (StepCurrent does not reach it).
    bool makesCurrent = true;
    // Values reach set within the range; false: as they come (set keeps its own limits).
    bool clamped = true;
    // The value the box opens with, when it differs from get; none: the box stays shut.
    std::function<std::optional<double>(int index)> open = {};
    // False while the panel has nothing to edit (no setup): the row then changes nothing by any
    // way and opens no box. Null: always.
    std::function<bool(int index)> ready = {};
    // The open box keeps the font its own element gives it; false: it takes its text line's.
    bool ownFont = false;
};

// A typed number as every edit box reads it: leading blanks and trailing text ignored; no number,
// or one out of the double range ("inf", "1e400"), reads as 0.
double ParseValue(const char16_t* text);
// printf-style text of a value.
std::u16string FormatNumber(const char* format, double value);

// One push button's press and release outside a binding table: the button shows pressed
// (rest + 1) while held and rest after; true for the release that acts, over the button or
// anywhere with anyRelease. A disabled button (or none) neither shows the press nor acts.
struct PressOptions {
    bool anyRelease = false;
    int32_t rest = 0; // the look at rest: a toggle that shows its on state keeps it while held
    // Only a release that follows the button's own press acts (a stray release is dropped).
    bool afterPress = false;
};
bool PressRelease(toolkit::ObjectCtrl* button, int32_t pressed, int32_t inside, PressOptions options = {});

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
    // The same, typed; null also when it is of another class.
    template <class Ctrl> Ctrl* Find(int32_t offset) const { return dynamic_cast<Ctrl*>(Find(offset)); }
    // The description holds an element at base + offset.
    bool Has(int32_t offset) const;
    // The view is the one of base + offset (a view the panel's own events name).
    bool Is(const toolkit::ObjectsWnd* view, int32_t offset) const;
    // Add for an element the frame may lack: without one, a silent stand-in that reaches no view,
    // is neither reported nor bound, and that Find does not give. Never null.
    template <class Ctrl> Ctrl* Optional(int32_t offset) {
        if (Has(offset))
            return Add<Ctrl>(offset);
        if (auto* kept = FindStandIn<Ctrl>(offset))
            return kept;
        auto standIn = std::make_unique<Ctrl>(nullptr, Id(offset), nullptr);
        Ctrl* result = standIn.get();
        standIns_.push_back(std::move(standIn));
        return result;
    }

    // ---- the binding table ----
    // Each binds count ids from base + offset on (adding their controls when they have none
    // yet) to the handler; a later row for the same id and event replaces nothing: the first
    // row wins.
    void Click(int32_t offset, int count, ControlHandler handler, int32_t type = toolkit::kElementMultiState);
    void Click(int32_t offset, int count, ControlHandler handler, ClickOptions options);
    void Button(int32_t offset, int count, ControlHandler handler, ButtonOptions options = {});
    void Value(int32_t offset, int count, ControlHandler handler, int32_t type = toolkit::kElementSlider);
    void Text(int32_t offset, int count, ControlHandler handler, int32_t type = toolkit::kElementEditbox);
    // A handler every button event on the panel meets first, of a bound control or not (a press
    // anywhere ends a selection). e.id is the view's id (0: none), e.detail pressed.
    void EveryButton(ControlHandler handler);
    // A point set's handles: a drag of one (e.detail the handle, e.pointX and e.pointY where the
    // view puts it, e.keys) and a wheel notch over one (e.detail the handle, e.value 1 or -1).
    void PointDrag(int32_t offset, int count, ControlHandler handler);
    void PointWheel(int32_t offset, int count, ControlHandler handler);
    // A handle of a point set selected or let go (e.detail the handle, e.value 1 or 0), and one
    // pressed or released (e.detail the handle, -1 beside the handles; e.value 1 or 0).
    void PointSelect(int32_t offset, int count, ControlHandler handler);
    void PointClick(int32_t offset, int count, ControlHandler handler);
    // A handler every handle selection on the panel meets first, of a bound point set or not
    // (e.id the view's id, 0: none).
    void EveryPointSelect(ControlHandler handler);
    // Handlers every click on the panel meets, of a bound control or not (e.id the view's id,
    // 0: none; e.detail the view's value): EveryClick's before the click's row (or the base),
    // AfterEveryClick's after it, and only for a click on a view. Each runs in the order bound.
    void EveryClick(ControlHandler handler);
    void AfterEveryClick(ControlHandler handler);
    // The panel's keys that the kit's own (Tab, Up/Down in an open value box) leave: e.detail
    // the key, e.value 1 down, 0 up. The base then sees none of them.
    void Key(ControlHandler handler);
    // A double click on a control that is no value row's slider (e.detail: the view's value).
    void DoubleClick(int32_t offset, int count, ControlHandler handler, int32_t type);
    // The pointer moving over a control (e.x, e.y, e.keys): a drag handle's moves.
    void MouseMove(int32_t offset, int count, ControlHandler handler,
                   int32_t type = toolkit::kElementMultiState);
    // Popup-menu commands first .. first + count - 1 (command ids, not offsets).
    void Command(uint32_t first, int count, ControlHandler handler);
    // count numbers whose text lines lie from base + text on (see ValueField).
    void ValueEdit(int32_t text, int count, ValueField field);
    // Captions without a handler of their own that come and go with their controls (text lines,
    // or pictures such as a slider's track).
    void Captions(int32_t offset, int32_t caption, int count);

    // The rows of elements the frame may lack: each binds only when its first element is
    // there, and a Button's or Click's caption only when that is there too.
    class PresentRows {
    public:
        explicit PresentRows(PanelKit& kit) : kit_(kit) {}
        void Click(int32_t offset, int count, ControlHandler handler, ClickOptions options = {});
        void Button(int32_t offset, int count, ControlHandler handler, ButtonOptions options = {});
        void Value(int32_t offset, int count, ControlHandler handler, int32_t type = toolkit::kElementSlider);
        void Text(int32_t offset, int count, ControlHandler handler, int32_t type = toolkit::kElementEditbox);
        void ValueEdit(int32_t text, int count, ValueField field);
        void Captions(int32_t offset, int32_t caption, int count);

    private:
        PanelKit& kit_;
    };
    PresentRows IfPresent() { return PresentRows(*this); }

    // The caption bound over the control at offset; 0: none.
    int32_t CaptionOf(int32_t offset) const;
    // Shows or hides the control with its caption.
    void Show(int32_t offset, int visible);
    // Moves the control to (x, y); its caption keeps its place beside it.
    void MoveWithCaption(int32_t offset, float x, float y);

    // ---- value-edit rows ----
    // Makes the slider of the row whose text line is at text the current one (the one
    // StepCurrent moves); the other rows' sliders stop being current.
    void MakeCurrent(int32_t text);
    // The text-line offset of the row whose slider is current; 0: none.
    int32_t Current() const;
    // Moves the current row's value by dir key steps; false without a current row.
    bool StepCurrent(int dir);
    // The text-line offset of the row whose box is open (or opened last); 0: none.
    int32_t Editing() const { return editing_; }
    // Opens the box of the value row whose text line is at text, as a click on it would; false
    // without such a row, a box, or a value to edit.
    bool OpenValue(int32_t text);

    // ---- timers ----
    // The handler of a main-window timer of the panel. Its id must reach the panel through
    // the application's timer routing.
    void Timer(uintptr_t id, std::function<void()> handler);
    // Starts (or restarts) the timer; StopTimer stops it. The kit stops its running timers
    // when the panel goes.
    void StartTimer(uintptr_t id, uint32_t ms);
    void StopTimer(uintptr_t id);
    bool TimerRunning(uintptr_t id) const;
    // Text lines whose click opens an edit box over them, in the order Tab walks them: Tab in a
    // box open over one accepts it as Enter does and opens the next shown and enabled one as a
    // click would; Shift+Tab goes back.
    void TabOrder(std::vector<int32_t> lineOffsets);

    // Dispatch from the panel's event operations: true when the table held the id.
    bool OnClick(toolkit::ObjectsWnd* view, int32_t detail);
    // The every-click handlers: before (after = false) or after the click's row or the base.
    void OnEveryClick(toolkit::ObjectsWnd* view, int32_t detail, bool after);
    bool OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                  int32_t keys);
    bool OnValue(toolkit::ObjectsWnd* view, double value);
    bool OnText(toolkit::ObjectsWnd* view, const char16_t* text);
    bool OnCommand(uint32_t command);
    // True when the key was a Tab the tab order took, Up or Down that stepped an open value box,
    // or the panel has a Key row.
    bool OnKey(toolkit::ObjectsWnd* sender, toolkit::ObjectsWnd* focused, int32_t key);
    // A key's release: true when the panel has a Key row.
    bool OnKeyUp(int32_t key);
    // Double click on a value row's slider (its default) or a DoubleClick row: true when taken.
    bool OnDoubleClick(toolkit::ObjectsWnd* view, int32_t value = 0, int32_t x = 0, int32_t y = 0);
    // Wheel over a value row's open box (data: the box's text) or over a point set's handle
    // (data: the handle's index): true when taken.
    bool OnWheel(toolkit::ObjectsWnd* view, int32_t wheelData, const void* data);
    // A handle of a point set dragged: true when taken.
    bool OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys);
    // A handle of a point set selected (or let go), pressed or released: true when a row took it.
    bool OnPointSelected(toolkit::ObjectsWnd* view, int32_t index, int32_t selected);
    bool OnPointClicked(toolkit::ObjectsWnd* view, int32_t index, int32_t pressed);
    // The pointer moved over a view: true when a MouseMove row took it.
    bool OnMouseMove(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys);
    // A timer of the table: true when taken.
    bool OnTimer(uintptr_t id);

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
    enum class Event {
        Click,
        Button,
        Value,
        Text,
        PointDrag,
        PointWheel,
        PointSelect,
        PointClick,
        DoubleClick,
        MouseMove
    };
    struct Row {
        Event event;
        int32_t first; // absolute ids
        int count;
        int32_t captionFirst; // 0 for none
        bool anyRelease;
        ControlHandler handler;
        bool afterPress = false;
        std::function<bool(const ControlEvent&)> accept = {};
        std::function<int32_t(int index)> rest = {};
    };
    struct CaptionRow {
        int32_t first; // offsets
        int32_t caption;
        int count;
    };
    struct ValueRow {
        int32_t text; // offsets
        int count;
        ValueField field;
    };
    struct TimerRow {
        uintptr_t id;
        std::function<void()> handler;
        bool running = false;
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
    template <class Ctrl> Ctrl* FindStandIn(int32_t offset) const {
        for (const auto& s : standIns_)
            if (s->GetId() == Id(offset))
                return dynamic_cast<Ctrl*>(s.get());
        return nullptr;
    }
    // The value row and index of a text line, slider or (for the open box) box offset.
    const ValueRow* ValueRowOf(int32_t offset, int* index) const;
    bool OpenValueBox(const ValueRow& row, int index);
    const char* FormatOf(const ValueRow& row, int index) const;
    void TypeValue(const ControlEvent& e);
    // The open box's value moved by dir box steps (or the row's own step), set and shown in the box.
    void StepOpenBox(toolkit::EditboxCtrl* box, int dir, const char16_t* text);
    double Clamped(const ValueRow& row, int index, double value) const;
    void SetValue(const ValueRow& row, int index, double value);
    TimerRow* FindTimer(uintptr_t id);
    // The Tab of a tab order and Up/Down of an open value box: true when taken.
    bool OwnKey(toolkit::ObjectsWnd* sender, toolkit::ObjectsWnd* focused, int32_t key);

    toolkit::InterfaceCtrl& panel_;
    Quenta2App* app_;
    std::vector<Row> rows_;
    std::vector<CommandRow> commands_;
    ControlHandler everyButton_;
    ControlHandler everyPointSelect_;
    std::vector<ControlHandler> everyClick_, afterEveryClick_;
    ControlHandler key_;
    std::vector<int32_t> tabOrder_; // offsets
    int32_t tabAt_ = 0;             // the line of the order clicked last
    std::vector<toolkit::ObjectCtrl*> bound_;
    std::vector<std::unique_ptr<toolkit::ObjectCtrl>> placeholders_;
    std::vector<std::unique_ptr<toolkit::ObjectCtrl>> standIns_;
    std::vector<CaptionRow> captions_;
    std::vector<ValueRow> values_;
    int32_t editing_ = 0; // text offset of the open value box's row
    int editingIndex_ = 0;
    double openedWith_ = 0.0; // the value the open box showed first
    bool boxStepped_ = false; // the open box set its row's value (wheel, Up/Down)
    std::vector<TimerRow> timers_;
};

// What every panel on the kit shows of its table (the tests' bound-controls check reads it).
class KitPanel {
public:
    virtual ~KitPanel() = default;
    virtual const PanelKit& GetKit() const = 0;
};

// A panel base with the kit: the table's ids go to their handlers, every other event to Base.
// A base that binds rows of its own (the wizard page's navigation buttons, the floating
// panel's close button and drag handle) does so in BindBaseRows(PanelKit&), before the
// panel's constructor binds its own.
template <class Base>
class BoundPanel : public Base,
                   public KitPanel,
                   public virtual PanelMenuService,
                   public virtual TimerService {
public:
    template <class... Args>
    explicit BoundPanel(Quenta2App* application, Args&&... args)
        : Base(application, std::forward<Args>(args)...), kit_(*this, application) {
        if constexpr (requires(Base & base, PanelKit & kit) { base.BindBaseRows(kit); })
            Base::BindBaseRows(kit_);
    }

    void OnClick(toolkit::ObjectsWnd* view, int32_t zero, int32_t value) override {
        kit_.OnEveryClick(view, value, false);
        if (!kit_.OnClick(view, value))
            Base::OnClick(view, zero, value);
        kit_.OnEveryClick(view, value, true);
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
    void OnKeyUp(toolkit::ObjectsWnd* frame, toolkit::ObjectsWnd* focused, int32_t key,
                 int32_t data) override {
        if (!kit_.OnKeyUp(key))
            Base::OnKeyUp(frame, focused, key, data);
    }
    void OnDoubleClick(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t value) override {
        if (!kit_.OnDoubleClick(view, value, x, y))
            Base::OnDoubleClick(view, x, y, value);
    }
    void OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) override {
        if (!kit_.OnPointMoved(view, index, x, y, keys))
            Base::OnPointMoved(view, index, x, y, keys);
    }
    void OnPointSelected(toolkit::ObjectsWnd* view, int32_t index, int32_t flag) override {
        if (!kit_.OnPointSelected(view, index, flag))
            Base::OnPointSelected(view, index, flag);
    }
    void OnPointClicked(toolkit::ObjectsWnd* view, int32_t index, int32_t pressed) override {
        if (!kit_.OnPointClicked(view, index, pressed))
            Base::OnPointClicked(view, index, pressed);
    }
    void OnMouseMove(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys, int32_t zero) override {
        if (!kit_.OnMouseMove(view, x, y, keys))
            Base::OnMouseMove(view, x, y, keys, zero);
    }
    void OnWheel(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t wheelData, const void* data,
                 int32_t zero) override {
        if (!kit_.OnWheel(view, wheelData, data))
            Base::OnWheel(view, x, y, wheelData, data, zero);
    }
    void OnTimer(uintptr_t timerId, plat::LParam lParam) override {
        if (!kit_.OnTimer(timerId))
            TimerService::OnTimer(timerId, lParam);
    }

    PanelKit& Kit() { return kit_; }
    const PanelKit& Kit() const { return kit_; }
    const PanelKit& GetKit() const override { return kit_; }

private:
    PanelKit kit_;
};

} // namespace app
