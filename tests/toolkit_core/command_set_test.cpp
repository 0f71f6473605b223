// The command set: payload layouts at this build's widths, the checks the hub makes before
// a view reads a payload, and the copy the posted path makes.

#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/host/gui_command.h"

using namespace toolkit;

// Checks the plain functions a command passes through between its sender and a view, with no
// window or host involved. GetGuiPayloadLayout gives the smallest payload of a code,
// IsGuiCommandAcceptable turns a command down before its data is read, and IsGuiQuery and
// CanPostGuiCommand decide whether it may be queued. CopyGuiCommandForPost then detaches it from
// the sender's memory, and FreePostedGuiCommand ends the copy's life. Sizes are compared with
// literal numbers, so a change to a record's layout fails here.
TEST(CommandSet, PayloadSizesAreThoseOfThisBuild) {
    // Records without addresses keep the sizes the command table gives.
    EXPECT_EQ(sizeof(RefreshArgs), 12u);
    EXPECT_EQ(sizeof(TextLineHead), 44u);
    EXPECT_EQ(sizeof(GridRowHead), 116u);
    EXPECT_EQ(sizeof(LineRedrawArgs), 20u);
    EXPECT_EQ(sizeof(RangeArgs), 24u);
    EXPECT_EQ(sizeof(RectArgs), 16u);
    EXPECT_EQ(sizeof(ReadBackArgs), 12u);
    EXPECT_EQ(sizeof(RunModalArgs), 16u);
    EXPECT_EQ(sizeof(MouseArgs), 12u);
    EXPECT_EQ(sizeof(BackColorArgs), 8u);
    EXPECT_EQ(sizeof(NodeFiveArgs), 20u);
    EXPECT_EQ(sizeof(WindowArgs), 4u) << "window handles are 32-bit ids";
    // Records with addresses are laid out at native widths.
    EXPECT_EQ(sizeof(void*), 8u);
    EXPECT_EQ(sizeof(AddSeriesArgs), 40u);
    EXPECT_EQ(sizeof(SeriesDataArgs), 32u);
    EXPECT_EQ(sizeof(EditRequest), 104u);
    // The total size would not reveal members that changed places, so two offsets are fixed as
    // well; text starts at 96, which leaves 8 bytes up to the end at 104.
    EXPECT_EQ(offsetof(EditRequest, target), 80u);
    EXPECT_EQ(offsetof(EditRequest, text), 96u);
    EXPECT_EQ(sizeof(ViewSurfaceArgs), 8u);
    EXPECT_EQ(sizeof(NodeTextArgs), 24u);
    EXPECT_EQ(sizeof(PinPointArgs), 24u);

    EXPECT_EQ(GetGuiPayloadLayout(GUI_GET_VIEW_DC).minSize, 8);
    EXPECT_EQ(GetGuiPayloadLayout(GUI_SET_EDIT_LIMIT).minSize, 4);
    EXPECT_EQ(GetGuiPayloadLayout(5).minSize, 0) << "unassigned codes read nothing";
    // -1 marks a code outside the table, unlike the 0 of an unassigned code inside it: the cases
    // below accept code 9 without data but refuse 0 and 101.
    EXPECT_EQ(GetGuiPayloadLayout(0).minSize, -1);
    EXPECT_EQ(GetGuiPayloadLayout(101).minSize, -1);
}

// Several rows pair a size that just suffices with one slightly short of it, so an off-by-one
// limit shows. For GUI_SET_TEXT the limit is 46, the 44 bytes of TextLineHead plus one 2-byte
// terminator.
TEST(CommandSet, ShortPayloadsAreRefusedBeforeAnyViewReadsThem) {
    uint8_t buffer[256] = {};
    char16_t text[] = u"abc";
    struct Case {
        int32_t code;
        void* data;
        int32_t size;
        bool accepted;
    } cases[] = {
        {GUI_REFRESH, buffer, 8, true},  // the state word is optional
        {GUI_REFRESH, buffer, 7, false}, //
        {GUI_SET_STATE, buffer, 4, true},
        {GUI_SET_STATE, buffer, 3, false},
        {GUI_SET_STATE, nullptr, 4, false}, // a size without data
        {GUI_SET_PROGRESS, buffer, 4, false},
        {GUI_GET_RECT, buffer, 16, true},
        {GUI_GET_RECT, buffer, 12, false},
        {GUI_SET_SERIES_DATA, buffer, 16, false}, // the 32-bit size is short at this width
        {GUI_SET_SERIES_DATA, buffer, 32, true},
        {GUI_EDIT_OVER, buffer, 100, false},
        {GUI_GET_VIEW_DC, buffer, 4, false},
        {GUI_SET_TEXT, buffer, 46, true}, // header and terminator
        {GUI_SET_TEXT, buffer, 45, false},
        {GUI_SET_TEXT, text, 0, true}, // plain form: the text by pointer
        {GUI_SET_TEXT, nullptr, 0, false},
        {GUI_SET_GRID_CELL, buffer, 115, false},
        {GUI_INVALIDATE, nullptr, 0, true},
        {GUI_REMOVE_ALL_SERIES, nullptr, 0, true},
        {9, nullptr, 0, true}, // unassigned: nothing to read
        {0, nullptr, 0, false},
        {101, buffer, 4, false},
        {GUI_SET_STATE, buffer, -4, false},
    };
    for (const Case& c : cases) {
        // The first two fields are the same in each row, so only code, data and size can decide
        // the answer.
        GuiCommand cmd{1, 3, c.code, c.data, c.size};
        EXPECT_EQ(IsGuiCommandAcceptable(cmd), c.accepted) << "code " << c.code << " size " << c.size;
    }
}

TEST(CommandSet, QueriesAndAddressesCannotTakeThePostedPath) {
    // Both values are 4 bytes long, so for GUI_SELECT_POINT the payload's content, not its size,
    // makes the command a query.
    int32_t ask = kGuiAsk, select = 2;
    uint8_t buffer[64] = {};
    struct Case {
        int32_t code;
        void* data;
        int32_t size;
        bool query;
        bool postable;
    } cases[] = {
        {GUI_SET_STATE, buffer, 4, false, true},         {GUI_GET_RECT, buffer, 16, true, false},
        {GUI_READ_BACK, buffer, 12, true, false},        {GUI_HAS_FOCUS, buffer, 4, true, false},
        {GUI_RUN_MODAL, buffer, 16, true, false},        {GUI_SELECT_POINT, &ask, 4, true, false}, // -99 asks
        {GUI_SELECT_POINT, &select, 4, false, true},     {GUI_POINT_AT_CURSOR, &ask, 4, true, false},
        {GUI_SET_SERIES_DATA, buffer, 32, false, false}, // addresses of the caller's arrays
        {GUI_ADD_NODE, buffer, 24, false, false},        {GUI_SET_TEXT, buffer, 46, false, true},
    };
    for (const Case& c : cases) {
        GuiCommand cmd{1, 3, c.code, c.data, c.size};
        EXPECT_EQ(IsGuiQuery(cmd), c.query) << "code " << c.code;
        EXPECT_EQ(CanPostGuiCommand(cmd), c.postable) << "code " << c.code;
    }
}

TEST(CommandSet, ThePostedCopyOwnsItsPayloadAndATextPassedByPointer) {
    int32_t values[3] = {1, 0, 2};
    GuiCommand cmd{7, 3, GUI_REFRESH, values, sizeof values};
    GuiCommand* copy = CopyGuiCommandForPost(cmd);
    // Changed after the copy was made: the 2 still found in the copy proves that it holds its own
    // values.
    values[2] = 99;
    ASSERT_NE(copy->data, static_cast<void*>(values));
    EXPECT_EQ(copy->size, 12);
    EXPECT_EQ(static_cast<int32_t*>(copy->data)[2], 2);
    FreePostedGuiCommand(copy);

    char16_t text[] = u"hello";
    // With size 0 the length of the text has to come from its terminator.
    GuiCommand plain{7, 18, GUI_SET_TEXT, text, 0};
    copy = CopyGuiCommandForPost(plain);
    text[0] = u'J';
    ASSERT_NE(copy->data, nullptr);
    EXPECT_EQ(copy->size, 0) << "still the plain form";
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(copy->data)), u"hello");
    FreePostedGuiCommand(copy);

    // Without data the copy keeps a null pointer, and FreePostedGuiCommand has to accept such a
    // copy.
    GuiCommand none{7, 1, GUI_INVALIDATE, nullptr, 0};
    copy = CopyGuiCommandForPost(none);
    EXPECT_EQ(copy->data, nullptr);
    FreePostedGuiCommand(copy);
}
