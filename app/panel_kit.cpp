#include "app/panel_kit.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/quenta2_app.h"
#include "app/unit_commands.h"
#include "platform/window/window.h"
#include "toolkit/host/main_view.h"
#include "toolkit/views/editbox_object.h"
#include "toolkit/views/objects_wnd.h"

namespace app {

PanelKit::PanelKit(toolkit::InterfaceCtrl& panel, Quenta2App* application)
    : panel_(panel), app_(application) {}

PanelKit::~PanelKit() = default;

toolkit::ObjectCtrl* PanelKit::AddControl(int32_t offset, int32_t type) {
    const int32_t id = Id(offset);
    if (toolkit::ObjectCtrl* existing = Find(offset))
        return existing;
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

void PanelKit::Bind(Event event, int32_t offset, int count, int32_t type, ControlHandler handler,
                    ButtonOptions options) {
    for (int i = 0; i < count; ++i) {
        AddControl(offset + i, type);
        if (options.caption)
            AddControl(options.caption + i, toolkit::kElementTextLine);
    }
    rows_.push_back({event, Id(offset), count, options.caption ? Id(options.caption) : 0, options.anyRelease,
                     std::move(handler)});
}

void PanelKit::Click(int32_t offset, int count, ControlHandler handler, int32_t type) {
    Bind(Event::Click, offset, count, type, std::move(handler));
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

void PanelKit::Command(uint32_t first, int count, ControlHandler handler) {
    commands_.push_back({first, count, std::move(handler)});
}

const PanelKit::Row* PanelKit::Match(Event event, int32_t id, int* index) const {
    for (const Row& row : rows_) {
        if (row.event != event)
            continue;
        if (id >= row.first && id < row.first + row.count) {
            *index = id - row.first;
            return &row;
        }
        if (row.captionFirst && id >= row.captionFirst && id < row.captionFirst + row.count) {
            *index = id - row.captionFirst;
            return &row;
        }
    }
    return nullptr;
}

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
    if (std::find(tabOrder_.begin(), tabOrder_.end(), view->GetId() - Base()) != tabOrder_.end())
        tabAt_ = view->GetId() - Base();
    return true;
}

bool PanelKit::OnButton(toolkit::ObjectsWnd* view, int32_t pressed, int32_t inside, int32_t x, int32_t y,
                        int32_t keys) {
    int index = 0;
    const Row* row = view ? Match(Event::Button, view->GetId(), &index) : nullptr;
    if (!row)
        return false;
    const int32_t id = row->first + index;
    toolkit::ObjectCtrl* button = Find(id - Base());
    // A disabled button neither shows the press nor acts.
    if (!button || !button->IsEnabled())
        return true;
    const int32_t state = pressed ? 1 : 0;
    if (button->GetState() != state)
        button->SetState(state);
    if (pressed || (!inside && !row->anyRelease))
        return true;
    ControlEvent e;
    e.id = id;
    e.index = index;
    e.x = x, e.y = y, e.keys = keys;
    row->handler(e);
    return true;
}

bool PanelKit::OnValue(toolkit::ObjectsWnd* view, double value) {
    return Deliver(Event::Value, view, [&](ControlEvent& e) { e.value = value; });
}

bool PanelKit::OnText(toolkit::ObjectsWnd* view, const char16_t* text) {
    return Deliver(Event::Text, view, [&](ControlEvent& e) { e.text = text; });
}

void PanelKit::TabOrder(std::vector<int32_t> lineOffsets) {
    tabOrder_ = std::move(lineOffsets);
}

bool PanelKit::OnKey(toolkit::ObjectsWnd* sender, toolkit::ObjectsWnd* focused, int32_t key) {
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
        const int32_t offset = tabOrder_[(from + (back ? n - step : step)) % n];
        const toolkit::ObjectCtrl* line = Find(offset);
        std::vector<toolkit::ObjectsWnd*> views;
        if (!line || !line->IsVisible() || !line->IsEnabled() ||
            panel_.GetHost()->FindViewsById(Id(offset), &views) == 0 || views.empty())
            continue;
        OnClick(views.front(), 0);
        break;
    }
    return true;
}

bool PanelKit::OnCommand(uint32_t command) {
    for (const CommandRow& row : commands_) {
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

int PanelKit::Change(const std::function<void()>& change, const std::function<int()>& send,
                     const std::function<void()>& refresh) {
    return app_ ? unit::Change(*app_, change, send, refresh) : kNothingSent;
}

std::vector<BoundControl> PanelKit::BoundControls() const {
    std::vector<BoundControl> out;
    for (toolkit::ObjectCtrl* c : bound_)
        out.push_back({c->GetId(), c->GetTypeCode(), c->HasElement()});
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
