#pragma once
// The records of the GUI description: one GuiElement per XML element, in a tree that
// the host view keeps for its whole life. Records own their texts, blocks and child
// lists by value, so a view or controller that copies a record gets an independent,
// complete copy.
//
// A text that the description leaves out (or gives empty) is an empty string: the
// reader never stores an empty text, so "empty" and "none" mean the same.

#include "platform/draw/geometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace toolkit {

// Element type codes, as views, controllers and commands use them.
inline constexpr int32_t kElementNone = 0;
inline constexpr int32_t kElementInterface = 1;
inline constexpr int32_t kElementSwButton = 2;
inline constexpr int32_t kElementMultiState = 3;
inline constexpr int32_t kElementGrid = 4;
inline constexpr int32_t kElementTextLine = 5;
inline constexpr int32_t kElementPrgBar = 6;
inline constexpr int32_t kElementMotionSlider = 7;
inline constexpr int32_t kElementLayout = 8;
inline constexpr int32_t kElementToast = 9;
inline constexpr int32_t kElementSlider = 10;
inline constexpr int32_t kElementKnob = 11;
inline constexpr int32_t kElementList = 12;
inline constexpr int32_t kElementLine = 13;
inline constexpr int32_t kElementConnection = 14; // no element of its own: binds to a "Line"
inline constexpr int32_t kElementChart = 15;
inline constexpr int32_t kElementCtrlPoints = 16;
inline constexpr int32_t kElementCombobox = 17;
inline constexpr int32_t kElementEditbox = 18;
inline constexpr int32_t kElementMixerBlock = 19;
inline constexpr int32_t kElementTreeView = 20;
inline constexpr int32_t kElementScrollBar = 21;

// The type code of an element name (whole name, without regard to ASCII case); 0 when
// it is not an element name. Code 14 has no name.
int32_t ElementTypeFromName(std::u16string_view name);

// Text-drawing format bits of the alignment keywords.
inline constexpr int32_t kDtLeft = 0x0;
inline constexpr int32_t kDtCenter = 0x1;
inline constexpr int32_t kDtRight = 0x2;
inline constexpr int32_t kDtVCenter = 0x4;
inline constexpr int32_t kDtSingleLine = 0x20;
inline constexpr int32_t kDtEndEllipsis = 0x8000;

// "face,size,style[,extra]"; style 0 regular, 1 bold, 2 italic, 3 bold italic. An
// unusable value leaves every part empty or 0.
struct FontSpec {
    std::u16string face;
    int32_t size = 0;
    int32_t style = 0;
    int32_t extra = 0;
    bool operator==(const FontSpec&) const = default;
};

// "Kind.[n,n,...]": kind 0 none, 1 rectangles, 2 ellipse, 3 polygon; the written
// integers as floats in written order; no points when kind is 0.
struct HitShape {
    int32_t kind = 0;
    std::vector<float> points;
    bool operator==(const HitShape&) const = default;
};

// ---- per-type attribute blocks, fields in the description's order ----

struct InterfaceProps { // 1
    int32_t clickEnable = 0;
    int32_t topMost = 0;
    int32_t dblClickEnable = 0;
    int32_t ownThread = 0; // "OnDifferentTrhead"
    int32_t modal = 0;
    int32_t mouseHoverEnable = 0;
    int32_t trackMouseEvent = 0;
    int32_t mouseWheelEnable = 0;
    int32_t resizeEnable = 0;
    int32_t nullCursor = 0;
    uint32_t style = 0;   // window style bits (window-style names found in "Style")
    uint32_t exStyle = 0; // extended window style bits ("ExStyle")
    bool operator==(const InterfaceProps&) const = default;
};

struct SwButtonProps { // 2
    int32_t timer = 0;
    bool operator==(const SwButtonProps&) const = default;
};

struct MultiStateProps { // 3
    int32_t timerRefresh = 0;
    int32_t motionTrackEnabled = 0;
    int32_t eventTime = 0;
    HitShape sensibleArea;
    // "HoverOffset": while the pointer is over the enabled view, the picture of state s is
    // the strip's cell s + hoverOffset when the strip has one; 0 for no hover picture.
    int32_t hoverOffset = 0;
    // "HoverAlpha": a colour plate (no picture) that is hidden is drawn in its colour at this
    // alpha while the pointer is over its rectangle: the faint tint of a row under the
    // pointer, beneath the row's other views. 0 for none.
    int32_t hoverAlpha = 0;
    bool operator==(const MultiStateProps&) const = default;
};

struct GridProps { // 4
    int32_t rowCount = 0;
    std::u16string leftIconsFile;
    int32_t leftIconsStates = 0;
    std::u16string rightIconsFile;
    int32_t rightIconsStates = 0;
    int32_t itemTextColor = 0;
    int32_t itemBackColor = 0;
    int32_t itemLineColor = 0;
    int32_t headerTextColor = 0;
    int32_t headerBackColor = 0;
    int32_t headerLineColor = 0;
    int32_t selTextColor = 0;
    int32_t selBackColor = 0;
    int32_t selLineColor = 0;
    FontSpec headerFont;
    FontSpec itemFont;
    bool operator==(const GridProps&) const = default;
};

struct TextLineProps { // 5
    int32_t textColor = 0;
    int32_t textAlpha = 0;
    std::u16string initText;
    int32_t format = 0;
    float fontSize = 0;
    std::u16string fontName;
    int32_t textStyle = 0;
    int32_t maxLength = 0;
    int32_t mirrored = 0;
    int32_t mirrorDelta = 0;
    uint8_t mirrorAlpha[2] = {0, 0};
    int32_t preferredWidth = 0;
    int32_t scrollTime = 0;
    int32_t scrollStep = 0;
    int32_t enableScroll = 0;
    int32_t truncateWithEllipsis = 0;
    int32_t multiLine = 0;
    int32_t renderingHint = 0;
    bool operator==(const TextLineProps&) const = default;
};

struct PrgBarProps {         // 6
    int32_t orientation = 0; // 1 vertical, 2 horizontal
    int32_t inverted = 0;
    double minValue = 0;
    double maxValue = 0;
    bool operator==(const PrgBarProps&) const = default;
};

struct MotionSliderProps { // 7
    plat::RectF motionAreaUp;
    plat::RectF motionAreaDown;
    plat::RectF motionAreaLeft;
    plat::RectF motionAreaRight;
    bool operator==(const MotionSliderProps&) const = default;
};

struct LayoutProps {       // 8
    int32_t direction = 0; // 0 horizontal, 1 vertical
    int32_t spacing = 0;   // 0 L, 1 R, 2 C, 3 H
    plat::RectF area;
    int32_t removeOnInvisible = 0;
    int32_t lastJustify = 0;
    int32_t preferredXSpace = 0;
    bool operator==(const LayoutProps&) const = default;
};

struct ToastProps { // 9
    int32_t durationTime = 0;
    int32_t fadeOutRate = 0;
    int32_t fadeInRate = 0;
    int32_t pressTimeToClose = 0;
    std::vector<int32_t> cxList; // its size is the description's cxCount
    std::u16string initText;
    bool operator==(const ToastProps&) const = default;
};

struct SliderProps {         // 10
    int32_t orientation = 0; // 1 vertical, 2 horizontal
    double minValue = 0;
    double maxValue = 0;
    double defaultValue = 0;
    double speedSteps[3] = {0, 0, 0};
    double step = 0;
    int32_t logScale = 0;
    plat::RectF slotArea;
    int32_t cursorSize[2] = {0, 0}; // width, height
    int32_t disableKeyDown = 0;
    HitShape sensibleArea;
    bool operator==(const SliderProps&) const = default;
};

struct KnobProps { // 11
    double minValue = 0;
    double maxValue = 0;
    double angleRange[2] = {0, 0}; // start, end in degrees
    double defaultValue = 0;
    double speedSteps[3] = {0, 0, 0};
    double step = 0;
    int32_t logScale = 0;
    int32_t cursorSize[2] = {0, 0};
    int32_t circularMoving = 0;
    int32_t moveAreaSize[2] = {0, 0};
    std::u16string cursorFile;
    plat::RectF slotArea;
    int32_t cursorStates = 0;
    bool operator==(const KnobProps&) const = default;
};

struct ListProps { // 12
    int32_t maxRows = 0;
    int32_t borderColor = 0;
    int32_t textColor = 0;
    int32_t selBackColor = 0;
    int32_t selTextColor = 0;
    int32_t format = 0;
    int32_t fontSize = 0;
    std::u16string fontName;
    bool operator==(const ListProps&) const = default;
};

struct LineProps { // 13
    int32_t width = 0;
    int32_t penStyle = 0;
    int32_t selectedColor = 0;
    uint8_t alpha = 0;
    int32_t shape = 0; // 0 straight, 1 piecewise, 2 spline
    double splineWidth = 0;
    bool operator==(const LineProps&) const = default;
};

struct ChartProps { // 15
    int32_t logAxisX = 0;
    float rangeXY[4] = {0, 0, 0, 0}; // as written, not converted to width and height
    bool operator==(const ChartProps&) const = default;
};

struct CtrlPointsProps { // 16
    int32_t pointCount = 0;
    int32_t enablePointSelection = 0;
    int32_t logAxisX = 0;
    double range[4] = {0, 0, 0, 0}; // as written
    int32_t selectedColor = 0;
    int32_t textColor = 0;
    uint8_t alpha = 0;
    int32_t markerSize[2] = {0, 0};
    int32_t fontSize = 0;
    std::u16string fontName;
    int32_t noChartObjPresent = 0;
    int32_t mouseMoveEnable = 0;
    int32_t offsetSensArea = 0;
    int32_t markerStyle = 0;
    int32_t selMarkerStyle = 0;
    bool operator==(const CtrlPointsProps&) const = default;
};

struct ComboboxProps { // 17
    plat::RectF labelArea;
    int32_t labelColor = 0;
    int32_t labelFormat = 0;
    int32_t labelFontSize = 0;
    std::u16string labelFontName;
    int32_t labelQuality = 0;
    int32_t listBackColor = 0;
    int32_t listTextColor = 0;
    int32_t listBorderColor = 0;
    int32_t listSelBackColor = 0;
    int32_t listSelTextColor = 0;
    std::u16string listFontName;
    int32_t listFontSize = 0;
    int32_t listQuality = 0;
    int32_t listFormat = 0;
    bool operator==(const ComboboxProps&) const = default;
};

struct EditboxProps { // 18
    int32_t format = 0;
    int32_t fontSize = 0;
    std::u16string fontName;
    int32_t quality = 0;
    int32_t password = 0;
    int32_t onlyDigit = 0;
    int32_t alwaysVisible = 0;
    int32_t maxLength = 0;
    bool operator==(const EditboxProps&) const = default;
};

struct MixerBlockProps { // 19
    int32_t blockCount = 0;
    std::vector<int32_t> blockPosY; // blockCount values
    int32_t leftPinCount = 0;
    int32_t rightPinCount = 0;
    int32_t pinLength = 0;
    int32_t pinRadius = 0;
    int32_t lineWidth = 0;
    int32_t blockHeight = 0;
    int32_t selectedColor = 0;
    uint8_t alpha = 0;
    bool operator==(const MixerBlockProps&) const = default;
};

struct TreeViewProps { // 20
    int32_t fontSize = 0;
    std::u16string fontName;
    int32_t quality = 0;
    int32_t itemHeight = 0;
    std::u16string listFile;
    int32_t textColor = 0;
    int32_t lineColor = 0;
    bool operator==(const TreeViewProps&) const = default;
};

// The type's block, or monostate for a type without one (14, 21).
using ElementProps = std::variant<std::monostate, InterfaceProps, SwButtonProps, MultiStateProps, GridProps,
                                  TextLineProps, PrgBarProps, MotionSliderProps, LayoutProps, ToastProps,
                                  SliderProps, KnobProps, ListProps, LineProps, ChartProps, CtrlPointsProps,
                                  ComboboxProps, EditboxProps, MixerBlockProps, TreeViewProps>;

struct GuiElement;
// The node of the description's lists is the element record itself: a list is a
// std::vector of them, in document order.
using GuiElementNode = GuiElement;

struct GuiElement {
    int32_t type = kElementNone;
    int32_t id = -1;
    int32_t parentId = -1; // -1 for a frame
    std::u16string name;
    std::u16string fileName; // resolved: see DescriptionOptions::imagePack
    std::u16string description;
    int32_t visible = 0;
    int32_t enabled = 0;
    int32_t transparent = 0;
    int32_t dblClickEnable = 0;
    int32_t mousePressEvent = 0;
    int32_t mouseUnpressEvent = 0;
    int32_t stateCount = 0;
    int32_t initState = 0;
    int32_t backColor = -1; // colour reference (red in the low byte), -1 for none
    int32_t backAlpha = 0;
    plat::RectF rect; // design-size pixels; all 0 when layout is not -1
    int32_t layout = -1;
    ElementProps props;
    int32_t propsSize = 0; // sizeof the block, 0 without one
    // Child elements in document order. hasChildList tells the description's "no child
    // list" (the XML element had no child node at all) from an empty one.
    std::vector<GuiElementNode> children;
    bool hasChildList = false;
    // Where the element starts in the document (1-based line), for reports.
    int32_t line = 0;

    // The block when it is of type P, else null.
    template <typename P> const P* Props() const { return std::get_if<P>(&props); }
    template <typename P> P* Props() { return std::get_if<P>(&props); }

    bool operator==(const GuiElement&) const = default;
};

// Depth-first search (an element, then its children, then its next sibling) of list
// for the first element with that id; null when there is none. With deep false only
// the list itself is searched.
const GuiElementNode* FindElement(const std::vector<GuiElementNode>& list, int32_t id, bool deep = true);
GuiElementNode* FindElement(std::vector<GuiElementNode>& list, int32_t id, bool deep = true);

} // namespace toolkit
