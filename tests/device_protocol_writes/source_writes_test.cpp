// Request bytes of the source and input writes by build, and what the matching reads return.
#include "tests/device_protocol_writes/write_fixture.h"

#include "device/link_status.h"

using namespace writetest;

namespace {

// Checks single write commands byte by byte, mostly just below and at the build where a request
// changes its layout.
class SourceWrites : public WriteTest {
protected:
    // Fills the pointer array from the host's model and returns the first source, MASTER. The
    // array holds null pointers until then, so a test has to call this before it passes sources to
    // the protocol.
    InputEq* Sources() {
        for (int i = 0; i < 4; ++i)
            sources[i] = host.Model().sources[i].get();
        return sources[0];
    }
    InputEq* sources[4] = {};
};

TEST_F(SourceWrites, SourceSettingsSensitivityAndTable) {
    InputEq& master = *Sources();
    master.inputMode = 1;
    // An entry of 255 is sent as 0, which sets it apart from entry value 0, sent as 40. Table
    // entry i stands at byte 2 + i, so the two entries set below fill bytes 2 and 3 and the other
    // ten stay zero.
    std::fill(std::begin(master.table12), std::end(master.table12), 255);
    master.table12[0] = 0;
    master.table12[1] = 1;
    sources[1]->available = 1;
    sources[2]->available = 0;
    sources[3]->available = 1;
    Bytes q = Sent([&] { return protocol->WriteSourceSettings(sources); });
    Bytes expected(14, 0);
    expected[0] = 0xC2, expected[1] = 0x49, expected[2] = 40, expected[3] = 48;
    EXPECT_EQ(q, expected);
    // Mode 0 takes its entries from table6 instead, and entry 2 lands in byte 4. The low bit of
    // byte 1 drops from 0x49 to 0x48 with the mode.
    master.inputMode = 0;
    master.table6[2] = 19;
    q = Sent([&] { return protocol->WriteSourceSettings(sources); });
    EXPECT_EQ(q[1], 0x48);
    EXPECT_EQ(q[4], 176);
    // In mode 2 neither table is sent: all twelve table bytes are zero although both tables still
    // hold values.
    master.inputMode = 2;
    q = Sent([&] { return protocol->WriteSourceSettings(sources); });
    EXPECT_EQ(std::count(q.begin() + 2, q.end(), 0), 12);

    SetBuild(230);
    // Byte 1 packs the input above the source: 5 * 8 + 1 = 0x29. The fraction is cut off and not
    // rounded, so 123.9 goes out as 123.
    EXPECT_EQ(Sent([&] { return protocol->WriteSensitivity(1, 5, 123.9, 6); }), (Bytes{0xA0, 0x29, 123}));
    SetBuild(231);
    // From build 231 the range follows as a code: 6 becomes 2 and 3 becomes 1, while 4, as checked
    // below, becomes 0.
    EXPECT_EQ(Sent([&] { return protocol->WriteSensitivity(1, 5, 123.9, 6); }), (Bytes{0xA0, 0x29, 123, 2}));
    EXPECT_EQ(Sent([&] { return protocol->WriteSensitivity(0, 11, 7, 3); }), (Bytes{0xA0, 0x58, 7, 1}));
    EXPECT_EQ(Sent([&] { return protocol->WriteSensitivity(0, 0, 7, 4); })[3], 0);

    // Levels are cut to whole numbers as well: the last is 11 * 10.7 = 117.7 and is sent as 117.
    // The 18 bytes after the twelve levels are padding.
    double levels[12];
    for (int n = 0; n < 12; ++n)
        levels[n] = n * 10.7;
    q = Sent([&] { return protocol->WriteInputTable(levels); });
    ASSERT_EQ(q.size(), 31u);
    EXPECT_EQ(q[1], 0);
    EXPECT_EQ(q[12], 117);
    EXPECT_EQ(std::count(q.begin() + 13, q.end(), 0), 18);
}

TEST_F(SourceWrites, InputConfigByBuild) {
    InputRecord inputs[6];
    // Each flag is set on a different input so that its bit can be recognised: input i uses bit i
    // + 1. flagA of input 0 gives 0x02, flagB of input 1 gives 0x04, correctionFlat of input 2
    // gives 0x08 and longBlockFlag of input 5 gives 0x40.
    for (int i = 0; i < 6; ++i) {
        inputs[i].flagA = i == 0;
        inputs[i].flagB = i == 1;
        inputs[i].correctionFlat = i == 2;
        inputs[i].longBlockFlag = i == 5;
    }
    SetBuild(210);
    EXPECT_EQ(Sent([&] { return protocol->WriteInputConfig(1, 1, 1, inputs); }), (Bytes{0xCD, 0x83, 0x08}));
    // The flagB byte is inserted before the correctionFlat byte, which moves 0x08 from byte 2 to
    // byte 3. Build 274 then appends the byte for longBlockFlag.
    SetBuild(211);
    EXPECT_EQ(Sent([&] { return protocol->WriteInputConfig(1, 0, 1, inputs); }),
              (Bytes{0xCD, 0x83, 0x04, 0x08}));
    SetBuild(273);
    EXPECT_EQ(Sent([&] { return protocol->WriteInputConfig(0, 1, 0, inputs); }).size(), 4u);
    SetBuild(274);
    EXPECT_EQ(Sent([&] { return protocol->WriteInputConfig(0, 1, 0, inputs); }),
              (Bytes{0xCD, 0x02, 0x84, 0x08, 0x40}));
}

TEST_F(SourceWrites, InputEqualiserByBuild) {
    auto curve = MakeRecordCurve(9, 2, 0);
    // Gains run from -4 to 4, so cuts, a zero and boosts are all covered.
    for (int b = 0; b < 9; ++b)
        Place(*curve, b, 200.0 * (b + 1), b - 4.0, 1.0 + 0.5 * b);
    // The all-pass curve keeps its phase in the gain of each band, here -90 down to -360.
    auto allPass = MakeRecordCurve(4, 6, 0);
    for (int b = 0; b < 4; ++b)
        Place(*allPass, b, 300.0 * (b + 1), -90.0 * (b + 1), 2.0);
    EqSection section;
    section.Set(2, 1, 4000.0, 3.0, 0.0, 1.25, 0.0);

    // The lengths follow from the layout. Build 210 has 2 bytes and three groups of 5 floats, 62
    // in all; build 211 has three groups of 13 floats, 158; build 236 adds one byte and three
    // floats for the section, 171.
    struct EqCase {
        unsigned build;
        size_t length;
        uint8_t byte1;
        int byte158; // -1: not in the request
    };
    // Source 1, input 3; switch 1 on, switch 2 off, switch 3 on, all-pass switch on, flag 2 on.
    for (const EqCase& c :
         {EqCase{210, 62, 0x09, -1}, EqCase{211, 158, 0x29, -1}, EqCase{236, 171, 0x69, 0x03},
          EqCase{255, 171, 0x69, 0x03}, EqCase{256, 171, 0x69, 0x73}}) {
        SCOPED_TRACE(c.build);
        SetBuild(c.build);
        const Bytes q = Sent([&] {
            return protocol->WriteSourceInputPeq(1, 3, 1, 1, 1, 0, 1, curve.get(), 1, allPass.get(),
                                                 &section);
        });
        ASSERT_EQ(q.size(), c.length);
        EXPECT_EQ(q[1], c.byte1);
        if (c.build < 211) {
            // Bands 0 to 3, then the last band as a shelf.
            for (int e = 0; e < 5; ++e) {
                const int band = e == 4 ? 8 : e;
                double f = curve->GetBandFrequency(band);
                // The old request sends the last band with its frequency lowered by the size of
                // its gain, whatever the sign. Band 8 has frequency 1800 and gain 4, so about 1800
                // / 1.587 = 1134 is expected.
                if (e == 4)
                    f /= std::pow(2.0, std::fabs(curve->GetBandGain(8, 1)) / 6.0);
                EXPECT_FLOAT_EQ(F32At(q, 2 + 4 * size_t(e)), float(f)) << e;
                EXPECT_FLOAT_EQ(F32At(q, 42 + 4 * size_t(e)), Linear(curve->GetBandGain(band, 1))) << e;
            }
            continue;
        }
        for (int e = 0; e < 9; ++e) {
            EXPECT_FLOAT_EQ(F32At(q, 2 + 4 * size_t(e)), float(curve->GetBandFrequency(e)))
                << e; // uncorrected
            EXPECT_FLOAT_EQ(F32At(q, 54 + 4 * size_t(e)), float(curve->GetBandQ(e))) << e;
            EXPECT_FLOAT_EQ(F32At(q, 106 + 4 * size_t(e)), Linear(curve->GetBandGain(e, 1))) << e;
        }
        // The four all-pass bands fill places 9 to 12 of the same three groups. Their phase is
        // sent as it is, where the nine bands before them send a linear factor.
        for (int e = 0; e < 4; ++e) {
            EXPECT_FLOAT_EQ(F32At(q, 2 + 4 * size_t(9 + e)), float(allPass->GetBandFrequency(e))) << e;
            EXPECT_FLOAT_EQ(F32At(q, 106 + 4 * size_t(9 + e)), float(allPass->GetBandGain(e, 1)))
                << e; // phase
        }
        if (c.byte158 >= 0) {
            EXPECT_EQ(q[158], c.byte158);
            EXPECT_FLOAT_EQ(F32At(q, 159), 4000.0f);
            EXPECT_FLOAT_EQ(F32At(q, 163), 1.25f);
            EXPECT_FLOAT_EQ(F32At(q, 167), Linear(3.0));
        }
    }
    // Below build 256 the writes of a source differ only in their curves.
    SetBuild(255);
    const Bytes a = Sent([&] {
        return protocol->WriteSourceInputPeq(0, 1, 1, 1, 1, 1, 1, curve.get(), 0, allPass.get(), &section);
    });
    const Bytes b = Sent([&] {
        return protocol->WriteSourceInputPeq(0, 4, 1, 1, 1, 1, 1, curve.get(), 0, allPass.get(), &section);
    });
    EXPECT_EQ(a, b);

    GraphicEq31 graphic;
    // Band 20 gets gain 5, the value looked for at byte 3 + 4 * 20 below. The whole request is 3
    // bytes and 31 floats, 127 in all.
    for (int k = 0; k < 31; ++k)
        graphic.bands[k].gain = k - 15.0;
    SetBuild(289);
    EXPECT_TRUE(
        Sent([&] { return protocol->WriteSourceInputGeq(2, 1, 1, 1, 1, &graphic); }, device::FirmwareTooOld)
            .empty());
    SetBuild(290);
    const Bytes g = Sent([&] { return protocol->WriteSourceInputGeq(2, 1, 1, 0, 1, &graphic); });
    ASSERT_EQ(g.size(), 127u);
    EXPECT_EQ(g[1], 0x0A);
    EXPECT_EQ(g[2], 0x30);
    EXPECT_FLOAT_EQ(F32At(g, 3 + 4 * 20), Linear(5.0));
}

TEST_F(SourceWrites, BlocksFlattenersCrossoversAndDelays) {
    const double values[9] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5};
    // The request has a fixed size of 3 bytes and eight floats. With one value given, the other
    // seven places are sent as zeros.
    Bytes q = Sent([&] { return protocol->WriteBlock8A(4, 64, values, 1); });
    ASSERT_EQ(q.size(), 35u);
    EXPECT_EQ((Bytes{q[1], q[2]}), (Bytes{4, 64}));
    EXPECT_FLOAT_EQ(F32At(q, 3), 1.5f);
    EXPECT_EQ(std::count(q.begin() + 7, q.end(), 0), 28);
    // More than eight values do not fit: the ninth is not sent.
    q = Sent([&] { return protocol->WriteBlock8A(1, 2, values, 9); });
    EXPECT_FLOAT_EQ(F32At(q, 31), 8.5f);
    // Up to build 281 the first value is replaced by zero while the rest go out unchanged; from
    // 282 all eight are sent as given.
    SetBuild(281);
    q = Sent([&] { return protocol->WriteBlock90(2, 255, values, 8); });
    ASSERT_EQ(q.size(), 36u);
    EXPECT_FLOAT_EQ(F32At(q, 3), 0.0f); // the first value of old units
    EXPECT_FLOAT_EQ(F32At(q, 7), 2.5f);
    EXPECT_EQ(q[35], 0);
    SetBuild(282);
    EXPECT_FLOAT_EQ(F32At(Sent([&] { return protocol->WriteBlock90(2, 255, values, 8); }), 3), 1.5f);

    FlattenerPoint points[4];
    for (int i = 0; i < 4; ++i) {
        points[i].type = i % 2 == 0 ? 5 : 6;
        points[i].frequency = 100.0 * (i + 1);
        points[i].value = -45.0 * (i + 1);
        points[i].q = 0.5 + i;
    }
    // Build 273 gets the bare input number and a zero type byte, even though all three flags are
    // passed as 1.
    SetBuild(273);
    q = Sent([&] { return protocol->WriteFlattener(3, points, 1, 1, 1); });
    ASSERT_EQ(q.size(), 51u);
    EXPECT_EQ(q[1], 3);
    EXPECT_EQ(q[2], 0);
    SetBuild(274);
    // The flags for first record, second record and active take the top three bits of byte 1, so
    // 1, 0, 1 on input 3 gives 0xA0 + 3.
    q = Sent([&] { return protocol->WriteFlattener(3, points, 1, 0, 1); });
    EXPECT_EQ(q[1], 0xA3);
    EXPECT_EQ(q[2], 0x28);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(F32At(q, 3 + 4 * size_t(i)), float(points[i].frequency));
        EXPECT_FLOAT_EQ(F32At(q, 19 + 4 * size_t(i)), float(points[i].q));
        EXPECT_FLOAT_EQ(F32At(q, 35 + 4 * size_t(i)), float(points[i].value));
    }
    // The flattener exists for inputs 0 to 4; a write for input 5 sends nothing.
    EXPECT_TRUE(Sent([&] { return protocol->WriteFlattener(5, points, 1, 0, 1); }).empty());

    InputRecord inputs[6];
    for (int i = 0; i < 6; ++i) {
        inputs[i].crossoverKind = i % 4;
        inputs[i].crossoverLowPassSlope = 12 + 6 * i;
        inputs[i].crossoverHighPassSlope = 48 - 6 * i;
        inputs[i].crossoverLowPassFrequency = 1000.0 * (i + 1);
        inputs[i].crossoverHighPassFrequency = 20.0 * (i + 1);
    }
    BandLimitFilter filters[12];
    for (int i = 0; i < 12; ++i)
        filters[i] = BandLimitFilter{3, 15000.0 - i, 25.0 + i, 24, 12};
    SetBuild(235);
    EXPECT_TRUE(Sent([&] { return protocol->WriteInputCrossovers(inputs); }).empty());
    EXPECT_TRUE(Sent([&] { return protocol->WriteCrossovers12(filters); }).empty());
    SetBuild(236);
    q = Sent([&] { return protocol->WriteInputCrossovers(inputs); });
    ASSERT_EQ(q.size(), 55u);
    // A byte holds both slopes as slope / 6 - 1, the low pass in bits 0 to 2 and the high pass in
    // bits 4 to 6, with the two bits of the kind in bits 3 and 7. Input 2 has kind 2, slopes 24
    // and 36, which gives 3, 0x50 and 0x80, together 0xD3.
    EXPECT_EQ((Bytes(q.begin() + 1, q.begin() + 7)), (Bytes{0x71, 0x6A, 0xD3, 0xCC, 0x35, 0x2E}));
    EXPECT_FLOAT_EQ(F32At(q, 7 + 20), 6000.0f);
    EXPECT_FLOAT_EQ(F32At(q, 31 + 20), 120.0f);
    q = Sent([&] { return protocol->WriteCrossovers12(filters); });
    // The request has room for 13 filters: 1 + 13 + 2 * 52 bytes. Twelve are passed in, so place
    // 13 stays zero in all three groups, at bytes 13, 62 and 114.
    ASSERT_EQ(q.size(), 118u);
    EXPECT_EQ(q[1], 0x9B);
    EXPECT_EQ(q[12], 0x9B);
    EXPECT_EQ(q[13], 0);
    EXPECT_FLOAT_EQ(F32At(q, 14 + 44), 14989.0f);
    EXPECT_EQ(I32At(q, 62), 0);
    EXPECT_FLOAT_EQ(F32At(q, 66 + 44), 36.0f);
    EXPECT_EQ(I32At(q, 114), 0);

    int delaysA[12], delaysB[12];
    for (int i = 0; i < 12; ++i) {
        // The first delay is negative, which checks that the values travel as signed integers.
        delaysA[i] = 1000 * i - 3;
        delaysB[i] = i % 3 == 0;
    }
    SetBuild(146);
    EXPECT_TRUE(Sent([&] { return protocol->WriteDelays(1, delaysA, 1, delaysB); }).empty());
    SetBuild(210);
    Bytes none(50, 0);
    none[0] = 0xCB, none[1] = 0x01;
    // A null array is allowed and sent as zeros. Build 210 also drops the second flag, which
    // appears as 0x04 in byte 1 from 211.
    EXPECT_EQ(Sent([&] { return protocol->WriteDelays(1, nullptr, 1, nullptr); }), none);
    SetBuild(211);
    none.resize(52, 0);
    none[1] = 0x05;
    EXPECT_EQ(Sent([&] { return protocol->WriteDelays(1, nullptr, 1, nullptr); }), none);
    q = Sent([&] { return protocol->WriteDelays(0, delaysA, 1, delaysB); });
    // 0x02 and 0x08 mark the two arrays as present, 0x04 is the second flag. The bits of delaysB
    // follow from byte 50, eight to a byte: entries 0, 3 and 6 give 0x49, entry 9 gives 0x02.
    EXPECT_EQ(q[1], 0x0E);
    EXPECT_EQ(I32At(q, 2), -3);
    EXPECT_EQ(I32At(q, 2 + 44), 10997);
    EXPECT_EQ(q[50], 0x49);
    EXPECT_EQ(q[51], 0x02);
}

// Writes a few records and reads them back into fresh objects, so a value that matches can only
// have come from the unit.
TEST_F(SourceWrites, SourceSettingsReadBackAsWritten) {
    InputEq& master = *Sources();
    master.inputMode = 0;
    master.table6[3] = 7;
    sources[2]->available = 1;
    ASSERT_EQ(protocol->WriteSourceSettings(sources), 0);
    ASSERT_EQ(protocol->WriteSensitivity(2, 1, 99, 6), 0);
    InputRecord inputs[6];
    inputs[4].flagA = 1, inputs[2].flagB = 1, inputs[1].correctionFlat = 0, inputs[3].longBlockFlag = 1;
    inputs[0].crossoverKind = 3, inputs[0].crossoverLowPassSlope = 18, inputs[0].crossoverHighPassSlope = 36;
    inputs[0].crossoverLowPassFrequency = 880.0, inputs[0].crossoverHighPassFrequency = 35.0;
    ASSERT_EQ(protocol->WriteInputConfig(0, 0, 1, inputs), 0);
    ASSERT_EQ(protocol->WriteInputCrossovers(inputs), 0);
    // The two records differ in every frequency, so reading the wrong one is noticed.
    FlattenerPoint first[4], second[4];
    for (int i = 0; i < 4; ++i) {
        first[i] = FlattenerPoint{i == 2 ? 6 : 5, 150.0 * (i + 1), -30.0 * i, 0.7 + i};
        second[i] = FlattenerPoint{6, 90.0 * (i + 1), -10.0, 1.0};
    }
    ASSERT_EQ(protocol->WriteFlattener(2, first, 1, 0, 1), 0);
    int delaysA[12], delaysB[12];
    for (int i = 0; i < 12; ++i)
        delaysA[i] = 17 * i, delaysB[i] = i == 4;
    ASSERT_EQ(protocol->WriteDelays(1, delaysA, 0, delaysB), 0);

    InputEq back0(0), back1(1), back2(2), back3(3);
    InputEq* backSources[4] = {&back0, &back1, &back2, &back3};
    ASSERT_EQ(protocol->ReadSourceSettings(backSources), 0);
    EXPECT_EQ(backSources[0]->inputMode, 0);
    EXPECT_EQ(backSources[0]->table6[3], 7);
    EXPECT_EQ(backSources[2]->available, 1);
    double sensitivity = 0;
    int range = 0, config = 0;
    ASSERT_EQ(protocol->ReadSensitivity(2, 1, &sensitivity, &range), 0);
    EXPECT_EQ(sensitivity, 99.0);
    EXPECT_EQ(range, 6);
    InputRecord readInputs[6];
    ASSERT_EQ(protocol->ReadInputConfig(&config, readInputs), 0);
    EXPECT_EQ(config, 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(readInputs[i].flagA, inputs[i].flagA) << i;
        EXPECT_EQ(readInputs[i].flagB, inputs[i].flagB) << i;
        EXPECT_EQ(readInputs[i].correctionFlat, inputs[i].correctionFlat) << i;
        EXPECT_EQ(readInputs[i].longBlockFlag, inputs[i].longBlockFlag) << i;
    }
    ASSERT_EQ(protocol->ReadInputCrossovers(0, readInputs), 0);
    EXPECT_EQ(readInputs[0].crossoverKind, 3);
    EXPECT_EQ(readInputs[0].crossoverLowPassSlope, 18);
    EXPECT_EQ(readInputs[0].crossoverHighPassSlope, 36);
    EXPECT_DOUBLE_EQ(readInputs[0].crossoverLowPassFrequency, 880.0);

    FlattenerPoint got[4];
    int state = -1, secondSet = -1;
    ASSERT_EQ(protocol->ReadFlattener(0, 0, 2, got, &state, &secondSet), 0);
    EXPECT_EQ(secondSet, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].type, first[i].type) << i;
        EXPECT_DOUBLE_EQ(got[i].frequency, first[i].frequency) << i;
        // Values such as 0.7 are not exact in single precision, so both sides are reduced to float
        // before they are compared.
        EXPECT_FLOAT_EQ(float(got[i].value), float(first[i].value)) << i;
        EXPECT_FLOAT_EQ(float(got[i].q), float(first[i].q)) << i;
    }
    // The flags now name the second record instead of the first. The second argument of the read
    // then picks the record, 0 for the first and 1 for the second, whose last frequency is 90 * 4
    // = 360.
    ASSERT_EQ(protocol->WriteFlattener(2, second, 0, 1, 1), 0);
    ASSERT_EQ(protocol->ReadFlattener(0, 0, 2, got, &state, &secondSet), 0);
    EXPECT_EQ(secondSet, 1);
    ASSERT_EQ(protocol->ReadFlattener(0, 1, 2, got, &state, nullptr), 0);
    EXPECT_DOUBLE_EQ(got[3].frequency, 360.0);

    int flagA = -1, flagB = -1, mode = -1, values[12] = {}, bits[12] = {};
    ASSERT_EQ(protocol->ReadDelays(&flagA, values, &flagB, bits, &mode), 0);
    EXPECT_EQ(flagA, 1);
    EXPECT_EQ(flagB, 0);
    EXPECT_EQ(values[11], 187);
    EXPECT_EQ(bits[4], 1);
    EXPECT_EQ(bits[5], 0);
}

} // namespace
