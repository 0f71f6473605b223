// The description's value syntax, defaults and reader quirks, one element a case.

#include "toolkit/description/description_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace toolkit;

namespace {

using Values = std::vector<double>;
using Getter = std::function<Values(const GuiElement&)>;

// Every result is held as a list of doubles, so one table can compare flags, colours, sizes and
// lists alike; 32-bit integers fit a double exactly.
struct Case {
    std::string element; // one element with ID 5, placed in a frame
    Getter get;
    Values expected;
};

// Makes a getter for one typed block P, which the caller names while F is deduced. An element
// without that block gives an empty list; as each row expects at least one value, a wrong type
// shows up as a mismatch instead of a null access.
template <typename P, typename F> Getter Block(F field) {
    return [field](const GuiElement& e) -> Values {
        const P* p = e.Props<P>();
        if (!p) {
            return {};
        }
        return field(*p);
    };
}

// For fields that belong to the element itself rather than to a typed block; flags and integers
// turn into doubles on return.
Getter Common(std::function<double(const GuiElement&)> field) {
    return [field](const GuiElement& e) -> Values { return {field(e)}; };
}

// For documents that must be accepted. A refusal is recorded with the text but does not stop the
// caller, which then gets whatever the reader left in d.
GuiDescription Parse(const std::string& text) {
    DescriptionOptions options;
    options.imagePack = true;
    GuiDescription d;
    EXPECT_EQ(ParseDescription(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options, &d),
              kDescriptionOk)
        << text;
    return d;
}

// One character over the 259 a value may have. It must stay above kCases, which uses it: objects
// in one file are initialised in the order they are defined.
const std::string kLong(260, '1');

// Some results need working out. ID '0x20' stops at the x and reads 0. Colour '0,255' is 255 * 256
// = 0xFF00, while '256' stays 256, the same number as a green of 1. Pixel edges are inclusive:
// 2147483647 + 2147483648 + 1 = 4294967296, more than 32 bits hold. WS_MAXIMIZEBOX also contains
// WS_MAXIMIZE, so 0x00010000 and 0x01000000 are both set. MultiLine takes the bit 0x20 out of VC's
// 0x25, leaving 0x05.
const Case kCases[] = {
    // Ids: decimal only, blanks before the number skipped.
    {"<layout ID='0x20'><knob ID='5'/></layout>", Common([](auto& e) { return e.parentId; }), {0}},
    {"<layout ID=' 42'><knob ID='5'/></layout>", Common([](auto& e) { return e.parentId; }), {42}},
    // Flags: the first character decides; anything else keeps the default.
    {"<knob ID='5' Visible='yes'/>", Common([](auto& e) { return e.visible; }), {1}},
    {"<knob ID='5' Visible='false'/>", Common([](auto& e) { return e.visible; }), {0}},
    {"<knob ID='5' Visible='0'/>", Common([](auto& e) { return e.visible; }), {0}},
    {"<knob ID='5' Enable='0' Visible='TRUE'/>",
     Common([](auto& e) { return e.visible * 10 + e.enabled; }),
     {10}},
    // Colours: r, g*256, b*65536, unmasked; -1 is none.
    {"<knob ID='5' BackColRGB='255'/>", Common([](auto& e) { return e.backColor; }), {0xFF}},
    {"<knob ID='5' BackColRGB='0,255'/>", Common([](auto& e) { return e.backColor; }), {0xFF00}},
    {"<knob ID='5' BackColRGB='-1'/>", Common([](auto& e) { return e.backColor; }), {-1}},
    {"<knob ID='5' BackColRGB='256'/>", Common([](auto& e) { return e.backColor; }), {256}},
    // Values over 259 characters count as missing; a non-number reads 0.
    {"<knob ID='5' NState='" + kLong + "'/>", Common([](auto& e) { return e.stateCount; }), {1}},
    {"<knob ID='5' NState='abc'/>", Common([](auto& e) { return e.stateCount; }), {0}},
    {"<knob ID='5' NState=''/>", Common([](auto& e) { return e.stateCount; }), {1}},
    // Pixel positions only without a layout.
    {"<knob ID='5' Layout='3' lPxPos='1' tPxPos='2' rPxPos='3' bPxPos='4'/>",
     Common([](auto& e) { return e.rect.width + e.rect.x; }),
     {0}},
    {"<knob ID='5' lPxPos='-2147483648' rPxPos='2147483647'/>",
     Common([](auto& e) { return e.rect.width; }),
     {4294967296.0}},
    // Window-style names are found as substrings.
    {"<Interface ID='5' Style='WS_MAXIMIZEBOX'/>",
     Block<InterfaceProps>([](auto& p) { return Values{double(p.style)}; }),
     {double(0x01010000)}},
    {"<Interface ID='5' Style='WS_CHILDWS_VISIBLE'/>",
     Block<InterfaceProps>([](auto& p) { return Values{double(p.style)}; }),
     {double(0x50000000)}},
    {"<Interface ID='5' Style='WS_OVERLAPPED' ExStyle='WS_EX_LEFT|WS_EX_PALETTEWINDOW'/>",
     Block<InterfaceProps>([](auto& p) {
         // WS_OVERLAPPED and WS_EX_LEFT are both 0 in Win32, so they add nothing.
         // WS_EX_PALETTEWINDOW is the sum of window edge 0x100, tool window 0x80 and topmost 0x8,
         // which gives 0x188.
         return Values{double(p.style), double(p.exStyle)};
     }),
     {0, double(0x188)}},
    // Text line: MaxLen raised to 4, alignment on one or two characters, hints and styles whole.
    {"<textline ID='5' MaxLen='2'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.maxLength)}; }),
     {4}},
    {"<textline ID='5' MaxLen='0'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.maxLength)}; }),
     {4}},
    {"<textline ID='5' MaxLen='-5'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.maxLength)}; }),
     {-5}},
    {"<textline ID='5' Alignment='VC'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.format)}; }),
     {0x25}},
    {"<textline ID='5' Alignment='VC' MultiLine='1'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.format)}; }),
     {0x05}},
    {"<textline ID='5' Alignment='Center'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.format)}; }),
     {1}},
    {"<textline ID='5' Alignment='vc" + std::string(12, 'x') + "'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.format)}; }),
     {0x25}},
    {"<textline ID='5' Alignment='VC" + std::string(13, 'x') + "'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.format)}; }),
     {0}},
    {"<textline ID='5' Alignment='R' TruncateWithEllipsis='1'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.format)}; }),
     {0x8002}},
    {"<textline ID='5' TextRenderingHint='AntiAliasGridFit'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.renderingHint)}; }),
     {3}},
    {"<textline ID='5' TextRenderingHint='antialias'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.renderingHint)}; }),
     {4}},
    {"<textline ID='5' TextRenderingHint='SingleBitPerPixel'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.renderingHint)}; }),
     {2}},
    {"<textline ID='5' TextStyle='Bolder'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.textStyle)}; }),
     {0}},
    {"<textline ID='5' TextStyle='strikeout'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.textStyle)}; }),
     {8}},
    {"<textline ID='5' Mirrored='1' MirrorAlpha='7'/>",
     Block<TextLineProps>([](auto& p) {
         // A single number fills both ends of the fade.
         return Values{double(p.mirrorAlpha[0]), double(p.mirrorAlpha[1])};
     }),
     {7, 7}},
    {"<textline ID='5' MirrorAlpha='7,8'/>",
     Block<TextLineProps>([](auto& p) {
         // Without Mirrored the attribute is not used, even with two proper values, and both ends
         // stay at 255.
         return Values{double(p.mirrorAlpha[0]), double(p.mirrorAlpha[1])};
     }),
     {255, 255}},
    {"<textline ID='5' PreferredWidth='30'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.preferredWidth)}; }),
     {0}},
    {"<textline ID='5' Layout='1' PreferredWidth='30'/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.preferredWidth)}; }),
     {30}},
    {"<textline ID='5' FontName=''/>",
     Block<TextLineProps>([](auto& p) { return Values{double(p.fontName == u"Arial")}; }),
     {1}},
    // Line keywords on each keyword's own length, the later match winning.
    {"<Line ID='5' Style='DASHDOTDOT'/>",
     Block<LineProps>([](auto& p) { return Values{double(p.penStyle)}; }),
     {4}},
    {"<Line ID='5' Style='DASHDOT'/>",
     Block<LineProps>([](auto& p) { return Values{double(p.penStyle)}; }),
     {3}},
    {"<Line ID='5' Style='DOTTED'/>",
     Block<LineProps>([](auto& p) { return Values{double(p.penStyle)}; }),
     {2}},
    {"<Line ID='5' Style='DASHDOTDOT     '/>",
     Block<LineProps>([](auto& p) { return Values{double(p.penStyle)}; }),
     {0}},
    {"<Line ID='5' Shape='splines'/>",
     Block<LineProps>([](auto& p) { return Values{double(p.shape)}; }),
     {2}},
    {"<Line ID='5' Alpha='511'/>", Block<LineProps>([](auto& p) { return Values{double(p.alpha)}; }), {255}},
    // Control points: marker keywords, and the sensing offset from the marker size.
    {"<CtrlPoints ID='5' Style='Square' SelStyle='SquareRing'/>",
     Block<CtrlPointsProps>([](auto& p) {
         // SquareRing begins with Square but must give its own code 8, not the 1 of the shorter
         // keyword.
         return Values{double(p.markerStyle), double(p.selMarkerStyle)};
     }),
     {1, 8}},
    {"<CtrlPoints ID='5' Style='CircleRingxxxxxxxxxx'/>",
     Block<CtrlPointsProps>([](auto& p) { return Values{double(p.markerStyle)}; }),
     {0}},
    {"<CtrlPoints ID='5' MarkerSize='6,10'/>",
     Block<CtrlPointsProps>([](auto& p) { return Values{double(p.offsetSensArea)}; }),
     {20}},
    {"<CtrlPoints ID='5' MarkerSize='6,10' OffsetSensArea='3'/>",
     Block<CtrlPointsProps>([](auto& p) { return Values{double(p.offsetSensArea)}; }),
     {3}},
    // Knob and slider defaults from the range; speed steps need three values.
    {"<knob ID='5' MinValue='-12' MaxValue='12'/>",
     Block<KnobProps>([](auto& p) {
         // The step is a hundredth of the range: 12 - (-12) = 24 gives 0.24. The comparison is
         // exact, so the reader has to arrive at the same double as the literal; 24 / 100 does.
         return Values{p.defaultValue, p.step};
     }),
     {12, 0.24}},
    {"<knob ID='5'/>",
     Block<KnobProps>([](auto& p) { return Values(p.speedSteps, p.speedSteps + 3); }),
     {1, 4, 8}},
    {"<slider ID='5' SpeedStep='2,3'/>",
     Block<SliderProps>([](auto& p) { return Values(p.speedSteps, p.speedSteps + 3); }),
     {1, 4, 8}},
    {"<slider ID='5' SpeedStep='2,,3,4'/>",
     Block<SliderProps>([](auto& p) { return Values(p.speedSteps, p.speedSteps + 3); }),
     {1, 4, 8}},
    {"<slider ID='5' MinValue='-12' MaxValue='12'/>",
     Block<SliderProps>(
         [](auto& p) {
             // The default comes out as 12 just as for the knob, and an orientation that is not
             // given is 1.
             return Values{p.defaultValue, double(p.orientation)};
         }),
     {12, 1}},
    {"<slider ID='5' Orientation='h'/>",
     Block<SliderProps>([](auto& p) { return Values{double(p.orientation)}; }),
     {2}},
    {"<prgbar ID='5' Orientation='Horizontal'/>",
     Block<PrgBarProps>(
         [](auto& p) {
             // The full word gives the same 2 as the slider's single letter h; a maximum that is
             // not given is 1.
             return Values{double(p.orientation), p.maxValue};
         }),
     {2, 1}},
    {"<prgbar ID='5' Orientation='v' MaxValue='1e1'/>",
     Block<PrgBarProps>(
         [](auto& p) {
             // The maximum is read as a floating-point number, exponent included, so '1e1' is 10
             // and not 1.
             return Values{double(p.orientation), p.maxValue};
         }),
     {1, 10}},
    // Mixer positions: spread over the height unless enough are given.
    {"<MixerBlock ID='5' tPxPos='0' bPxPos='100' NumBlock='4'/>",
     Block<MixerBlockProps>([](auto& p) { return Values(p.blockPosY.begin(), p.blockPosY.end()); }),
     {0, 25, 50, 75}},
    {"<MixerBlock ID='5' tPxPos='0' bPxPos='100' NumBlock='4' BlockPosY='3,9'/>",
     Block<MixerBlockProps>([](auto& p) { return Values(p.blockPosY.begin(), p.blockPosY.end()); }),
     {0, 25, 50, 75}},
    {"<MixerBlock ID='5' NumBlock='2' BlockPosY='3,9,12'/>",
     Block<MixerBlockProps>([](auto& p) { return Values(p.blockPosY.begin(), p.blockPosY.end()); }),
     {3, 9}},
    // No block count below 1: the positions would divide by zero.
    {"<MixerBlock ID='5' tPxPos='0' bPxPos='100' NumBlock='0'/>",
     Block<MixerBlockProps>(
         [](auto& p) {
             // A count of 0 is raised to 1, and that one block starts at the top. at() throws on
             // an empty list, where an index would read past it.
             return Values{double(p.blockCount), double(p.blockPosY.at(0))};
         }),
     {1, 0}},
    {"<MixerBlock ID='5' NumBlock='-3' BlockPosY='7'/>",
     Block<MixerBlockProps>(
         [](auto& p) {
             // The count is raised to 1 before the positions are matched, so the single position
             // given is enough and is used.
             return Values{double(p.blockCount), double(p.blockPosY.at(0))};
         }),
     {1, 7}},
    {"<MixerBlock ID='5' NumBlock='2147483647'/>",
     Block<MixerBlockProps>(
         [](auto& p) {
             // The count is capped at 4096 and the list follows it; with the number as written,
             // the reader would have to hold over two billion positions.
             return Values{double(p.blockCount), double(p.blockPosY.size())};
         }),
     {4096, 4096}},
    // Integer lists stop at the first empty field.
    {"<toast ID='5' CxList='1,2,,3'/>",
     Block<ToastProps>([](auto& p) { return Values(p.cxList.begin(), p.cxList.end()); }),
     {1, 2}},
    {"<toast ID='5' CxList=',1'/>",
     Block<ToastProps>([](auto& p) { return Values{double(p.cxList.size())}; }),
     {0}},
    {"<toast ID='5'/>",
     Block<ToastProps>(
         [](auto& p) {
             // Neither attribute is given, so both values are the reader's defaults.
             return Values{double(p.durationTime), double(p.fadeInRate)};
         }),
     {5000, 100}},
    // Rectangles need four values; chart ranges are stored as written.
    {"<layout ID='5' Rect='10,20,30'/>",
     Block<LayoutProps>([](auto& p) { return Values{p.area.width}; }),
     {0}},
    {"<layout ID='5' Type='Vertical' SpacingType='h' prefXSpace='-1'/>",
     Block<LayoutProps>(
         [](auto& p) {
             // Vertical gives direction 0, the single letter h gives spacing 3, and a preferred
             // space of -1 is raised to 0. The last value is a flag that is on by default.
             return Values{double(p.direction), double(p.spacing), double(p.preferredXSpace),
                           double(p.removeOnInvisible)};
         }),
     {0, 3, 0, 1}},
    // Label defaults are the list's values.
    {"<Combobox ID='5' ListAlignment='R' ListFontSize='15' ListQuality='2' ListFontName='Mono'/>",
     Block<ComboboxProps>([](auto& p) {
         // No label attribute is given here, so each label value has to repeat the list's: R is 2,
         // then size 15 and quality 2. The font name is compared to give 1 or 0, since the table
         // holds only numbers.
         return Values{double(p.labelFormat), double(p.labelFontSize), double(p.labelQuality),
                       double(p.labelFontName == u"Mono")};
     }),
     {2, 15, 2, 1}},
    {"<Combobox ID='5' ListAlignment='R' LblAlignment='VL'/>",
     Block<ComboboxProps>(
         [](auto& p) {
             // A label attribute that is given wins for the label alone: VL gives 0x24 there,
             // while the list keeps the 2 of its own R.
             return Values{double(p.labelFormat), double(p.listFormat)};
         }),
     {0x24, 2}},
    // Fonts: face,size,style[,extra]; anything shorter leaves everything empty.
    {"<grid ID='5' HeaderFont='Arial,10' ItemFont='Arial,12,BOLD,7'/>",
     Block<GridProps>(
         [](auto& p) {
             // 'Arial,10' has two fields where three are needed, so even the face and size it does
             // give are dropped. The item font has all four: size 12, BOLD as 1 and the extra 7.
             return Values{double(p.headerFont.face.size()), double(p.headerFont.size),
                           double(p.itemFont.size), double(p.itemFont.style), double(p.itemFont.extra)};
         }),
     {0, 0, 12, 1, 7}},
    {"<grid ID='5' HeaderFont=' ,10,bold'/>",
     Block<GridProps>(
         [](auto& p) {
             // Three fields are present, but the face is blank. That also empties the whole font:
             // the style stays 0, though bold would give 1.
             return Values{double(p.headerFont.face.size()), double(p.headerFont.style)};
         }),
     {0, 0}},
    {"<grid ID='5'/>",
     Block<GridProps>(
         [](auto& p) {
             // Red is in the lowest byte, so 100 << 16 is a pure blue of 100 and the selection
             // colour is red 120, green 255, blue 120. The shifts bind tighter than the | between
             // them.
             return Values{double(p.rowCount), double(p.itemTextColor), double(p.selBackColor)};
         }),
     {1, double(100 << 16), double(120 | 255 << 8 | 120 << 16)}},
    // Hit shapes: kind word, point, bracketed list.
    {"<multistate ID='5' SensibleArea='ellipse.[0,0,5,5]'/>",
     Block<MultiStateProps>(
         [](auto& p) {
             // The kind word is matched in any case, and the four numbers are counted singly
             // rather than as two points.
             return Values{double(p.sensibleArea.kind), double(p.sensibleArea.points.size())};
         }),
     {2, 4}},
    {"<multistate ID='5' SensibleArea='None.[1,2]'/>",
     Block<MultiStateProps>(
         [](auto& p) {
             // With None the bracketed numbers are thrown away as well, so kind and list stay in
             // step.
             return Values{double(p.sensibleArea.kind), double(p.sensibleArea.points.size())};
         }),
     {0, 0}},
    {"<multistate ID='5' SensibleArea='Polygon.[]'/>",
     Block<MultiStateProps>(
         [](auto& p) {
             // A polygon without any number is no shape: the kind falls back to 0 instead of
             // staying a polygon with an empty list.
             return Values{double(p.sensibleArea.kind), double(p.sensibleArea.points.size())};
         }),
     {0, 0}},
    // Defaults of the blocks without attributes given.
    {"<Editbox ID='5'/>",
     Block<EditboxProps>(
         [](auto& p) {
             return Values{double(p.maxLength), double(p.quality)};
         }),
     {20, 5}},
    {"<list ID='5'/>",
     Block<ListProps>(
         [](auto& p) {
             // A border colour of -1 means none. The selection colour is red 150, green 180, blue
             // 255.
             return Values{double(p.maxRows), double(p.borderColor), double(p.selBackColor)};
         }),
     {-1, -1, double(150 | 180 << 8 | 255 << 16)}},
    {"<Chart ID='5' RangeXY='1,2,3'/>",
     Block<ChartProps>(
         [](auto& p) {
             // Three of the four range values are too few, so the first stays 0 instead of
             // becoming 1; the list is taken whole or not at all.
             return Values{double(p.logAxisX), p.rangeXY[0]};
         }),
     {1, 0}},
    {"<TreeView ID='5'/>",
     Block<TreeViewProps>(
         [](auto& p) {
             // White text, and no list file, shown by the length 0 of its name.
             return Values{double(p.itemHeight), double(p.textColor), double(p.listFile.size())};
         }),
     {12, 0xFFFFFF, 0}},
};

// Wraps each row in a minimal document, finds the element by ID 5 wherever it is nested, and
// compares its values exactly.
TEST(DescriptionCases, ValuesDefaultsAndQuirks) {
    for (const Case& c : kCases) {
        GuiDescription d = Parse("<quentaHD><Interface ID='1'>" + c.element + "</Interface></quentaHD>");
        const GuiElement* e = FindElement(d.frames, 5);
        // Stops the whole test, since the getter below needs an element; a wrong value further
        // down only marks its row and lets the rest run.
        ASSERT_NE(e, nullptr) << c.element;
        EXPECT_EQ(c.get(*e), c.expected) << c.element;
    }
}

// The two sizes count only as a pair. '800' does not keep its width but gives the default 1020 x
// 600, as do an empty value and '640,,480' with its empty second field.
TEST(DescriptionCases, DesignSize) {
    const struct {
        const char* size;
        int32_t width, height;
    } cases[] = {{"800", 1020, 600}, {"1280,720", 1280, 720}, {"", 1020, 600}, {"640,,480", 1020, 600}};
    for (const auto& c : cases) {
        GuiDescription d =
            Parse(std::string("<quentaHD Size='") + c.size + "'><Interface ID='1'/></quentaHD>");
        EXPECT_EQ(d.designWidth, c.width) << c.size;
        EXPECT_EQ(d.designHeight, c.height) << c.size;
    }
}

// Width and height must each lie between 1 and 16384. Unlike a size with too few numbers, which
// falls back to the default, one outside these bounds refuses the document.
TEST(DescriptionCases, DesignSizeOutsideAScreenIsRefusedWithTheReport) {
    DescriptionOptions options;
    options.imagePack = true;
    // Covers a lowest and a highest 32-bit number, 0, and 16385, the first value over the bound.
    for (const char* size : {"1020,-2147483648", "2147483647,600", "0,600", "1020,16385"}) {
        std::string text = std::string("<quentaHD Size='") + size + "'><Interface ID='1'/></quentaHD>";
        GuiDescription d;
        DescriptionReport report;
        EXPECT_EQ(ParseDescription(reinterpret_cast<const uint8_t*>(text.data()), text.size(), options, &d,
                                   &report),
                  kDescriptionBadDocument)
            << size;
        // The note quotes the attribute as it was written, so the expected text is built from the
        // same string.
        EXPECT_NE(FormatReport(report).find(std::string("Size ") + size + " is not a screen size"),
                  std::string::npos)
            << FormatReport(report);
        // The frame itself is well formed, yet a refused document must not hand out any records.
        EXPECT_TRUE(d.frames.empty());
    }
    // The other side of both bounds in one document: 16384 and 1 are still accepted.
    GuiDescription largest = Parse("<quentaHD Size='16384,1'><Interface ID='1'/></quentaHD>");
    EXPECT_EQ(largest.designWidth, 16384);
    EXPECT_EQ(largest.designHeight, 1);
}

// Names match in any case but only as a whole: one letter more, as in knobs, or one less, as in
// kno, gives no type, and neither does an empty name.
TEST(DescriptionCases, ElementNames) {
    EXPECT_EQ(ElementTypeFromName(u"TEXTLINE"), kElementTextLine);
    EXPECT_EQ(ElementTypeFromName(u"line"), kElementLine);
    EXPECT_EQ(ElementTypeFromName(u"scrollbar"), kElementScrollBar);
    EXPECT_EQ(ElementTypeFromName(u"knobs"), kElementNone);
    EXPECT_EQ(ElementTypeFromName(u"kno"), kElementNone);
    EXPECT_EQ(ElementTypeFromName(u""), kElementNone);
    // Every code but 14 has a name, each giving its own code.
    const char16_t* names[] = {u"interface", u"swbutton",     u"multistate", u"grid",     u"textline",
                               u"prgbar",    u"motionslider", u"layout",     u"toast",    u"slider",
                               u"knob",      u"list",         u"Line",       u"Chart",    u"CtrlPoints",
                               u"Combobox",  u"Editbox",      u"MixerBlock", u"TreeView", u"ScrollBar"};
    // The codes are collected and compared as one list, so the order of the names above matters:
    // Line gives 13 and the next name, Chart, gives 15. A new type needs its name and its code at
    // the same place in both lists.
    std::vector<int32_t> codes;
    for (const char16_t* name : names) {
        codes.push_back(ElementTypeFromName(name));
    }
    EXPECT_EQ(codes,
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21}));
}

} // namespace
