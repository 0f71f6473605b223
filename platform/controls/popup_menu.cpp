/*
 * Holds the menu data, draws popup menus and tracks them until an item is chosen or the menu is
 * dismissed. TrackPopupMenu asks an installed script for the answer, or else calls RunPopup, which
 * runs a modal loop per open menu with its Popup on the stack. A submenu is a nested RunPopup
 * started from its parent's window procedure. When it ends, either its result closes the parent
 * too, and so on up the chain, or its backToParent flag lets the parent carry on. The open menus
 * refer to the caller's Menu, which must stay unchanged meanwhile.
 */
#include "platform/controls/popup_menu.h"

#include "platform/controls/control_class.h"

#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace plat {

// ---- the menu data ----

void Menu::AppendItem(uint32_t id, std::u16string text, bool checked, bool greyed) {
    MenuItem item;
    item.id = id;
    item.text = std::move(text);
    item.checked = checked;
    item.greyed = greyed;
    items.push_back(std::move(item));
}

void Menu::AppendSeparator() {
    MenuItem item;
    item.separator = true;
    items.push_back(std::move(item));
}

// A null submenu is replaced by a new empty one, so the returned reference is valid either way and
// can be filled by the caller. It refers to the shared Menu object, not to the entry, so appending
// more items here does not invalidate it.
Menu& Menu::AppendSubmenu(std::u16string text, std::shared_ptr<Menu> submenu, bool greyed) {
    MenuItem item;
    item.text = std::move(text);
    item.greyed = greyed;
    item.submenu = submenu ? std::move(submenu) : std::make_shared<Menu>();
    items.push_back(item);
    return *items.back().submenu;
}

void Menu::InsertAt(size_t index, MenuItem item) {
    // An index past the end appends: 9 in a menu of three items inserts at 3.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(index, items.size())), std::move(item));
}

MenuItem* Menu::Find(uint32_t id) {
    return const_cast<MenuItem*>(static_cast<const Menu*>(this)->Find(id));
}

// Searches depth first, going into a submenu before the entries after it, and the first match wins
// when ids repeat. Separators and submenu entries do not match whatever id they carry. The pointer
// is good only until the items of the menu holding it are changed.
const MenuItem* Menu::Find(uint32_t id) const {
    for (const MenuItem& item : items) {
        if (!item.separator && !item.submenu && item.id == id)
            return &item;
        if (item.submenu)
            if (const MenuItem* found = item.submenu->Find(id))
                return found;
    }
    return nullptr;
}

// Covers this level only, unlike Find. Remove builds on it and so leaves items inside submenus
// alone, whereas SetChecked and SetGreyed reach them through Find.
int Menu::IndexOf(uint32_t id) const {
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].separator && !items[i].submenu && items[i].id == id)
            return static_cast<int>(i);
    return -1;
}

bool Menu::Remove(uint32_t id) {
    const int index = IndexOf(id);
    if (index < 0)
        return false;
    items.erase(items.begin() + index);
    return true;
}

bool Menu::SetChecked(uint32_t id, bool checked) {
    MenuItem* item = Find(id);
    if (item)
        item->checked = checked;
    return item != nullptr;
}

bool Menu::SetGreyed(uint32_t id, bool greyed) {
    MenuItem* item = Find(id);
    if (item)
        item->greyed = greyed;
    return item != nullptr;
}

Menu CopyMenu(const Menu& menu) {
    // The plain copy still shares its submenus with the original, so each is replaced by a copy of
    // its own, level by level. A menu must not contain itself, or this would not end.
    Menu copy = menu;
    for (MenuItem& item : copy.items)
        if (item.submenu)
            item.submenu = std::make_shared<Menu>(CopyMenu(*item.submenu));
    return copy;
}

// ---- the scripted stand-in ----

namespace {

std::atomic<ScriptedPopupMenus*> g_script{nullptr};

// Whether id is an item that can be chosen (enabled, inside enabled submenus).
bool Choosable(const Menu& menu, uint32_t id) {
    for (const MenuItem& item : menu.items) {
        // A greyed submenu hides all that is in it, so an enabled item inside does not count.
        if (item.separator || item.greyed)
            continue;
        if (item.submenu) {
            if (Choosable(*item.submenu, id))
                return true;
        } else if (item.id == id) {
            return true;
        }
    }
    return false;
}

} // namespace

ScriptedPopupMenus::ScriptedPopupMenus() {
    g_script.store(this);
}

ScriptedPopupMenus::~ScriptedPopupMenus() {
    g_script.store(nullptr);
}

void ScriptedPopupMenus::Choose(uint32_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    script_.push_back(id);
}

std::vector<PopupMenuRecord> ScriptedPopupMenus::Records() const {
    std::lock_guard<std::mutex> hold(lock_);
    return records_;
}

// Each call uses up one scripted id, even one that turns out not to be choosable. An empty script,
// or an id that a user could not pick in this menu, comes out as 0, the same as a dismissal, and
// that is also what the record shows.
uint32_t ScriptedPopupMenus::Answer(PopupMenuRecord record) {
    std::lock_guard<std::mutex> hold(lock_);
    uint32_t chosen = 0;
    if (!script_.empty()) {
        chosen = script_.front();
        script_.pop_front();
    }
    if (chosen && !Choosable(record.menu, chosen))
        chosen = 0;
    record.chosen = chosen;
    records_.push_back(std::move(record));
    return chosen;
}

// ---- the drawn popup window ----

namespace {

constexpr char kPopupClass[] = "QHD_POPUPMENU";
constexpr int kItemHeight = 24;
constexpr int kSeparatorHeight = 9;
constexpr int kPadding = 4;
constexpr int kCheckRoom = 24;
constexpr int kArrowRoom = 20;
constexpr int kTextRight = 16;
constexpr Argb kSurface = 0xFF303030;
constexpr Argb kBorder = 0xFF3A3A3A;
constexpr Argb kText = 0xFFE8E8E8;
constexpr Argb kTextDisabled = 0xFF5E5E5E;
constexpr Argb kAccent = 0xFF3FA7D6;
// A submenu entry under the pointer opens its menu after the delay a desktop uses.
constexpr uint32_t kSubmenuDelayMs = 400;
constexpr uintptr_t kSubmenuTimer = 1;

// State of one open menu, living on the stack of its RunPopup call. rows runs parallel to the
// menu's items, and hot indexes both, -1 for none. The screen position is the one after fitting to
// the monitor, which is what converting points between a submenu and its parent relies on.
struct Popup {
    const Menu* menu = nullptr;
    Font font;
    std::vector<Rect> rows; // client rectangle of each item
    int width = 0;
    int height = 0;
    int hot = -1;
    int screenX = 0;
    int screenY = 0;
    Hwnd hwnd = 0;
    // For a submenu: the menu it opened from and the row of its entry there. backToParent ends
    // the submenu alone, leaving its parent open.
    Popup* parent = nullptr;
    int parentRow = -1;
    bool backToParent = false;
};

bool Selectable(const MenuItem& item) {
    return !item.separator && !item.greyed;
}

void Measure(Popup& p) {
    // A one-pixel surface serves to measure the text; the window does not exist yet and takes its
    // size from here.
    Surface scratch(1, 1);
    Canvas canvas(scratch);
    int textWidth = 80;
    for (const MenuItem& item : p.menu->items)
        if (!item.separator)
            textWidth = std::max(textWidth, static_cast<int>(std::ceil(
                                                canvas.MeasureString(Utf16ToUtf8(item.text), p.font).width)));
    // With the minimum text width the menu is 24 + 80 + 16 + 20 = 140 wide. An item, a separator
    // and an item then get rows 4-28, 28-37 and 37-61, and the height is 65.
    p.width = kCheckRoom + textWidth + kTextRight + kArrowRoom;
    int y = kPadding;
    for (const MenuItem& item : p.menu->items) {
        const int h = item.separator ? kSeparatorHeight : kItemHeight;
        p.rows.push_back(Rect{1, y, p.width - 1, y + h});
        y += h;
    }
    p.height = y + kPadding;
}

void Paint(Popup& p) {
    NativeWindow native = GetNativeWindow(p.hwnd);
    // Drawn off screen and presented at the end, so the menu does not flicker as the highlight
    // moves.
    Surface back(p.width, p.height);
    Canvas canvas(back);
    canvas.FillRectangle(kSurface, RectF{0, 0, float(p.width), float(p.height)});
    canvas.DrawRectangle(Pen(kBorder), RectF{0.5f, 0.5f, float(p.width) - 1, float(p.height) - 1});
    StringFormat format;
    format.lineAlign = TextAlign::Center;
    for (size_t i = 0; i < p.menu->items.size(); ++i) {
        const MenuItem& item = p.menu->items[i];
        const Rect& r = p.rows[i];
        if (item.separator) {
            const float y = r.top + (r.bottom - r.top) / 2.0f + 0.5f;
            canvas.DrawLine(Pen(kBorder), PointF{8, y}, PointF{float(p.width) - 8, y});
            continue;
        }
        // The pointer can make a greyed row hot, but such a row is not lit.
        const bool hot = static_cast<int>(i) == p.hot && Selectable(item);
        if (hot)
            canvas.FillRectangle(kAccent, RectF{float(r.left), float(r.top), float(r.right - r.left),
                                                float(r.bottom - r.top)});
        const Argb ink = item.greyed ? kTextDisabled : kText;
        const float mid = r.top + (r.bottom - r.top) / 2.0f;
        if (item.checked) {
            Pen pen(ink);
            pen.width = 2;
            canvas.DrawLines(pen, {PointF{8, mid}, PointF{11, mid + 4}, PointF{17, mid - 4}});
        }
        canvas.DrawString(Utf16ToUtf8(item.text), p.font,
                          RectF{float(kCheckRoom), float(r.top), float(p.width - kCheckRoom - kArrowRoom),
                                float(r.bottom - r.top)},
                          format, ink);
        if (item.submenu) {
            const float x = float(p.width) - 12;
            canvas.DrawLines(Pen(ink), {PointF{x - 3, mid - 4}, PointF{x + 1, mid}, PointF{x - 3, mid + 4}});
        }
    }
    if (native.display) {
        WindowTarget target(static_cast<::Display*>(native.display), native.window);
        target.Present(back, Rect{0, 0, p.width, p.height});
        target.Flush();
    }
}

// Rows touch without gaps, bottom edge excluded, so y 28 belongs to the second row. The padding
// above and below the rows gives -1.
int RowAt(const Popup& p, int x, int y) {
    if (x < 0 || x >= p.width)
        return -1;
    for (size_t i = 0; i < p.rows.size(); ++i)
        if (y >= p.rows[i].top && y < p.rows[i].bottom)
            return static_cast<int>(i);
    return -1;
}

int32_t RunPopup(const Menu& menu, int32_t x, int32_t y, Hwnd owner, Popup* parent = nullptr,
                 int parentRow = -1, bool* backToParent = nullptr);

bool IsSubmenuRow(const Popup& p, int row) {
    return row >= 0 && p.menu->items[row].submenu && Selectable(p.menu->items[row]);
}

// Opens the submenu of a row beside it. Its choice or a dismissal ends this menu too; leaving
// it for this menu (Left, Escape, the pointer on another row here) keeps this menu open.
void OpenSubmenu(Popup& p, int row) {
    // Stopped first, because a click or key can open the submenu while the delay is still running,
    // and it would otherwise fire during the nested loop.
    KillTimer(p.hwnd, kSubmenuTimer);
    // Its entry stays lit while it is open, and the keys go on from there once it closes.
    p.hot = row;
    InvalidateRect(p.hwnd, nullptr, false);
    // Let go before the nested loop, so that the submenu finds no earlier capture to restore when
    // it closes; this menu takes it back below.
    ReleaseCapture();
    bool back = false;
    // Blocks until the submenu has closed. The two pixels make the menus overlap: a parent at 300
    // that is 140 wide asks for 438. The row's top lines up the submenu with its entry.
    const int32_t chosen = RunPopup(*p.menu->items[row].submenu, p.screenX + p.width - 2,
                                    p.screenY + p.rows[row].top, p.hwnd, &p, row, &back);
    if (!back) {
        // Passes on the chosen id, or 0 for a dismissal, and so ends this loop as well.
        EndModal(p.hwnd, chosen);
        return;
    }
    SetCapture(p.hwnd);
    SetFocus(p.hwnd);
    InvalidateRect(p.hwnd, nullptr, false);
    // The submenu may have set hot to another row here. The next mouse move will find that row
    // already hot and start no timer, so the delay has to be started here.
    if (p.hot != row && IsSubmenuRow(p, p.hot))
        SetTimer(p.hwnd, kSubmenuTimer, kSubmenuDelayMs);
}

// The flag has to go with the 0 result: without it OpenSubmenu takes the 0 as a dismissal and
// closes the parent too.
void BackToParent(Popup& p) {
    p.backToParent = true;
    EndModal(p.hwnd, 0);
}

// The parent's row under a point given in this submenu's client coordinates; -1 off its rows.
int ParentRowAt(const Popup& p, int x, int y) {
    if (!p.parent)
        return -1;
    // Goes through screen coordinates. With this submenu at 438, 100 and its parent at 300, 96,
    // the point -20, 30 becomes 118, 34 in the parent, its second row if both rows are items.
    return RowAt(*p.parent, p.screenX + x - p.parent->screenX, p.screenY + y - p.parent->screenY);
}

bool Inside(const Popup& p, int x, int y) {
    return x >= 0 && y >= 0 && x < p.width && y < p.height;
}

// A chosen row: a command ends the loop with its id; a submenu opens beside the row.
void Activate(Popup& p, int row) {
    // Takes -1 from RowAt as well as separators and greyed rows, so callers need no check of their
    // own.
    if (row < 0 || !Selectable(p.menu->items[row]))
        return;
    const MenuItem& item = p.menu->items[row];
    if (item.submenu) {
        OpenSubmenu(p, row);
        return;
    }
    EndModal(p.hwnd, item.id);
}

void MoveHot(Popup& p, int step) {
    const int n = static_cast<int>(p.menu->items.size());
    for (int k = 1; k <= n; ++k) {
        // Steps from the hot row and wraps round; adding n * k keeps the remainder from going
        // negative. With five items, Up from row 0 gives (0 - 1 + 5) % 5 = 4. With nothing hot,
        // Down starts at the first row and Up at the last. Rows that cannot be chosen are passed
        // over, and if there are none to choose hot stays as it was.
        const int i = ((p.hot < 0 ? (step > 0 ? -1 : n) : p.hot) + step * k + n * k) % n;
        if (Selectable(p.menu->items[i])) {
            p.hot = i;
            InvalidateRect(p.hwnd, nullptr, false);
            return;
        }
    }
}

LResult PopupProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    auto* p = reinterpret_cast<Popup*>(GetWindowUserData(hwnd));
    // Signed, since the captured mouse also reports points left of and above the menu.
    const int cx = static_cast<int16_t>(l & 0xFFFF), cy = static_cast<int16_t>((l >> 16) & 0xFFFF);
    switch (msg) {
    case wm::Create:
        SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(reinterpret_cast<CreateStruct*>(l)->createParams));
        return 0;
    case wm::Paint: {
        PaintStruct ps;
        BeginPaint(hwnd, &ps);
        if (p)
            Paint(*p);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case wm::MouseMove:
        if (p) {
            // Over another row of the menu this submenu came from: back to that menu.
            if (!Inside(*p, cx, cy)) {
                // Asked only outside this submenu, so where the two menus overlap the submenu
                // wins. The entry it opened from does not close it, which lets the pointer rest
                // there.
                const int parentRow = ParentRowAt(*p, cx, cy);
                if (parentRow >= 0 && parentRow != p->parentRow) {
                    p->parent->hot = parentRow;
                    BackToParent(*p);
                    return 0;
                }
            }
            const int row = RowAt(*p, cx, cy);
            // Compared first so that the delay runs from entering a row and is not restarted by
            // each small move. Leaving the rows sets hot to -1 and stops the timer.
            if (row != p->hot) {
                p->hot = row;
                InvalidateRect(hwnd, nullptr, false);
                if (IsSubmenuRow(*p, row))
                    SetTimer(hwnd, kSubmenuTimer, kSubmenuDelayMs);
                else
                    KillTimer(hwnd, kSubmenuTimer);
            }
        }
        return 0;
    case wm::Timer:
        if (p && w == kSubmenuTimer) {
            // Makes the timer fire once. The row is then tested again, because the arrow keys can
            // have moved hot since the delay began.
            KillTimer(hwnd, kSubmenuTimer);
            if (IsSubmenuRow(*p, p->hot))
                OpenSubmenu(*p, p->hot);
        }
        return 0;
    case wm::LButtonDown:
    case wm::RButtonDown:
        // A press inside does nothing yet; the release picks the row, so the user can still slide
        // to another one.
        if (!p || Inside(*p, cx, cy))
            return 0;
        // A press on another row of the parent goes back to it, which takes the release; a
        // press outside every menu dismisses them all.
        if (const int parentRow = ParentRowAt(*p, cx, cy); parentRow >= 0) {
            if (parentRow != p->parentRow) {
                p->parent->hot = parentRow;
                BackToParent(*p);
            }
            return 0;
        }
        EndModal(hwnd, 0);
        return 0;
    case wm::LButtonUp:
    case wm::RButtonUp:
        // A submenu row opens at once here, without waiting for the delay. A release off the rows
        // changes nothing, so the release of the click that opened the menu does not close it.
        if (p)
            Activate(*p, RowAt(*p, cx, cy));
        return 0;
    case wm::KeyDown:
        if (!p)
            return 0;
        if (w == vk::Escape || (w == vk::Left && p->parent)) {
            // Escape in a submenu closes that submenu alone, as on a desktop.
            if (p->parent)
                BackToParent(*p);
            else
                EndModal(hwnd, 0);
        } else if (w == vk::Up) {
            MoveHot(*p, -1);
        } else if (w == vk::Down) {
            MoveHot(*p, 1);
        } else if (w == vk::Return || (w == vk::Right && IsSubmenuRow(*p, p->hot))) {
            Activate(*p, p->hot);
        }
        return 0;
    case wm::Close:
        EndModal(hwnd, 0);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, w, l);
    }
}

// Returns the chosen id, or 0 when nothing was chosen, the menu is empty or no window could be
// made. backToParent is written only once a menu has actually run.
int32_t RunPopup(const Menu& menu, int32_t x, int32_t y, Hwnd owner, Popup* parent, int parentRow,
                 bool* backToParent) {
    if (menu.items.empty())
        return 0;
    WindowClass cls;
    cls.name = kPopupClass;
    cls.proc = PopupProc;
    if (!EnsureWindowClass(cls))
        return 0;
    Popup p;
    p.menu = &menu;
    p.parent = parent;
    p.parentRow = parentRow;
    p.font.family = "Liberation Sans";
    p.font.size = 9;
    Measure(p);
    // Kept inside the work area of the monitor that holds the point.
    for (const MonitorInfo& m : GetMonitors()) {
        const Rect& mr = m.monitor;
        if (x < mr.left || x >= mr.right || y < mr.top || y >= mr.bottom)
            continue;
        // A menu 140 wide asked for at 1900 on a work area ending at 1920 moves to 1780. The lower
        // bound is applied last, so a menu larger than the work area keeps its top left corner
        // visible.
        x = std::max(m.work.left, std::min(x, m.work.right - p.width));
        y = std::max(m.work.top, std::min(y, m.work.bottom - p.height));
        break;
    }
    p.screenX = x;
    p.screenY = y;
    p.hwnd = CreateWindowEx(wsEx::TopMost | wsEx::ToolWindow | wsEx::Menu, kPopupClass, "", ws::Popup, x, y,
                            p.width, p.height, 0, 0, &p);
    if (!p.hwnd)
        return 0;
    SetWindowOwner(p.hwnd, owner);
    ShowWindow(p.hwnd, sw::Show);
    SetFocus(p.hwnd);
    // The capture brings presses outside the menu here, which is how they dismiss it. The previous
    // holder is remembered so that it can get the mouse back.
    const Hwnd previousCapture = SetCapture(p.hwnd);
    // The owner stays enabled: a native menu does not disable its window either.
    const LResult chosen = RunModal(p.hwnd, 0);
    KillTimer(p.hwnd, kSubmenuTimer);
    if (backToParent)
        *backToParent = p.backToParent;
    // Released only if still held, as another window may have taken it during the loop.
    if (GetCapture() == p.hwnd)
        ReleaseCapture();
    if (previousCapture)
        SetCapture(previousCapture);
    DestroyWindow(p.hwnd);
    // The owner can have been destroyed while the loop ran. For a submenu the owner is the parent
    // menu, which gets the keys back this way.
    if (owner && IsWindow(owner))
        SetFocus(owner);
    return static_cast<int32_t>(chosen);
}

} // namespace

int32_t TrackPopupMenu(const Menu& menu, uint32_t flags, int32_t x, int32_t y, Hwnd owner) {
    uint32_t chosen = 0;
    if (ScriptedPopupMenus* script = g_script.load()) {
        PopupMenuRecord record;
        // A deep copy, so the record keeps the checks and submenus as they were at this call even
        // if the caller changes the menu later.
        record.menu = CopyMenu(menu);
        record.flags = flags;
        record.x = x;
        record.y = y;
        record.owner = owner;
        chosen = script->Answer(std::move(record));
    } else {
        chosen = static_cast<uint32_t>(RunPopup(menu, x, y, owner));
    }
    // With ReturnCmd the caller gets the id itself and nothing is posted. Otherwise the owner is
    // sent the id as a wm::Command message and the result only tells whether something was chosen.
    // Either way 0 means no choice, so an item that has id 0 cannot be told from a dismissal.
    if (flags & tpm::ReturnCmd)
        return static_cast<int32_t>(chosen);
    if (chosen && owner)
        PostMessage(owner, wm::Command, chosen, 0);
    return chosen ? 1 : 0;
}

} // namespace plat
