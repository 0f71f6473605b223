/*
 * Checks the packet format, the cutting of messages, the error byte table and the receive queue
 * against fixed values, with no session or simulated unit involved. SliceMessage decides which
 * bytes and which index go into a packet, BuildPacket frames them, and ParseHeader with PayloadSum
 * reads them back. The expected bytes are written out by hand, so a change that alters building
 * and parsing alike still fails here.
 */
#include "device/link_packet.h"
#include "device/link_status.h"
#include "device/message_queue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace device;

namespace {

std::vector<uint8_t> Bytes(const std::array<uint8_t, kFramedSize>& a) {
    return {a.begin(), a.end()};
}

} // namespace

// After a leading 0x00 come five header bytes, the last of them a check over the header, then the
// payload and its sum. The sum of a one-byte payload is that byte, which is why F2, and below E4,
// appears twice. The rest of the block is filled with 0xFF.
TEST(LinkPacket, SingleRequestMatchesWorkedExample) {
    const uint8_t op = 0xF2;
    auto block = Bytes(BuildPacket(kUnitAddress, kPcAddress, &op, 1, 0, true));
    std::vector<uint8_t> expected{0x00, 0x48, 0x5A, 0x00, 0x00, 0x38, 0xF2, 0xF2};
    expected.resize(kFramedSize, 0xFF);
    EXPECT_EQ(block, expected);

    const uint8_t next = kNextPacket;
    auto control = Bytes(BuildPacket(kUnitAddress, kPcAddress, &next, 1, 0, true));
    EXPECT_EQ(std::vector<uint8_t>(control.begin(), control.begin() + 8),
              (std::vector<uint8_t>{0x00, 0x48, 0x5A, 0x00, 0x00, 0x38, 0xE4, 0xE4}));
}

TEST(LinkPacket, HeaderRoundTripsIndexLengthAndFlag) {
    std::vector<uint8_t> payload(58);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        size_t length;
        uint32_t index;
        bool first;
    };
    // Index 1023 and 8191 do not fit in one byte, so an index cut to eight bits would fail.
    for (Case c : {Case{1, 0, true}, Case{58, 1, false}, Case{42, 5, true}, Case{17, 1023, false},
                   Case{3, 8191, true}}) {
        auto block = BuildPacket(0x5A, 0x48, payload.data(), c.length, c.index, c.first);
        // The header starts behind the leading 0x00 byte, hence the + 1 here and in the offsets
        // below.
        PacketHeader h = ParseHeader(block.data() + 1);
        EXPECT_EQ(h.destination, 0x5A);
        EXPECT_EQ(h.source, 0x48);
        EXPECT_EQ(h.length, c.length);
        EXPECT_EQ(h.index, c.index);
        EXPECT_EQ(h.first, c.first);
        EXPECT_TRUE(h.checkOk);
        // The sum directly follows the payload: at index 7 for one byte, at index 64 for a full
        // 58.
        EXPECT_EQ(block[1 + 5 + c.length], PayloadSum(payload.data(), c.length));
        for (size_t i = 1 + 6 + c.length; i < kFramedSize; ++i)
            ASSERT_EQ(block[i], 0xFF) << "byte " << i;
        // Any changed header bit is caught by the check (or changes a field).
        block[1 + 3] ^= 0x01;
        EXPECT_FALSE(ParseHeader(block.data() + 1).checkOk);
    }
}

TEST(LinkPacket, MessagesAreCutWithTheRemainderFirst) {
    struct Case {
        size_t length;
        std::vector<PacketSlice> slices;
    };
    // A packet carries at most 58 bytes and the index counts down to 0 for the last one. 300 bytes
    // are 5 * 58 + 10, so the 10 go first with index 5. An exact multiple such as 58 has no short
    // packet in front.
    const std::vector<Case> cases{
        {1, {{0, 1, 0}}},
        {58, {{0, 58, 0}}},
        {59, {{0, 1, 1}, {1, 58, 0}}},
        {100, {{0, 42, 1}, {42, 58, 0}}},
        {300, {{0, 10, 5}, {10, 58, 4}, {68, 58, 3}, {126, 58, 2}, {184, 58, 1}, {242, 58, 0}}},
    };
    for (const auto& c : cases) {
        auto slices = SliceMessage(c.length);
        ASSERT_EQ(slices.size(), c.slices.size()) << c.length;
        for (size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i].offset, c.slices[i].offset) << c.length << " #" << i;
            EXPECT_EQ(slices[i].length, c.slices[i].length) << c.length << " #" << i;
            EXPECT_EQ(slices[i].index, c.slices[i].index) << c.length << " #" << i;
        }
    }
}

TEST(LinkPacket, ErrorBytesMapToResultCodes) {
    // The last two are ordinary reply bytes, not error bytes, and give 0.
    const std::vector<std::pair<uint8_t, int>> table{{0x5F, 39}, {0x7F, 3},  {0x5E, 40}, {0x7E, 41},
                                                     {0x7D, 4},  {0x7C, 42}, {0x41, 0},  {0x62, 0}};
    for (auto [byte, code] : table)
        EXPECT_EQ(ErrorByteStatus(byte), code) << std::hex << int(byte);
}

TEST(MessageQueue, ReceiveReadsAcrossBlocksInOrder) {
    MessageQueue q;
    std::vector<uint8_t> a(65, 0xAA), b(65, 0xBB);
    EXPECT_EQ(q.Put(a.data(), a.size(), 0, 5, kLinkTcp), 1u);
    uint8_t buf[513];
    EXPECT_EQ(q.Take(buf, sizeof buf), 65u);
    EXPECT_EQ(q.Count(), 0u);

    q.Put(a.data(), a.size(), 0, 5, kLinkTcp);
    q.Put(b.data(), b.size(), 0, 5, kLinkTcp);
    EXPECT_EQ(q.Take(buf, 10), 10u); // a block stays until all its bytes are taken
    EXPECT_EQ(q.Count(), 2u);
    // The 55 bytes left of the first block and all 65 of the second: one call crosses the block
    // border and returns less than the buffer could hold.
    EXPECT_EQ(q.Take(buf + 10, sizeof buf - 10), 120u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 65), a);
    EXPECT_EQ(std::vector<uint8_t>(buf + 65, buf + 130), b);
    EXPECT_EQ(q.Count(), 0u);
}
