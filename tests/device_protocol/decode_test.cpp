// Golden reply bytes of every read, fed to its decoder without a unit or a link: each field
// at its offset, on both sides of the build gates that move or drop fields.
#include "device/protocol/read_decode.h"
#include "model/crossover_design.h"
#include "model/setup/filter_link.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/input_eq.h"
#include "model/setup/memory_bank.h"
#include "model/setup/output_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace device;

namespace {

// Gains travel as linear factors, so 2.0 must decode to this value and 0.5 to its negative.
constexpr double kSixDb = 6.0205999; // 20 log10 2

// A reply of `length` bytes: the bytes given first, zeros after, fields put at their offsets.
class Golden {
public:
    // The resize fills up with zeros, so each field that a test does not set reads as zero.
    Golden(std::initializer_list<uint8_t> head, size_t length) : bytes_(head) { bytes_.resize(length, 0); }

    // The checked access throws for an offset outside the reply, so a wrong offset fails the test.
    // Returning the object lets the calls be chained.
    Golden& U8(size_t at, uint8_t v) {
        bytes_.at(at) = v;
        return *this;
    }
    // The low byte comes first. The value is made unsigned before the shift so that a negative
    // number gives its plain bit pattern.
    Golden& I32(size_t at, int32_t v) {
        for (size_t i = 0; i < 4; ++i)
            bytes_.at(at + i) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return *this;
    }
    // The bits of the float are copied unchanged: 0.5 is 0x3F000000 and is stored as 00 00 00 3F.
    Golden& F32(size_t at, float v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        return I32(at, static_cast<int32_t>(u));
    }
    // Four-byte floats from `at` on, one after the other.
    Golden& Floats(size_t at, std::initializer_list<float> values) {
        for (float v : values) {
            F32(at, v);
            at += 4;
        }
        return *this;
    }

    ReplyBytes View() const { return ReplyBytes(bytes_); }
    // The first `length` bytes: the reply of a build that sends fewer.
    std::vector<uint8_t> Cut(size_t length) const {
        // The smaller of both lengths is used, so a cut longer than the reply returns the whole
        // reply.
        return {bytes_.begin(),
                bytes_.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes_.size()))};
    }

private:
    std::vector<uint8_t> bytes_;
};

// ---- status and identity ----

TEST(DecodeStatus, DeviceStatusF2TakesTheFirmwareTypeFromTheReplysOwnBuild) {
    // Both rounds use the same bytes apart from the build, so only the build can change where the
    // type is read.
    for (uint16_t build : {230, 231}) {
        SCOPED_TRACE(build);
        // 0x6B sets bits 0, 1, 3, 5 and 6. Bits 1 to 3 hold 101, which is memory 5.
        Golden g({0x62, 0x6B}, 33); // boot loader, memory 5, bit 5, memory page
        // The version numbers are two bytes apart, from byte 2 on for the firmware and from byte
        // 10 on for the image. The build takes both of its bytes, low one first.
        g.U8(2, 3).U8(4, 1).U8(8, build & 0xFF).U8(9, build >> 8);
        g.U8(10, 1).U8(16, 7).U8(32, 3);
        const char serial[] = "QHD00000000042";
        // Only the 14 characters are copied, without a terminating zero, and byte 32 follows with
        // a nonzero value. The decoder has to end the string itself.
        for (size_t i = 0; i < 14; ++i)
            g.U8(18 + i, static_cast<uint8_t>(serial[i]));
        const DeviceStatusReply s = DecodeDeviceStatus(g.View());
        EXPECT_EQ(s.bootLoader, 1);
        EXPECT_EQ(s.currentMemory, 5);
        EXPECT_EQ(s.memoryPage, 1);
        EXPECT_EQ(s.version, (std::array<int, 4>{3, 1, 0, build}));
        EXPECT_EQ(s.imageVersion, (std::array<int, 4>{1, 0, 0, 7}));
        EXPECT_EQ(std::string(s.serial), serial);
        // From 231 the type is bit 5 of byte 1; before, byte 32.
        EXPECT_EQ(s.firmwareType, build >= 231 ? 2 : 3);
    }
}

TEST(DecodeStatus, OptionLevelF4) {
    // With byte 1 at 0 or 255 the level is 0. With 1 it is byte 2, where 0 counts as 1. With 2
    // only a zero in byte 2 is valid and gives 1; the other rows give -1.
    const struct {
        uint8_t b1, b2;
        int level;
    } cases[] = {{0, 5, 0}, {255, 0, 0}, {1, 0, 1}, {1, 3, 3}, {2, 0, 1}, {2, 5, -1}, {7, 0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(DecodeOptionLevel(Golden({0x73, c.b1, c.b2}, 31).View()), c.level)
            << int(c.b1) << "," << int(c.b2);
}

TEST(DecodeStatus, ChannelStatusD4ByBuildAndReplyLength) {
    Golden g({0x44}, 21);
    // The old status value is in the top three bits: 0xBD is 10111101, so they hold 101, which is
    // 5.
    g.U8(1, 0xBD);                    // flags 0, 2; auto commutation, flattener; old status value 5
    // Indicators start at the lowest bit of the first byte and go on in the second, so number 12
    // is bit 4 there. The bits above it carry other states.
    g.U8(2, 0x01).U8(3, 0x70);        // output A 0 and 12; delay compensation; flag 3
    g.U8(4, 0x02).U8(5, 0x90);        // output B 1 and 12; sensitivity 1
    g.U8(6, 0x04).U8(7, 0x28);        // input A 2, 11 and 13
    g.U8(8, 100).U8(11, 2).U8(12, 7); // level -10 dB; remote 2.7
    g.U8(13, 0x01).U8(14, 0x10);      // input B 0 and 12
    // The battery byte counts tenths of a volt.
    g.U8(15, 0x0B).U8(16, 125);       // status value 3; 12.5 V

    struct Case {
        unsigned build;
        size_t length;
        int statusValue;
        int inputB0;
        double battery;
    };
    // The status value comes from byte 1 at build 146, is left alone at 235 and comes from byte 15
    // at 236. The lengths are cut to match, and only the longest reply carries the battery
    // voltage.
    const Case cases[] = {
        {146, 13, 5, 0, 1.0}, {235, 15, 6, 1, 1.0}, {236, 16, 3, 1, 1.0}, {256, 21, 3, 1, 12.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        UnitStatusBlock s;
        // The presets differ from what the reply holds, so a field that a build does not send
        // keeps 6 or 1.0.
        s.statusValue = 6;
        s.batteryVoltage = 1.0;
        s.inputIndicatorB[0] = s.inputIndicatorB[5] = 1;
        std::array<int, 4> remote{};
        int present = 0;
        const auto bytes = g.Cut(c.length);
        DecodeChannelStatus(ReplyBytes(bytes), c.build, &s, &remote, &present);
        EXPECT_EQ(s.statusValue, c.statusValue);
        EXPECT_EQ(s.inputIndicatorB[0], c.inputB0);
        // This indicator was preset to 1 and must be cleared in every row, even at build 146,
        // whose reply has no bytes for the second input group.
        EXPECT_EQ(s.inputIndicatorB[5], 0);
        EXPECT_EQ(s.inputIndicatorB[12], c.build >= 147 ? 1 : 0);
        EXPECT_DOUBLE_EQ(s.batteryVoltage, c.battery);
        EXPECT_EQ((std::vector<int>(s.statusFlags, s.statusFlags + 5)), (std::vector<int>{1, 1, 1, 1, 0}));
        EXPECT_EQ(s.autoCommutationDone, 1);
        EXPECT_EQ(s.flattenerDone, 1);
        EXPECT_EQ(s.delayCompensationDone, 1);
        EXPECT_EQ(s.sensitivityDone1, 1);
        EXPECT_EQ(s.sensitivityDone2, 0);
        EXPECT_EQ(s.outputIndicatorA[0], 1);
        EXPECT_EQ(s.outputIndicatorA[12], 1);
        EXPECT_EQ(s.outputIndicatorA[1], 0);
        EXPECT_EQ(s.outputIndicatorB[1], 1);
        EXPECT_EQ(s.outputIndicatorB[12], 1);
        EXPECT_EQ(s.inputIndicatorA[2], 1);
        EXPECT_EQ(s.inputIndicatorA[11], 1);
        // Byte 7 is 0x28, bits 3 and 5, which are inputs 11 and 13. Number 12 between them must
        // stay off.
        EXPECT_EQ(s.inputIndicatorA[12], 0);
        EXPECT_EQ(s.inputIndicatorA[13], 1);
        EXPECT_DOUBLE_EQ(s.statusLevel, -10.0);
        EXPECT_EQ(remote, (std::array<int, 4>{2, 7, 0, 0}));
        EXPECT_EQ(present, 1);
    }
}

TEST(DecodeStatus, OneByteAnswersF1D3FCAndPowerDelayFE) {
    EXPECT_EQ(DecodeStoredFlag(Golden({0x6F, 0x01}, 2).View()), 1);
    // 0xFE has all bits but the lowest set, which shows that only bit 0 counts.
    EXPECT_EQ(DecodeStoredFlag(Golden({0x6F, 0xFE}, 2).View()), 0);
    // Only the low three bits are the source: 0x0E is 1110, and without its top bit it gives 6.
    EXPECT_EQ(DecodeActiveSource(Golden({0x43, 0x0E}, 2).View()), 6);
    EXPECT_EQ(DecodePowerOnHiLevel(Golden({0x6C, 0x01}, 2).View()), 1);
    int v1 = 0, v2 = 0;
    // Two numbers of two bytes follow each other, both with the low byte first.
    DecodePowerDelay(Golden({0x6E, 0x34, 0x12, 0x02, 0x03}, 5).View(), &v1, &v2);
    EXPECT_EQ(v1, 0x1234);
    EXPECT_EQ(v2, 0x0302);
}

TEST(DecodeStatus, MemoryTableFDPassThroughMemoryFrom236) {
    // 0xA5 enables memories 0, 2, 5 and 7. In 0x3B the low three bits give special memory 3, bit 3
    // its flag, and the upper half the pass-through memory 3. The last four bytes hold two sources
    // each, low half first, so 0x21 gives 1 and then 2.
    const Golden g({0x6D, 0xA5, 0x3B, 0x21, 0x43, 0x05, 0x76}, 7);
    for (unsigned build : {235u, 236u}) {
        SCOPED_TRACE(build);
        MemoryBank bank;
        // The preset 6 must survive at build 235, although the byte holds a 3.
        bank.passThroughMemory = 6;
        DecodeMemoryTable(g.View(), build, &bank);
        const int enabled[8] = {1, 0, 1, 0, 0, 1, 0, 1};
        const int sources[8] = {1, 2, 3, 4, 5, 0, 6, 7};
        for (int m = 0; m < 8; ++m) {
            EXPECT_EQ(bank.memories[m]->enabled, enabled[m]) << m;
            EXPECT_EQ(bank.memories[m]->source, sources[m]) << m;
        }
        EXPECT_EQ(bank.specialMemory, 3);
        EXPECT_EQ(bank.specialMemoryFlag, 1);
        EXPECT_EQ(bank.passThroughMemory, build >= 236 ? 3 : 6);
    }
}

// ---- sources and inputs ----

TEST(DecodeSources, SourceSettingsD2RoutesChannelCodes) {
    InputEq s0(0), s1(1), s2(2), s3(3);
    InputEq* sources[4] = {&s0, &s1, &s2, &s3};
    // Twelve inputs; sources 1 and 3 available. Codes 48 and 128 are outputs 1 and 5; 42 is none.
    Golden twelve({0x42, 0x01 | 0x08 | 0x40, 48, 128, 42}, 14);
    // The codes start at byte 2, so byte 13 belongs to the twelfth input. Code 176 is the last
    // output, 19.
    twelve.U8(13, 176);
    DecodeSourceSettings(twelve.View(), sources);
    EXPECT_EQ(s0.inputMode, 1);
    EXPECT_EQ(s0.inputCount, 12);
    EXPECT_EQ(s0.table12[0], 1);
    EXPECT_EQ(s0.table12[1], 5);
    // A code that names no output is stored as 255 and not skipped, so the later entries keep
    // their places.
    EXPECT_EQ(s0.table12[2], 255);
    EXPECT_EQ(s0.table12[11], 19);
    EXPECT_EQ(s1.available, 1);
    EXPECT_EQ(s2.available, 0);
    EXPECT_EQ(s3.available, 1);
    // Six inputs; source 2 available.
    DecodeSourceSettings(Golden({0x42, 0x10, 96, 40}, 14).View(), sources);
    // The codes now go to the table for six inputs, since bit 0 of byte 1 is clear. Availability
    // is written both ways, so source 1 falls back to 0.
    EXPECT_EQ(s0.inputCount, 6);
    EXPECT_EQ(s0.table6[0], 4);
    EXPECT_EQ(s0.table6[1], 0);
    EXPECT_EQ(s1.available, 0);
    EXPECT_EQ(s2.available, 1);
}

TEST(DecodeSources, InputConfigDDMovesItsBitsAt211And274) {
    // Input i uses bit i + 1 of each byte, because bit 0 of byte 1 is the configuration. So 0x0B
    // gives configuration 1 and inputs 0 and 2, 0x04 is input 1, 0x20 input 4 and 0x40 input 5.
    const Golden g({0x4D, 0x0B, 0x04, 0x20, 0x40}, 5);
    struct Case {
        unsigned build;
        int flagB1, flat1, flat4, longBlock5;
    };
    // Before 211 the flat bits are byte 2's; from 274 byte 4 carries the long-block bits.
    const Case cases[] = {{210, 0, 1, 0, 7}, {273, 1, 0, 1, 7}, {274, 1, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        InputRecord inputs[6];
        // The preset 7 shows whether the long-block flags were written at all. Below build 274
        // they have to stay.
        for (InputRecord& in : inputs)
            in.longBlockFlag = 7;
        int config = 0;
        DecodeInputConfig(g.View(), c.build, &config, inputs);
        EXPECT_EQ(config, 1);
        EXPECT_EQ(inputs[0].flagA, 1);
        EXPECT_EQ(inputs[1].flagA, 0);
        EXPECT_EQ(inputs[2].flagA, 1);
        EXPECT_EQ(inputs[1].flagB, c.flagB1);
        EXPECT_EQ(inputs[1].correctionFlat, c.flat1);
        EXPECT_EQ(inputs[4].correctionFlat, c.flat4);
        EXPECT_EQ(inputs[5].longBlockFlag, c.longBlock5);
        EXPECT_EQ(inputs[0].longBlockFlag, c.longBlock5 == 1 ? 0 : 7);
    }
}

TEST(DecodeSources, SensitivityB0RangeCodesFrom231) {
    // Codes 0, 1 and 2 give ranges 0, 3 and 6. An unknown code and a build before 231 both leave
    // the preset 9.
    const struct {
        unsigned build;
        uint8_t code;
        int range;
    } cases[] = {{231, 0, 0}, {231, 1, 3}, {231, 2, 6}, {231, 5, 9}, {230, 1, 9}};
    for (const auto& c : cases) {
        double value = 0;
        int range = 9;
        DecodeSensitivity(Golden({0x20, 0, 77, c.code}, 4).View(), c.build, &value, &range);
        EXPECT_EQ(value, 77.0);
        EXPECT_EQ(range, c.range) << c.build << "/" << int(c.code);
    }
}

TEST(DecodeSources, InputTableD1) {
    Golden g({0x50}, 31);
    // One byte per value from byte 1 on. The reply is longer than the twelve bytes that are
    // compared.
    for (size_t n = 0; n < 12; ++n)
        g.U8(1 + n, static_cast<uint8_t>(10 * (n + 1)));
    double values[12] = {};
    DecodeInputTable(g.View(), values);
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(values[n], 10.0 * (n + 1)) << n;
}

TEST(DecodeSources, InputCrossovers98) {
    // Each half of the byte describes one side: its top bit switches the side on and its low bits
    // are the slope code. 0xA9 is therefore low-pass on with code 1 and high-pass on with code 2.
    // The slope is 6 x (code + 1), so these give 12 and 18.
    Golden g({0x08, 0xA9}, 55); // input 0: both on, low-pass code 1, high-pass code 2
    g.U8(6, 0x0B);              // input 5: low-pass on, code 3
    // Six low-pass frequencies start at byte 7 and six high-pass ones at byte 31. Input 5 is 20
    // bytes into each group.
    g.F32(7, 2500.0f).F32(7 + 20, 800.0f).F32(31, 120.0f).F32(31 + 20, 45.0f);
    InputRecord inputs[6];
    DecodeInputCrossovers(g.View(), inputs);
    EXPECT_EQ(inputs[0].crossoverKind, 3);
    EXPECT_EQ(inputs[0].crossoverLowPassSlope, 12);
    EXPECT_EQ(inputs[0].crossoverHighPassSlope, 18);
    EXPECT_EQ(inputs[0].crossoverLowPassFrequency, 2500.0);
    EXPECT_EQ(inputs[0].crossoverHighPassFrequency, 120.0);
    // The kind adds 1 for low-pass and 2 for high-pass.
    EXPECT_EQ(inputs[5].crossoverKind, 1);
    EXPECT_EQ(inputs[5].crossoverLowPassSlope, 24);
    // The high-pass side is off here, yet its slope and frequency are still taken from the reply.
    EXPECT_EQ(inputs[5].crossoverHighPassSlope, 6);
    EXPECT_EQ(inputs[5].crossoverLowPassFrequency, 800.0);
    EXPECT_EQ(inputs[5].crossoverHighPassFrequency, 45.0);
    EXPECT_EQ(inputs[1].crossoverKind, 0);
}

// A frequency no crossover of the unit has (no number, infinite, negative, above half the
// unit's 96 kHz) reads as the pass-all frequency of its side: the measurement maths turn
// these values into FFT bins.
TEST(DecodeSources, CrossoverFrequenciesNoUnitHasReadAsPassAll) {
    // No number needs care in the decoder, because it compares false with both limits and slips
    // through a test that only looks for values outside them.
    const float hostile[] = {std::nanf(""), HUGE_VALF, -HUGE_VALF, 1e30f, -5.0f, 50000.0f};
    for (float v : hostile) {
        SCOPED_TRACE(v);
        Golden g98({0x08, 0xA9}, 55);
        g98.F32(7, v).F32(31, v);
        InputRecord inputs[6];
        DecodeInputCrossovers(g98.View(), inputs);
        // A low-pass at 20000 and a high-pass at 10 let the whole audible range pass, so a bad
        // value acts like a side that is switched off.
        EXPECT_EQ(inputs[0].crossoverLowPassFrequency, 20000.0);
        EXPECT_EQ(inputs[0].crossoverHighPassFrequency, 10.0);

        Golden g9f({0x0F, 0x88}, 118); // entry 0: kind 3
        g9f.F32(14, v).F32(66, v);
        BandLimitFilter f[12];
        DecodeCrossovers12(g9f.View(), f);
        EXPECT_EQ(f[0].lowPassFrequency, 20000.0);
        EXPECT_EQ(f[0].highPassFrequency, 10.0);
    }
}

TEST(DecodeSources, BandLimits9FClampAndForceTheCornersAKindHasNot) {
    // Each entry has one byte, again one half per side: 0x88 is both, 0x08 low-pass only and 0x80
    // high-pass only.
    Golden g({0x0F, 0x88, 0x88, 0x08, 0x80}, 118); // kinds 3, 3, 1, 2
    g.U8(12, 0xB9);                                // entry 11: kind 3, codes 1 and 3
    // 22000 is above the upper limit and must come back as 20000. The 3.0 in the next line is
    // below the lower limit and must come back as 10.
    g.Floats(14, {22000.0f, 500.0f, 900.0f, 700.0f}).F32(14 + 44, 1600.0f);
    g.Floats(66, {3.0f, 60.0f, 80.0f, 90.0f}).F32(66 + 44, 150.0f);
    BandLimitFilter f[12];
    DecodeCrossovers12(g.View(), f);
    EXPECT_EQ(f[0].kind, 3);
    EXPECT_EQ(f[0].lowPassFrequency, 20000.0);
    EXPECT_EQ(f[0].highPassFrequency, 10.0);
    EXPECT_EQ(f[1].lowPassFrequency, 500.0);
    EXPECT_EQ(f[1].highPassFrequency, 60.0);
    EXPECT_EQ(f[2].kind, 1);
    EXPECT_EQ(f[2].lowPassFrequency, 900.0);
    // The reply carries 80 for this entry, but kind 1 has no high-pass, so the pass-all frequency
    // replaces it. Entry 3 is the reverse case, where 700 becomes 20000.
    EXPECT_EQ(f[2].highPassFrequency, 10.0);
    EXPECT_EQ(f[3].kind, 2);
    EXPECT_EQ(f[3].lowPassFrequency, 20000.0);
    EXPECT_EQ(f[3].highPassFrequency, 90.0);
    EXPECT_EQ(f[11].kind, 3);
    EXPECT_EQ(f[11].lowPassSlope, 12);
    EXPECT_EQ(f[11].highPassSlope, 24);
    EXPECT_EQ(f[11].lowPassFrequency, 1600.0);
    EXPECT_EQ(f[11].highPassFrequency, 150.0);
    EXPECT_EQ(f[4].kind, 0);
}

TEST(DecodeSources, SourceInputPeq99CurrentForms) {
    Golden g({0x09, 0x08 | 0x20}, 171); // flags A and C
    // The reply groups by quantity and not by band: nine and four frequencies, then the Q values
    // from byte 54 and the gains from byte 106, again nine and four each.
    g.Floats(2, {100, 200, 300, 400, 500, 600, 700, 800, 900}).Floats(38, {1000, 2000, 3000, 4000});
    g.Floats(54, {1.0f, 2, 3, 4, 5, 6, 7, 8, 1.5f}).Floats(90, {0.5f, 1, 2, 4});
    g.Floats(106, {2.0f, 1, 1, 1, 1, 1, 1, 1, 0.5f}).Floats(142, {3.0f, -3.0f, 0, 0});
    // Byte 158 serves two fields: bit 0 enables the extra section and bit 4 is flag D from build
    // 256.
    g.U8(158, 0x11).F32(159, 1234.0f).F32(163, 2.5f).F32(167, 0.5f);
    for (unsigned build : {233u, 256u}) {
        SCOPED_TRACE(build);
        InputEq master(0);
        EqSection& extra = *master.sections[0];
        // A build without the extra section must leave this frequency as it is.
        extra.section.frequency = 77.0;
        PeqCurve& c9 = *master.inputCurves[0];
        PeqCurve& c4 = *master.allPassCurves[0];
        int a = -1, b = -1, c = -1, d = -1;
        // The cut at 158 ends exactly before the extra section, so the old build's reply holds no
        // byte of it.
        const auto bytes = g.Cut(build >= 236 ? 171 : 158);
        DecodeSourceInputPeq(ReplyBytes(bytes), build, &a, &b, &c, &d, &c9, &c4, &extra);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(c, 1);
        EXPECT_EQ(d, 1);
        // The curve's frequencies are compared within about 2 percent and its Q values within
        // 0.05, while the plain section below must match exactly.
        EXPECT_NEAR(c9.GetBandFrequency(0), 100.0, 2.0);
        EXPECT_NEAR(c9.GetBandGain(0, 1), kSixDb, 1e-3);
        EXPECT_NEAR(c9.GetBandQ(0), 1.0, 0.05);
        EXPECT_NEAR(c9.GetBandFrequency(8), 900.0, 18.0);
        EXPECT_NEAR(c9.GetBandGain(8, 1), -kSixDb, 1e-3);
        EXPECT_NEAR(c9.GetBandQ(8), 1.5, 0.05);
        EXPECT_NEAR(c4.GetBandFrequency(0), 1000.0, 20.0);
        EXPECT_NEAR(c4.GetBandFrequency(3), 4000.0, 80.0);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(c9.IsBandEnabled(k), 1) << k;
        if (build >= 236) {
            EXPECT_EQ(extra.section.enabled, 1);
            EXPECT_EQ(extra.section.frequency, 1234.0);
            EXPECT_EQ(extra.section.q, 2.5);
            EXPECT_NEAR(extra.section.gain, -kSixDb, 1e-4);
        } else {
            EXPECT_EQ(extra.section.frequency, 77.0);
        }
    }
    // From 256 flag D is bit 4 of byte 158.
    InputEq master(0);
    int a, b, c, d;
    // Only bit 4 is cleared. Flag D must drop while the section's enable bit stays set.
    g.U8(158, 0x01);
    DecodeSourceInputPeq(g.View(), 256, &a, &b, &c, &d, master.inputCurves[0].get(),
                         master.allPassCurves[0].get(), master.sections[0].get());
    EXPECT_EQ(d, 0);
}

TEST(DecodeSources, SourceInputPeq99OldFormFoldsTheLastValue) {
    // The old reply has five values per quantity, so the groups start at bytes 2, 22 and 42 and
    // the reply ends at 62.
    Golden g({0x09, 0x08}, 62);
    g.Floats(2, {100, 200, 400, 800, 1000}).Floats(22, {2, 2, 2, 2, 2}).Floats(42, {1, 1, 1, 1, 2.0f});
    InputEq master(0);
    PeqCurve& curve = *master.inputCurves[0];
    int a, b, c, d;
    DecodeSourceInputPeq(g.View(), 210, &a, &b, &c, &d, &curve, master.allPassCurves[0].get(),
                         master.sections[0].get());
    EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{1, 1, 0, 1}));
    // The first four values fill bands 0 to 3 and the fifth goes to the last band, 8. Bands 4 to 7
    // have no data and must be off.
    for (int band = 0; band < 9; ++band)
        EXPECT_EQ(curve.IsBandEnabled(band), band < 4 || band == 8) << band;
    EXPECT_NEAR(curve.GetBandFrequency(3), 800.0, 16.0);
    EXPECT_NEAR(curve.GetBandFrequency(8), 2000.0, 40.0); // +6 dB: an octave up
    EXPECT_NEAR(curve.GetBandGain(8, 1), kSixDb, 1e-3);
}

TEST(DecodeSources, SourceInputGeq39) {
    Golden g({0x19, 0x08, 0x10}, 127);
    // The 31 gains start at byte 3, so the last one is at 3 + 4 x 30 = 123.
    g.F32(3, 2.0f).F32(3 + 4 * 30, 0.5f);
    // A factor of 1 means 0 dB. With zeros left in place the other bands would have no finite
    // level.
    for (size_t k = 1; k < 30; ++k)
        g.F32(3 + 4 * k, 1.0f);
    int a = -1, b = -1, d = -1;
    GraphicEq31 graphic;
    DecodeSourceInputGeq(g.View(), &a, &b, &d, &graphic);
    EXPECT_EQ((std::vector<int>{a, b, d}), (std::vector<int>{1, 0, 1}));
    EXPECT_NEAR(graphic.bands[0].gain, kSixDb, 1e-4);
    EXPECT_NEAR(graphic.bands[15].gain, 0.0, 1e-4);
    EXPECT_NEAR(graphic.bands[30].gain, -kSixDb, 1e-4);
}

// The read answers frequency, phase, Q per point; the write sends frequency, Q, phase.
TEST(DecodeSources, Flattener9DPointsInTheReadsOrder) {
    // The low two bits of byte 2 are the state code, and point k has its type bit at position k +
    // 2. So 0x08 is point 1 and 0x20 is point 3.
    Golden g({0x0D, 0x00, 0x02 | 0x08 | 0x20}, 51); // state code 2; points 1 and 3 of type 6
    g.Floats(3, {100, 200, 400, 800}).Floats(19, {-90, 45, 180, 0}).Floats(35, {0.7f, 1.4f, 2.8f, 5.6f});
    for (unsigned build : {273u, 274u}) {
        SCOPED_TRACE(build);
        FlattenerPoint points[4];
        int state = -1, second = -1;
        DecodeFlattener(g.View(), build, points, &state, &second);
        // The state is translated and not copied: code 2 becomes 5.
        EXPECT_EQ(state, 5);
        // The second set of points and the type bits count only from build 274. Before that every
        // point has type 5, whatever byte 2 holds.
        EXPECT_EQ(second, build >= 274 ? 1 : 0);
        const double phases[4] = {-90, 45, 180, 0};
        for (int k = 0; k < 4; ++k) {
            // The frequencies double from point to point, 100, 200, 400 and 800, which the shift
            // reproduces.
            EXPECT_EQ(points[k].frequency, 100.0 * (1 << k)) << k;
            EXPECT_EQ(points[k].value, phases[k]) << k;
            EXPECT_FLOAT_EQ(static_cast<float>(points[k].q), 0.7f * float(1 << k)) << k;
            EXPECT_EQ(points[k].type, build >= 274 && k % 2 == 1 ? 6 : 5) << k;
        }
    }
    // State codes 1 and 3 (states 1 and 6) leave the points alone; bit 5 of byte 1 ends the second set.
    for (uint8_t code : {1, 3}) {
        FlattenerPoint points[4];
        // The reply carries 1000 at this place, so a value still at 55 proves that the points were
        // not copied.
        points[0].frequency = 55.0;
        int state = -1, second = -1;
        Golden h({0x0D, 0x20, code}, 51);
        h.F32(3, 1000.0f);
        DecodeFlattener(h.View(), 274, points, &state, &second);
        EXPECT_EQ(state, code == 1 ? 1 : 6);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(points[0].frequency, 55.0);
    }
}

TEST(DecodeSources, DelaysDBValuesOnlyWhenSentBitsFrom211) {
    Golden g({0x4B, 0x07}, 52);
    for (size_t n = 0; n < 12; ++n)
        g.I32(2 + 4 * n, static_cast<int32_t>(n * 100) - 5);
    // 0x81 marks values 0 and 7, and 0x08 in the second byte marks value 11.
    g.U8(50, 0x81).U8(51, 0x08);
    for (unsigned build : {210u, 211u}) {
        SCOPED_TRACE(build);
        int f1 = -1, f2 = -1, mode = -1, values[12] = {}, bits[12];
        // The preset 7 shows that build 210 does not write the bits.
        std::fill(bits, bits + 12, 7);
        DecodeDelays(g.View(), build, &f1, values, &f2, bits, &mode);
        EXPECT_EQ(f1, 1);
        EXPECT_EQ(f2, 1);
        EXPECT_EQ(mode, 0);
        EXPECT_EQ(values[0], -5);
        EXPECT_EQ(values[11], 1095);
        if (build >= 211)
            EXPECT_EQ((std::vector<int>(bits, bits + 12)),
                      (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
        else
            EXPECT_EQ(bits[0], 7);
    }
    int f1, f2, mode, values[12] = {42}, bits[12] = {};
    DecodeDelays(Golden({0x4B, 0x01}, 52).View(), 330, &f1, values, &f2, bits, &mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(f2, 0);
    // With only bit 0 set in byte 1 the reply brings no values, so the 42 stays instead of turning
    // into the zeros that follow.
    EXPECT_EQ(values[0], 42);
}

// ---- outputs and positions ----

class DecodeOutputs : public ::testing::Test {
protected:
    // The vector owns the channels and the array only points at them. Each channel is allocated on
    // its own, so the pointers stay good while the vector grows.
    void SetUp() override {
        for (int i = 0; i < 20; ++i) {
            channels.push_back(std::make_unique<OutputChannel>());
            outputs[i] = channels.back().get();
        }
    }
    std::vector<std::unique_ptr<OutputChannel>> channels;
    OutputChannel* outputs[20];
};

TEST_F(DecodeOutputs, ChannelMapD5RolesFromTheirOwnBytesFrom231) {
    Golden g({0x45, 40, 45, 0xFF}, 48); // channels 0 and 1 front group; 2 and the rest none
    // The flags follow the codes, one bit per channel.
    g.U8(14, 0x02);                     // channel 1 flag
    g.U8(15, 0xE0);                     // FIR bit, pass-through, graphic mode
    // Code 40 without the flag and code 45 name these same roles in group 0, so the codes and the
    // role bytes agree here.
    g.U8(16, 14).U8(17, 0);             // roles of channels 0 and 1
    // Two channel values share a byte, low half first: 0x21 gives 1 and 2. Value 12 is in the low
    // half of byte 29 + 6.
    g.U8(29, 0x21).U8(35, 0x05);        // channel values 0, 1 and 12
    int fir = -1, pass = -1, graphic = -1, values[13] = {};
    DecodeChannelMap(g.View(), 330, outputs, &fir, &pass, values, &graphic);
    EXPECT_EQ(outputs[0]->used, 1);
    EXPECT_EQ(outputs[0]->channelNumber, 0);
    EXPECT_EQ(outputs[0]->group, 0);
    EXPECT_EQ(outputs[0]->role, 14);
    EXPECT_EQ(outputs[0]->channelFlag, 0);
    EXPECT_EQ(outputs[1]->channelNumber, 1);
    EXPECT_EQ(outputs[1]->role, 0);
    EXPECT_EQ(outputs[1]->channelFlag, 1);
    EXPECT_EQ(outputs[2]->used, 0);
    EXPECT_EQ((std::vector<int>{fir, pass, graphic}), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[1], 2);
    EXPECT_EQ(values[12], 5);

    // Before 231 the role comes from the code and its flag bit (bytes 16-17); the later bits are absent.
    Golden old({0x45, 40, 40}, 18);
    // Both channels have code 40, and only the second has its flag bit. The flag turns role 14
    // into 16.
    old.U8(16, 0x02);
    // A reply of an old build lacks these settings, so the outputs must keep -1 and not drop to 0.
    fir = pass = graphic = -1;
    DecodeChannelMap(old.View(), 230, outputs, &fir, &pass, values, &graphic);
    EXPECT_EQ(outputs[0]->role, 14);
    EXPECT_EQ(outputs[1]->role, 16);
    // The number follows the channel's place in the reply, not its code, which both channels
    // share.
    EXPECT_EQ(outputs[1]->channelNumber, 1);
    EXPECT_EQ((std::vector<int>{fir, pass, graphic}), (std::vector<int>{-1, -1, -1}));
}

TEST_F(DecodeOutputs, ChannelLinks95) {
    int a[13], b[13];
    // The first two bytes after the code belong to the first list and the next two to the second.
    // 0x10 is bit 4 of the upper byte, which is entry 12; 0x80 is entry 7 and 0x08 entry 11.
    DecodeChannelLinks(Golden({0x05, 0x01, 0x10, 0x80, 0x08}, 5).View(), a, b);
    EXPECT_EQ((std::vector<int>(a, a + 13)), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ((std::vector<int>(b, b + 13)), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
}

TEST_F(DecodeOutputs, Crossover91AndTheOldFirForm98) {
    // Byte 2 holds the pass code 2 from bit 3 on and the family 1 from bit 5 on. Byte 3 holds the
    // two slope codes, 1 and 3, which give 12 and 24. Its top two bits are the invert flag and the
    // link.
    Golden g({0x01, 0x00, (2 << 3) | (1 << 5), 1 | (3 << 3) | 0x40 | 0x80}, 16);
    g.F32(4, 2000.0f).F32(8, 80.0f).U8(12, 0x9F).U8(13, 0x01);
    IirCrossover iir;
    int link = 0, flags[10] = {};
    // Of the two crossover pointers only the one for the wanted kind is given; the other is null.
    DecodeCrossover(g.View(), 330, &link, &iir, nullptr, flags, 0);
    EXPECT_EQ(iir.passType, kPassBandPass);
    EXPECT_EQ(iir.family, 1);
    EXPECT_EQ(iir.lowPassSlope, 12);
    EXPECT_EQ(iir.highPassSlope, 24);
    EXPECT_EQ(iir.lowPassFrequency, 2000.0);
    EXPECT_EQ(iir.highPassFrequency, 80.0);
    EXPECT_EQ(iir.invert, 1);
    // Decoding also computes the filter sections, so a crossover read from the unit is ready for
    // use.
    EXPECT_GT(iir.sectionCount, 0);
    EXPECT_EQ(link, 1);
    EXPECT_EQ((std::vector<int>(flags, flags + 10)), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 0, 1, 1}));

    // The FIR record of an old build (0x98, reply code 0x08): no flag bytes before 265.
    Golden old({0x08, 0x00, 0 << 3, 2 | (1 << 3)}, 12);
    old.F32(4, 500.0f).F32(8, 50.0f);
    FirCrossover fir;
    // The flags are cleared first, because an old build sends none and the decoder has to set all
    // ten to 1 by itself.
    std::fill(flags, flags + 10, 0);
    DecodeCrossover(old.View(), 220, &link, nullptr, &fir, flags, 0);
    EXPECT_EQ(fir.passType, kPassLowPass);
    EXPECT_EQ(fir.lowPassSlope, 18);
    EXPECT_EQ(fir.highPassSlope, 12);
    EXPECT_EQ(fir.lowPassFrequency, 500.0);
    EXPECT_EQ(fir.highPassFrequency, 50.0);
    EXPECT_EQ(fir.invert, 0);
    EXPECT_EQ(link, 0);
    EXPECT_EQ((std::vector<int>(flags, flags + 10)), std::vector<int>(10, 1));
    // Pass code 3 reads as none.
    DecodeCrossover(Golden({0x01, 0x00, 3 << 3}, 16).View(), 330, &link, &iir, nullptr, flags, 0);
    EXPECT_EQ(iir.passType, kPassNone);
    EXPECT_EQ(flags[0], 1);
}

TEST_F(DecodeOutputs, OutputDelay93AndGain92) {
    Golden d({0x03}, 18);
    // Three signed numbers of four bytes start at byte 2. The negative delay checks the sign.
    d.I32(2, 1234).I32(6, -56).I32(10, 789);
    OutputDelay delay;
    DecodeOutputDelay(d.View(), &delay);
    EXPECT_EQ(delay.distance, 1234);
    EXPECT_EQ(delay.delay, -56);
    EXPECT_EQ(delay.trim, 789);
    EXPECT_NEAR(DecodeOutputGain(Golden({0x02}, 8).F32(2, 0.5f).View()), -kSixDb, 1e-4);
}

TEST_F(DecodeOutputs, PositionEq94CurrentForm) {
    // Section 0 has bit 0 and section 12 bit 1, and section k from 1 to 11 has bit k + 1. So 0x04
    // is section 1, and 0x11 in the next byte is sections 7 and 11.
    Golden g({0x04, 0x08 | 0x10, 0x03 | 0x04, 0x11}, 166); // sections 0, 12, 1, 7, 11 on
    // Sections 1 to 11 have half a byte each for the type, low half first from byte 4. Code 1
    // becomes type 7, code 2 type 5 and code 3 type 6.
    g.U8(4, 0x01 | 0x20).U8(9, 0x03);                      // 1 notch, 2 all-pass; 11 second-order all-pass
    // Slot s has its frequency at 10 + 4s, its Q at 62 + 4s and its third value at 114 + 4s.
    // Section 12 takes slot 1, so the sections from 1 to 11 are each one slot later than their
    // number.
    g.F32(10, 40.0f).F32(62, 1.5f).F32(114, 2.0f);         // slot 0: section 0
    g.F32(14, 16000.0f).F32(66, 0.8f).F32(118, 0.5f);      // slot 1: section 12
    g.F32(18, 1000.0f).F32(70, 2.0f).F32(122, 0.5f);       // slot 2: section 1, notch
    g.F32(22, 300.0f).F32(74, 0.7f).F32(126, -90.0f);      // slot 3: section 2, all-pass
    g.F32(58, 5000.0f).F32(110, 3.0f).F32(162, 45.0f);     // slot 12: section 11
    ParametricEq13 eq;
    // A notch stores the received Q as a bandwidth, 1000 / 2 = 500, and must leave this Q alone.
    eq.sections[1].q = 4.0;
    int flag1 = -1, flag2 = -1;
    DecodePositionEq(g.View(), 211, &flag1, &flag2, &eq);
    EXPECT_EQ(flag1, 0);
    EXPECT_EQ(flag2, 1);
    const int enabled[13] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(eq.sections[k].enabled, enabled[k]) << k;
    EXPECT_EQ(eq.sections[0].frequency, 40.0);
    EXPECT_EQ(eq.sections[0].q, 1.5);
    EXPECT_NEAR(eq.sections[0].gain, kSixDb, 1e-4);
    EXPECT_EQ(eq.sections[12].frequency, 16000.0);
    EXPECT_NEAR(eq.sections[12].gain, -kSixDb, 1e-4);
    EXPECT_EQ(eq.sections[1].type, 7);
    EXPECT_EQ(eq.sections[1].bandwidth, 500.0);
    EXPECT_EQ(eq.sections[1].q, 4.0);
    EXPECT_EQ(eq.sections[2].type, 5);
    // For an all-pass the third value is a phase and is taken as it is. As a gain, -90 would have
    // no logarithm.
    EXPECT_EQ(eq.sections[2].phase, -90.0);
    EXPECT_EQ(eq.sections[11].type, 6);
    EXPECT_EQ(eq.sections[11].frequency, 5000.0);
    EXPECT_EQ(eq.sections[11].q, 3.0);
    EXPECT_EQ(eq.sections[11].phase, 45.0);
    // The coefficients are computed while decoding, so the section can be used without a further
    // step.
    EXPECT_NE(eq.sections[0].coefficients.b0, 0.0);
}

TEST_F(DecodeOutputs, PositionEq94OldFormInTwelveByteRecords) {
    // The old form keeps the three values of a section together, 12 bytes from byte 5 on, but in
    // the same slot order. Section 9 is in slot 10 and starts at 5 + 120 = 125.
    Golden g({0x04, 0x00, 0x05, 0x00, 0x04}, 137); // sections 0 and 1; section 9
    g.Floats(5, {50.0f, 1.2f, 2.0f}).Floats(17, {12000.0f, 0.9f, 1.0f});
    g.Floats(29, {800.0f, 3.0f, 0.5f}).Floats(5 + 12 * 10, {6000.0f, 4.0f, 2.0f});
    ParametricEq13 eq;
    int flag1 = -1, flag2 = -1;
    DecodePositionEq(g.View(), 210, &flag1, &flag2, &eq);
    // Byte 1 is zero here and flag1 still reads 1, so this flag stands for a bit that is not set.
    EXPECT_EQ(flag1, 1);
    EXPECT_EQ(flag2, 0);
    EXPECT_EQ(eq.sections[0].enabled, 1);
    EXPECT_EQ(eq.sections[1].enabled, 1);
    EXPECT_EQ(eq.sections[9].enabled, 1);
    EXPECT_EQ(eq.sections[0].frequency, 50.0);
    EXPECT_FLOAT_EQ(static_cast<float>(eq.sections[0].q), 1.2f);
    EXPECT_NEAR(eq.sections[0].gain, kSixDb, 1e-4);
    EXPECT_EQ(eq.sections[12].frequency, 12000.0);
    // Section 12 has the second record, and its factor of 1 gives 0 dB.
    EXPECT_NEAR(eq.sections[12].gain, 0.0, 1e-4);
    EXPECT_EQ(eq.sections[1].frequency, 800.0);
    EXPECT_NEAR(eq.sections[1].gain, -kSixDb, 1e-4);
    EXPECT_EQ(eq.sections[9].frequency, 6000.0);
    EXPECT_EQ(eq.sections[9].q, 4.0);
}

TEST_F(DecodeOutputs, AllPassSection9E) {
    // Here a single section is sent: byte 2 switches it on, byte 3 is the type code 3, and the
    // frequency, Q and phase follow from byte 4.
    Golden g({0x0E, 0x10, 0x04, 3}, 166);
    g.Floats(4, {700.0f, 0.6f, 120.0f});
    SectionRecord s;
    // An all-pass has neither gain nor bandwidth, so the decoder must clear what the record held
    // before.
    s.gain = 3.0;
    s.bandwidth = 9.0;
    int flag = -1;
    DecodeAllPassSection(g.View(), &flag, &s);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(s.enabled, 1);
    EXPECT_EQ(s.type, 6);
    EXPECT_EQ(s.frequency, 700.0);
    EXPECT_FLOAT_EQ(static_cast<float>(s.q), 0.6f);
    EXPECT_EQ(s.phase, 120.0);
    EXPECT_EQ(s.gain, 0.0);
    EXPECT_EQ(s.bandwidth, 0.0);
}

TEST_F(DecodeOutputs, PositionPeq9BBothForms) {
    // The offsets are those of the groups in the reply: curve frequencies, section frequencies,
    // curve Q, section Q, curve gains and the third section values.
    struct Form {
        unsigned build;
        size_t length, bands, sectionF, bandQ, sectionQ, bandGain, sectionV;
    };
    // The old form has five curve values, 20 bytes per group, and starts at byte 3. The newer one
    // has nine, 36 bytes per group, and starts at byte 4 because byte 3 holds the section types.
    const Form forms[] = {{210, 99, 3, 23, 35, 55, 67, 87}, {211, 148, 4, 40, 52, 88, 100, 136}};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.build);
        // In the old form byte 3 belongs to the first frequency, so the next line overwrites the
        // 0x21.
        Golden g({0x0B, 0x08, 0x01 | 0x02 | 0x08 | 0x80, 0x21}, f.length); // link, sections 0 and 2
        g.Floats(f.bands, {100, 200}).Floats(f.bandQ, {1, 1}).Floats(f.bandGain, {2.0f, 1});
        g.Floats(f.sectionF, {60, 900, 4000}).Floats(f.sectionQ, {1.5f, 3.0f, 0.7f});
        g.Floats(f.sectionV, {2.0f, 0.5f, 30.0f});
        const int values = f.build >= 211 ? 9 : 5;
        // The last value is placed by its count: 3 + 16 = 19 in the old form and 4 + 32 = 36 in
        // the newer one.
        g.F32(f.bands + 4 * size_t(values - 1), 1000.0f).F32(f.bandQ + 4 * size_t(values - 1), 1.0f);
        g.F32(f.bandGain + 4 * size_t(values - 1), 0.5f);
        InputChannelEq position(1);
        PositionSlot& slot = position.slots[2];
        // The slot gets a curve with nine bands before the call, since the decoder fills bands 0
        // to 8.
        slot.curve = MakeRecordCurve(9, 2, 0);
        DecodePositionPeq(g.View(), f.build, &slot);
        EXPECT_EQ(slot.enableValue, 0);
        EXPECT_EQ(slot.curveEnable, 1);
        EXPECT_EQ(slot.linkFlag, 1);
        const SectionRecord* s = slot.peq->sections;
        // Section 1 is off, but its frequency is still read, as checked below.
        EXPECT_EQ((std::vector<int>{s[0].enabled, s[1].enabled, s[2].enabled}), (std::vector<int>{1, 0, 1}));
        EXPECT_EQ(s[0].frequency, 60.0);
        EXPECT_EQ(s[0].q, 1.5);
        EXPECT_NEAR(s[0].gain, kSixDb, 1e-4);
        EXPECT_EQ(s[1].frequency, 900.0);
        EXPECT_EQ(s[2].frequency, 4000.0);
        const PeqCurve& curve = *slot.curve;
        EXPECT_NEAR(curve.GetBandFrequency(0), 100.0, 2.0);
        EXPECT_NEAR(curve.GetBandGain(0, 1), kSixDb, 1e-3);
        // The last value is the curve's last band, an octave up for its -6 dB.
        EXPECT_NEAR(curve.GetBandFrequency(8), 2000.0, 40.0);
        EXPECT_NEAR(curve.GetBandGain(8, 1), -kSixDb, 1e-3);
        if (f.build >= 211) {
            // Byte 3 gives sections 1 and 2 their types: notch (bandwidth) and all-pass (phase).
            EXPECT_EQ(s[1].type, 7);
            EXPECT_NEAR(s[1].bandwidth, 900.0 / 3.0, 1e-9);
            EXPECT_EQ(s[2].type, 5);
            EXPECT_EQ(s[2].phase, 30.0);
            EXPECT_EQ(curve.IsBandEnabled(8), 1);
        }
    }
}

TEST_F(DecodeOutputs, PositionGeq34) {
    // The flags share byte 1, and the 31 gains start at byte 3, as in the other graphic replies.
    Golden g({0x14, 0x08 | 0x10}, 127);
    for (size_t k = 0; k < 31; ++k)
        g.F32(3 + 4 * k, k == 4 ? 2.0f : 1.0f);
    int flag1 = -1, flag2 = -1;
    GraphicEq31 graphic;
    DecodePositionGeq(g.View(), &flag1, &flag2, &graphic);
    EXPECT_EQ(flag1, 0);
    EXPECT_EQ(flag2, 1);
    EXPECT_NEAR(graphic.bands[4].gain, kSixDb, 1e-4);
    EXPECT_NEAR(graphic.bands[5].gain, 0.0, 1e-4);
}

// ---- memories and shared settings ----

TEST(DecodeMemories, MasterLevelsD7AndEqEnableD6) {
    double l1 = 0, l2 = 0;
    // The same half-decibel step with different zero points: 100 / 2 - 60 is -10 and 30 / 2 - 12
    // is 3.
    DecodeMasterLevels(Golden({0x47, 100, 30}, 3).View(), &l1, &l2);
    EXPECT_DOUBLE_EQ(l1, -10.0);
    EXPECT_DOUBLE_EQ(l2, 3.0);
    int enable = -1, mode = -1;
    // Bit 0 is the enable flag and the bits above it are the mode, so 0x05 gives 1 and 2.
    DecodeEqEnable(Golden({0x46, 0x05}, 2).View(), &enable, &mode);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(mode, 2);
}

TEST(DecodeMemories, MemoryGeq3C) {
    Golden g({0x5C, 0x10}, 127);
    // Only the last band differs from 0 dB, which would reveal a list that is shifted by one.
    for (size_t k = 0; k < 31; ++k)
        g.F32(3 + 4 * k, k == 30 ? 0.5f : 1.0f);
    int flag = -1;
    GraphicEq31 graphic;
    DecodeMemoryGeq(g.View(), &flag, &graphic);
    EXPECT_EQ(flag, 1);
    EXPECT_NEAR(graphic.bands[30].gain, -kSixDb, 1e-4);
    EXPECT_NEAR(graphic.bands[0].gain, 0.0, 1e-4);
}

TEST(DecodeMemories, PeqCurveDCAndItsSectionFrom236) {
    Golden g({0x4C, 0x10}, 75);
    // Five frequencies, five Q values and five gains take 60 bytes from byte 2, so the extra
    // section starts at byte 62.
    g.Floats(2, {100, 300, 1000, 3000, 5000}).Floats(22, {1, 1, 1, 1, 1}).Floats(42, {2.0f, 1, 1, 1, 2.0f});
    g.U8(62, 0x01).F32(63, 250.0f).F32(67, 0.9f).F32(71, 0.5f);
    for (unsigned build : {235u, 236u}) {
        SCOPED_TRACE(build);
        auto curve = MakeRecordCurve(5, 2, 0);
        EqSection extra;
        // Build 235 must not touch the section, although this reply is long enough to hold one.
        extra.section.frequency = 77.0;
        int flag = -1;
        DecodePeqCurve(g.View(), build, &flag, curve.get(), &extra);
        EXPECT_EQ(flag, 1);
        EXPECT_NEAR(curve->GetBandFrequency(0), 100.0, 2.0);
        EXPECT_NEAR(curve->GetBandGain(0, 1), kSixDb, 1e-3);
        EXPECT_NEAR(curve->GetBandFrequency(4), 10000.0, 200.0); // +6 dB: an octave up
        if (build >= 236) {
            EXPECT_EQ(extra.section.enabled, 1);
            EXPECT_EQ(extra.section.frequency, 250.0);
            EXPECT_FLOAT_EQ(static_cast<float>(extra.section.q), 0.9f);
            EXPECT_NEAR(extra.section.gain, -kSixDb, 1e-4);
        } else {
            EXPECT_EQ(extra.section.frequency, 77.0);
        }
    }
}

TEST(DecodeMemories, AutoEqCurve97) {
    // Byte 1 switches the curve on, and byte 2 then raises the mode from 1 to 2.
    const struct {
        uint8_t b1, b2;
        int mode;
    } modes[] = {{0x10, 0x01, 2}, {0x10, 0x00, 1}, {0x00, 0x00, 0}};
    for (const auto& m : modes) {
        Golden g({0x07, m.b1, m.b2}, 63);
        // The first band has -6 dB and stays at 120 Hz. Only a last band with a gain would be
        // moved, and here the last band has a factor of 1.
        g.Floats(3, {120, 200, 600, 2000, 4000}).Floats(23, {1, 2, 1, 1, 1}).Floats(43, {0.5f, 1, 1, 1, 1});
        auto curve = MakeRecordCurve(5, 2, 0);
        int mode = -1;
        DecodeAutoEqCurve(g.View(), &mode, curve.get());
        EXPECT_EQ(mode, m.mode);
        EXPECT_NEAR(curve->GetBandFrequency(0), 120.0, 2.4);
        EXPECT_NEAR(curve->GetBandGain(0, 1), -kSixDb, 1e-3);
        EXPECT_NEAR(curve->GetBandFrequency(1), 200.0, 4.0);
        EXPECT_NEAR(curve->GetBandFrequency(4), 4000.0, 80.0); // 0 dB: not moved
    }
}

TEST(DecodeMemories, DynamicEqD8ModeAndOptionsFrom293) {
    // Bit 0 enables the equalizer and the mode is above it. Both rounds get the same bytes, so
    // build 292 has to ignore a mode that is there.
    Golden g({0x48, 0x01 | (2 << 1)}, 56);
    // Thresholds are linear as well: 0.1 is -20 dB. The two groups of three levels follow, one
    // group for each second index.
    g.F32(2, 0.1f).F32(6, 0.5f).Floats(10, {2.0f, 1.0f, 0.5f}).Floats(22, {1.0f, 2.0f, 1.0f});
    g.F32(34, 150.0f).F32(38, 5000.0f).U8(50, 0x02);
    for (unsigned build : {292u, 293u}) {
        SCOPED_TRACE(build);
        DynamicEq eq;
        int enable = -1;
        DecodeDynamicEq(g.View(), build, &enable, &eq);
        EXPECT_EQ(enable, 1);
        EXPECT_EQ(eq.GetMode(), build >= 293 ? 2 : 0);
        EXPECT_NEAR(eq.GetThreshold(0), -20.0, 1e-4);
        EXPECT_NEAR(eq.GetThreshold(1), -kSixDb, 1e-4);
        EXPECT_NEAR(eq.GetBandLevel(0, 0), kSixDb, 1e-4);
        EXPECT_NEAR(eq.GetBandLevel(2, 0), -kSixDb, 1e-4);
        EXPECT_NEAR(eq.GetBandLevel(1, 1), kSixDb, 1e-4);
        EXPECT_EQ(eq.GetSplitFrequency(0), 150.0);
        EXPECT_EQ(eq.GetSplitFrequency(1), 5000.0);
        int options[2];
        eq.GetOptions(options);
        // 0x02 in byte 50 sets the second option only.
        EXPECT_EQ(options[0], 0);
        EXPECT_EQ(options[1], build >= 293 ? 1 : 0);
    }
}

TEST(DecodeMemories, BassBoostDESecondGainFrom293) {
    Golden g({0x4E, 0x18}, 41);
    // The five floats are frequency, Q, gain, second gain and level. Build 292 takes only the
    // first three.
    g.F32(2, 60.0f).F32(6, 1.0f).F32(10, 0.5f).F32(14, 2.0f).F32(18, 0.1f);
    for (unsigned build : {292u, 293u}) {
        SCOPED_TRACE(build);
        BellPair pair;
        int enable = -1;
        DecodeBassBoost(g.View(), build, &enable, &pair);
        EXPECT_EQ(enable, 1);
        EXPECT_EQ(pair.modeValue, build >= 293 ? 1 : 0);
        EXPECT_EQ(pair.frequency, 60.0);
        EXPECT_EQ(pair.q, 1.0);
        EXPECT_NEAR(pair.gain, -kSixDb, 1e-4);
        // The filter is computed during decoding, so its coefficients must no longer be zero.
        EXPECT_NE(pair.coefficients1.a0, 0.0);
        if (build >= 293) {
            EXPECT_NEAR(pair.secondGain, kSixDb, 1e-4);
            EXPECT_NEAR(pair.level, -20.0, 1e-4);
        } else {
            EXPECT_EQ(pair.secondGain, 0.0);
            EXPECT_EQ(pair.level, -20.0); // the default, not read
        }
    }
}

TEST(DecodeMemories, AutoAuxD9ByBuildAndOptionLevel) {
    // Byte 1 packs the switch at bit 0, a selector of 3 from bit 1, two more switches at bits 4
    // and 5, and the type code 3 in the top two bits.
    Golden g({0x49, 0xC0 | 0x20 | 0x10 | (3 << 1) | 1, 9, 8}, 31);
    g.F32(4, 0.1f).F32(8, 1234.5f).F32(12, 0.5f).U8(16, 7).U8(17, 6).F32(18, 2.0f);
    struct Case {
        unsigned build;
        int option, type, switchB, byteC;
        double stepD;
    };
    // The type depends on build and option level: 2 needs build 330 with level 3, builds 306 to
    // 329 give 1 here, and older ones give 0. Bytes 16 to 21 count from build 306. The step is not
    // sent but follows from the build.
    const Case cases[] = {{330, 3, 2, 1, 7, 40.0}, {330, 2, 0, 1, 7, 40.0}, {329, 3, 1, 1, 7, 40.0},
                          {306, 3, 1, 1, 7, 40.0}, {305, 3, 0, 1, 2, 40.0}, {276, 3, 0, 9, 2, 40.0},
                          {211, 3, 0, 9, 2, 20.0}, {196, 3, 0, 9, 2, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.build << "/" << c.option);
        AutoAuxSettings a;
        // The preset 9 shows the builds that do not send this switch.
        a.switchB = 9;
        DecodeAutoAux(g.View(), c.build, c.option, &a);
        EXPECT_EQ(a.on, 1);
        EXPECT_EQ(a.selector, 3);
        EXPECT_EQ(a.switchA, 1);
        EXPECT_EQ(a.switchB, c.switchB);
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.byteA, 9);
        EXPECT_EQ(a.byteB, 8);
        EXPECT_NEAR(a.levelA, -20.0, 1e-4);
        // This value is used as sent, while the levels around it are turned into decibels.
        EXPECT_DOUBLE_EQ(a.plainValue, 1234.5);
        EXPECT_NEAR(a.levelB, -kSixDb, 1e-4);
        EXPECT_EQ(a.byteC, c.byteC);
        // Before build 306 these two fields take the fixed values 1 and -40 and not the bytes of
        // the reply.
        EXPECT_EQ(a.byteD, c.build >= 306 ? 6 : 1);
        EXPECT_NEAR(a.levelC, c.build >= 306 ? kSixDb : -40.0, 1e-4);
        EXPECT_EQ(a.stepD, c.stepD);
    }
}

TEST(DecodeMemories, GongSignalDAStepsByBuild) {
    Golden g({0x4A, 0x01, 20, 30}, 8);
    g.F32(4, 0.1f);
    // The reply is the same in each row. The steps are not part of it; the decoder sets them from
    // the build alone.
    const struct {
        unsigned build;
        double stepE, stepF;
    } cases[] = {{196, 1.0, 1.0}, {197, 1.0, 10.0}, {212, 2.0, 20.0}};
    for (const auto& c : cases) {
        GongSignalSettings gong;
        DecodeGongSignal(g.View(), c.build, &gong);
        EXPECT_EQ(gong.on, 1);
        EXPECT_EQ(gong.byteA, 20);
        EXPECT_EQ(gong.byteB, 30);
        EXPECT_NEAR(gong.level, -20.0, 1e-4);
        EXPECT_EQ(gong.stepE, c.stepE) << c.build;
        EXPECT_EQ(gong.stepF, c.stepF) << c.build;
    }
}

// ---- measurement blocks ----

TEST(DecodeBlocks, AutoEqValues96AndBlock9CTakeAtMostEightValues) {
    Golden g({0x06}, 36);
    // Eight floats from byte 3 on are all that the reply can hold.
    for (size_t k = 0; k < 8; ++k)
        g.F32(3 + 4 * k, float(k + 1) * 1.5f);
    double values[10] = {0, 0, 0, 0, 0, 0, 0, 0, 99, 99};
    // Ten values are asked for, but the last two must keep 99, because nothing in the reply
    // belongs to them.
    DecodeAutoEqValues(g.View(), values, 10);
    EXPECT_EQ((std::vector<double>(values, values + 10)),
              (std::vector<double>{1.5, 3, 4.5, 6, 7.5, 9, 10.5, 12, 99, 99}));
    double some[4] = {9, 9, 9, 9};
    // A smaller count limits the copy, so the fourth element stays at 9.
    DecodeBlock9C(g.View(), some, 3);
    EXPECT_EQ((std::vector<double>(some, some + 4)), (std::vector<double>{1.5, 3, 4.5, 9}));
}

TEST(DecodeBlocks, Block9AValuesOnlyWithStatusZero) {
    // The status starts at bit 3 and the state code at bit 6. Codes 1, 2 and 3 become states 1, 5
    // and 6, as for the flattener. A nonzero status means that no values are copied, so the first
    // row keeps 9.
    const struct {
        uint8_t b1;
        int status, state;
        double first;
    } cases[] = {{(2 << 3) | (3 << 6), 2, 6, 9.0}, {(0 << 3) | (2 << 6), 0, 5, 1.5}, {1 << 6, 0, 1, 1.5}};
    for (const auto& c : cases) {
        Golden g({0x0A, c.b1}, 35);
        g.F32(3, 1.5f);
        double values[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        int status = -1, state = -1;
        DecodeBlock9A(g.View(), values, 8, &status, &state);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(values[0], c.first);
    }
}

} // namespace
