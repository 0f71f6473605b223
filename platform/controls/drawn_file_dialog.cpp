// The drawn open and save dialog: a modal top-level window with the folder, its folders and
// the files the filter lets through, a file-name field (our edit box) and a filter choice.
// Keys reach the name field; the dialog takes Return, Escape and the list keys from it.

#include "platform/controls/control_class.h"
#include "platform/controls/edit_box.h"
#include "platform/controls/file_dialog.h"
#include "platform/controls/popup_menu.h"
#include "platform/controls/scroll_bar.h"

#include "base/ascii_case.h"
#include "base/utf16.h"
#include "platform/draw/canvas.h"
#include "platform/draw/text.h"
#include "platform/draw/window_target.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace plat {
namespace {

// The layout functions below derive their boxes from these sizes, and painting and hit testing
// share those boxes, so a change here moves both together.
constexpr int32_t kWidth = 600;
constexpr int32_t kHeight = 440;
constexpr int32_t kMargin = 12;
constexpr int32_t kGap = 8;
constexpr int32_t kRowHeight = 20;
constexpr int32_t kVisibleRows = 13;
constexpr int32_t kControlHeight = 24;
constexpr int32_t kButtonWidth = 88;
constexpr int32_t kLabelWidth = 84;
constexpr int32_t kNameId = 1;
constexpr int32_t kScrollId = 2;

constexpr Argb kBackground = 0xFF1D1D1D;
constexpr Argb kSurface = 0xFF262626;
constexpr Argb kRaised = 0xFF303030;
constexpr Argb kLine = 0xFF3A3A3A;
constexpr Argb kLineHover = 0xFF4A4A4A;
constexpr Argb kPressed = 0xFF1A1A1A;
constexpr Argb kText = 0xFFE8E8E8;
constexpr Argb kSecondary = 0xFFA6A6A6;
constexpr Argb kAccent = 0xFF3FA7D6;
constexpr Argb kWarning = 0xFFE0A030;
constexpr Argb kError = 0xFFD9534F;
constexpr Argb kWhite = 0xFFFFFFFF;

constexpr char kAllFiles[] = "All Files (*)";
// lParam FileDialogState*: filled on the dialog's own thread.
constexpr uint32_t kGetState = wm::User + 0x70;

enum class Button { None, Up, Filter, Ok, Cancel };

// Lives on the stack of RunDrawnFileDialog. The window keeps a bare pointer to it as user data, so
// it must outlive the window.
struct Dialog {
    FileDialogRequest request;
    std::string folder;
    std::vector<FileDialogEntry> entries;
    // Index into entries, or -1 for no selection; top is the index of the first row shown.
    int32_t selected = -1;
    int32_t top = 0;
    // 0 applies the request's filter, 1 lists all files.
    int32_t filter = 0;
    // The selection was moved onto a folder since the name was last typed: Return opens it.
    bool folderArmed = false;
    // An overwrite question is open. The next Confirm then returns confirmPath without reading the
    // name field again.
    bool confirming = false;
    std::string confirmPath;
    std::string message;
    bool messageIsError = false;
    // Stays empty when the dialog is cancelled.
    std::optional<std::string> result;
    Hwnd hwnd = 0, name = 0, scroll = 0;
    // pressed is the button the mouse went down on, kept while the pointer moves elsewhere; hover
    // follows the pointer.
    Button hover = Button::None, pressed = Button::None;
    int32_t hoverRow = -1;
    bool tracking = false;
};

// The edit box's own procedure, saved before NameFieldProc takes its place and called for whatever
// that does not handle.
WndProc gEditProc = nullptr;

Font UiFont(float pixels = 13, int style = kFontRegular) {
    Font f;
    f.family = "Liberation Sans";
    f.size = pixels;
    f.unit = FontUnit::Pixel;
    f.style = style;
    return f;
}

// ---- layout, in client pixels ----

Rect UpRect() {
    return {kMargin, kMargin, kMargin + 56, kMargin + kControlHeight};
}
Rect ListFrame() {
    // Gives 12 + 24 + 8 = 44 for the top and 44 + 13 * 20 + 2 = 306 for the bottom; the extra 2
    // are the border lines.
    const int32_t top = kMargin + kControlHeight + kGap;
    return {kMargin, top, kWidth - kMargin, top + kVisibleRows * kRowHeight + 2};
}
Rect ListRows() {
    // The inside of the border, less the strip on the right that the scroll bar window covers.
    const Rect f = ListFrame();
    return {f.left + 1, f.top + 1, f.right - 1 - kScrollBarWidth, f.bottom - 1};
}
int32_t NameTop() {
    return ListFrame().bottom + kMargin;
}
int32_t FilterTop() {
    return NameTop() + kControlHeight + kGap;
}
Rect FilterRect() {
    return {kMargin + kLabelWidth, FilterTop(), kWidth - kMargin, FilterTop() + kControlHeight};
}
Rect CancelRect() {
    // Measured from the bottom edge, unlike the rows above: 440 - 12 - 24 = 404. The OK button is
    // placed to the left of this one.
    const int32_t top = kHeight - kMargin - kControlHeight;
    return {kWidth - kMargin - kButtonWidth, top, kWidth - kMargin, top + kControlHeight};
}
Rect OkRect() {
    const Rect c = CancelRect();
    return {c.left - kGap - kButtonWidth, c.top, c.left - kGap, c.bottom};
}

Button ButtonAt(Point p) {
    if (UpRect().Contains(p))
        return Button::Up;
    if (FilterRect().Contains(p))
        return Button::Filter;
    if (OkRect().Contains(p))
        return Button::Ok;
    if (CancelRect().Contains(p))
        return Button::Cancel;
    return Button::None;
}

int32_t RowAt(const Dialog& d, Point p) {
    const Rect rows = ListRows();
    if (!rows.Contains(p))
        return -1;
    // With top at 5, a point 45 pixels below the first row gives 5 + 2 = 7. Empty space below the
    // last entry gives -1.
    const int32_t row = d.top + (p.y - rows.top) / kRowHeight;
    return row < static_cast<int32_t>(d.entries.size()) ? row : -1;
}

// ---- folder contents ----

bool IsFolder(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder. A path that cannot be examined
    // counts as none.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    // The root already ends in a slash, so it must not get a second one.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentOf(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    // "/a/b" gives "/a", while "/a" and "/" both give "/".
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// "." and ".." dropped, no repeated or trailing slashes.
std::string Normalise(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits at slashes and rebuilds from the parts that remain: "/a/./b/../c/" keeps a, adds b,
    // drops b again and adds c, giving "/a/c". A ".." at the root is ignored. This works on the
    // text alone and does not look at links on disk.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

bool Matches(const Dialog& d, const std::string& name) {
    return d.filter != 0 || FilterLists(d.request, name);
}

// Folders first, then files; each by name without regard to ASCII case, then byte order.
bool Before(const FileDialogEntry& a, const FileDialogEntry& b) {
    if (a.folder != b.folder)
        return a.folder;
    // The exact names break ties, so entries that differ only in case still have a fixed order.
    const std::string la = AsciiLowerCopy(a.name), lb = AsciiLowerCopy(b.name);
    return la != lb ? la < lb : a.name < b.name;
}

void UpdateScroll(Dialog& d) {
    const auto count = static_cast<int32_t>(d.entries.size());
    // With 20 entries the last possible top is 7; with 13 or fewer it is 0. Callers may therefore
    // set top out of range and leave the correction to this function.
    const int32_t maxTop = std::max(0, count - kVisibleRows);
    d.top = std::clamp(d.top, 0, maxTop);
    if (d.scroll) {
        SendMessage(d.scroll, sbm::SetRange, 0, maxTop);
        SendMessage(d.scroll, sbm::SetPage, static_cast<WParam>(kVisibleRows), 0);
        SendMessage(d.scroll, sbm::SetPos, static_cast<WParam>(d.top), 1);
    }
}

void Redraw(Dialog& d) {
    if (d.hwnd)
        InvalidateRect(d.hwnd, nullptr, false);
}

void ShowMessage(Dialog& d, std::string text, bool error) {
    d.message = std::move(text);
    d.messageIsError = error;
    Redraw(d);
}

// Reads the folder; false (and the old listing kept) when it cannot be read.
bool Load(Dialog& d, const std::string& folder, const std::string& select = {}) {
    // Opened before the dialog state is touched, so a failure leaves the folder, listing and
    // selection as they were.
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    std::vector<FileDialogEntry> entries;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // Skips hidden entries, and "." and ".." with them.
        if (name.empty() || name[0] == '.')
            continue;
        FileDialogEntry entry{name, IsFolder(Join(folder, name))};
        // Folders pass whatever the filter says, so the user can still move through them.
        if (entry.folder || Matches(d, name))
            entries.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), Before);
    d.folder = folder;
    d.entries = std::move(entries);
    d.selected = -1;
    d.top = 0;
    d.folderArmed = false;
    for (size_t i = 0; i < d.entries.size() && !select.empty(); ++i)
        if (d.entries[i].name == select) {
            d.selected = static_cast<int32_t>(i);
            // Puts the entry near the middle of the list: row 10 gives top 4. Row 2 would give -4,
            // which UpdateScroll raises to 0.
            d.top = d.selected - kVisibleRows / 2;
            d.folderArmed = d.entries[i].folder;
        }
    UpdateScroll(d);
    Redraw(d);
    return true;
}

void Navigate(Dialog& d, const std::string& folder, const std::string& select = {}) {
    // An open overwrite question is dropped, as it belongs to the folder being left.
    d.confirming = false;
    if (Load(d, folder, select))
        ShowMessage(d, "", false);
    else
        ShowMessage(d, "This folder cannot be read.", true);
}

std::string NameText(const Dialog& d) {
    const auto length = static_cast<size_t>(SendMessage(d.name, em::GetTextLength, 0, 0));
    // One unit more than the length leaves room for the terminator, which the resize below removes
    // again.
    std::u16string text(length + 1, u'\0');
    SendMessage(d.name, em::GetText, length + 1, reinterpret_cast<LParam>(text.data()));
    text.resize(length);
    return Utf16ToUtf8(text);
}

void SetNameText(Dialog& d, const std::string& text) {
    const std::u16string wide = Utf8ToUtf16(text);
    SendMessage(d.name, em::SetText, 0, reinterpret_cast<LParam>(wide.c_str()));
    SendMessage(d.name, em::SetSel, 0, -1);
}

void Select(Dialog& d, int32_t row) {
    if (d.entries.empty())
        return;
    // Clamping lets the key handling pass rows beyond either end: -1 selects the first row, and a
    // page past the end selects the last.
    row = std::clamp(row, 0, static_cast<int32_t>(d.entries.size()) - 1);
    d.selected = row;
    if (row < d.top)
        d.top = row;
    // Scrolls just far enough to show the row: with top at 5, row 20 moves top to 8, so rows 8 to
    // 20 are visible.
    if (row >= d.top + kVisibleRows)
        d.top = row - kVisibleRows + 1;
    const FileDialogEntry& e = d.entries[static_cast<size_t>(row)];
    d.confirming = false;
    d.message.clear();
    // A folder leaves the name field alone, so a name typed for saving survives browsing.
    if (!e.folder)
        SetNameText(d, e.name);
    // Setting the name counts as typing: arm afterwards.
    d.folderArmed = e.folder;
    UpdateScroll(d);
    Redraw(d);
}

void Finish(Dialog& d, std::optional<std::string> result) {
    // The result is stored before the modal loop is told to end, because RunDrawnFileDialog
    // returns it afterwards.
    d.result = std::move(result);
    EndModal(d.hwnd, d.result ? 1 : 0);
}

// What the name means: an absolute path, one below the home folder, or one in the folder.
std::string Resolve(const Dialog& d, const std::string& name) {
    if (name[0] == '/')
        return Normalise(name);
    // Just "~" and names starting with "~/" count: with HOME at /home/u, "~/x" becomes
    // "/home/u/x". A name such as "~x", or a HOME that is not an absolute path, falls through to
    // an ordinary name in the folder.
    if (name == "~" || name.compare(0, 2, "~/") == 0) {
        const char* home = std::getenv("HOME");
        if (home && home[0] == '/')
            return Normalise(std::string(home) + name.substr(1));
    }
    return Normalise(Join(d.folder, name));
}

std::string FileName(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole string is returned.
    return path.substr(path.find_last_of('/') + 1);
}

// Return, a double click on a file, or the OK button.
void Confirm(Dialog& d) {
    // This is the answer to the overwrite question, so it comes before anything that reads the
    // list or the name.
    if (d.confirming) {
        Finish(d, d.confirmPath);
        return;
    }
    const bool haveRow = d.selected >= 0 && d.selected < static_cast<int32_t>(d.entries.size());
    // Tested before the name, because the field may still hold text from before the folder was
    // selected.
    if (d.folderArmed && haveRow && d.entries[static_cast<size_t>(d.selected)].folder) {
        Navigate(d, Join(d.folder, d.entries[static_cast<size_t>(d.selected)].name));
        return;
    }
    std::string name = NameText(d);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    while (!name.empty() && name.front() == ' ')
        name.erase(0, 1);
    // Resolve looks at the first character, so an empty name stops here.
    if (name.empty())
        return;
    const std::string path = Resolve(d, name);
    // A typed folder is opened rather than returned, and this is tested before an extension could
    // be added to it.
    if (IsFolder(path)) {
        Navigate(d, path);
        SetNameText(d, "");
        return;
    }
    const std::string chosen =
        d.request.keepChosenExtension ? path : WithExtension(path, d.request.extension);
    if (!d.request.save) {
        // Checks the path after the extension step, so what is tested is exactly what is returned.
        if (!Exists(chosen)) {
            ShowMessage(d, "\"" + FileName(chosen) + "\" was not found.", true);
            return;
        }
        Finish(d, chosen);
        return;
    }
    // Names like "new/x" can point below a folder that is not there, so the parent is checked
    // before the file.
    if (!IsFolder(ParentOf(chosen))) {
        ShowMessage(d, "The folder " + ParentOf(chosen) + " does not exist.", true);
        return;
    }
    if (Exists(chosen)) {
        // Nothing is returned yet. A second Confirm accepts the path, while Cancel, typing or
        // selecting a row withdraws the question.
        d.confirming = true;
        d.confirmPath = chosen;
        ShowMessage(d, "\"" + FileName(chosen) + "\" already exists. Replace it?", false);
        return;
    }
    Finish(d, chosen);
}

void Cancel(Dialog& d) {
    // The first Cancel only closes the overwrite question; another one then leaves the dialog.
    if (d.confirming) {
        d.confirming = false;
        ShowMessage(d, "", false);
        return;
    }
    Finish(d, std::nullopt);
}

void GoUp(Dialog& d) {
    if (d.folder == "/")
        return;
    // The folder just left becomes the selected row: from "/a/b" this shows "/a" with "b" selected
    // and armed, so Return goes back into it.
    Navigate(d, ParentOf(d.folder), FileName(d.folder));
}

void ChooseFilter(Dialog& d) {
    Menu menu;
    menu.AppendItem(1, Utf8ToUtf16(d.request.filterName), d.filter == 0);
    menu.AppendItem(2, Utf8ToUtf16(kAllFiles), d.filter == 1);
    Point p{FilterRect().left, FilterRect().bottom};
    ClientToScreen(d.hwnd, &p);
    const int32_t chosen = TrackPopupMenu(menu, tpm::ReturnCmd, p.x, p.y, d.hwnd);
    // The menu ids are the filter values plus one. Other results leave the filter unchanged.
    if (chosen == 1 || chosen == 2) {
        d.filter = chosen - 1;
        // The filter is applied while a folder is read, so a new choice needs the folder read
        // again.
        Navigate(d, d.folder);
    }
    SetFocus(d.name);
}

void Press(Dialog& d, Button b) {
    switch (b) {
    case Button::Up:
        GoUp(d);
        break;
    case Button::Filter:
        ChooseFilter(d);
        break;
    case Button::Ok:
        Confirm(d);
        break;
    case Button::Cancel:
        Cancel(d);
        break;
    case Button::None:
        break;
    }
}

// Keys the dialog takes from the name field; true when handled.
bool DialogKey(Dialog& d, uint32_t key) {
    const auto count = static_cast<int32_t>(d.entries.size());
    switch (key) {
    case vk::Return:
        Confirm(d);
        return true;
    case vk::Escape:
        Cancel(d);
        return true;
    case vk::Up:
        // Alt+Up goes to the parent folder. Plain Up with no selection starts at the last row, as
        // Down starts at the first because -1 + 1 is 0.
        if (GetKeyState(vk::Menu) < 0)
            GoUp(d);
        else
            Select(d, d.selected < 0 ? count - 1 : d.selected - 1);
        return true;
    case vk::Down:
        Select(d, d.selected + 1);
        return true;
    case vk::Prior:
        Select(d, d.selected - kVisibleRows);
        return true;
    case vk::Next:
        // With no selection this picks row 12, the last row of the first page; otherwise it moves
        // on by 13.
        Select(d, d.selected < 0 ? kVisibleRows - 1 : d.selected + kVisibleRows);
        return true;
    case vk::Back:
        // Backspace leaves the folder only when there is no text to delete; otherwise the edit box
        // gets the key.
        if (NameText(d).empty()) {
            GoUp(d);
            return true;
        }
        return false;
    default:
        return false;
    }
}

Dialog* OfDialog(Hwnd hwnd) {
    // The class name is checked before the cast, since user data of another kind of window would
    // not be a Dialog.
    return IsWindow(hwnd) && GetClassName(hwnd) == kFileDialogClassName
               ? reinterpret_cast<Dialog*>(GetWindowUserData(hwnd))
               : nullptr;
}

LResult NameFieldProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    // The field has no pointer to the dialog of its own and finds it through its parent.
    Dialog* d = OfDialog(GetParent(hwnd));
    if (d && (msg == wm::KeyDown || msg == wm::SysKeyDown) && DialogKey(*d, static_cast<uint32_t>(w)))
        return 0;
    // Their characters would otherwise land in the field.
    if (d && msg == wm::Char && (w == '\r' || w == 0x1B || w == '\t'))
        return 0;
    return CallWindowProc(gEditProc, hwnd, msg, w, l);
}

// ---- painting ----

RectF Box(const Rect& r) {
    // Whole-number coordinates are pixel centres: half a pixel back covers the pixels.
    return RectF{float(r.left) - 0.5f, float(r.top) - 0.5f, float(r.Width()), float(r.Height())};
}
RectF Outline(const Rect& r) {
    // A border line runs through pixel centres, so the far edge is one less than the width: 88
    // pixels span left to left + 87. Box covers whole pixels and needs no such step.
    return RectF{float(r.left), float(r.top), float(r.Width() - 1), float(r.Height() - 1)};
}

void DrawButton(Canvas& c, const Dialog& d, Button b, const Rect& r, const std::string& text,
                bool isDefault) {
    // The button looks pressed only while the pointer is over it; dragging away shows that a
    // release there will do nothing.
    const bool down = d.pressed == b && d.hover == b;
    c.FillRectangle(down ? kPressed : (d.hover == b ? kLine : kRaised), Box(r));
    c.DrawRectangle(Pen(isDefault ? kAccent : (d.hover == b ? kLineHover : kLine)), Outline(r));
    StringFormat centred;
    centred.align = TextAlign::Center;
    centred.lineAlign = TextAlign::Center;
    centred.noWrap = true;
    c.DrawString(text, UiFont(), Box(r), centred, kText);
}

void DrawFolderIcon(Canvas& c, float x, float y, Argb colour) {
    c.FillPolygon(colour, {{x, y + 2},
                           {x + 5, y + 2},
                           {x + 6.5f, y + 3.5f},
                           {x + 13, y + 3.5f},
                           {x + 13, y + 12},
                           {x, y + 12}});
}

void DrawFileIcon(Canvas& c, float x, float y, Argb colour) {
    c.DrawPolygon(Pen(colour), {{x + 1.5f, y + 0.5f},
                                {x + 8.5f, y + 0.5f},
                                {x + 11.5f, y + 3.5f},
                                {x + 11.5f, y + 13.5f},
                                {x + 1.5f, y + 13.5f}});
}

// The folder as the user reads it: the home folder as "~", cut at the front to fit.
std::string ShownFolder(const std::string& folder, float width) {
    std::string shown = folder;
    const char* home = std::getenv("HOME");
    // A home folder of "/" is left out, as it would turn every path into one starting with "~".
    if (home && home[0] == '/' && std::string(home) != "/") {
        const std::string h = Normalise(home);
        // The slash added in the second comparison keeps /home/u2 from being taken for something
        // below /home/u.
        if (shown == h)
            shown = "~";
        else if (shown.compare(0, h.size() + 1, h + "/") == 0)
            shown = "~" + shown.substr(h.size());
    }
    const Font font = UiFont();
    std::string cut = shown;
    // Each round drops one leading part and puts an ellipsis in its place: "~/a/b" becomes
    // "…/a/b", then "…/b". The last part is kept even if it is still too wide.
    while (MeasureText(cut, font).width > width) {
        const size_t slash = shown.find('/', 1);
        if (slash == std::string::npos)
            break;
        shown = shown.substr(slash);
        cut = "\xE2\x80\xA6" + shown;
    }
    return cut;
}

void Paint(Dialog& d) {
    NativeWindow native = GetNativeWindow(d.hwnd);
    if (!native.display)
        return;
    // Everything is drawn to this surface and presented in one step at the end, so half-drawn
    // states do not reach the screen.
    Surface back(kWidth, kHeight);
    Canvas c(back);
    c.FillRectangle(kBackground, RectF{-0.5f, -0.5f, float(kWidth), float(kHeight)});
    StringFormat line;
    line.lineAlign = TextAlign::Center;
    line.noWrap = true;

    // Up, then the folder.
    const Rect up = UpRect();
    DrawButton(c, d, Button::Up, up, "", false);
    const float ax = float(up.left) + 14, ay = float(up.top + up.bottom) / 2;
    // The arrow and its label are dimmed at the root, where GoUp does nothing.
    c.FillPolygon(d.folder == "/" ? kLine : kText, {{ax, ay - 5}, {ax + 6, ay + 2}, {ax - 6, ay + 2}});
    StringFormat upText = line;
    c.DrawString("Up", UiFont(), Box(Rect{up.left + 24, up.top, up.right, up.bottom}), upText,
                 d.folder == "/" ? kSecondary : kText);
    const Rect path{up.right + kGap + 4, up.top, kWidth - kMargin, up.bottom};
    c.DrawString(ShownFolder(d.folder, float(path.Width())), UiFont(13, kFontBold), Box(path), line, kText);

    // The list.
    const Rect frame = ListFrame();
    c.FillRectangle(kSurface, Box(frame));
    c.DrawRectangle(Pen(kLine), Outline(frame));
    const Rect rows = ListRows();
    c.SetClip(Box(rows));
    for (int32_t i = 0; i < kVisibleRows; ++i) {
        const int32_t index = d.top + i;
        if (index >= static_cast<int32_t>(d.entries.size()))
            break;
        const FileDialogEntry& e = d.entries[static_cast<size_t>(index)];
        const Rect row{rows.left, rows.top + i * kRowHeight, rows.right, rows.top + (i + 1) * kRowHeight};
        const bool selected = index == d.selected;
        // Selection takes precedence over hover when a row has both.
        if (selected)
            c.FillRectangle(kAccent, Box(row));
        else if (index == d.hoverRow)
            c.FillRectangle(kRaised, Box(row));
        // Centres an icon 14 pixels high in the row: (20 - 14) / 2 = 3 pixels from the top.
        const float iy = float(row.top) + (kRowHeight - 14) / 2.0f;
        if (e.folder)
            DrawFolderIcon(c, float(row.left + 8), iy, selected ? kWhite : kSecondary);
        else
            DrawFileIcon(c, float(row.left + 8), iy, selected ? kWhite : kSecondary);
        StringFormat cell = line;
        cell.ellipsis = true;
        c.DrawString(e.name, UiFont(), Box(Rect{row.left + 30, row.top, row.right - 6, row.bottom}), cell,
                     selected ? kWhite : kText);
    }
    c.ResetClip();
    if (d.entries.empty()) {
        StringFormat centred = line;
        centred.align = TextAlign::Center;
        c.DrawString(d.filter == 0 ? "No folders or " + d.request.filterName : "This folder is empty",
                     UiFont(), Box(Rect{rows.left, rows.top, rows.right, rows.top + 3 * kRowHeight}), centred,
                     kSecondary);
    }

    // Name and filter.
    const Rect nameLabel{kMargin, NameTop(), kMargin + kLabelWidth, NameTop() + kControlHeight};
    c.DrawString(d.request.save ? "Save as:" : "File name:", UiFont(), Box(nameLabel), line, kSecondary);
    const Rect filterLabel{kMargin, FilterTop(), kMargin + kLabelWidth, FilterTop() + kControlHeight};
    c.DrawString("Show:", UiFont(), Box(filterLabel), line, kSecondary);
    const Rect filter = FilterRect();
    c.FillRectangle(d.pressed == Button::Filter ? kPressed : (d.hover == Button::Filter ? kLine : kRaised),
                    Box(filter));
    c.DrawRectangle(Pen(d.hover == Button::Filter ? kLineHover : kLine), Outline(filter));
    c.DrawString(d.filter == 0 ? d.request.filterName : kAllFiles, UiFont(),
                 Box(Rect{filter.left + 8, filter.top, filter.right - 24, filter.bottom}), line, kText);
    const float cx = float(filter.right) - 14, cy = float(filter.top + filter.bottom) / 2;
    c.FillPolygon(kSecondary, {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 3}});

    // The message, then the buttons.
    const Rect ok = OkRect();
    if (!d.message.empty()) {
        StringFormat wrap;
        wrap.lineAlign = TextAlign::Center;
        wrap.ellipsis = true;
        // The box reaches 6 pixels above and below the buttons, which gives a wrapped message 36
        // pixels of height, and it ends before the OK button.
        c.DrawString(d.message, UiFont(), Box(Rect{kMargin, ok.top - 6, ok.left - kGap, ok.bottom + 6}), wrap,
                     d.messageIsError ? kError : kWarning);
    }
    const std::string okText = d.confirming ? "Replace" : (d.request.save ? "Save" : "Open");
    DrawButton(c, d, Button::Ok, ok, okText, true);
    DrawButton(c, d, Button::Cancel, CancelRect(), "Cancel", false);

    WindowTarget target(static_cast<::Display*>(native.display), native.window);
    target.Present(back, Rect{0, 0, kWidth, kHeight});
    target.Flush();
}

void SetHover(Dialog& d, Button b, int32_t row) {
    // Mouse moves within the same row or button return here and cause no repaint.
    if (b == d.hover && row == d.hoverRow)
        return;
    d.hover = b;
    d.hoverRow = row;
    Redraw(d);
}

void FillState(Dialog& d, FileDialogState* out) {
    out->folder = d.folder;
    out->entries = d.entries;
    out->selected = d.selected;
    out->firstVisible = d.top;
    out->name = Utf8ToUtf16(NameText(d));
    out->filter = d.filter;
    out->confirming = d.confirming;
    out->message = d.message;
    out->list = ListRows();
    out->rowHeight = kRowHeight;
    out->up = UpRect();
    out->filterChoice = FilterRect();
    out->ok = OkRect();
    out->cancel = CancelRect();
    out->nameField = d.name;
}

LResult DialogProc(Hwnd hwnd, uint32_t msg, WParam w, LParam l) {
    // Null until Create has stored the pointer, which is why the cases below test it.
    Dialog* d = reinterpret_cast<Dialog*>(GetWindowUserData(hwnd));
    const Point p{GetXLParam(l), GetYLParam(l)};
    switch (msg) {
    case wm::Create:
        SetWindowUserData(hwnd, reinterpret_cast<intptr_t>(reinterpret_cast<CreateStruct*>(l)->createParams));
        return 0;
    case wm::Paint: {
        PaintStruct ps;
        BeginPaint(hwnd, &ps);
        if (d)
            Paint(*d);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case wm::Activate:
        // A non-zero low word means the window is being activated; the focus then goes to the name
        // field, where typing belongs.
        if (d && LoWord(w) != 0)
            SetFocus(d->name);
        return 0;
    case wm::Command:
        // Typing disarms a folder chosen in the list and ends an overwrite question.
        if (d && LoWord(w) == kNameId && HiWord(w) == en::Change) {
            d->folderArmed = false;
            // Other messages are left alone, so a change to the name removes just an open question
            // or an error.
            if (d->confirming || d->messageIsError) {
                d->confirming = false;
                ShowMessage(*d, "", false);
            }
        }
        return 0;
    case wm::KeyDown:
    case wm::SysKeyDown:
        if (d && DialogKey(*d, static_cast<uint32_t>(w)))
            return 0;
        return DefWindowProc(hwnd, msg, w, l);
    case wm::MouseMove:
        if (!d)
            return 0;
        // The leave notice is requested once per visit; MouseLeave clears the flag so that the
        // next move asks again.
        if (!d->tracking) {
            TrackMouseEvent(hwnd, tme::Leave);
            d->tracking = true;
        }
        SetHover(*d, ButtonAt(p), RowAt(*d, p));
        return 0;
    case wm::MouseLeave:
        if (d) {
            d->tracking = false;
            SetHover(*d, Button::None, -1);
        }
        return 0;
    case wm::LButtonDown:
        if (!d)
            return 0;
        SetFocus(d->name);
        if (const int32_t row = RowAt(*d, p); row >= 0) {
            Select(*d, row);
        } else if (Button b = ButtonAt(p); b != Button::None) {
            d->pressed = b;
            d->hover = b;
            // Capture brings the button release here even when it happens outside the window.
            SetCapture(hwnd);
            Redraw(*d);
        }
        return 0;
    case wm::LButtonUp:
        if (d && d->pressed != Button::None) {
            const Button was = d->pressed;
            // Cleared before the capture is released, so the CaptureChanged case finds no press
            // left to undo.
            d->pressed = Button::None;
            ReleaseCapture();
            Redraw(*d);
            // The action runs last and only if the pointer is still on the same button. The button
            // that was pressed had to be copied above, because pressed is already reset.
            if (ButtonAt(p) == was)
                Press(*d, was);
        }
        return 0;
    case wm::CaptureChanged:
        if (d && d->pressed != Button::None) {
            // Capture was lost in some other way, so the press is dropped without running its
            // action.
            d->pressed = Button::None;
            Redraw(*d);
        }
        return 0;
    case wm::LButtonDblClk:
        if (const int32_t row = d ? RowAt(*d, p) : -1; row >= 0) {
            // Selecting a file puts its name in the field, which Confirm then reads. It also ends
            // an open overwrite question, so a double click cannot accept an earlier path.
            Select(*d, row);
            if (d->entries[static_cast<size_t>(row)].folder)
                Navigate(*d, Join(d->folder, d->entries[static_cast<size_t>(row)].name));
            else
                Confirm(*d);
        }
        return 0;
    case wm::MouseWheel:
        if (d) {
            // A delta of 120 moves three rows, and a positive delta moves towards the top.
            // UpdateScroll corrects any overshoot.
            d->top -= GetWheelDelta(w) / 40;
            UpdateScroll(*d);
            Redraw(*d);
        }
        return 0;
    case wm::VScroll:
        if (d) {
            switch (LoWord(w)) {
            case sb::LineUp:
                --d->top;
                break;
            case sb::LineDown:
                ++d->top;
                break;
            case sb::PageUp:
                d->top -= kVisibleRows;
                break;
            case sb::PageDown:
                d->top += kVisibleRows;
                break;
            case sb::ThumbTrack:
            case sb::ThumbPosition:
                // The thumb gives an absolute row, unlike the cases above, which move by a step.
                d->top = HiWord(w);
                break;
            default:
                return 0;
            }
            UpdateScroll(*d);
            Redraw(*d);
        }
        return 0;
    case wm::Close:
        // Leaves at once even with an overwrite question open, unlike Escape and the Cancel
        // button.
        if (d)
            Finish(*d, std::nullopt);
        return 0;
    case kGetState:
        if (d)
            FillState(*d, reinterpret_cast<FileDialogState*>(l));
        return 1;
    default:
        return DefWindowProc(hwnd, msg, w, l);
    }
}

} // namespace

// An empty result means either that the user cancelled or that the dialog could not be created.
std::optional<std::string> RunDrawnFileDialog(const FileDialogRequest& request, const std::string& folder) {
    WindowClass cls;
    cls.name = kFileDialogClassName;
    cls.proc = DialogProc;
    cls.style = cs::DblClks;
    cls.cursor = LoadCursor(idc::Arrow);
    if (!EnsureWindowClass(cls) || !RegisterEditClass() || !RegisterScrollBarClass())
        return std::nullopt;
    Dialog d;
    d.request = request;
    // Over the owner's middle, else the screen's.
    Rect over{0, 0, 0, 0};
    // Without an owner rectangle or a monitor the rectangle stays empty, and the clamping to 0
    // below places the window at the origin.
    if (!request.owner || !GetWindowRect(request.owner, &over)) {
        std::vector<MonitorInfo> screens = GetMonitors();
        if (!screens.empty())
            over = screens.front().work;
    }
    // On a work area of 1920 by 1080 at the origin this gives 660 and 320.
    const int32_t x = over.left + (over.Width() - kWidth) / 2, y = over.top + (over.Height() - kHeight) / 2;
    // Created without the visible style, so it can be filled before it is shown. The last argument
    // reaches the Create case as createParams.
    d.hwnd = CreateWindowEx(0, kFileDialogClassName, request.title, ws::Popup | ws::Caption | ws::SysMenu,
                            std::max(x, 0), std::max(y, 0), kWidth, kHeight, 0, 0, &d);
    if (!d.hwnd)
        return std::nullopt;
    d.name = CreateWindowEx(0, kEditClassName, "", ws::Child | ws::Visible | es::AutoHScroll,
                            kMargin + kLabelWidth, NameTop(), kWidth - 2 * kMargin - kLabelWidth,
                            kControlHeight, d.hwnd, kNameId, nullptr);
    const Rect frame = ListFrame();
    d.scroll = CreateWindowEx(0, kScrollBarClassName, "scrollbar", ws::Child | ws::Visible | kSbsVert,
                              frame.right - 1 - kScrollBarWidth, frame.top + 1, kScrollBarWidth,
                              frame.Height() - 2, d.hwnd, kScrollId, nullptr);
    if (!d.name || !d.scroll) {
        DestroyWindow(d.hwnd);
        return std::nullopt;
    }
    EditFont font;
    font.family = "Liberation Sans";
    font.pixelHeight = 13;
    SendMessage(d.name, em::SetFont, 0, reinterpret_cast<LParam>(&font));
    // Saved before the replacement, because NameFieldProc passes messages on to it from the first
    // one it gets.
    gEditProc = GetWindowProc(d.name);
    SetWindowProc(d.name, NameFieldProc);
    // Falls back to the root when the starting folder cannot be read. This runs after the scroll
    // bar exists, so its range is set from the first listing.
    if (!Load(d, folder) && !Load(d, "/"))
        ShowMessage(d, "This folder cannot be read.", true);
    SetWindowOwner(d.hwnd, request.owner);
    ShowWindow(d.hwnd, sw::Show);
    SetForegroundWindow(d.hwnd);
    SetFocus(d.name);
    // Returns after Finish has called EndModal; until then the messages handled above change d.
    RunModal(d.hwnd, request.owner);
    // The edit box gets its own procedure back before it is destroyed, so its last messages no
    // longer go through the dialog's key handling. Both windows must be gone before d leaves
    // scope.
    SetWindowProc(d.name, gEditProc);
    DestroyWindow(d.hwnd);
    return d.result;
}

bool GetFileDialogState(Hwnd hwnd, FileDialogState* out) {
    // The checks run from left to right, so the message is sent only with an output to fill and a
    // window of the dialog's class.
    return out && OfDialog(hwnd) && SendMessage(hwnd, kGetState, 0, reinterpret_cast<LParam>(out)) == 1;
}

} // namespace plat
