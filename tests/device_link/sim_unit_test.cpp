#include "device/link_packet.h"
#include "device/wifi_module.h"
#include "tests/sim/unit/sim_unit.h"

#include <gtest/gtest.h>

using namespace device;

namespace {

std::vector<uint8_t> Framed(const std::vector<uint8_t>& payload, uint32_t index, bool first) {
    auto block = BuildPacket(kUnitAddress, kPcAddress, payload.data(), payload.size(), index, first);
    return {block.begin(), block.end()};
}

// The stream side of the simulated unit takes blocks in any split and finds commands again
// after bytes it cannot place.
TEST(SimUnitStream, ReassemblesSplitBlocksAndLetters) {
    sim::SimUnit unit;
    std::vector<uint8_t> stream{0x33}; // noise before the first block
    auto f2 = Framed({0xF2}, 0, true);
    stream.insert(stream.end(), f2.begin(), f2.end());
    std::vector<uint8_t> piece(300, 0x01);
    auto w = WifiFirmwareBlockRequest(true, 0, piece.data(), 300);
    stream.insert(stream.end(), w.begin(), w.end());
    auto z = WifiRequest('Z');
    stream.insert(stream.end(), z.begin(), z.end());

    std::vector<std::vector<uint8_t>> out;
    for (uint8_t b : stream)
        for (auto& block : unit.Feed(&b, 1))
            out.push_back(block);

    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].size(), 6u + 33u); // exact packet: header, payload, sum
    EXPECT_EQ(out[0][5], 0x62);
    EXPECT_EQ(out[1], (std::vector<uint8_t>{0x61, 0x16}));
    EXPECT_EQ(out[2], (std::vector<uint8_t>{0x61, 0x16}));
    auto requests = unit.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].size(), 308u);
}

TEST(SimUnitStream, DamagedOrForeignPacketsAreIgnored) {
    sim::SimUnit unit;
    auto bad = Framed({0xF2}, 0, true);
    bad[6] ^= 0x01; // payload no longer matches its sum
    EXPECT_TRUE(unit.Feed(bad.data(), bad.size()).empty());
    auto foreign = BuildPacket(0x47, kPcAddress, std::vector<uint8_t>{0xF2}.data(), 1, 0, true);
    EXPECT_TRUE(unit.Feed(foreign.data(), foreign.size()).empty());
    // Control bytes outside a reply are no commands.
    auto next = Framed({kNextPacket}, 0, true);
    EXPECT_TRUE(unit.Feed(next.data(), next.size()).empty());
    EXPECT_TRUE(unit.Requests().empty());
    // An unknown opcode gets the microcontroller's error byte.
    auto unknown = Framed({0x01}, 0, true);
    auto out = unit.Feed(unknown.data(), unknown.size());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0][5], 0x7F);
}

} // namespace
