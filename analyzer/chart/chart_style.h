#pragma once
// The style record a chart's creator fills and keeps alive for the chart's life. Colours
// are colour references (0x00BBGGRR); font sizes are points.

#include <cstdint>

namespace analyzer {

struct ChartFontSpec {
    int32_t size = 8;
    char face[256] = "Arial";
};

struct ChartStyle {
    uint32_t backgroundColour = 0;
    uint32_t plotColour = 0;
    uint32_t titleColour = 0;
    uint32_t axisTextColour = 0;
    uint32_t messageColour = 0;
    uint32_t frameColour = 0;
    int32_t frameWidth = 1;
    uint32_t gridColour = 0;
    ChartFontSpec titleFontSpec;
    ChartFontSpec tickFontSpec;
    ChartFontSpec axisTitleFontSpec;
    ChartFontSpec messageFontSpec;
};

// The program's dark chart look: quiet chrome, bright content.
ChartStyle DefaultChartStyle();

} // namespace analyzer
