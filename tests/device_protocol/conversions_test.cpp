/*
 * Checks the static conversions between the unit's byte codes and the program's values: gains,
 * filter types, output channels, speaker roles and feature builds. Most tests walk a table in one
 * or both directions and include values outside the valid range, which map to a fixed result or
 * leave the outputs alone. The last test needs a protocol object, because without a connection the
 * build comes from its host.
 */
#include "device/protocol/device_protocol.h"
#include "tests/support/protocol_fixture.h"

#include <gtest/gtest.h>

using device::DeviceProtocol;

TEST(ProtocolConversions, GainAndLevelBytes) {
    // The step is half a decibel and 120 stands for 0 dB, so 255 gives 135 / 2 = 67.5.
    EXPECT_DOUBLE_EQ(DeviceProtocol::GainByteToDb(0), -60.0);
    EXPECT_DOUBLE_EQ(DeviceProtocol::GainByteToDb(120), 0.0);
    EXPECT_DOUBLE_EQ(DeviceProtocol::GainByteToDb(100), -10.0);
    EXPECT_DOUBLE_EQ(DeviceProtocol::GainByteToDb(255), 67.5);
    // Gain is 120 + 2 x dB and level 24 + 2 x dB, with the fraction cut off: -0.6 gives 118.8 and
    // 22.8, stored as 118 and 22. Gain stops at 120, so 5 dB still gives 120, while the level
    // reaches 34.
    struct Case {
        double db;
        int gainByte, levelByte;
    } cases[] = {{-100, 0, 0}, {-60, 0, 0},    {-0.6, 118, 22}, {0, 120, 24},  {5, 120, 34},
                 {-12, 96, 0}, {-11.9, 96, 0}, {6, 120, 36},    {3.3, 120, 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceProtocol::DbToGainByte(c.db), c.gainByte) << c.db;
        EXPECT_EQ(DeviceProtocol::DbToLevelByte(c.db), c.levelByte) << c.db;
    }
    EXPECT_DOUBLE_EQ(DeviceProtocol::LevelByteToDb(0), -12.0);
    EXPECT_DOUBLE_EQ(DeviceProtocol::LevelByteToDb(36), 6.0);
}

TEST(ProtocolConversions, FilterTypes) {
    const int unitToModel[6] = {2, 7, 5, 6, 0, 4};
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(DeviceProtocol::UnitToModelFilterType(t), unitToModel[t]);
    // Unknown unit types fall back to model type 2, the same as unit type 0.
    for (int t : {6, 7, 100, 255, -1})
        EXPECT_EQ(DeviceProtocol::UnitToModelFilterType(t), 2);
    // More model types exist than unit types, so several share a code. The six unit types still
    // survive a round trip: 3 becomes 6 and 6 becomes 3 again.
    const int modelToUnit[10] = {4, 5, 0, 4, 5, 2, 3, 1, 0, 0};
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(DeviceProtocol::ModelToUnitFilterType(t), modelToUnit[t]);
}

TEST(ProtocolConversions, ChannelCodesBothWays) {
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(DeviceProtocol::ChannelCodeToOutputIndex(DeviceProtocol::OutputIndexToChannelCode(i)), i);
    EXPECT_EQ(DeviceProtocol::OutputIndexToChannelCode(0), 40);
    EXPECT_EQ(DeviceProtocol::OutputIndexToChannelCode(19), 176);
    // An index outside 0 to 19 gives code 0, and a code that names no output gives 255.
    EXPECT_EQ(DeviceProtocol::OutputIndexToChannelCode(20), 0);
    EXPECT_EQ(DeviceProtocol::OutputIndexToChannelCode(-1), 0);
    EXPECT_EQ(DeviceProtocol::ChannelCodeToOutputIndex(42), 255);
}

TEST(ProtocolConversions, SpeakerCodes) {
    // The flag selects between two roles of one code, as 40 gives 16 or 14, but 42 gives 5 either
    // way. Codes without a speaker give group 255 and role 31.
    struct Case {
        int code, flag, group, role;
    } cases[] = {{40, 1, 0, 16},    {40, 0, 0, 14},    {80, 1, 96, 16},   {42, 0, 0, 5},
                 {42, 1, 0, 5},     {51, 0, 32, 1},    {76, 1, 64, 12},   {84, 0, 96, 20},
                 {53, 0, 32, 0},    {54, 1, 32, 7},    {96, 0, 128, 16},  {99, 0, 128, 1},
                 {100, 0, 128, 20}, {136, 0, 160, 23}, {144, 0, 160, 25}, {168, 0, 192, 20},
                 {176, 0, 224, 20}, {47, 0, 255, 31},  {77, 0, 255, 31},  {0, 0, 255, 31}};
    for (const Case& c : cases) {
        int group = -7, role = -7;
        DeviceProtocol::DeviceCodeToSpeaker(c.code, c.flag, &group, &role);
        EXPECT_EQ(group, c.group) << c.code;
        EXPECT_EQ(role, c.role) << c.code;
    }
    // Back: every pair the unit can name maps to a code that names it again.
    struct Back {
        int group, role, code, flag;
    } back[] = {{0, 0, 45, 0},    {32, 2, 51, 0},    {0, 6, 41, 0},     {32, 9, 54, 1},    {0, 13, 40, 1},
                {0, 12, 44, 1},   {32, 18, 52, 0},   {0, 22, 40, 0},    {64, 16, 72, 1},   {96, 14, 80, 0},
                {128, 16, 96, 1}, {128, 20, 100, 0}, {160, 24, 128, 0}, {192, 20, 168, 0}, {224, 20, 176, 0}};
    // Roles can share a code: group 0, role 13 goes to code 40 with flag 1, which the table above
    // reads as role 16.
    for (const Back& b : back) {
        int code = -1, flag = -1;
        DeviceProtocol::SpeakerToDeviceCode(b.group, b.role, &code, &flag);
        EXPECT_EQ(code, b.code) << b.group << "/" << b.role;
        EXPECT_EQ(flag, b.flag) << b.group << "/" << b.role;
    }
    int code = -5, flag = -6;
    // These pairs have no code, and both outputs must keep their preset values.
    DeviceProtocol::SpeakerToDeviceCode(64, 0, &code, &flag);
    DeviceProtocol::SpeakerToDeviceCode(192, 3, &code, &flag);
    EXPECT_EQ(code, -5);
    EXPECT_EQ(flag, -6);
}

TEST(ProtocolConversions, FeatureCodesAreNotBuilds) {
    // The feature number is looked up and not compared directly: 307 needs only build 212. A
    // number without an entry, such as 300, stands for itself.
    EXPECT_EQ(DeviceProtocol::MinBuildForFeature(307), 212);
    EXPECT_EQ(DeviceProtocol::MinBuildForFeature(213), 197);
    EXPECT_EQ(DeviceProtocol::MinBuildForFeature(283), 282);
    EXPECT_EQ(DeviceProtocol::MinBuildForFeature(214), 211);
    EXPECT_EQ(DeviceProtocol::MinBuildForFeature(300), 300);
}

TEST(ProtocolConversions, OfflineGatesFollowTheProgramBuildUnsigned) {
    prototest::TestHost host(0);
    DeviceProtocol protocol(&host, 1);
    host.programVersion[3] = 210;
    EXPECT_EQ(protocol.GetFirmwareBuild(), 210);
    // Feature 214 needs build 211, so it is off at 210 and on one build later.
    EXPECT_FALSE(protocol.HasFeature(214));
    host.programVersion[3] = 211;
    EXPECT_TRUE(protocol.HasFeature(214));
    EXPECT_FALSE(protocol.HasFeature(220));
    // A build word with the sign bit set is a very high build, not a negative one.
    host.programVersion[3] = -1;
    // Compared as unsigned, -1 is the largest possible build and passes the gate.
    EXPECT_TRUE(protocol.HasFeature(330));
}
