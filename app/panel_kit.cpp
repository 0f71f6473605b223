/*
 * Binds a panel's controls to handlers in rows, each covering a run of consecutive ids counted
 * from the panel's base, and routes the toolkit's events to them. Binding creates or adopts the
 * controls and adds a row; an event then looks up the first matching row, fills a ControlEvent and
 * runs its handler. Value rows build on this: slider moves and typed text both end in SetValue,
 * while editing_ and editingIndex_ record which row the shared edit box is open for. A timer has
 * to be registered with Timer before StartTimer can start it.
 */
#include "app/panel_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "base/utf16.h"
#include "platform/window/window.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/editbox_object.h"
#include "toolkit/views/objects_wnd.h"

namespace app {

namespace {

bool Ready(const ValueField& field, int index) {
    return !field.ready || field.ready(index);
}

} // namespace

PanelKit::PanelKit(toolkit::InterfaceCtrl& panel, Quenta2App* application)
    : panel_(panel), app_(application) {}

// Reads the number at the start of the text and ignores what follows: "12.5 dB" gives 12.5, while
// "abc" and "1e999" give 0. Callers cannot tell these zeros from a typed 0.
double ParseValue(const char16_t* text) {
    if (!text)
        return 0.0;
    std::string narrow;
    // Characters outside ASCII become a question mark, which ends the number. Cut down to a byte
    // instead, U+0131 would read as the digit 1.
    for (const char16_t* p = text; *p && narrow.size() < 64; ++p)
        narrow.push_back(*p < 128 ? static_cast<char>(*p) : '?');
    char* end = nullptr;
    const double v = std::strtod(narrow.c_str(), &end);
    // Not a number or infinite: the same as no number at all.
    return end == narrow.c_str() || !std::isfinite(v) ? 0.0 : v;
}

std::u16string FormatNumber(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return Utf8ToUtf16(text);
}

// Shows the button's state and tells whether its action should run. States come in pairs above
// rest: with rest 2, a press shows 3 and a release 2. The result is true on release alone, and
// then only inside the button unless anyRelease is set.
bool PressRelease(toolkit::ObjectCtrl* button, int32_t pressed, int32_t inside, PressOptions options) {
    if (!button || !button->IsEnabled())
        return false;
    const int32_t shown = options.rest + (pressed ? 1 : 0);
    // With afterPress, a release that finds the button already at rest had no press before it and
    // is ignored; so is a repeated press.
    if (options.afterPress && button->GetState() == shown)
        return false;
    if (button->GetState() != shown)
        button->SetState(shown);
    return !pressed && (inside || options.anyRelease);
}

// The timers belong to the application's window, which can outlive this kit, so those still
// running are ended here.
PanelKit::~PanelKit() {
    for (const TimerRow& t : timers_)
        if (t.running && app_)
            plat::KillTimer(app_->GetHwnd(), t.id);
}

// Looks in the GUI description, not among the bound controls, so it can be asked before anything
// is bound.
bool PanelKit::Has(int32_t offset) const {
    return panel_.GetHost() && panel_.GetHost()->FindElement(Id(offset)) != nullptr;
}

bool PanelKit::Is(const toolkit::ObjectsWnd* view, int32_t offset) const {
    return view && view->GetId() == Id(offset);
}

// Returns a controller for the offset and not null. It looks first among those already bound here,
// then among the panel's own, then creates one, and last falls back to a placeholder. Binding an
// offset twice thus gives the same control, so several rows can share it.
toolkit::ObjectCtrl* PanelKit::AddControl(int32_t offset, int32_t type) {
    const int32_t id = Id(offset);
    if (toolkit::ObjectCtrl* existing = Find(offset))
        return existing;
    // One the panel's base made already (the wizard page's navigation) is the same control.
    if (toolkit::ObjectCtrl* own = panel_.FindChild(id)) {
        bound_.push_back(own);
        return own;
    }
    toolkit::ObjectCtrl* made = panel_.AddControl(id, type);
    // A placeholder sends nothing and raises nothing: say so, or the control is silently dead.
    // (An element of another type is reported by the host already.)
    if (panel_.GetHost() && panel_.GetHost()->FindElement(id) == nullptr)
        std::fprintf(stderr, "panel %#x: control %#x has no element in the GUI description\n",
                     static_cast<unsigned>(Base()), static_cast<unsigned>(id));
    if (made) {
        bound_.push_back(made);
        return made;
    }
    // No controller class for the type (not registered): still a controller, as the toolkit's
    // placeholders are, so that no panel checks for null.
    KeepPlaceholder(std::make_unique<toolkit::ObjectCtrl>(panel_.GetHost(), id, type, nullptr));
    return placeholders_.back().get();
}

void PanelKit::KeepPlaceholder(std::unique_ptr<toolkit::ObjectCtrl> placeholder) {
    // One placeholder per id: an older one is destroyed here, so pointers obtained to it earlier
    // end with it.
    std::erase_if(placeholders_, [&](const auto& p) { return p->GetId() == placeholder->GetId(); });
    placeholders_.push_back(std::move(placeholder));
}

toolkit::ObjectCtrl* PanelKit::Find(int32_t offset) const {
    const int32_t id = Id(offset);
    for (toolkit::ObjectCtrl* c : bound_)
        if (c->GetId() == id)
            return c;
    for (const auto& c : placeholders_)
        if (c->GetId() == id)
            return c.get();
    return nullptr;
}

// Binds count controls in a run, and their captions alongside: offset 10, count 3 and caption 40
// pair 10 with 40, 11 with 41 and 12 with 42. A caption of 0 means none.
void PanelKit::Bind(Event event, int32_t offset, int count, int32_t type, ControlHandler handler,
                    ButtonOptions options) {
    for (int i = 0; i < count; ++i) {
        AddControl(offset + i, type);
        if (options.caption)
            AddControl(options.caption + i, toolkit::kElementTextLine);
    }
    // captions_ holds offsets, for Show and MoveWithCaption; rows_ holds full ids, because Match
    // compares them with the ids of views.
    if (options.caption)
        captions_.push_back({offset, options.caption, count});
    rows_.push_back({event, Id(offset), count, options.caption ? Id(options.caption) : 0, options.anyRelease,
                     std::move(handler), options.afterPress, std::move(options.accept),
                     std::move(options.rest)});
}

void PanelKit::Click(int32_t offset, int count, ControlHandler handler, int32_t type) {
    Bind(Event::Click, offset, count, type, std::move(handler));
}

// Unlike the shorter form, this one can have captions. Clicks on them reach the handler too, so
// the handler is wrapped to respect a disabled control.
void PanelKit::Click(int32_t offset, int count, ControlHandler handler, ClickOptions options) {
    for (int i = 0; i < count; ++i) {
        AddControl(offset + i, options.type);
        if (options.caption)
            AddControl(options.caption + i, toolkit::kElementTextLine);
    }
    if (options.caption) {
        captions_.push_back({offset, options.caption, count});
        // A caption passes its click on only while its control takes clicks.
        handler = [this, offset, h = std::move(handler)](const ControlEvent& e) {
            toolkit::ObjectCtrl* control = Find(offset + e.index);
            if (control && control->IsEnabled())
                h(e);
        };
    }
    rows_.push_back({Event::Click, Id(offset), count, options.caption ? Id(options.caption) : 0, false,
                     std::move(handler)});
}

void PanelKit::Button(int32_t offset, int count, ControlHandler handler, ButtonOptions options) {
    Bind(Event::Button, offset, count, toolkit::kElementMultiState, std::move(handler), options);
}

void PanelKit::Value(int32_t offset, int count, ControlHandler handler, int32_t type) {
    Bind(Event::Value, offset, count, type, std::move(handler));
}

void PanelKit::Text(int32_t offset, int count, ControlHandler handler, int32_t type) {
    Bind(Event::Text, offset, count, type, std::move(handler));
}

// Holds a single handler, so a second call replaces the first, whereas EveryClick and
// AfterEveryClick add to a list.
void PanelKit::EveryButton(ControlHandler handler) {
    everyButton_ = std::move(handler);
}

void PanelKit::PointDrag(int32_t offset, int count, ControlHandler handler) {
    Bind(Event::PointDrag, offset, count, toolkit::kElementCtrlPoints, std::move(handler));
}

void PanelKit::PointWheel(int32_t offset, int count, ControlHandler handler) {
    Bind(Event::PointWheel, offset, count, toolkit::kElementCtrlPoints, std::move(handler));
}

void PanelKit::PointSelect(int32_t offset, int count, ControlHandler handler) {
    Bind(Event::PointSelect, offset, count, toolkit::kElementCtrlPoints, std::move(handler));
}

void PanelKit::PointClick(int32_t offset, int count, ControlHandler handler) {
    Bind(Event::PointClick, offset, count, toolkit::kElementCtrlPoints, std::move(handler));
}

void PanelKit::EveryPointSelect(ControlHandler handler) {
    everyPointSelect_ = std::move(handler);
}

void PanelKit::EveryClick(ControlHandler handler) {
    everyClick_.push_back(std::move(handler));
}

void PanelKit::AfterEveryClick(ControlHandler handler) {
    afterEveryClick_.push_back(std::move(handler));
}

// One handler takes both directions: OnKey sets value to 1.0, and OnKeyUp leaves it at its
// default.
void PanelKit::Key(ControlHandler handler) {
    key_ = std::move(handler);
}

void PanelKit::DoubleClick(int32_t offset, int count, ControlHandler handler, int32_t type) {
    Bind(Event::DoubleClick, offset, count, type, std::move(handler));
}

void PanelKit::MouseMove(int32_t offset, int count, ControlHandler handler, int32_t type) {
    Bind(Event::MouseMove, offset, count, type, std::move(handler));
}

void PanelKit::Command(uint32_t first, int count, ControlHandler handler) {
    commands_.push_back({first, count, std::move(handler)});
}

// The first row bound for the event wins. A caption gives the same index as its control: with
// first 110, captions from 150 and count 4, ids 112 and 152 both give 2.
const PanelKit::Row* PanelKit::Match(Event event, int32_t id, int* index) const {
    for (const Row& row : rows_) {
        if (row.event != event)
            continue;
        if (id >= row.first && id < row.first + row.count) {
            if (index)
                *index = id - row.first;
            return &row;
        }
        if (row.captionFirst && id >= row.captionFirst && id < row.captionFirst + row.count) {
            if (index)
                *index = id - row.captionFirst;
            return &row;
        }
    }
    return nullptr;
}

// Finds the row, sets id and index, lets fill add what is special to the event, then runs the
// handler. False means that no row wanted the event and that fill was not called.
bool PanelKit::Deliver(Event event, toolkit::ObjectsWnd* view,
                       const std::function<void(ControlEvent&)>& fill) {
    int index = 0;
    const Row* row = view ? Match(event, view->GetId(), &index) : nullptr;
    if (!row)
        return false;
    ControlEvent e;
    e.id = row->first + index;
    e.index = index;
    fill(e);
    row->handler(e);
    return true;
}

bool PanelKit::OnClick(toolkit::ObjectsWnd* view, int32_t detail) {
    if (!Deliver(Event::Click, view, [&](ControlEvent& e) { e.detail = detail; }))
        return false;
    // Done after the handler. Remembers the line clicked last, which OwnKey falls back on when the
    // box stands over a line outside the tab order.
    if (std::find(tabOrder_.begin(), tabOrder_.end(), view->GetId() - Base()) != tabOrder_.end())
        tabAt_ = view->GetId() - Base();
    return true;
}

// With after false, the handlers also get clicks on no control, with id 0; with after true, a
// click without a view is skipped.
void PanelKit::OnEveryClick(toolkit::ObjectsWnd* view, int32_t detail, bool after) {
    if (after && !view)
        return;
    ControlEvent e;
    e.id = view ? view->GetId() : 0;
    e.detail = detail;
    // A handler may bind more: run a copy.
    const std::vector<ControlHandler> handlers = after ? afterEveryClick_ : everyClick_;
    for (const ControlHandler& handler : handlers)
        handler(e);
}

// The order matters: the handler for every button first, even without a view, then the current
// slider, then the row's own accept, state and action. Returns true once a row matches, even if
// its handler did not run.
bool PanelKit::OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                        int32_t keys) {
    if (everyButton_) {
        ControlEvent any;
        any.id = view ? view->GetId() : 0;
        any.detail = pressed;
        any.x = x, any.y = y, any.keys = keys;
        everyButton_(any);
    }
    if (!view)
        return false;
    int index = 0;
    // A press on a value row's slider or text line makes its slider the one the keys step.
    if (const ValueRow* value = ValueRowOf(view->GetId() - Base(), &index);
        value && value->field.slider && value->field.makesCurrent)
        MakeCurrent(value->text + index);
    const Row* row = Match(Event::Button, view->GetId(), &index);
    if (!row)
        return false;
    const int32_t id = row->first + index;
    ControlEvent e;
    e.id = id;
    e.index = index;
    e.detail = pressed;
    e.x = x, e.y = y, e.keys = keys;
    // A refused event leaves the button's state unchanged and still counts as handled.
    if (row->accept && !row->accept(e))
        return true;
    const int32_t rest = row->rest ? row->rest(index) : 0;
    if (PressRelease(Find(id - Base()), pressed, inside,
                     {.anyRelease = row->anyRelease, .rest = rest, .afterPress = row->afterPress}))
        row->handler(e);
    return true;
}

bool PanelKit::OnValue(toolkit::ObjectsWnd* view, double value) {
    return Deliver(Event::Value, view, [&](ControlEvent& e) { e.value = value; });
}

bool PanelKit::OnText(toolkit::ObjectsWnd* view, const char16_t* text) {
    const auto* box = dynamic_cast<const toolkit::EditboxObject*>(view);
    const bool cancelled = box && box->IsCancelling();
    return Deliver(Event::Text, view, [&](ControlEvent& e) {
        e.text = text;
        e.cancelled = cancelled;
    });
}

bool PanelKit::OnMouseMove(toolkit::ObjectsWnd* view, int32_t x, int32_t y, int32_t keys) {
    return Deliver(Event::MouseMove, view, [&](ControlEvent& e) { e.x = x, e.y = y, e.keys = keys; });
}

bool PanelKit::OnPointMoved(toolkit::ObjectsWnd* view, int32_t index, double x, double y, int32_t keys) {
    return Deliver(Event::PointDrag, view, [&](ControlEvent& e) {
        e.detail = index;
        e.pointX = x, e.pointY = y;
        e.keys = keys;
    });
}

bool PanelKit::OnPointSelected(toolkit::ObjectsWnd* view, int32_t index, int32_t selected) {
    if (everyPointSelect_) {
        ControlEvent any;
        any.id = view ? view->GetId() : 0;
        any.detail = index;
        any.value = selected;
        everyPointSelect_(any);
    }
    return Deliver(Event::PointSelect, view, [&](ControlEvent& e) {
        e.detail = index;
        e.value = selected;
    });
}

bool PanelKit::OnPointClicked(toolkit::ObjectsWnd* view, int32_t index, int32_t pressed) {
    return Deliver(Event::PointClick, view, [&](ControlEvent& e) {
        e.detail = index;
        e.value = pressed;
    });
}

// ---- optional rows and captions ----

void PanelKit::PresentRows::Click(int32_t offset, int count, ControlHandler handler, ClickOptions options) {
    // The first control stands for the whole run: if the GUI description lacks it, no row is made
    // and no placeholders appear.
    if (!kit_.Has(offset))
        return;
    if (options.caption && !kit_.Has(options.caption))
        options.caption = 0;
    kit_.Click(offset, count, std::move(handler), options);
}

void PanelKit::PresentRows::Button(int32_t offset, int count, ControlHandler handler, ButtonOptions options) {
    if (!kit_.Has(offset))
        return;
    if (options.caption && !kit_.Has(options.caption))
        options.caption = 0;
    kit_.Button(offset, count, std::move(handler), std::move(options));
}

void PanelKit::PresentRows::Value(int32_t offset, int count, ControlHandler handler, int32_t type) {
    if (kit_.Has(offset))
        kit_.Value(offset, count, std::move(handler), type);
}

void PanelKit::PresentRows::Text(int32_t offset, int count, ControlHandler handler, int32_t type) {
    if (kit_.Has(offset))
        kit_.Text(offset, count, std::move(handler), type);
}

void PanelKit::PresentRows::ValueEdit(int32_t text, int count, ValueField field) {
    // A text line or a slider is enough to keep the row. A missing slider or box is set to 0
    // below, which makes ValueEdit leave it out.
    if (!kit_.Has(text) && !(field.slider && kit_.Has(field.slider)))
        return;
    if (field.slider && !kit_.Has(field.slider))
        field.slider = 0;
    if (field.box && !kit_.Has(field.box))
        field.box = 0;
    kit_.ValueEdit(text, count, std::move(field));
}

void PanelKit::PresentRows::Captions(int32_t offset, int32_t caption, int count) {
    if (kit_.Has(offset) && kit_.Has(caption))
        kit_.Captions(offset, caption, count);
}

void PanelKit::Captions(int32_t offset, int32_t caption, int count) {
    // A caption is a text line, or a picture (a slider's track) that goes with its control.
    for (int i = 0; i < count; ++i) {
        const toolkit::GuiElement* e =
            panel_.GetHost() ? panel_.GetHost()->FindElement(Id(caption + i)) : nullptr;
        AddControl(caption + i, e ? e->type : toolkit::kElementTextLine);
    }
    captions_.push_back({offset, caption, count});
}

// With controls from 10 and captions from 40, offset 12 gives 42. Only the first matching row
// counts; 0 means no caption.
int32_t PanelKit::CaptionOf(int32_t offset) const {
    for (const CaptionRow& row : captions_)
        if (offset >= row.first && offset < row.first + row.count)
            return row.caption + (offset - row.first);
    return 0;
}

void PanelKit::Show(int32_t offset, int visible) {
    if (toolkit::ObjectCtrl* c = Find(offset))
        c->SetVisible(visible);
    for (const CaptionRow& row : captions_)
        if (offset >= row.first && offset < row.first + row.count)
            if (toolkit::ObjectCtrl* caption = Find(row.caption + (offset - row.first)))
                caption->SetVisible(visible);
}

void PanelKit::MoveWithCaption(int32_t offset, float x, float y) {
    toolkit::ObjectCtrl* c = Find(offset);
    if (!c)
        return;
    // Read before the move, because the shift is taken from it. A control going from x 100 to 120
    // takes a caption at 90 to 110.
    const plat::RectF from = c->GetRect(0);
    c->Move(x, y);
    for (const CaptionRow& row : captions_)
        if (offset >= row.first && offset < row.first + row.count)
            if (toolkit::ObjectCtrl* caption = Find(row.caption + (offset - row.first))) {
                const plat::RectF at = caption->GetRect(0);
                caption->Move(at.x + x - from.x, at.y + y - from.y);
            }
}

// ---- value-edit rows ----

void PanelKit::ValueEdit(int32_t text, int count, ValueField field) {
    const int32_t slider = field.slider;
    const int32_t box = field.box;
    values_.push_back({text, count, std::move(field)});
    // Handlers keep this position rather than a reference, because values_ may reallocate when
    // later rows are added.
    const size_t at = values_.size() - 1;
    // Rows share a box: the box's texts go to the row that opened it.
    if (box && !Match(Event::Text, Id(box), nullptr))
        Text(box, 1, [this](const ControlEvent& e) { TypeValue(e); });
    if (box && values_[at].field.clickOpens)
        Click(
            text, count, [this, at](const ControlEvent& e) { OpenValueBox(values_[at], e.index); },
            toolkit::kElementTextLine);
    else
        for (int i = 0; i < count; ++i)
            AddControl(text + i, toolkit::kElementTextLine);
    if (slider)
        Value(slider, count, [this, at, slider](const ControlEvent& e) {
            // The event carries a position, which the slider turns into a value; SetValue then
            // applies the checks and limits.
            const auto* s = Find<toolkit::SliderCtrl>(slider + e.index);
            if (s)
                SetValue(values_[at], e.index, s->PositionToValue(e.value));
        });
}

// Finds a row by its text lines or sliders and writes index on a hit. The box is not matched,
// since several rows may share it; editing_ tells them apart.
const PanelKit::ValueRow* PanelKit::ValueRowOf(int32_t offset, int* index) const {
    for (const ValueRow& row : values_) {
        for (int32_t first : {row.text, row.field.slider})
            if (first && offset >= first && offset < first + row.count) {
                *index = offset - first;
                return &row;
            }
    }
    return nullptr;
}

double PanelKit::Clamped(const ValueRow& row, int index, double value) const {
    if (!row.field.clamped)
        return value;
    double lo = row.field.min, hi = row.field.max;
    if (row.field.slider)
        if (const auto* s = Find<toolkit::SliderCtrl>(row.field.slider + index))
            lo = s->GetMin(), hi = s->GetMax();
    // std::clamp needs lo not above hi, and equal limits are taken as no limits. With 0 to 20, 25
    // becomes 20; with 0 to 0 it stays 25.
    return lo < hi ? std::clamp(value, lo, hi) : value;
}

// The common way in for typed, dragged and default values, and for steps unless a step callback
// takes over. A field that is not ready, or has no set, ignores the value.
void PanelKit::SetValue(const ValueRow& row, int index, double value) {
    if (row.field.set && Ready(row.field, index))
        row.field.set(index, Clamped(row, index, value));
}

const char* PanelKit::FormatOf(const ValueRow& row, int index) const {
    return row.field.formatOf ? row.field.formatOf(index) : row.field.format;
}

bool PanelKit::OpenValue(int32_t text) {
    for (const ValueRow& row : values_)
        if (text >= row.text && text < row.text + row.count)
            return OpenValueBox(row, text - row.text);
    return false;
}

bool PanelKit::OpenValueBox(const ValueRow& row, int index) {
    if (!Ready(row.field, index))
        return false;
    // A row's open callback decides alone: no value from it means the box stays shut. Without one,
    // available may refuse, and a row without get starts at 0.
    std::optional<double> v;
    if (row.field.open)
        v = row.field.open(index);
    else if (!row.field.available || row.field.available(index))
        v = row.field.get ? row.field.get(index) : 0.0;
    if (!v)
        return false;
    auto* box = Find<toolkit::EditboxCtrl>(row.field.box);
    if (!row.field.box || !box)
        return false;
    // Set after the last refusal, so a failed attempt leaves an earlier edit untouched, and before
    // ShowOver, so events from the box find their row.
    editing_ = row.text;
    editingIndex_ = index;
    openedWith_ = *v;
    boxStepped_ = false;
    box->ShowOver(1, FormatNumber(FormatOf(row, index), *v).c_str(),
                  Find<toolkit::TextLineCtrl>(row.text + index), row.field.ownFont ? 1 : 0);
    if (row.field.slider && row.field.makesCurrent)
        MakeCurrent(row.text + index);
    return true;
}

void PanelKit::TypeValue(const ControlEvent& e) {
    int index = 0;
    // The text goes to the row recorded in editing_, not to one found from the event's id, which
    // names just the shared box.
    const ValueRow* row = editing_ ? ValueRowOf(editing_ + editingIndex_, &index) : nullptr;
    if (!row)
        return;
    // A cancel undoes only the box's own steps. The text it gives back is the opening value as
    // shown, and setting that would write a value outside the range clamped, or one rounded.
    if (e.cancelled) {
        // If 3.14159 is shown as 3.1, a cancel after a step restores 3.14159, and one without a
        // step writes nothing.
        if (boxStepped_)
            SetValue(*row, index, openedWith_);
        boxStepped_ = false;
        return;
    }
    boxStepped_ = false;
    // A box emptied sets nothing.
    if (!e.text || !*e.text)
        return;
    // Text without a number parses as 0 and is then clamped: in a clamped range of 2 to 10 it sets
    // 2.
    SetValue(*row, index, ParseValue(e.text));
}

// Steps from the text in the box, not from the stored value, so unfinished typing counts: "4.5"
// with a boxStep of 0.5 and dir -1 sets 4.
void PanelKit::StepOpenBox(toolkit::EditboxCtrl* box, int dir, const char16_t* text) {
    int index = 0;
    const ValueRow* row = editing_ ? ValueRowOf(editing_ + editingIndex_, &index) : nullptr;
    if (!row || box != Find<toolkit::EditboxCtrl>(row->field.box) || !Ready(row->field, index))
        return;
    if (row->field.step)
        row->field.step(index, dir, ParseValue(text));
    else
        SetValue(*row, index, ParseValue(text) + dir * row->field.boxStep);
    boxStepped_ = true;
    // Read back through get, so that the box shows the value as it was really taken, for example
    // after clamping.
    const double shown = row->field.get ? row->field.get(index) : 0.0;
    box->SendText(FormatNumber(FormatOf(*row, index), shown));
}

// Sets the slider whose text offset matches and clears the others, which moves the mark from one
// to the next. Rows without makesCurrent keep their state.
void PanelKit::MakeCurrent(int32_t text) {
    for (const ValueRow& row : values_)
        if (row.field.slider && row.field.makesCurrent)
            for (int i = 0; i < row.count; ++i)
                if (auto* s = Find<toolkit::SliderCtrl>(row.field.slider + i))
                    s->SetCurrentState(row.text + i == text ? 1 : 0);
}

// The state of the sliders is the sole record of which is current; the result is the offset of its
// text line, or 0.
int32_t PanelKit::Current() const {
    for (const ValueRow& row : values_)
        if (row.field.slider && row.field.makesCurrent)
            for (int i = 0; i < row.count; ++i)
                if (const auto* s = Find<toolkit::SliderCtrl>(row.field.slider + i); s && s->GetState() != 0)
                    return row.text + i;
    return 0;
}

// False without a current slider, so the caller can use the key otherwise. At a value of 10, a
// keyStep of 0.5 and dir -1 set 9.5.
bool PanelKit::StepCurrent(int dir) {
    const int32_t text = Current();
    int index = 0;
    const ValueRow* row = text ? ValueRowOf(text, &index) : nullptr;
    if (!row)
        return false;
    const double v = row->field.get ? row->field.get(index) : 0.0;
    SetValue(*row, index, v + dir * row->field.keyStep);
    return true;
}

bool PanelKit::OnDoubleClick(toolkit::ObjectsWnd* view, int32_t value, int32_t x, int32_t y) {
    if (!view)
        return false;
    const int32_t offset = view->GetId() - Base();
    for (const ValueRow& row : values_)
        if (row.field.slider && offset >= row.field.slider && offset < row.field.slider + row.count) {
            const int index = offset - row.field.slider;
            const auto* s = Find<toolkit::SliderCtrl>(offset);
            // The slider's own default goes before the field's, and passes through SetValue like a
            // typed value.
            SetValue(row, index, s ? s->GetDefaultValue() : row.field.defaultValue);
            return true;
        }
    return Deliver(Event::DoubleClick, view, [&](ControlEvent& e) {
        e.detail = value;
        e.x = x, e.y = y;
    });
}

// What data points to depends on the view: a handle number for a point set, the text for an edit
// box. The number is read only inside fill, which runs after a PointWheel row has matched.
bool PanelKit::OnWheel(toolkit::ObjectsWnd* view, int32_t wheelData, const void* data) {
    if (!view || !data)
        return false;
    // A point set tells the handle under the wheel.
    if (Deliver(Event::PointWheel, view, [&](ControlEvent& e) {
            e.detail = *static_cast<const int32_t*>(data);
            e.value = wheelData < 1 ? -1.0 : 1.0;
        }))
        return true;
    auto* box = Find<toolkit::EditboxCtrl>(view->GetId() - Base());
    const bool valueBox = box && std::any_of(values_.begin(), values_.end(),
                                             [&](const ValueRow& row) { return Is(view, row.field.box); });
    if (!valueBox)
        return false;
    StepOpenBox(box, wheelData < 1 ? -1 : 1, static_cast<const char16_t*>(data));
    return true;
}

// ---- timers ----

PanelKit::TimerRow* PanelKit::FindTimer(uintptr_t id) {
    for (TimerRow& t : timers_)
        if (t.id == id)
            return &t;
    return nullptr;
}

// Registers the handler without starting the timer. A second call with the same id keeps the first
// handler.
void PanelKit::Timer(uintptr_t id, std::function<void()> handler) {
    if (!FindTimer(id))
        timers_.push_back({id, std::move(handler)});
}

void PanelKit::StartTimer(uintptr_t id, uint32_t ms) {
    TimerRow* t = FindTimer(id);
    if (!t || !app_)
        return;
    t->running = plat::SetTimer(app_->GetHwnd(), id, ms) != 0;
}

void PanelKit::StopTimer(uintptr_t id) {
    TimerRow* t = FindTimer(id);
    if (!t || !t->running)
        return;
    t->running = false;
    if (app_)
        plat::KillTimer(app_->GetHwnd(), id);
}

bool PanelKit::TimerRunning(uintptr_t id) const {
    for (const TimerRow& t : timers_)
        if (t.id == id)
            return t.running;
    return false;
}

bool PanelKit::OnTimer(uintptr_t id) {
    TimerRow* t = FindTimer(id);
    if (!t)
        return false;
    // The handler may stop, restart or (through the panel) outlive nothing of the row: copy it.
    const std::function<void()> handler = t->handler;
    if (handler)
        handler();
    return true;
}

void PanelKit::TabOrder(std::vector<int32_t> lineOffsets) {
    tabOrder_ = std::move(lineOffsets);
}

bool PanelKit::OnKey(toolkit::ObjectsWnd* sender, toolkit::ObjectsWnd* focused, int32_t key) {
    if (OwnKey(sender, focused, key))
        return true;
    if (!key_)
        return false;
    ControlEvent e;
    e.detail = key;
    e.value = 1.0;
    key_(e);
    return true;
}

bool PanelKit::OnKeyUp(int32_t key) {
    if (!key_)
        return false;
    ControlEvent e;
    e.detail = key;
    key_(e);
    return true;
}

// Handles two cases: Up and Down step the open value box, and Tab accepts the text and opens the
// next line in tabOrder_. False hands the key back to OnKey.
bool PanelKit::OwnKey(toolkit::ObjectsWnd* sender, toolkit::ObjectsWnd* focused, int32_t key) {
    // The box raises its keys itself (sender == focused); its frame raises the same key after.
    if ((key == static_cast<int32_t>(plat::vk::Up) || key == static_cast<int32_t>(plat::vk::Down)) &&
        focused && sender == focused) {
        int index = 0;
        const ValueRow* row = editing_ ? ValueRowOf(editing_ + editingIndex_, &index) : nullptr;
        auto* box = row ? Find<toolkit::EditboxCtrl>(row->field.box) : nullptr;
        // editing_ stays set after the box closes, so IsOpen decides whether there is something to
        // step.
        if (box && box->IsOpen()) {
            const char16_t* text = nullptr;
            box->GetText(&text);
            StepOpenBox(box, key == static_cast<int32_t>(plat::vk::Up) ? 1 : -1, text ? text : u"");
            return true;
        }
    }
    // The box raises its keys itself (sender == focused); its frame raises the same key after.
    if (key != static_cast<int32_t>(plat::vk::Tab) || tabOrder_.empty() || !focused || sender != focused)
        return false;
    auto* box = dynamic_cast<toolkit::EditboxObject*>(focused);
    auto* edit = dynamic_cast<toolkit::EditboxCtrl*>(Find(focused->GetId() - Base()));
    const toolkit::TextLineCtrl* target = edit ? edit->GetTarget() : nullptr;
    if (!box || !target)
        return false;
    // The box stands over its line, or over a line of its own opened by the line clicked last.
    auto at = std::find(tabOrder_.begin(), tabOrder_.end(), target->GetId() - Base());
    if (at == tabOrder_.end())
        at = std::find(tabOrder_.begin(), tabOrder_.end(), tabAt_);
    if (at == tabOrder_.end())
        return false;
    const bool back = plat::GetKeyState(plat::vk::Shift) < 0;
    const plat::Hwnd active = plat::GetActiveWindow();
    box->Accept();
    // A handler that refused the text with a message box keeps the user there.
    if (plat::GetActiveWindow() != active || !panel_.IsVisible())
        return true;
    const size_t n = tabOrder_.size(), from = static_cast<size_t>(at - tabOrder_.begin());
    for (size_t step = 1; step < n; ++step) {
        // Wraps round in either direction: with 4 lines and from 0, step 1 gives 1, or with Shift
        // (0 + 4 - 1) % 4 = 3. Stopping below n leaves out the starting line.
        const int32_t offset = tabOrder_[(from + (back ? n - step : step)) % n];
        const toolkit::ObjectCtrl* line = Find(offset);
        std::vector<toolkit::ObjectsWnd*> views;
        if (!line || !line->IsVisible() || !line->IsEnabled() ||
            panel_.GetHost()->FindViewsById(Id(offset), &views) == 0 || views.empty())
            continue;
        // Goes the way of a real click, so the line's own handler runs and tabAt_ moves along.
        OnClick(views.front(), 0);
        break;
    }
    return true;
}

bool PanelKit::OnCommand(uint32_t command) {
    for (const CommandRow& row : commands_) {
        // The first test keeps the unsigned subtraction from wrapping. With first 100 and count 3,
        // 102 gives index 2 and 103 goes on to the next row.
        if (command < row.first || command - row.first >= static_cast<uint32_t>(row.count))
            continue;
        ControlEvent e;
        e.id = static_cast<int32_t>(command);
        e.index = static_cast<int>(command - row.first);
        row.handler(e);
        return true;
    }
    return false;
}

// Without an application, kNothingSent comes back and none of the three callbacks runs.
int PanelKit::Change(const std::function<void()>& change, const std::function<int()>& send,
                     const std::function<void()>& refresh) {
    return app_ ? unit::Change(*app_, change, send, refresh) : kNothingSent;
}

std::vector<BoundControl> PanelKit::BoundControls() const {
    std::vector<BoundControl> out;
    for (toolkit::ObjectCtrl* c : bound_)
        out.push_back({c->GetId(), c->GetTypeCode(), c->HasElement()});
    // Placeholders report no element whatever their type, so MissingElements lists them together
    // with bound controls that have none.
    for (const auto& c : placeholders_)
        out.push_back({c->GetId(), c->GetTypeCode(), false});
    return out;
}

std::vector<int32_t> PanelKit::MissingElements() const {
    std::vector<int32_t> out;
    for (const BoundControl& c : BoundControls())
        if (!c.hasElement)
            out.push_back(c.id);
    return out;
}

} // namespace app
