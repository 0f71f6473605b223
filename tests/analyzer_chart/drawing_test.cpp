// Pixel probes of the data drawing and painting on the back picture.

#include <gtest/gtest.h>

#include "tests/analyzer_chart/chart_fixture.h"

using namespace analyzer;
using charttest::ChartTest;
using charttest::Rgb;

TEST_F(ChartTest, DemoPicture) {
    ChartWindow& c = Make(640, 400);
    charttest::BuildDemoChart(c);
    c.backDC.WritePng(std::string(QHD_BIN_DIR) + "/../tests/chart_demo.png");
}
