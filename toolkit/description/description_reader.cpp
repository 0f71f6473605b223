/*
 * Reads the XML interface description into a tree of GuiElement records. ReadDescription fetches
 * the bytes, from the pack or a loose file, and ParseDescription checks the document element and
 * the design size before ReadFrames shares the Interface elements among threads. Each frame gets
 * its own Reader, whose ReadElement fills the common fields, lets ReadTypeBlock fill the block for
 * the type and recurses into the children. The helpers at the top turn attributes into values and
 * replace missing or unusable ones by defaults. Places worth reporting go into a
 * DescriptionReport, which may be null.
 */
#include "toolkit/description/description_reader.h"

#include "base/ascii_case.h"
#include "base/pack.h"
#include "base/utf16.h"
#include "base/utilities.h"
#include "base/xmldocument.h"
#include "platform/controls/message_box.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>

namespace toolkit {

namespace {

using Attributes = XmlAttributes;

// Deeper nesting is no description of ours; the limit keeps the reader's recursion (and
// the records' own recursive copy and compare) off the end of the stack.
constexpr int kMaxDepth = 200;
// "NumBlock" beyond this is a damaged value, not a mixer: its array would not fit memory.
constexpr int32_t kMaxMixerBlocks = 4096;

// Longest keyword values accepted, in UTF-16 units; BoundedValue treats a longer one as missing,
// so the default applies. A new keyword must fit its limit.
constexpr size_t kBufferedChars = 259;
constexpr size_t kAlignmentChars = 14;
constexpr size_t kLineKeywordChars = 14;
constexpr size_t kMarkerKeywordChars = 19;
constexpr size_t kTextStyleChars = 29;

// Red sits in the lowest byte and blue in the third: Rgb(150, 180, 255) is 0xFFB496.
constexpr int32_t Rgb(int32_t r, int32_t g, int32_t b) {
    return r | (g << 8) | (b << 16);
}

struct StyleName {
    std::u16string_view name;
    uint32_t value;
};

// Values are combined by OR in StyleBits, so names with value 0 are known but add nothing.
constexpr StyleName kStyleNames[] = {
    {u"WS_BORDER", 0x00800000},      {u"WS_CAPTION", 0x00C00000},          {u"WS_CHILD", 0x40000000},
    {u"WS_CHILDWINDOW", 0x40000000}, {u"WS_CLIPCHILDREN", 0x02000000},     {u"WS_CLIPSIBLINGS", 0x04000000},
    {u"WS_DISABLED", 0x08000000},    {u"WS_DLGFRAME", 0x00400000},         {u"WS_GROUP", 0x00020000},
    {u"WS_HSCROLL", 0x00100000},     {u"WS_ICONIC", 0x20000000},           {u"WS_MAXIMIZE", 0x01000000},
    {u"WS_MAXIMIZEBOX", 0x00010000}, {u"WS_MINIMIZE", 0x20000000},         {u"WS_MINIMIZEBOX", 0x00020000},
    {u"WS_OVERLAPPED", 0x00000000},  {u"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {u"WS_POPUP", 0x80000000},
    {u"WS_POPUPWINDOW", 0x80880000}, {u"WS_SIZEBOX", 0x00040000},          {u"WS_SYSMENU", 0x00080000},
    {u"WS_TABSTOP", 0x00010000},     {u"WS_THICKFRAME", 0x00040000},       {u"WS_TILED", 0x00000000},
    {u"WS_TILEDWINDOW", 0x00CF0000}, {u"WS_VISIBLE", 0x10000000},          {u"WS_VSCROLL", 0x00200000},
};

constexpr StyleName kExStyleNames[] = {
    {u"WS_EX_ACCEPTFILES", 0x00000010},
    {u"WS_EX_APPWINDOW", 0x00040000},
    {u"WS_EX_CLIENTEDGE", 0x00000200},
    {u"WS_EX_COMPOSITED", 0x02000000},
    {u"WS_EX_CONTEXTHELP", 0x00000400},
    {u"WS_EX_CONTROLPARENT", 0x00010000},
    {u"WS_EX_DLGMODALFRAME", 0x00000001},
    {u"WS_EX_LAYERED", 0x00080000},
    {u"WS_EX_LAYOUTRTL", 0x00400000},
    {u"WS_EX_LEFT", 0x00000000},
    {u"WS_EX_LEFTSCROLLBAR", 0x00004000},
    {u"WS_EX_LTRREADING", 0x00000000},
    {u"WS_EX_MDICHILD", 0x00000040},
    {u"WS_EX_NOACTIVATE", 0x08000000},
    {u"WS_EX_NOINHERITLAYOUT", 0x00100000},
    {u"WS_EX_NOPARENTNOTIFY", 0x00000004},
    {u"WS_EX_OVERLAPPEDWINDOW", 0x00000300},
    {u"WS_EX_PALETTEWINDOW", 0x00000188},
    {u"WS_EX_RIGHT", 0x00001000},
    {u"WS_EX_RIGHTSCROLLBAR", 0x00000000},
    {u"WS_EX_RTLREADING", 0x00002000},
    {u"WS_EX_STATICEDGE", 0x00020000},
    {u"WS_EX_TOOLWINDOW", 0x00000080},
    {u"WS_EX_TOPMOST", 0x00000008},
    {u"WS_EX_TRANSPARENT", 0x00000020},
    {u"WS_EX_WINDOWEDGE", 0x00000100},
};

constexpr char16_t kDefaultStyle[] = u"WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS";

struct Keyword {
    std::u16string_view word;
    int32_t value;
};

// Compared whole, so an entry stands alone: bold italic has its own word with both bits, 1 and 2,
// set, and a value such as Bold|Underline matches nothing and reads as 0.
constexpr Keyword kTextStyles[] = {{u"Regular", 0},    {u"Bold", 1},      {u"Italic", 2},
                                   {u"BoldItalic", 3}, {u"Underline", 4}, {u"Strikeout", 8}};
constexpr Keyword kRenderingHints[] = {{u"SystemDefault", 0},     {u"SingleBitPerPixelGridFit", 1},
                                       {u"SingleBitPerPixel", 2}, {u"AntiAliasGridFit", 3},
                                       {u"AntiAlias", 4},         {u"ClearTypeGridFit", 5}};
// Shorter words must stand before longer ones that begin alike, as PrefixKeyword keeps the last
// match: DASHDOT first matches DASH with 1, then DASHDOT with 3, and gives 3.
constexpr Keyword kPenStyles[] = {{u"SOLID", 0},      {u"DASH", 1}, {u"DOT", 2},        {u"DASHDOT", 3},
                                  {u"DASHDOTDOT", 4}, {u"NULL", 5}, {u"INSIDEFRAME", 6}};
constexpr Keyword kLineShapes[] = {{u"Strainght", 0}, {u"Piecewise", 1}, {u"Spline", 2}};
// The same order rule holds for Circle before CircleRing and Square before SquareRing; swapped,
// CircleRing would read as 0.
constexpr Keyword kMarkers[] = {{u"Circle", 0},         {u"Square", 1},          {u"BilliardBall", 2},
                                {u"DistanceMarker", 3}, {u"NordSudOvestEst", 4}, {u"ArrowNordSud", 5},
                                {u"CircleRing", 6},     {u"BarSelector", 7},     {u"SquareRing", 8}};
constexpr Keyword kDirections[] = {{u"H", 0}, {u"V", 1}};
constexpr Keyword kSpacings[] = {{u"L", 0}, {u"R", 1}, {u"C", 2}, {u"H", 3}};

// ---- value readers (on top of the XML reader's typed readers) ----

std::optional<std::u16string> RawValue(const Attributes& map, const char16_t* name) {
    pugi::xml_attribute attribute = XmlDocument::FindAttribute(map, name);
    if (!attribute) {
        // Absent stays apart from empty here; BoundedValue and Text then treat the two alike.
        return std::nullopt;
    }
    return Utf8ToUtf16(attribute.value());
}

// A keyword value as its bounded buffer sees it: missing when empty or too long.
std::optional<std::u16string> BoundedValue(const Attributes& map, const char16_t* name, size_t limit) {
    std::optional<std::u16string> value = RawValue(map, name);
    // The limit is inclusive, and a returned value has at least one character, so callers may read
    // the first without a check.
    if (!value || value->empty() || value->size() > limit) {
        return std::nullopt;
    }
    return value;
}

int32_t Flag(const Attributes& map, const char16_t* name, int32_t fallback) {
    return XmlDocument::GetAttributeBool(map, name, fallback);
}

int32_t Int(const Attributes& map, const char16_t* name, int32_t fallback) {
    return XmlDocument::GetAttributeInt(map, name, fallback);
}

double Real(const Attributes& map, const char16_t* name, double fallback) {
    return XmlDocument::GetAttributeDouble(map, name, fallback);
}

int32_t Color(const Attributes& map, const char16_t* name, int32_t fallback) {
    return XmlDocument::GetAttributeColor(map, name, fallback);
}

std::vector<int32_t> IntList(const Attributes& map, const char16_t* name) {
    int32_t* numbers = nullptr;
    int32_t count = XmlDocument::GetAttributeIntList(map, name, &numbers);
    // The XML reader hands over the array; the owner frees it on both returns and also if copying
    // it throws.
    std::unique_ptr<int32_t[]> owned(numbers);
    if (count <= 0 || !numbers) {
        return {};
    }
    return std::vector<int32_t>(numbers, numbers + count);
}

std::u16string Text(const Attributes& map, const char16_t* name, const char16_t* fallback = nullptr) {
    std::optional<std::u16string> value = RawValue(map, name);
    // An empty attribute counts as missing, so an empty FontName gives the fallback font.
    if (value && !value->empty()) {
        return *value;
    }
    return fallback ? std::u16string(fallback) : std::u16string();
}

// Differences of written integers, without the overflow the 32-bit difference could have.
plat::RectF RectFromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left),
            static_cast<float>(bottom - top)};
}

plat::RectF Rectangle(const Attributes& map, const char16_t* name) {
    // The four numbers are edges, not sizes: 10, 20, 110, 70 gives x 10, y 20, width 100, height
    // 50. Fewer than four give a default rectangle, and numbers after the fourth are ignored.
    std::vector<int32_t> v = IntList(map, name);
    if (v.size() < 4) {
        return {};
    }
    return RectFromEdges(v[0], v[1], v[2], v[3]);
}

FontSpec Font(const Attributes& map, const char16_t* name) {
    ::FontSpec raw = XmlDocument::GetAttributeFont(map, name);
    FontSpec font;
    // A null face means no font was read, and the default FontSpec is returned. Otherwise the face
    // is a buffer this function owns: it is copied into the string and then freed.
    if (raw.face) {
        font.face = raw.face;
        font.size = raw.size;
        font.style = raw.style;
        font.extra = raw.extra;
        delete[] raw.face;
    }
    return font;
}

HitShape Shape(const Attributes& map, const char16_t* name) {
    ::HitShape raw = XmlDocument::GetAttributeShape(map, name);
    HitShape shape;
    // The point list belongs to this function once returned; its points are copied in order and
    // the list is deleted.
    if (raw.points) {
        shape.kind = raw.kind;
        for (auto* node = raw.points->GetHead(); node; node = node->next) {
            shape.points.push_back(node->item);
        }
        delete raw.points;
    }
    if (shape.points.empty()) {
        // A shape kind without points has nothing to describe, so it falls back to kind 0.
        shape.kind = 0;
    }
    return shape;
}

int32_t WholeKeyword(const Attributes& map, const char16_t* name, size_t limit,
                     std::span<const Keyword> words, int32_t fallback) {
    std::optional<std::u16string> value = BoundedValue(map, name, limit);
    if (!value) {
        return fallback;
    }
    for (const Keyword& k : words) {
        if (AsciiEqualNoCase<char16_t>(*value, k.word)) {
            return k.value;
        }
    }
    return fallback;
}

// The value's beginning compared on each keyword's own length; the last match wins, so
// a longer keyword beats a shorter one that it starts with.
int32_t PrefixKeyword(const Attributes& map, const char16_t* name, size_t limit,
                      std::span<const Keyword> words, int32_t fallback) {
    std::optional<std::u16string> value = BoundedValue(map, name, limit);
    if (!value) {
        return fallback;
    }
    int32_t result = fallback;
    for (const Keyword& k : words) {
        // The length test keeps a shorter value from matching: DASHED matches only DASH and gives
        // 1, while DAS matches nothing and gives the fallback.
        if (value->size() >= k.word.size() &&
            AsciiEqualNoCase<char16_t>(std::u16string_view(*value).substr(0, k.word.size()), k.word)) {
            result = k.value;
        }
    }
    return result;
}

// First character only, without regard to case.
int32_t FirstLetter(const Attributes& map, const char16_t* name, char16_t letter, int32_t match,
                    int32_t fallback) {
    std::optional<std::u16string> value = BoundedValue(map, name, kBufferedChars);
    return value && AsciiLower((*value)[0]) == AsciiLower(letter) ? match : fallback;
}

// Alignment keyword: VL, VR, VC on two characters, else L, C, R on one. multiLine
// (text lines only) drops the single-line bit from the V forms.
int32_t Alignment(const Attributes& map, const char16_t* name, int32_t fallback, bool multiLine = false) {
    std::optional<std::u16string> value = BoundedValue(map, name, kAlignmentChars);
    if (!value) {
        return fallback;
    }
    char16_t first = AsciiLower((*value)[0]);
    // A lone V has no second letter; the zero sends it to the fallback.
    char16_t second = value->size() > 1 ? AsciiLower((*value)[1]) : u'\0';
    int32_t single = multiLine ? 0 : kDtSingleLine;
    // Only the leading letters decide, so Left and L are equal, as are VC and vcenter. The V forms
    // carry vertical centring besides the horizontal bit; the plain forms carry the horizontal bit
    // alone.
    if (first == u'v') {
        switch (second) {
        case u'l':
            return single | kDtVCenter | kDtLeft;
        case u'r':
            return single | kDtVCenter | kDtRight;
        case u'c':
            return single | kDtVCenter | kDtCenter;
        default:
            return fallback;
        }
    }
    switch (first) {
    case u'l':
        return kDtLeft;
    case u'c':
        return kDtCenter;
    case u'r':
        return kDtRight;
    default:
        return fallback;
    }
}

// A name counts wherever it occurs in the text, with exact case, so neither order nor separators
// matter. kDefaultStyle yields 0x40000000, 0x02000000 and 0x04000000, together 0x46000000.
uint32_t StyleBits(std::u16string_view text, std::span<const StyleName> names) {
    uint32_t bits = 0;
    for (const StyleName& s : names) {
        if (text.find(s.name) != std::u16string_view::npos) {
            bits |= s.value;
        }
    }
    return bits;
}

// ---- the reader ----

class Reader {
public:
    // Keeps references to the options, the folder and the line table, so these must outlive the
    // reader. A null report turns notes off.
    Reader(const DescriptionOptions& options, const std::u16string& folder, DescriptionReport* report,
           const std::vector<size_t>& lineStarts)
        : options_(options), folder_(folder), report_(report), lineStarts_(lineStarts) {}

    bool ReadElement(const XmlNode& node, GuiElement* e, int32_t parentId, int depth);

    void Note(const XmlNode& node, int32_t id, std::string what) {
        if (report_) {
            report_->notes.push_back({LineOf(node), id, std::move(what)});
        }
    }

    int32_t LineOf(const XmlNode& node) const {
        ptrdiff_t offset = node.offset_debug();
        if (offset < 0 || lineStarts_.empty()) {
            return 0;
        }
        auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), static_cast<size_t>(offset));
        return static_cast<int32_t>(it - lineStarts_.begin());
    }

private:
    std::u16string ResolveFile(std::u16string name, int32_t id, bool withMessage, const XmlNode& node);
    void ReadTypeBlock(const Attributes& map, GuiElement* e, const XmlNode& node);

    const DescriptionOptions& options_;
    const std::u16string& folder_;
    DescriptionReport* report_;
    const std::vector<size_t>& lineStarts_;
};

// Finds the file a name stands for, or gives an empty name. With an image pack the name passes
// unchecked, as no disk file is looked up; otherwise the name as written is tried first, then the
// name behind the program folder. A miss is noted, and announced as well if withMessage is set.
std::u16string Reader::ResolveFile(std::u16string name, int32_t id, bool withMessage, const XmlNode& node) {
    if (options_.imagePack || name.empty() || FileExists(name.c_str())) {
        return name;
    }
    std::u16string joined = folder_ + name;
    if (FileExists(joined.c_str())) {
        return joined;
    }
    Note(node, id, "file not found: " + Utf16ToUtf8(name));
    if (withMessage) {
        // A handler takes the place of the message box, which would hold the reading thread until
        // it is closed.
        if (options_.onImageNotFound) {
            options_.onImageNotFound(name, id);
        } else {
            std::u16string text = name + u"\n[" + Utf8ToUtf16(std::to_string(id)) + u"]";
            plat::MessageBox(0, text, u"Image not found", plat::mb::IconError);
        }
    }
    // The record then carries an empty file name rather than one that leads nowhere.
    return {};
}

// Builds the block for the element's type in a local structure and stores it in the variant at the
// end of the case, so props receives a finished block. Attributes are read by name, and one that
// is missing gets the default written at its call or kept from the structure.
void Reader::ReadTypeBlock(const Attributes& m, GuiElement* e, const XmlNode& node) {
    switch (e->type) {
    case kElementInterface: {
        InterfaceProps p;
        p.clickEnable = Flag(m, u"ClickEnable", 0);
        p.topMost = Flag(m, u"TopMost", 0);
        p.dblClickEnable = Flag(m, u"DblClickEnable", 0);
        p.ownThread = Flag(m, u"OnDifferentTrhead", 0);
        p.modal = Flag(m, u"Modal", 0);
        p.mouseHoverEnable = Flag(m, u"MouseHoverEnable", 0);
        p.trackMouseEvent = Flag(m, u"TrackMouseEvent", 0);
        p.mouseWheelEnable = Flag(m, u"MouseWheelEnable", 0);
        // The only flag of this block that is on unless the description turns it off.
        p.resizeEnable = Flag(m, u"ResizeEnable", 1);
        p.nullCursor = Flag(m, u"NULLCursor", 0);
        p.style = StyleBits(Text(m, u"Style", kDefaultStyle), kStyleNames);
        // Without the attribute the text is empty, no name is found and the bits stay 0.
        p.exStyle = StyleBits(Text(m, u"ExStyle"), kExStyleNames);
        e->props = p;
        break;
    }
    case kElementSwButton:
        e->props = SwButtonProps{Flag(m, u"Timer", 0)};
        break;
    case kElementMultiState: {
        MultiStateProps p;
        p.timerRefresh = Int(m, u"TimerRefresh", 0);
        p.motionTrackEnabled = Flag(m, u"MotionTrackEnabled", 0);
        p.eventTime = Int(m, u"EventTime", 0);
        p.sensibleArea = Shape(m, u"SensibleArea");
        p.hoverOffset = Int(m, u"HoverOffset", 0);
        // Held to a byte's range: 300 becomes 255 and -5 becomes 0.
        p.hoverAlpha = std::clamp(Int(m, u"HoverAlpha", 0), 0, 255);
        e->props = std::move(p);
        break;
    }
    case kElementGrid: {
        GridProps p;
        p.rowCount = Int(m, u"NRow", 1);
        // Icon files are looked up without a message: a missing one is only noted and its name
        // left empty.
        p.leftIconsFile = ResolveFile(Text(m, u"LeftIconsFileName"), e->id, false, node);
        p.leftIconsStates = Int(m, u"LeftIconsNumState", 1);
        p.rightIconsFile = ResolveFile(Text(m, u"RightIconsFileName"), e->id, false, node);
        p.rightIconsStates = Int(m, u"RightIconsNumState", 1);
        p.itemTextColor = Color(m, u"ItemTextColor", Rgb(0, 0, 100));
        p.itemBackColor = Color(m, u"ItemBackColor", Rgb(0, 0, 255));
        p.itemLineColor = Color(m, u"ItemLineColor", Rgb(120, 120, 120));
        p.headerTextColor = Color(m, u"HeaderTextColor", Rgb(255, 255, 255));
        p.headerBackColor = Color(m, u"HeaderBackColor", Rgb(0, 0, 0));
        p.headerLineColor = Color(m, u"HeaderLineColor", Rgb(120, 120, 120));
        p.selTextColor = Color(m, u"SelTextColor", Rgb(0, 0, 0));
        p.selBackColor = Color(m, u"SelBackColor", Rgb(120, 255, 120));
        p.selLineColor = Color(m, u"SelLineColor", Rgb(120, 120, 120));
        p.headerFont = Font(m, u"HeaderFont");
        p.itemFont = Font(m, u"ItemFont");
        e->props = std::move(p);
        break;
    }
    case kElementTextLine: {
        TextLineProps p;
        p.textColor = Color(m, u"TxtColRGB", Rgb(255, 255, 255));
        p.textAlpha = Int(m, u"TxtAlpha", 255);
        p.initText = Text(m, u"InitTxt");
        // Read before the alignment, which needs it to decide on the single-line bit.
        p.multiLine = Flag(m, u"MultiLine", 0);
        p.format = Alignment(m, u"Alignment", 0, p.multiLine != 0);
        p.fontSize = static_cast<float>(Int(m, u"FontSize", 12));
        p.fontName = Text(m, u"FontName", u"Arial");
        p.textStyle = WholeKeyword(m, u"TextStyle", kTextStyleChars, kTextStyles, 0);
        p.maxLength = Int(m, u"MaxLen", -1);
        // Lengths 0 to 3 are raised to 4; a negative one, the default -1 included, stays as it is.
        if (p.maxLength >= 0 && p.maxLength < 4) {
            p.maxLength = 4;
        }
        p.mirrored = Flag(m, u"Mirrored", 0);
        p.mirrorDelta = Int(m, u"MirrorDelta", 0);
        p.mirrorAlpha[0] = p.mirrorAlpha[1] = 255;
        if (p.mirrored) {
            std::vector<int32_t> alpha = IntList(m, u"MirrorAlpha");
            // One number serves both entries: a list with 200 alone sets both to 200. The cast
            // keeps the low 8 bits, so values belong in 0 to 255; 300 would become 44.
            if (!alpha.empty()) {
                p.mirrorAlpha[0] = static_cast<uint8_t>(alpha[0]);
                p.mirrorAlpha[1] = static_cast<uint8_t>(alpha.size() > 1 ? alpha[1] : alpha[0]);
            }
        }
        // Read only for an element that belongs to a layout; one placed by its own edges keeps the
        // structure's default.
        if (e->layout != -1) {
            p.preferredWidth = std::max(0, Int(m, u"PreferredWidth", 0));
        }
        p.scrollTime = Int(m, u"ScrollTime", 0);
        p.scrollStep = Int(m, u"ScrollStep", 0);
        p.enableScroll = Flag(m, u"EnableScroll", 1);
        p.truncateWithEllipsis = Flag(m, u"TruncateWithEllipsis", 0);
        if (p.truncateWithEllipsis) {
            // Added to the bits Alignment returned, so this has to come after format is set.
            p.format |= kDtEndEllipsis;
        }
        p.renderingHint = WholeKeyword(m, u"TextRenderingHint", kTextStyleChars, kRenderingHints, 0);
        e->props = std::move(p);
        break;
    }
    case kElementPrgBar: {
        PrgBarProps p;
        // V in either case gives 1; a missing value or another letter gives 2.
        p.orientation = FirstLetter(m, u"Orientation", u'V', 1, 2);
        p.inverted = Flag(m, u"Inverted", 0);
        p.minValue = Real(m, u"MinValue", 0.0);
        p.maxValue = Real(m, u"MaxValue", 1.0);
        e->props = p;
        break;
    }
    case kElementMotionSlider: {
        MotionSliderProps p;
        p.motionAreaUp = Rectangle(m, u"MotionArea_Up");
        p.motionAreaDown = Rectangle(m, u"MotionArea_Down");
        p.motionAreaLeft = Rectangle(m, u"MotionArea_Left");
        p.motionAreaRight = Rectangle(m, u"MotionArea_Right");
        e->props = p;
        break;
    }
    case kElementLayout: {
        LayoutProps p;
        p.direction = WholeKeyword(m, u"Type", kBufferedChars, kDirections, 0);
        p.spacing = WholeKeyword(m, u"SpacingType", kBufferedChars, kSpacings, 0);
        p.area = Rectangle(m, u"Rect");
        p.removeOnInvisible = Flag(m, u"RemoveOnInvisible", 1);
        p.lastJustify = Flag(m, u"LastJustify", 0);
        p.preferredXSpace = std::max(0, Int(m, u"prefXSpace", 0));
        e->props = p;
        break;
    }
    case kElementToast: {
        ToastProps p;
        p.durationTime = Int(m, u"DurationTime", 5000);
        p.fadeOutRate = Int(m, u"FadeOutRate", 100);
        p.fadeInRate = Int(m, u"FadeInRate", 100);
        p.pressTimeToClose = Int(m, u"PressTimeToClose", 0);
        p.cxList = IntList(m, u"CxList");
        p.initText = Text(m, u"InitTxt");
        e->props = std::move(p);
        break;
    }
    case kElementSlider: {
        SliderProps p;
        // The numbers are those of the progress bar, but the fallback is the other one: H gives 2,
        // and a missing value gives 1.
        p.orientation = FirstLetter(m, u"Orientation", u'H', 2, 1);
        // Both bounds come before DefaultValue and Step, whose fallbacks are worked out from them;
        // the step falls back to a hundredth of the range, 0.01 for 0 to 1.
        p.minValue = Real(m, u"MinValue", 0.0);
        p.maxValue = Real(m, u"MaxValue", 1.0);
        p.defaultValue = Real(m, u"DefaultValue", (p.maxValue - p.minValue) / 2);
        std::vector<int32_t> speed = IntList(m, u"SpeedStep");
        // The three speeds count only as a set: a list of two is ignored and 1, 4, 8 apply;
        // numbers after the third are dropped.
        if (speed.size() >= 3) {
            std::copy_n(speed.begin(), 3, p.speedSteps);
        } else {
            p.speedSteps[0] = 1, p.speedSteps[1] = 4, p.speedSteps[2] = 8;
        }
        p.step = Real(m, u"Step", (p.maxValue - p.minValue) / 100);
        p.logScale = Flag(m, u"LogScale", 0);
        p.slotArea = Rectangle(m, u"SlotArea");
        std::vector<int32_t> cursor = IntList(m, u"CursorSize");
        // A shorter list leaves the structure's own size in place.
        if (cursor.size() >= 2) {
            p.cursorSize[0] = cursor[0], p.cursorSize[1] = cursor[1];
        }
        p.disableKeyDown = Flag(m, u"DisableKeyDown", 0);
        p.sensibleArea = Shape(m, u"SensibleArea");
        e->props = std::move(p);
        break;
    }
    case kElementKnob: {
        KnobProps p;
        p.minValue = Real(m, u"MinValue", 0.0);
        p.maxValue = Real(m, u"MaxValue", 1.0);
        std::vector<int32_t> angles = IntList(m, u"AngleRange");
        if (angles.size() >= 2) {
            p.angleRange[0] = angles[0], p.angleRange[1] = angles[1];
        }
        p.defaultValue = Real(m, u"DefaultValue", (p.maxValue - p.minValue) / 2);
        std::vector<int32_t> speed = IntList(m, u"SpeedStep");
        if (speed.size() >= 3) {
            std::copy_n(speed.begin(), 3, p.speedSteps);
        } else {
            p.speedSteps[0] = 1, p.speedSteps[1] = 4, p.speedSteps[2] = 8;
        }
        p.step = Real(m, u"Step", (p.maxValue - p.minValue) / 100);
        p.logScale = Flag(m, u"LogScale", 0);
        std::vector<int32_t> cursor = IntList(m, u"CursorSize");
        if (cursor.size() >= 2) {
            p.cursorSize[0] = cursor[0], p.cursorSize[1] = cursor[1];
        }
        p.circularMoving = Flag(m, u"CirculaMoving", 1);
        std::vector<int32_t> moveArea = IntList(m, u"MoveAreaSize");
        if (moveArea.size() >= 2) {
            p.moveAreaSize[0] = moveArea[0], p.moveAreaSize[1] = moveArea[1];
        }
        p.cursorFile = ResolveFile(Text(m, u"FileNameCursor"), e->id, false, node);
        p.slotArea = Rectangle(m, u"SlotArea");
        p.cursorStates = Int(m, u"NStateCursor", 1);
        e->props = std::move(p);
        break;
    }
    case kElementList: {
        ListProps p;
        p.maxRows = Int(m, u"MaxRow", -1);
        p.borderColor = Color(m, u"BorderColorRGB", -1);
        p.textColor = Color(m, u"TxtColRGB", Rgb(0, 0, 0));
        p.selBackColor = Color(m, u"SelBackColorRGB", Rgb(150, 180, 255));
        p.selTextColor = Color(m, u"SelTextColorRGB", Rgb(0, 0, 0));
        p.format = Alignment(m, u"Alignment", 0);
        p.fontSize = Int(m, u"FontSize", 12);
        p.fontName = Text(m, u"FontName", u"Arial");
        e->props = std::move(p);
        break;
    }
    case kElementLine: {
        LineProps p;
        p.width = Int(m, u"Width", -1);
        p.penStyle = PrefixKeyword(m, u"Style", kLineKeywordChars, kPenStyles, 0);
        p.selectedColor = Color(m, u"SelectedColorRGB", Rgb(255, 0, 0));
        p.alpha = static_cast<uint8_t>(Int(m, u"Alpha", 255));
        p.shape = PrefixKeyword(m, u"Shape", kLineKeywordChars, kLineShapes, 0);
        p.splineWidth = Real(m, u"SplineWidth", -1.0);
        e->props = p;
        break;
    }
    case kElementChart: {
        ChartProps p;
        p.logAxisX = Flag(m, u"LogAxisX", 1);
        std::vector<int32_t> range = IntList(m, u"RangeXY");
        // All four limits are needed; a shorter list leaves the structure's default range.
        if (range.size() >= 4) {
            for (int i = 0; i < 4; ++i) {
                p.rangeXY[i] = static_cast<float>(range[static_cast<size_t>(i)]);
            }
        }
        e->props = p;
        break;
    }
    case kElementCtrlPoints: {
        CtrlPointsProps p;
        p.pointCount = Int(m, u"PointsNum", 1);
        p.enablePointSelection = Flag(m, u"EnablePointSelection", 1);
        p.logAxisX = Flag(m, u"LogAxisX", 1);
        std::vector<int32_t> range = IntList(m, u"RangeXY");
        if (range.size() >= 4) {
            for (int i = 0; i < 4; ++i) {
                p.range[i] = range[static_cast<size_t>(i)];
            }
        }
        p.selectedColor = Color(m, u"SelectedColorRGB", Rgb(255, 0, 0));
        p.textColor = Color(m, u"TextColorRGB", Rgb(255, 0, 0));
        p.alpha = static_cast<uint8_t>(Int(m, u"Alpha", 255));
        std::vector<int32_t> marker = IntList(m, u"MarkerSize");
        if (marker.size() >= 2) {
            p.markerSize[0] = marker[0], p.markerSize[1] = marker[1];
        }
        p.fontSize = Int(m, u"FontSize", 8);
        p.fontName = Text(m, u"FontName", u"Arial");
        p.noChartObjPresent = Flag(m, u"NoChartObjPresent", 0);
        p.mouseMoveEnable = Flag(m, u"MouseMoveEnable", 0);
        // Twice the larger marker side; computed wide so a damaged size cannot overflow.
        int64_t sensDefault = 2 * static_cast<int64_t>(std::max(p.markerSize[0], p.markerSize[1]));
        // A marker of 10 by 14 gives a default of 28; the clamp makes the cast back to 32 bits
        // exact.
        p.offsetSensArea = Int(m, u"OffsetSensArea",
                               static_cast<int32_t>(std::clamp<int64_t>(sensDefault, INT32_MIN, INT32_MAX)));
        p.markerStyle = PrefixKeyword(m, u"Style", kMarkerKeywordChars, kMarkers, 0);
        p.selMarkerStyle = PrefixKeyword(m, u"SelStyle", kMarkerKeywordChars, kMarkers, 0);
        e->props = std::move(p);
        break;
    }
    case kElementCombobox: {
        ComboboxProps p;
        // The list first: the label's defaults are the list's values.
        p.listBackColor = Color(m, u"ListBackColor", Rgb(255, 255, 255));
        p.listTextColor = Color(m, u"ListTxtColor", Rgb(0, 0, 0));
        p.listBorderColor = Color(m, u"ListBorderColor", -1);
        p.listSelBackColor = Color(m, u"ListSelBackColor", Rgb(150, 180, 255));
        p.listSelTextColor = Color(m, u"ListSelTextColor", Rgb(0, 0, 0));
        p.listFontName = Text(m, u"ListFontName", u"Arial");
        p.listFontSize = Int(m, u"ListFontSize", 12);
        p.listQuality = Int(m, u"ListQuality", 5);
        p.listFormat = Alignment(m, u"ListAlignment", 0);
        p.labelArea = Rectangle(m, u"LblRect");
        p.labelColor = Color(m, u"LblColor", Rgb(255, 255, 255));
        // With no label attributes, the alignment, size, font and quality follow the list; the
        // label's colour has a default of its own.
        p.labelFormat = Alignment(m, u"LblAlignment", p.listFormat);
        p.labelFontSize = Int(m, u"LblFontSize", p.listFontSize);
        p.labelFontName = Text(m, u"LblFontName", p.listFontName.c_str());
        p.labelQuality = Int(m, u"LblQuality", p.listQuality);
        e->props = std::move(p);
        break;
    }
    case kElementEditbox: {
        EditboxProps p;
        p.format = Alignment(m, u"Alignment", 0);
        p.fontSize = Int(m, u"FontSize", 12);
        p.fontName = Text(m, u"FontName", u"Arial");
        p.quality = Int(m, u"TXTQuality", 5);
        p.password = Flag(m, u"Password", 0);
        p.onlyDigit = Flag(m, u"OnlyDigit", 0);
        p.alwaysVisible = Flag(m, u"AlwaysVisible", 0);
        p.maxLength = Int(m, u"MaxLen", 20);
        e->props = std::move(p);
        break;
    }
    case kElementMixerBlock: {
        MixerBlockProps p;
        p.blockCount = Int(m, u"NumBlock", 1);
        if (p.blockCount < 1 || p.blockCount > kMaxMixerBlocks) {
            // Below 1 the default positions would divide by zero and the array hold
            // nothing; a huge count cannot be held. Clamped, so the view gets blocks.
            Note(node, e->id, "NumBlock " + std::to_string(p.blockCount) + " clamped");
            // NumBlock 0 becomes 1, and 5000 becomes 4096.
            p.blockCount = std::clamp(p.blockCount, 1, kMaxMixerBlocks);
        }
        std::vector<int32_t> positions = IntList(m, u"BlockPosY");
        // A full list is used and cut to the block count, so blockPosY has exactly blockCount
        // entries on both paths. A shorter one is discarded whole in favour of even spacing.
        if (positions.size() >= static_cast<size_t>(p.blockCount)) {
            positions.resize(static_cast<size_t>(p.blockCount));
            p.blockPosY = std::move(positions);
        } else {
            auto height = static_cast<int64_t>(e->rect.height);
            // Whole division: height 100 with 4 blocks gives 0, 25, 50, 75, and with 3 blocks 0,
            // 33, 66. The 64-bit step keeps i * step from overflowing.
            int64_t step = height / p.blockCount;
            for (int32_t i = 0; i < p.blockCount; ++i) {
                p.blockPosY.push_back(
                    static_cast<int32_t>(std::clamp<int64_t>(i * step, INT32_MIN, INT32_MAX)));
            }
        }
        p.leftPinCount = Int(m, u"NumPinSx", 0);
        p.rightPinCount = Int(m, u"NumPinDx", 0);
        p.pinLength = Int(m, u"PinLength", 3);
        p.pinRadius = Int(m, u"PinRay", 3);
        p.lineWidth = Int(m, u"LineWidth", 1);
        p.blockHeight = Int(m, u"BlockHeight", 1);
        p.selectedColor = Color(m, u"SelectedColorRGB", Rgb(255, 0, 0));
        p.alpha = static_cast<uint8_t>(Int(m, u"Alpha", 255));
        e->props = std::move(p);
        break;
    }
    case kElementTreeView: {
        TreeViewProps p;
        p.fontSize = Int(m, u"FontSize", 12);
        p.fontName = Text(m, u"FontName", u"Arial");
        p.quality = Int(m, u"TXTQuality", 5);
        p.itemHeight = Int(m, u"ItemHeight", 12);
        p.listFile = Text(m, u"FileNameList");
        p.textColor = Color(m, u"TxtColRGB", Rgb(255, 255, 255));
        p.lineColor = Color(m, u"LineColRGB", Rgb(255, 255, 255));
        e->props = std::move(p);
        break;
    }
    default:
        // A type without attributes of its own gets the empty alternative, which also makes
        // propsSize 0 below.
        e->props = std::monostate{};
        break;
    }
    // Taken from the alternative that is held, so the size agrees with the block stored, and a new
    // block type needs no change here.
    e->propsSize = std::visit(
        [](const auto& block) -> int32_t {
            using Block = std::decay_t<decltype(block)>;
            return std::is_same_v<Block, std::monostate> ? 0 : static_cast<int32_t>(sizeof(Block));
        },
        e->props);
}

// Fills e from the node and its children; false means the node is to be dropped with its subtree.
// Nodes that are not elements are refused silently, while an unknown name, a missing or negative
// ID or too deep nesting leaves a note. These checks come before the first write to e, so a
// refused record is still untouched.
bool Reader::ReadElement(const XmlNode& node, GuiElement* e, int32_t parentId, int depth) {
    if (node.type() != pugi::node_element) {
        return false;
    }
    std::u16string name = Utf8ToUtf16(node.name());
    int32_t type = ElementTypeFromName(name);
    if (type == kElementNone) {
        Note(node, -1, "unknown element <" + Utf16ToUtf8(name) + "> skipped with its children");
        return false;
    }
    // Some sixty names are looked up on each element.
    const XmlAttributeIndex index(node);
    Attributes m = XmlDocument::GetAttributes(node);
    // The map points at the local index, so both must stay within this call; a child builds its
    // own pair.
    m.index = &index;
    // -1 stands for a missing ID, and the test below refuses it together with written negative
    // ones.
    int32_t id = Int(m, u"ID", -1);
    if (id < 0) {
        Note(node, -1, "<" + Utf16ToUtf8(name) + "> without a valid ID skipped with its children");
        return false;
    }
    // A frame has depth 0 and a child one more than its parent, so depth 200 is the last one read.
    if (depth > kMaxDepth) {
        Note(node, id, "nested deeper than " + std::to_string(kMaxDepth) + " levels: skipped");
        return false;
    }
    e->line = LineOf(node);
    e->visible = Flag(m, u"Visible", 1);
    e->enabled = Flag(m, u"Enable", 1);
    e->transparent = Flag(m, u"Transparent", 0);
    e->stateCount = Int(m, u"NState", 1);
    e->initState = Int(m, u"InitState", 0);
    e->id = id;
    e->type = type;
    e->parentId = parentId;
    e->name = Text(m, u"Name");
    e->fileName = Text(m, u"FileName");
    e->description = Text(m, u"Description");
    // Replaces the written name by the one found, or by an empty one when the lookup fails; of the
    // lookups made while reading, this is the one that can show a message.
    e->fileName = ResolveFile(std::move(e->fileName), id, true, node);
    e->backColor = Color(m, u"BackColRGB", -1);
    e->backAlpha = Int(m, u"BackColAlpha", 255);
    e->layout = Int(m, u"Layout", -1);
    // An element in a layout gets no rectangle from here, even if edges are written. Without edges
    // the four -1 give position -1, -1 with width and height 0.
    if (e->layout == -1) {
        e->rect = RectFromEdges(Int(m, u"lPxPos", -1), Int(m, u"tPxPos", -1), Int(m, u"rPxPos", -1),
                                Int(m, u"bPxPos", -1));
    }
    e->dblClickEnable = Flag(m, u"DblClickEnable", 0);
    e->mousePressEvent = Flag(m, u"MousePressEvent", 0);
    e->mouseUnpressEvent = Flag(m, u"MouseUnpressEvent", 0);
    // Must follow the fields above: the block is chosen by type and reads id, layout and rect, the
    // last for the spacing of mixer blocks.
    ReadTypeBlock(m, e, node);

    // The flag is set by the presence of child nodes, not by the outcome: when every child is
    // refused it is true while children stays empty.
    if (node.first_child()) {
        e->hasChildList = true;
        for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
            // A fresh record per child, so nothing is carried over from a sibling; a refused child
            // does not stop the ones after it.
            GuiElement record;
            if (ReadElement(child, &record, id, depth + 1) && record.id >= 0 && record.type != kElementNone) {
                e->children.push_back(std::move(record));
            }
        }
    }
    return true;
}

// Byte offsets where lines start in the text the parser worked on (UTF-8; a UTF-16
// document is converted as the parser converts it), for turning node offsets into lines.
std::vector<size_t> LineStarts(const uint8_t* bytes, size_t size) {
    std::string utf8;
    // UTF-16 is recognised by its byte-order mark or by an opening angle bracket with a zero byte
    // beside it. Both byte orders are converted, because offsets are compared with positions in
    // UTF-8 text.
    bool le = size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == '<' && bytes[1] == 0));
    bool be = size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0 && bytes[1] == '<'));
    if (le || be) {
        std::u16string text;
        for (size_t i = 0; i + 1 < size; i += 2) {
            text.push_back(le ? static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8)
                              : static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]));
        }
        // Dropped so that the first character has offset 0, as in the UTF-8 case below.
        if (!text.empty() && text[0] == 0xFEFF) {
            text.erase(0, 1);
        }
        utf8 = Utf16ToUtf8(text);
    }
    // UTF-8 text is read where it lies; offsets count from after a byte-order mark.
    std::string_view text =
        le || be ? std::string_view(utf8) : std::string_view(reinterpret_cast<const char*>(bytes), size);
    if (!(le || be) && text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<size_t> starts{0};
    for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        starts.push_back(i + 1);
    }
    return starts;
}

std::u16string ProgramFolder(const DescriptionOptions& options) {
    // A folder set in the options wins over the program's own; if neither is available the result
    // is empty.
    if (!options.programFolder.empty()) {
        return options.programFolder;
    }
    char16_t buffer[4096];
    return GetModuleDirectory(buffer, 4096) ? std::u16string(buffer) : std::u16string();
}

void AddNote(DescriptionReport* report, int32_t line, std::string what) {
    if (report) {
        report->notes.push_back({line, -1, std::move(what)});
    }
}

// Where and why the parser refused the bytes, for the report.
void NoteParseFailure(const uint8_t* bytes, size_t size, DescriptionReport* report) {
    if (!report) {
        return;
    }
    // Parsed a second time because LoadBytes tells only that it failed; this result carries the
    // reason and the offset.
    pugi::xml_document document;
    pugi::xml_parse_result result =
        document.load_buffer(bytes, size, pugi::parse_default, pugi::encoding_auto);
    // The plain parse accepts the text, so the refusal came from conditions LoadBytes adds, and no
    // line can be given.
    if (result) {
        AddNote(report, 0, "not one root element, or an attribute given twice");
        return;
    }
    std::vector<size_t> starts = LineStarts(bytes, size);
    // Counts line starts as LineOf does; the lower bound of 0 keeps a negative offset from turning
    // into a huge unsigned number.
    auto it = std::upper_bound(starts.begin(), starts.end(),
                               static_cast<size_t>(std::max<ptrdiff_t>(0, result.offset)));
    AddNote(report, static_cast<int32_t>(it - starts.begin()),
            std::string("not XML: ") + result.description());
}

// One frame of the document read on its own, with the places noted while reading it.
struct FrameRead {
    GuiElement frame;
    // Stays false for a refused frame, whose notes are still passed on.
    bool kept = false;
    DescriptionReport report;
};

// Reading the frames' records is most of a parse, and each frame is read on its own: a few
// threads share them. Only where reading does nothing but fill records: without the image pack
// a missing file is announced with a message box, which keeps the calling thread and the order.
size_t ReaderThreads(const DescriptionOptions& options, size_t frameCount) {
    constexpr size_t kMostThreads = 4;
    if (!options.imagePack) {
        return 1;
    }
    // More than four gained nothing on the program's description.
    const size_t threads = options.readThreads > 0
                               ? static_cast<size_t>(options.readThreads)
                               : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
    // At most one thread per frame: readThreads 8 with 3 frames gives 3. A set readThreads is not
    // held to kMostThreads, and a hardware count of 0, meaning unknown, becomes 1.
    return std::min(threads, frameCount);
}

std::vector<FrameRead> ReadFrames(const XmlNodeList& nodes, const DescriptionOptions& options,
                                  const std::u16string& folder, const std::vector<size_t>& lineStarts,
                                  bool noting) {
    // Sized before a thread starts and not resized after, so references into it hold and threads
    // write to separate entries without a lock.
    std::vector<FrameRead> reads(nodes.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter gives each index to one thread; a thread that finishes a short frame
        // takes the next free one.
        for (size_t i = next++; i < nodes.size(); i = next++) {
            FrameRead& read = reads[i];
            // Notes go into the frame's own report, so threads do not share a list.
            Reader reader(options, folder, noting ? &read.report : nullptr, lineStarts);
            read.kept = reader.ReadElement(nodes[i], &read.frame, -1, 0) && read.frame.id >= 0 &&
                        read.frame.type != kElementNone;
        }
    };
    std::vector<std::future<void>> helpers;
    // Counts from 1 because the calling thread works too: a result of 4 starts 3 helpers, and 1
    // starts none.
    for (size_t t = 1; t < ReaderThreads(options, nodes.size()); ++t) {
        try {
            helpers.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error&) {
            break; // fewer threads read it all the same
        }
    }
    // A failure is held back until the helpers have ended, as they use reads, next and the
    // arguments by reference.
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
        // No further frames are handed out, so the helpers stop after the one they are reading.
        next = nodes.size();
    }
    for (std::future<void>& helper : helpers) {
        try {
            // Waits for the helper and rethrows what it threw; the first failure met is the one
            // passed on.
            helper.get();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return reads;
}

} // namespace

// Fills bytes with the description and returns a status. A pack that exists decides alone: if its
// entry is missing or empty, the loose file is not tried. The file in the configuration folder is
// read only when there is no pack.
int32_t ReadDescriptionBytes(const DescriptionOptions& options, std::vector<uint8_t>* bytes,
                             DescriptionReport* report) {
    bytes->clear();
    std::u16string folder = ProgramFolder(options);
    std::u16string packPath = folder + u"/" + kDescriptionPackName;
    if (FileExists(packPath.c_str())) {
        if (ReadPackEntryInto(packPath.c_str(), kDescriptionEntryName, bytes) <= 0) {
            AddNote(report, 0, "the description pack has no entry quentaHD_gui.xml, or it is empty");
            return kDescriptionEmpty;
        }
        return kDescriptionOk;
    }
    std::u16string filePath = folder + u"/" + kDescriptionFolderFile;
    // A folder of that name counts as missing, since it could not be read as a document.
    if (!FileExists(filePath.c_str()) || IsDirectory(filePath.c_str())) {
        AddNote(report, 0, "neither quentaHD.sys nor Config/quentaHD_gui.xml in " + Utf16ToUtf8(folder));
        return kDescriptionMissing;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(NativePath(filePath.c_str()).c_str(), "rb"),
                                               std::fclose);
    if (!file) {
        AddNote(report, 0, "Config/quentaHD_gui.xml cannot be opened");
        return kDescriptionMissing;
    }
    int64_t length = GetFileLength(file.get());
    // Covers an empty file and a negative length alike.
    if (length <= 0) {
        AddNote(report, 0, "Config/quentaHD_gui.xml is empty");
        return kDescriptionEmpty;
    }
    bytes->assign(static_cast<size_t>(length), 0);
    if (std::fread(bytes->data(), 1, bytes->size(), file.get()) != bytes->size()) {
        // No half-read text is left for a caller to parse.
        bytes->clear();
        AddNote(report, 0, "Config/quentaHD_gui.xml cannot be read whole");
        return kDescriptionUnreadable;
    }
    return kDescriptionOk;
}

// Clears out first, so nothing of an earlier description remains. The XML, the document element,
// the design size and the presence of a frame decide whether the document is accepted; a refused
// element inside a frame costs only its own subtree and leaves a note.
int32_t ParseDescription(const uint8_t* bytes, size_t size, const DescriptionOptions& options,
                         GuiDescription* out, DescriptionReport* report) {
    *out = GuiDescription{};
    if (!bytes || size == 0) {
        AddNote(report, 0, "no description bytes");
        return kDescriptionNoBytes;
    }
    if (size > static_cast<size_t>(INT32_MAX)) {
        AddNote(report, 0, "description too large");
        return kDescriptionBadDocument;
    }
    XmlDocument document;
    if (!document.LoadBytes(bytes, size)) {
        NoteParseFailure(bytes, size, report);
        return kDescriptionBadDocument;
    }
    XmlNode root;
    if (document.SelectSingleNode(XmlNode(), u"quentaHD", &root) != kXmlOk) {
        AddNote(report, 1, "the document element is not <quentaHD>");
        return kDescriptionBadDocument;
    }
    const std::u16string folder = ProgramFolder(options);
    const std::vector<size_t> lineStarts = LineStarts(bytes, size);
    Reader reader(options, folder, report, lineStarts);
    Attributes rootMap = XmlDocument::GetAttributes(root);
    std::vector<int32_t> designSize = IntList(rootMap, u"Size");
    // Without two numbers the design size keeps the default from GuiDescription.
    if (designSize.size() >= 2) {
        // The window is sized from it, scaled by 1.5 and added to borders: it must stay a
        // screen size for that arithmetic.
        for (int32_t side : {designSize[0], designSize[1]}) {
            // Both sides are checked before either is stored; 0 is refused, 1 and kMaxDesignSide
            // are accepted.
            if (side < 1 || side > kMaxDesignSide) {
                reader.Note(root, -1,
                            "Size " + std::to_string(designSize[0]) + "," + std::to_string(designSize[1]) +
                                " is not a screen size (1 to " + std::to_string(kMaxDesignSide) + ")");
                *out = GuiDescription{};
                return kDescriptionBadDocument;
            }
        }
        out->designWidth = designSize[0];
        out->designHeight = designSize[1];
    }
    XmlNodeList frames;
    if (document.SelectNodes(root, u"Interface", &frames) != kXmlOk || frames.empty()) {
        reader.Note(root, -1, "<quentaHD> has no <Interface>");
        return kDescriptionBadDocument;
    }
    // In document order, notes included, however the threads shared the frames.
    for (FrameRead& read : ReadFrames(frames, options, folder, lineStarts, report != nullptr)) {
        // Moved over even when the frame itself was refused, as its notes say why.
        if (report) {
            std::move(read.report.notes.begin(), read.report.notes.end(), std::back_inserter(report->notes));
        }
        if (read.kept) {
            out->frames.push_back(std::move(read.frame));
        }
    }
    // This is also the answer when each frame was refused, so a caller can get kDescriptionOk with
    // frames empty.
    return kDescriptionOk;
}

// Runs both stages; when no bytes come, out is cleared here because ParseDescription, which would
// clear it, is not reached.
int32_t ReadDescription(const DescriptionOptions& options, GuiDescription* out, DescriptionReport* report) {
    std::vector<uint8_t> bytes;
    int32_t status = ReadDescriptionBytes(options, &bytes, report);
    if (status != kDescriptionOk) {
        *out = GuiDescription{};
        return status;
    }
    return ParseDescription(bytes.data(), bytes.size(), options, out, report);
}

std::string FormatReport(const DescriptionReport& report) {
    std::string text;
    for (const DescriptionNote& note : report.notes) {
        text += "line " + std::to_string(note.line);
        if (note.elementId >= 0) {
            text += ", element " + std::to_string(note.elementId);
        }
        text += ": " + note.what + "\n";
    }
    return text;
}

} // namespace toolkit
