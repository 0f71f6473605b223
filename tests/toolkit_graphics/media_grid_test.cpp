// The media grid view on the headless display: rows set by command 6, the play time text,
// the parts a click reports, and payloads that do not hold what they claim.

#include "tests/toolkit_graphics/graphics_fixture.h"

#include <cstring>

#include "toolkit/views/media_grid_object.h"

using namespace toolkit;
using namespace gfxtest;
using testgui::Log;
using testgui::Texts;

namespace {

// Four rows of 25 pixels at (20, 20) .. (320, 120); row 0 is the header.
const char* kGrid = R"(<quentaHD Size="1020,600">
  <Interface ID="1" lPxPos="0" tPxPos="0" rPxPos="400" bPxPos="300" BackColRGB="0,0,0">
    <grid ID="60" lPxPos="20" tPxPos="20" rPxPos="320" bPxPos="120" NRow="4" ItemFont="Arial,12,0"
        HeaderFont="Arial,12,1" ItemBackColor="38,38,38" ItemTextColor="232,232,232"/>
    <grid ID="61" lPxPos="20" tPxPos="150" rPxPos="320" bPxPos="175" NRow="1" HeaderFont="Arial,12,1"/>
  </Interface>
</quentaHD>)";

// Lays out a row command as the grid reads it: a fixed head, the UTF-16 text and one zero unit. A
// claimedLength of 0 or more replaces the true length in the head without changing the bytes that
// follow, which is how a test makes a payload that lies about its size.
std::vector<uint8_t> RowPayload(int32_t index, std::u16string_view text, int32_t valueA, int32_t valueB,
                                int32_t playTime, int32_t claimedLength = -1) {
    // The initialisers are positional, so they must follow the member order of GridRowFields;
    // valueB comes before valueA there. Swapping them would still compile, but would swap the
    // values a click reports.
    GridRowFields f{nullptr, -1,     -1,         0,          playTime,
                    valueB,  valueA, 0xFF262626, 0xFFE8E8E8, MediaGridObject::kNone};
    GridRowHead head{};
    // The fields are copied as raw bytes, so head.row must be at least as large as GridRowFields.
    std::memcpy(head.row, &f, sizeof f);
    head.redraw = 1;
    head.rowIndex = index;
    // Counted in UTF-16 units, not bytes: "ab" gives 2 although it takes 4 bytes.
    head.textLength = claimedLength >= 0 ? claimedLength : static_cast<int32_t>(text.size());
    std::vector<uint8_t> bytes(sizeof head + text.size() * 2 + 2, 0);
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + sizeof head, text.data(), text.size() * 2);
    return bytes;
}

} // namespace

TEST(MediaGrid, PlayTimesReadAsHoursAndMinutesOrMinutesAndSeconds) {
    // The input is in milliseconds: 3723000 is 1 h 2 min 3 s, and the seconds are dropped once
    // there is an hour to show.
    EXPECT_EQ(MediaGridObject::PlayTimeText(3723000), "01h:02m");
    EXPECT_EQ(MediaGridObject::PlayTimeText(125000), "02m:05s");
    // 61 hours is 219600000 ms, which still fits 32 bits; 61 modulo 60 leaves 1.
    EXPECT_EQ(MediaGridObject::PlayTimeText(61 * 3600000), "01h:00m") << "hours wrap at 60";
    EXPECT_EQ(MediaGridObject::PlayTimeText(0), "00m:00s");
}

TEST(MediaGrid, RowsAreSetDrawnAndReportTheirPartWhenClicked) {
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    GraphicsGui gui(kGrid);
    ASSERT_EQ(gui.status, 0);
    auto* grid = gui.Find<MediaGridObject>(60);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetRowCount(), 4);

    std::vector<uint8_t> row = RowPayload(1, u"Track one", 7, 9, 125000);
    // The command returns 1 for an accepted row. The checks below depend on that, so a refusal
    // ends the test here.
    ASSERT_EQ(gui.host->SendCommand(60, kElementGrid, GUI_SET_GRID_CELL, row.data(),
                                    static_cast<int32_t>(row.size())),
              1);
    EXPECT_EQ(grid->GetRow(1).text, u"Track one");
    const GridRow& r = grid->GetRow(1);
    // The grid's left edge at 20 plus 3.
    EXPECT_FLOAT_EQ(r.textRect.x, 23.0f) << "no icon: the text starts 3 pixels in";
    EXPECT_LT(r.textRect.Right(), 320.0f - 40) << "it ends before the play time";
    // Row 2 begins at 20 + 2 x 25 = 70, so this is its topmost pixel line, just below the row that
    // was set.
    EXPECT_TRUE(PixelIs(gui.Buffer(), 100, 70, 0xFF262626)) << "row 2 keeps the item back colour";
    // The rectangle is exactly row 1, y 45 up to but not including 70. The number of text pixels
    // depends on the font, so only a lower bound is checked.
    EXPECT_GT(CountNear(gui.Buffer(), plat::Rect{20, 45, 320, 70}, 0xFFE8E8E8, 60), 30) << "text drawn";

    Log().Clear();
    // The clicks go straight to the view, without the host's mouse path, in frame coordinates. A
    // row follows from y: (57 - 20) / 25 gives row 1 and (82 - 20) / 25 gives row 2.
    grid->OnLButtonDown(60, 57, 1);  // the text of row 1
    grid->OnLButtonDown(300, 57, 1); // the play time: neither icon nor text
    grid->OnLButtonDown(60, 82, 1);  // row 2 has no text
    grid->OnLButtonDown(60, 10, 1);  // above the grid
    grid->OnLButtonDown(60, 130, 1); // below it
    // Five clicks give two events. The middle values are valueA and valueB of the row, and the
    // last one is 1 on the text and 0 beside it. An empty row and points outside the grid report
    // nothing.
    EXPECT_EQ(Texts(Log().Take(), {"host.OnGridCell"}),
              (std::vector<std::string>{"host.OnGridCell#60(1,7,9,1)", "host.OnGridCell#60(1,7,9,0)"}));

    // A one-row grid has only its header: a click there reports item flag 0.
    auto* single = gui.Find<MediaGridObject>(61);
    std::vector<uint8_t> header = RowPayload(0, u"Title", 1, 2, -1);
    gui.host->SendCommand(61, kElementGrid, GUI_SET_GRID_CELL, header.data(),
                          static_cast<int32_t>(header.size()));
    // y 160 lies in the only row, 150 .. 175. The event carries the header's own values 1 and 2.
    single->OnLButtonDown(60, 160, 1);
    EXPECT_EQ(Texts(Log().Take(), {"host.OnGridCell"}),
              (std::vector<std::string>{"host.OnGridCell#61(0,1,2,1)"}));
}

TEST(MediaGrid, RowCommandsWithBadIndexesOrShortTextsChangeNothing) {
    plat::headless::SetMonitors({plat::MonitorInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    GraphicsGui gui(kGrid);
    auto* grid = gui.Find<MediaGridObject>(60);
    // One below the range, the first index past the four rows, and one far beyond it.
    for (int32_t index : {-1, 4, 100}) {
        std::vector<uint8_t> row = RowPayload(index, u"x", 1, 1, -1);
        gui.host->SendCommand(60, kElementGrid, GUI_SET_GRID_CELL, row.data(),
                              static_cast<int32_t>(row.size()));
    }
    // A text length beyond the payload: refused rather than read past it.
    std::vector<uint8_t> lying = RowPayload(2, u"ab", 1, 1, -1, 5000);
    // The head claims 5000 units, or 10000 bytes, while only 6 bytes follow it.
    gui.host->SendCommand(60, kElementGrid, GUI_SET_GRID_CELL, lying.data(),
                          static_cast<int32_t>(lying.size()));
    // Looks at all four rows, so a refused command that wrote to a neighbouring row would show up
    // too.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FALSE(grid->GetRow(i).hasText) << i;
}
