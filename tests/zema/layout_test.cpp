// Sizes and offsets of the engine's records. Records that stay inside the process and carry
// real addresses have the widths of this build; the comments give the 32-bit originals.

#include <gtest/gtest.h>

#include <cstddef>

#include "zema/logdbg.h"
#include "zema/stationmap.h"
#include "zema/zebinding.h"
#include "zema/zemessages.h"
#include "zema/zemodule.h"
#include "zema/zemoduleutility.h"

// None of the expected numbers here contains a pointer width, so they must hold in 32-bit and
// 64-bit builds alike.
TEST(Layout, AddressesAndSharedRecords) {
    EXPECT_EQ(sizeof(ZeModuleId), 16u);
    EXPECT_EQ(offsetof(ZeModuleId, station), 8u);
    // A ZetsId is an 8-byte part followed by a 16-byte ZeModuleId at offset 8, which gives 24.
    EXPECT_EQ(sizeof(ZetsId), 24u);
    EXPECT_EQ(offsetof(ZetsId, manager), 8u);
    EXPECT_EQ(sizeof(ConnectionHandle), 24u);
    EXPECT_EQ(offsetof(ConnectionHandle, connectionId), 16u);
    EXPECT_EQ(sizeof(ZetsInfo), 40u);
    EXPECT_EQ(offsetof(ZetsInfo, user1), 8u);
    EXPECT_EQ(offsetof(ZetsInfo, user2), 16u);
    EXPECT_EQ(offsetof(ZetsInfo, inputs), 24u);
    EXPECT_EQ(offsetof(ZetsInfo, outputs), 28u);
    // path and name start four bytes apart and the record ends at 40, so neither can hold a 64-bit
    // address.
    EXPECT_EQ(offsetof(ZetsInfo, path), 32u);
    EXPECT_EQ(offsetof(ZetsInfo, name), 36u);
    EXPECT_EQ(endpoint::kSize, 40u);
    EXPECT_EQ(endpoint::kZets, 8u);
    EXPECT_EQ(endpoint::kStreamerMask, 32u);
    EXPECT_EQ(kConnectionInfoSize, 104u);
    EXPECT_EQ(station_list_entry::kSize, 16u);
    EXPECT_EQ(registration::kSubjectData, 32u);
    EXPECT_EQ(registration::kListener, 16u);
    // The value starts at 72 of 80 bytes, which leaves 8 bytes, the width of one double.
    EXPECT_EQ(parameter_changed::kSize, 80u);
    EXPECT_EQ(parameter_changed::kValue, 72u);
    EXPECT_EQ(kRtWatchInfoSize, 304u);
}

TEST(Layout, ModuleRecords) {
    EXPECT_EQ(sizeof(ZeModuleInfo), 52u);
    EXPECT_EQ(offsetof(ZeModuleInfo, reserved0), 32u);
    EXPECT_EQ(offsetof(ZeModuleInfo, kind), 36u);
    EXPECT_EQ(offsetof(ZeModuleInfo, windowFlags), 40u);
    EXPECT_EQ(offsetof(ZeModuleInfo, reserved1), 44u);
    // The tail adds up without gaps: 4 reserved bytes at 520, 52 bytes of info from 524 to 576, 16
    // bytes of id to 592. Lists are walked in steps of 592, so a change here moves each entry
    // after the first.
    EXPECT_EQ(sizeof(ZeModuleListEntry), 592u);
    EXPECT_EQ(offsetof(ZeModuleListEntry, reserved), 520u);
    EXPECT_EQ(offsetof(ZeModuleListEntry, info), 524u);
    EXPECT_EQ(offsetof(ZeModuleListEntry, id), 576u);
    // 32 bytes with 32-bit pointers: entry, manager, module id, station id, value A, value B.
    EXPECT_EQ(offsetof(ZeModuleLoadRecord, entry), 0u);
    // With 8-byte pointers the fields fall at 8, 16, 24 and 32 and the record takes 40 bytes.
    EXPECT_EQ(offsetof(ZeModuleLoadRecord, manager), sizeof(void*));
    EXPECT_EQ(offsetof(ZeModuleLoadRecord, moduleId), 2 * sizeof(void*));
    EXPECT_EQ(offsetof(ZeModuleLoadRecord, stationId), 2 * sizeof(void*) + 8);
    EXPECT_EQ(offsetof(ZeModuleLoadRecord, valueA), 2 * sizeof(void*) + 16);
    EXPECT_EQ(sizeof(ZeModuleLoadRecord), 2 * sizeof(void*) + 24);
    // 8 bytes with 32-bit pointers.
    EXPECT_EQ(offsetof(ZeStartInfo, callback), sizeof(void*));
    // The start info holds a pointer, so this request grows with the build: 592 + 8 = 600 bytes
    // with 32-bit pointers, more with 64-bit ones.
    EXPECT_EQ(kAddHostModuleRequestSize, 592 + sizeof(ZeStartInfo));
}

TEST(Layout, MessageHeaderAndRoutingBlock) {
    // 20 bytes with a 32-bit payload pointer.
    EXPECT_EQ(offsetof(ZeMessageHeader, kind), 0u);
    // The bytes between kind and offset 4 are a member of their own, which is why positional
    // initialisers of this header pass an empty pair of braces in second place.
    EXPECT_EQ(offsetof(ZeMessageHeader, requestId), 4u);
    EXPECT_EQ(offsetof(ZeMessageHeader, size), 8u);
    EXPECT_EQ(offsetof(ZeMessageHeader, code), 12u);
    EXPECT_EQ(offsetof(ZeMessageHeader, payload), 16u);
    EXPECT_EQ(sizeof(ZeMessageHeader), 16 + sizeof(void*));

    // Each argument is a different number, so two swapped fields would show. The flag takes offset
    // 0, and the three 16-byte module ids follow from offset 8: 8 + 3 * 16 = 56.
    uint8_t p[56] = {};
    WriteRouting(p, 1, {2, 0x11}, {3, 0x22}, {4, 0x33});
    EXPECT_EQ(GetU32(p, 0), 1u);
    EXPECT_EQ(GetU64(p, 8), 2u);
    EXPECT_EQ(GetU64(p, 16), 0x11u);
    EXPECT_EQ(GetU64(p, 24), 3u);
    EXPECT_EQ(GetU64(p, 32), 0x22u);
    EXPECT_EQ(GetU64(p, 40), 4u);
    EXPECT_EQ(GetU64(p, 48), 0x33u);
    EXPECT_EQ(routing::kSize, 56u);
}

TEST(Layout, SameModuleIgnoresTheHighHalfOfTheModuleId) {
    // The low 32 bits of 0xFFFF000000000002 are 2, so it matches module 2 on station 7. The next
    // two checks show that the station and the low half still count.
    EXPECT_TRUE(SameModule({0xFFFF000000000002ull, 7}, {2, 7}));
    EXPECT_FALSE(SameModule({2, 7}, {2, 8}));
    EXPECT_FALSE(SameModule({2, 7}, {3, 7}));
}

TEST(Layout, SlotsResolveInTheirOwnBlock) {
    uint8_t block[32] = {};
    // Zero marks an empty slot, so the result is null and not the start of the block. Callers have
    // to expect null.
    EXPECT_EQ(SlotData(block, 4), nullptr);
    RepointSlot(block, 4, 16);
    EXPECT_EQ(GetU32(block, 4), 0u); // an empty slot stays empty
    // Any nonzero value tells RepointSlot that data exists; the value itself is replaced, so an
    // address from elsewhere is never followed.
    SetU32(block, 4, 0xDEADBEEF);    // whatever the sender's copy held
    RepointSlot(block, 4, 16);
    EXPECT_EQ(SlotData(block, 4), block + 16);
}

TEST(Layout, ZarazStreamerBinding) {
    // 192 bytes with 32-bit pointers: +88 six graph callbacks, +112 context, +116 phase,
    // +120 seventeen streamer entries with the streamer id at +176, +188 reserved.
    EXPECT_EQ(offsetof(ZarazStreamerBinding, streamer), 56u);
    EXPECT_EQ(offsetof(ZarazStreamerBinding, graphManager), 72u);
    EXPECT_EQ(offsetof(ZarazStreamerBinding, zaraz), 88u);
    EXPECT_EQ(offsetof(ZarazStreamerBinding, context), 88 + 6 * sizeof(void*));
    EXPECT_EQ(offsetof(ZarazStreamerBinding, phase), 88 + 7 * sizeof(void*));
    EXPECT_EQ(offsetof(StreamerCallbacks, streamerId), 14 * sizeof(void*));
    EXPECT_EQ(offsetof(StreamerCallbacks, GetSampleFormat), 16 * sizeof(void*));
    // With 8-byte pointers, eight pointer-wide places after offset 88 reach 152, seventeen
    // streamer entries reach 288, and the reserved field with its padding ends at 296. With 4-byte
    // pointers the same steps give 120, 188 and 192.
    EXPECT_EQ(sizeof(ZarazStreamerBinding), sizeof(void*) == 8 ? 296u : 192u);
    // This request size depends on the pointer width, so it is checked here and has no row in the
    // fixed table of the ActionTable test.
    EXPECT_EQ(FindAction(ACT_ADD_ZARAZ_TO_STREAMER)->requestSize, sizeof(ZarazStreamerBinding));
}

TEST(Layout, StationRegistry) {
    // 128 slots of 152 bytes make 19456, so 12 bytes of the map lie outside the slots.
    EXPECT_EQ(StationMapSize(128), 19468u);
    EXPECT_EQ(sizeof(StationSlot), 152u);
    EXPECT_EQ(offsetof(StationSlot, id), 8u);
    EXPECT_EQ(offsetof(StationSlot, address), 16u);
    EXPECT_EQ(offsetof(StationSlot, port), 20u);
    EXPECT_EQ(offsetof(StationSlot, discoverer), 24u);
    EXPECT_EQ(offsetof(StationSlot, window), 28u);
    EXPECT_EQ(offsetof(StationSlot, name), 40u);
    EXPECT_EQ(offsetof(StationSlot, addressKnown), 140u);
    EXPECT_EQ(offsetof(StationSlot, reserved3), 144u);
}

// The action table as the message catalogue gives it: request size, answer size, answer code.
TEST(Layout, ActionTable) {
    struct Row {
        uint32_t code, request, answer, answerCode;
    };
    // The answer code can differ from the request code: 20 is answered as 22, 21 as 23 and 30 as
    // 29. An answer size and code of 0 mark an action that gets no answer.
    const Row rows[] = {
        {1, 600, 88, 1},    {2, 96, 88, 2},       {3, 152, 184, 3},   {4, 136, 144, 4},   {5, 128, 88, 5},
        {6, 72, 64, 6},     {7, 88, 128, 7},      {8, 112, 96, 8},    {9, 104, 104, 9},   {12, 56, 64, 12},
        {18, 96, 80, 18},   {19, 72, 96, 19},     {20, 72, 72, 22},   {21, 80, 72, 23},   {22, 64, 72, 22},
        {23, 72, 72, 23},   {26, 96, 104, 26},    {28, 120, 168, 28}, {29, 64, 72, 29},   {30, 64, 72, 29},
        {31, 72, 80, 31},   {32, 64, 72, 32},     {34, 64, 72, 34},   {36, 80, 72, 36},   {40, 592, 600, 40},
        {41, 56, 64, 41},   {45, 72, 72, 45},     {70, 88, 400, 70},  {71, 80, 72, 71},   {72, 96, 96, 72},
        {384, 64, 72, 384}, {385, 88, 96, 385},   {386, 88, 64, 386}, {387, 88, 64, 387}, {515, 56, 72, 515},
        {2048, 600, 0, 0},  {2049, 2304, 0, 0},   {2050, 2304, 0, 0}, {2051, 2304, 0, 0}, {2052, 2304, 0, 0},
        {2053, 2304, 0, 0}, {4096, 64, 80, 4096}, {8192, 64, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        const ActionInfo* a = FindAction(r.code);
        // The next lines dereference the entry, so a missing code must end the test here.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->requestSize, r.request);
        EXPECT_EQ(a->answerSize, r.answer);
        EXPECT_EQ(a->answerCode, r.answerCode);
    }
    EXPECT_EQ(FindAction(ACT_ADD_HOST_MODULE)->answerSize, 600u);
    EXPECT_EQ(AnswerCodeFor(ACT_STOP_STREAMING), 29u);
    // Code 13 lies in the gap between 12 and 18. An unlisted code gives null, which callers must
    // check before reading sizes.
    EXPECT_EQ(FindAction(13), nullptr);
}

TEST(Layout, NotificationMinimumSizes) {
    // Notification codes have their own number space: 2048 needs 120 bytes here but is a 600-byte
    // request in the action table. The sizes are lower bounds; 1038 passes with 40, while the
    // event module_test receives for it has 112.
    const std::pair<uint32_t, uint32_t> rows[] = {
        {1040, 80},  {2048, 120}, {2049, 120}, {2050, 128}, {2051, 160}, {2052, 160}, {2053, 88}, {2054, 216},
        {2056, 384}, {2057, 392}, {2058, 88},  {2059, 152}, {2060, 88},  {2061, 96},  {1038, 40}, {2062, 40},
    };
    for (auto [code, size] : rows)
        EXPECT_EQ(MinNotificationSize(code), size) << code;
}

TEST(Layout, MessageNames) {
    EXPECT_EQ(GetMessageName(1, 12), "ACTION | ACT_GETUIMODULE");
    EXPECT_EQ(GetMessageName(3, 41), "ANSWER | ACT_REMOVE_ZEMODULE");
    // A code without a name leaves the kind alone, although 9 does have a row in the action table.
    EXPECT_EQ(GetMessageName(1, 9), "ACTION");
    EXPECT_EQ(GetMessageName(2, 12), "PERMS");
    EXPECT_EQ(GetMessageName(4, 0x8081), "NOTIFY | STATION_DEATH");
    EXPECT_EQ(GetMessageName(4, 1038), "NOTIFY | NTF_ADD_ZEMODULE");
    EXPECT_EQ(GetMessageName(4, 2048), "NOTIFY");
    EXPECT_EQ(GetMessageName(0x104, 16), "NOTIFY | TEST_CONNECTION"); // only the low byte is the kind
    EXPECT_EQ(GetMessageName(9, 1), "unknown");
}
