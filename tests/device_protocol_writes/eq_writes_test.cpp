// Request bytes of the speaker-position and memory equaliser writes by build, and what the
// matching reads return afterwards.
#include "tests/device_protocol_writes/write_fixture.h"

#include "device/link_status.h"

using namespace writetest;

namespace {

// Thirteen plain bells, then: a low shelf in section 0, a notch (1000 Hz, 250 Hz wide, Q 2)
// in section 12 and in section 3, a second-order all-pass in section 5, a cut in section 8.
void FillSections(ParametricEq13& eq) {
    // Frequencies run from 100 to 1300 Hz, so a section that lands in the wrong slot shows up by
    // its frequency.
    for (int k = 0; k < 13; ++k) {
        SectionRecord& s = eq.sections[k];
        s.type = 2, s.enabled = 0, s.frequency = 100.0 * (k + 1), s.gain = 0.0, s.q = 1.0, s.phase = 0.0;
        s.bandwidth = 0.0;
    }
    // Overwrites all seven fields, so nothing of the plain bell is left in a section set this way.
    auto set = [&](int k, int type, int enabled, double f, double gain, double q, double phase, double bw) {
        SectionRecord& s = eq.sections[k];
        s.type = type, s.enabled = enabled, s.frequency = f, s.gain = gain, s.q = q, s.phase = phase,
        s.bandwidth = bw;
    };
    set(0, 3, 1, 50.0, 3.0, 0.75, 0.0, 0.0);
    set(12, 7, 0, 1000.0, -2.0, 2.0, 0.0, 250.0);
    set(3, 7, 1, 1000.0, -10.0, 2.0, 0.0, 250.0);
    set(5, 6, 1, 500.0, 0.0, 1.5, 90.0, 0.0);
    set(8, 2, 1, 2000.0, -6.0, 3.0, 0.0, 0.0);
}

// Holds the thirteen sections that the position tests send. They are filled in again for each
// test, after the base set-up has run.
class PositionWrites : public WriteTest {
protected:
    ParametricEq13 eq;
    void SetUp() override {
        WriteTest::SetUp();
        FillSections(eq);
    }
};

TEST_F(PositionWrites, PositionEqCurrentForm) {
    // Surround Left, memory 3, enabled, linked.
    const Bytes q = Sent([&] { return protocol->WritePositionEq(3, 7, 1, 1, &eq); });
    // Ten header bytes, then three arrays of 13 floats: frequencies from 10, Q from 62 and gains
    // from 114, so 10 + 3 * 52 = 166.
    ASSERT_EQ(q.size(), 166u);
    // Memory 3 in the top three bits gives 0x60, the link 0x10, and position 7 goes out as 2. A
    // disabled position adds 0x08, as in 0xEC below: 0xE0 for memory 7, 0x08, and position 4
    // unchanged.
    EXPECT_EQ(q[1], 0x72);
    // Enable bits follow the wire order, not the section order. Sections 0, 3, 5 and 8 are enabled
    // and sit in slots 0, 4, 6 and 9, so this byte has bits 0, 4 and 6 set, and slot 9 is bit 1 of
    // the next byte.
    EXPECT_EQ(q[2], 0x51);
    EXPECT_EQ(q[3], 0x82);
    // Type codes of the inner sections, two sections to a byte: a bell is 0, the notch in section
    // 3 puts 1 in the second byte, and the all-pass in section 5 puts 3 in the third.
    EXPECT_EQ((Bytes(q.begin() + 4, q.begin() + 10)), (Bytes{0x00, 0x01, 0x03, 0x00, 0x00, 0x00}));
    // Wire order: section 0, section 12, sections 1 to 11.
    EXPECT_FLOAT_EQ(F32At(q, 10), 50.0f);
    EXPECT_FLOAT_EQ(F32At(q, 14), 1000.0f);
    // Slot 4 is section 3: because section 12 travels second, an inner section sits one slot after
    // its own number.
    EXPECT_FLOAT_EQ(F32At(q, 10 + 4 * 4), 1000.0f);
    EXPECT_FLOAT_EQ(F32At(q, 62), 0.75f);
    EXPECT_FLOAT_EQ(F32At(q, 62 + 4), 2.0f);     // notch as an outer section: its Q
    // 1000 / 250 = 4, although the record's own Q is 2. Only an inner notch is converted from its
    // bandwidth.
    EXPECT_FLOAT_EQ(F32At(q, 62 + 4 * 4), 4.0f); // inner notch: frequency / bandwidth
    EXPECT_FLOAT_EQ(F32At(q, 62 + 4 * 6), 1.5f);
    EXPECT_FLOAT_EQ(F32At(q, 114), Linear(3.0));
    EXPECT_FLOAT_EQ(F32At(q, 114 + 4), Linear(-2.0));
    // An all-pass has no gain to send, so its phase takes the place in the gain array, in degrees
    // and not converted to a linear factor.
    EXPECT_FLOAT_EQ(F32At(q, 114 + 4 * 6), 90.0f); // all-pass: the phase
    EXPECT_FLOAT_EQ(F32At(q, 114 + 4 * 9), Linear(-6.0));
    // Surround Right as 3, a plain position as it stands, disabled and unlinked.
    EXPECT_EQ(Sent([&] { return protocol->WritePositionEq(0, 8, 1, 0, &eq); })[1], 0x03);
    EXPECT_EQ(Sent([&] { return protocol->WritePositionEq(7, 4, 0, 0, &eq); })[1], 0xEC);
}

TEST_F(PositionWrites, PositionEqOldForm) {
    SetBuild(210);
    const Bytes q = Sent([&] { return protocol->WritePositionEq(3, 7, 1, 1, &eq); });
    // Five header bytes and eleven sections of three floats each: 5 + 11 * 12 = 137. Frequency, Q
    // and gain of one section stand together here, where the current form keeps separate arrays.
    ASSERT_EQ(q.size(), 137u);
    EXPECT_EQ(q[1], 0x72);
    EXPECT_EQ(q[2], 0x51);
    EXPECT_EQ(q[3], 0x00);
    EXPECT_EQ(q[4], 0x02);
    // Sections 10 and 11 have no slot in this form, but section 12 keeps its place as the second.
    const int order[11] = {0, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int slot = 0; slot < 11; ++slot) {
        const SectionRecord& s = eq.sections[order[slot]];
        const size_t at = 5 + 12 * size_t(slot);
        EXPECT_FLOAT_EQ(F32At(q, at), float(s.frequency)) << slot;
        EXPECT_FLOAT_EQ(F32At(q, at + 4), float(s.q)) << slot; // no notch conversion here
        EXPECT_FLOAT_EQ(F32At(q, at + 8), Linear(s.gain)) << slot;
    }
}

TEST_F(PositionWrites, SingleSectionByBuild) {
    // The inner notch (section 3, unit number 4) of Surround Right, disabled position.
    Bytes q = Sent([&] { return protocol->WriteEqBand(1, 8, 4, 0, 0, &eq.sections[3]); });
    // Four header bytes and three floats. The fourth header byte is the type code, which the old
    // form below lacks, hence its 15 bytes.
    ASSERT_EQ(q.size(), 16u);
    // Memory 1 as 0x20, 0x08 for the disabled position, and Surround Right as 3.
    EXPECT_EQ(q[1], 0x2B);
    // The low bits hold the section's one-based number, 4. The 0x30 above it is missing when a
    // section goes out disabled, as the 0x06 further down shows.
    EXPECT_EQ(q[2], 0x34);
    EXPECT_EQ(q[3], 1);
    EXPECT_FLOAT_EQ(F32At(q, 4), 1000.0f);
    EXPECT_FLOAT_EQ(F32At(q, 8), 4.0f);
    EXPECT_FLOAT_EQ(F32At(q, 12), Linear(-10.0));
    // With all-pass sections on the output channels the all-pass goes out disabled, by phase.
    host.Model().allPassEnabled = 1;
    q = Sent([&] { return protocol->WriteEqBand(1, 2, 6, 1, 1, &eq.sections[5]); });
    EXPECT_EQ(q[2], 0x06);
    EXPECT_EQ(q[3], 3);
    EXPECT_FLOAT_EQ(F32At(q, 12), 90.0f);

    SetBuild(210);
    q = Sent([&] { return protocol->WriteEqBand(1, 8, 4, 0, 0, &eq.sections[3]); });
    ASSERT_EQ(q.size(), 15u);
    EXPECT_FLOAT_EQ(F32At(q, 3), 1000.0f);
    // The record's own Q: like the whole-equaliser write, the old form does not convert the notch.
    EXPECT_FLOAT_EQ(F32At(q, 7), 2.0f);
    EXPECT_FLOAT_EQ(F32At(q, 11), Linear(-10.0));
    // Number 10, section 9, is the last inner section the old form has room for. Numbers 11 and 12
    // send nothing at all, which matches the two sections that the whole write leaves out.
    EXPECT_EQ(Sent([&] { return protocol->WriteEqBand(1, 0, 10, 1, 1, &eq.sections[9]); }).size(), 15u);
    EXPECT_TRUE(Sent([&] { return protocol->WriteEqBand(1, 0, 11, 1, 1, &eq.sections[10]); }).empty());
    EXPECT_TRUE(Sent([&] { return protocol->WriteEqBand(1, 0, 12, 1, 1, &eq.sections[11]); }).empty());
}

TEST_F(PositionWrites, GraphicAndCurveForms) {
    GraphicEq31 graphic;
    for (int k = 0; k < 31; ++k)
        graphic.bands[k].gain = -k * 0.5;
    // The graphic form starts at build 290. One build earlier the call must return FirmwareTooOld
    // and leave the line silent.
    SetBuild(289);
    EXPECT_TRUE(Sent([&] { return protocol->WritePositionGeq(0, 7, 1, 1, &graphic); }, device::FirmwareTooOld)
                    .empty());
    SetBuild(290);
    Bytes q = Sent([&] { return protocol->WritePositionGeq(0, 7, 1, 1, &graphic); });
    // Three header bytes and 31 gains of four bytes each; the band frequencies are not sent.
    ASSERT_EQ(q.size(), 127u);
    EXPECT_EQ(q[1], 0x12);
    EXPECT_EQ(q[2], 0x80);
    for (int k = 0; k < 31; ++k) {
        EXPECT_FLOAT_EQ(F32At(q, 3 + 4 * size_t(k)), Linear(-k * 0.5)) << k;
    }

    auto curve = MakeRecordCurve(9, 2, 0);
    // Frequency, gain and Q differ in every band, the gains running from -4 to 4, so a band in the
    // wrong slot cannot pass.
    for (int b = 0; b < 9; ++b)
        Place(*curve, b, 150.0 * (b + 1), b - 4.0, 1.0 + 0.25 * b);
    curve->SetBandEnabled(8, 1);
    // Two limits are crossed: the longer form begins at 211, and the 0x80 bit for an enabled band
    // 8 at 256. Build 255 has the first without the second.
    for (unsigned build : {210u, 255u, 256u}) {
        SCOPED_TRACE(build);
        SetBuild(build);
        const bool current = build >= 211;
        q = Sent([&] { return protocol->WritePositionPeq(2, 7, 1, 0, &eq, &graphic, 1, 1, curve.get(), 0); });
        // Three arrays after the header, each holding the bands and then three sections. The
        // current form has 9 + 3 floats per array, 4 + 3 * 48 = 148 bytes; the old one 5 + 3, 3 +
        // 3 * 32 = 99.
        ASSERT_EQ(q.size(), current ? 148u : 99u);
        EXPECT_EQ(q[1], 0x57); // position 7 as it stands, curve off
        EXPECT_EQ(q[2], (build >= 256 && curve->IsBandEnabled(8) ? 0x80 : 0) | 0x13);
        const int limit = current ? 9 : 5;
        const size_t f0 = current ? 4 : 3, q0 = current ? 52 : 35, v0 = current ? 100 : 67;
        for (int e = 0; e < limit; ++e) {
            // The last band slot belongs to band 8 in either form, so the old one sends bands 0 to
            // 3 and then 8, dropping 4 to 7.
            const int band = e == limit - 1 ? 8 : e;
            const double g = curve->GetBandGain(band, 1);
            double f = curve->GetBandFrequency(band);
            // Band 8 goes out as a shelf, its frequency lowered by an octave for every 6 dB of
            // gain, whatever the sign. At 1350 Hz and 4 dB that is 1350 / 2^(4/6), about 850 Hz.
            if (band == 8)
                f /= std::pow(2.0, std::fabs(g) / 6.0);
            EXPECT_FLOAT_EQ(F32At(q, f0 + 4 * size_t(e)), float(f)) << e;
            EXPECT_FLOAT_EQ(F32At(q, q0 + 4 * size_t(e)), float(curve->GetBandQ(band))) << e;
            EXPECT_FLOAT_EQ(F32At(q, v0 + 4 * size_t(e)), Linear(g)) << e;
        }
        EXPECT_FLOAT_EQ(F32At(q, f0 + 4 * size_t(limit)), 50.0f); // section 0 after the bands
        EXPECT_FLOAT_EQ(F32At(q, v0 + 4 * size_t(limit)), Linear(3.0));
        if (current) {
            EXPECT_EQ(q[3], 0x00); // sections 1 and 2 are bells
        }
    }
}

TEST_F(PositionWrites, AllPassSectionsGoToTheChannelsThatCarryThem) {
    const SectionRecord& s = eq.sections[5];
    EXPECT_TRUE(Sent([&] { return protocol->WriteAllPassSection(2, 9, 1, &s); }).empty()); // all-pass off
    // Two conditions must hold before anything is sent: all-pass enabled in the model, and build
    // 211 or later. Each is tried without the other.
    host.Model().allPassEnabled = 1;
    SetBuild(210);
    EXPECT_TRUE(Sent([&] { return protocol->WriteAllPassSection(2, 9, 1, &s); }).empty());
    SetBuild(211);
    Bytes q = Sent([&] { return protocol->WriteAllPassSection(2, 9, 0, &s); });
    ASSERT_EQ(q.size(), 16u);
    // Memory 2 as 0x40, the channel in the low four bits, and a 0x10 that is present in the other
    // all-pass requests below too.
    EXPECT_EQ(q[1], 0x59);
    // Follows the section's own enable flag: the disabled section 6 further down gives 0x00 in
    // this byte.
    EXPECT_EQ(q[2], 0x04);
    EXPECT_EQ(q[3], 3);
    EXPECT_FLOAT_EQ(F32At(q, 4), 500.0f);
    EXPECT_FLOAT_EQ(F32At(q, 8), 1.5f);
    EXPECT_FLOAT_EQ(F32At(q, 12), 90.0f);

    // Position 1 (front right): outputs 3, 4, 5 on channels 5, 3, 1.
    DefaultSetup();
    // The changes below go through references into the model, so the container passed to the call
    // already holds them.
    SetupModel& m = host.Model();
    InputChannelEq& container = *m.positions[1];
    ParametricEq13& peq = *container.slots[2].peq;
    FillSections(peq);
    peq.sections[6].type = 5; // a disabled first-order all-pass
    peq.sections[6].enabled = 0;
    OutputChannel* outputs[20];
    Outputs(outputs);
    ASSERT_EQ(outputs[4]->positionIndex, 1);
    ASSERT_EQ(outputs[5]->positionIndex, 1);
    outputs[4]->blocks[2].allPassA = 5; // enabled section 5 rides on channel 3
    outputs[5]->blocks[2].allPassB = 6; // disabled section 6 on channel 1
    // The set-up has already caused requests, so the new ones are counted from here.
    const size_t from = RequestCount();
    // A section number of -1 sends each section that an output of this position refers to. Two are
    // assigned above, so two requests follow, in output order: channel 3, then channel 1.
    EXPECT_EQ(protocol->WriteAllPassSections(2, -1, &container, outputs), 0);
    auto sent = unit.Requests();
    ASSERT_EQ(sent.size(), from + 2);
    EXPECT_EQ(sent[from][1], 0x40 | 0x10 | 3);
    EXPECT_EQ(sent[from + 1][1], 0x40 | 0x10 | 1);
    EXPECT_EQ(sent[from + 1][2], 0x00);
    // One section only.
    EXPECT_EQ(protocol->WriteAllPassSections(2, 6, &container, outputs), 0);
    // Naming section 6 adds a single request, since only the output on channel 1 refers to it.
    EXPECT_EQ(RequestCount(), from + 3);
}

TEST_F(PositionWrites, PositionEqualisersReadBackAsWritten) {
    SetBuild(330);
    // Enable 0 and link 1 are opposite values, so a read that swapped the two flags would fail.
    ASSERT_EQ(protocol->WritePositionEq(3, 7, 0, 1, &eq), 0);
    // One section changed afterwards through the single-section write.
    SectionRecord changed = eq.sections[8];
    changed.frequency = 2500.0;
    changed.gain = -3.0;
    // Sections are numbered from 1 here, so 9 is section 8. Enable and link repeat the values of
    // the whole write, because this request carries them as well and the read below expects them
    // unchanged.
    ASSERT_EQ(protocol->WriteEqBand(3, 7, 9, 0, 1, &changed), 0);
    ParametricEq13 back;
    int enable = -1, link = -1;
    ASSERT_EQ(protocol->ReadPositionEq(3, 7, &enable, &link, &back), 0);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(link, 1);
    for (int k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        const SectionRecord& w = k == 8 ? changed : eq.sections[k];
        const SectionRecord& r = back.sections[k];
        EXPECT_EQ(r.enabled, w.enabled);
        // The frequencies used here fit a float exactly, so the trip over the wire loses nothing
        // and no tolerance is needed.
        EXPECT_DOUBLE_EQ(r.frequency, w.frequency);
        // Type codes travel for the inner sections only, so the type of sections 0 and 12 is not
        // compared, nor is their Q.
        if (k != 0 && k != 12) {
            EXPECT_EQ(r.type, w.type);
            if (w.type == 7) {
                // The notch was sent as frequency / bandwidth, so reading has to turn it back:
                // 1000 / 4 = 250 Hz.
                EXPECT_NEAR(r.bandwidth, w.bandwidth, 1e-3);
            } else
                EXPECT_NEAR(r.q, w.q, 1e-6);
        }
        // One wire value serves as phase for an all-pass and as gain for the other types, so only
        // the one that was sent can be compared. The gain needs a tolerance because it goes
        // through a linear float and back to decibels.
        if (w.type == 5 || w.type == 6) {
            EXPECT_DOUBLE_EQ(r.phase, w.phase);
        } else
            EXPECT_NEAR(r.gain, w.gain, 1e-4);
    }

    GraphicEq31 graphic, graphicBack;
    // The gains repeat after seven bands, from -3 to 3, which gives cuts, boosts and zeros.
    for (int k = 0; k < 31; ++k)
        graphic.bands[k].gain = k % 7 - 3.0;
    ASSERT_EQ(protocol->WritePositionGeq(5, 8, 1, 0, &graphic), 0);
    ASSERT_EQ(protocol->ReadPositionGeq(5, 8, &enable, &link, &graphicBack), 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(link, 0);
    for (int k = 0; k < 31; ++k) {
        EXPECT_NEAR(graphicBack.bands[k].gain, graphic.bands[k].gain, 1e-4) << k;
    }

    // Needed for the next write, which sends nothing without it. It is left off until now because
    // WriteEqBand sends an all-pass section as disabled while it is on.
    host.Model().allPassEnabled = 1;
    ASSERT_EQ(protocol->WriteAllPassSection(6, 11, 1, &eq.sections[5]), 0);
    SectionRecord section;
    int flag = -1;
    ASSERT_EQ(protocol->ReadAllPassSection(6, 11, &flag, &section), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(section.type, 6);
    EXPECT_EQ(section.enabled, 1);
    EXPECT_DOUBLE_EQ(section.frequency, 500.0);
    EXPECT_DOUBLE_EQ(section.q, 1.5);
    EXPECT_DOUBLE_EQ(section.phase, 90.0);
}

// ---- memory equalisers ----

class MemoryWrites : public WriteTest {};

TEST_F(MemoryWrites, EnableDynamicEqAndBassBoostByBuild) {
    // 0xA5 is memory 5 in the top three bits, 0xA0, with mode 2 shifted up by one, 0x04, and the
    // enable flag in bit 0.
    EXPECT_EQ(Sent([&] { return protocol->WriteEqEnable(5, 1, 2); }), (Bytes{0xC6, 0xA5}));

    DynamicEq dyn;
    dyn.SetMode(2);
    dyn.SetThreshold(0, -40.0);
    dyn.SetThreshold(1, -20.0);
    // The two levels of a band differ in sign and size, so the check below can tell the two groups
    // of three apart.
    for (int b = 0; b < 3; ++b) {
        dyn.SetBandLevel(b, 0, -b * 2.0);
        dyn.SetBandLevel(b, 1, b * 1.0);
    }
    dyn.SetSplitFrequency(0, 200.0);
    dyn.SetSplitFrequency(1, 4000.0);
    const int options[2] = {0, 1};
    dyn.SetOptions(options);
    for (unsigned build : {292u, 293u}) {
        SCOPED_TRACE(build);
        SetBuild(build);
        const bool current = build >= 293;
        const Bytes q = Sent([&] { return protocol->WriteDynamicEq(1, 1, &dyn, 1); });
        // Two header bytes and twelve floats make 50. From build 293 six more bytes follow, the
        // first of them holding the options.
        ASSERT_EQ(q.size(), current ? 56u : 50u);
        // Memory, mode and enable are packed as in WriteEqEnable, but before build 293 mode 2 goes
        // out as mode 1.
        EXPECT_EQ(q[1], 0x20 | 1 | (current ? 2 : 1) << 1);
        EXPECT_FLOAT_EQ(F32At(q, 2), Linear(-40.0));
        EXPECT_FLOAT_EQ(F32At(q, 6), Linear(-20.0));
        for (int b = 0; b < 3; ++b) {
            EXPECT_FLOAT_EQ(F32At(q, 10 + 4 * size_t(b)), Linear(dyn.GetBandLevel(b, 0)));
            EXPECT_FLOAT_EQ(F32At(q, 22 + 4 * size_t(b)), Linear(dyn.GetBandLevel(b, 1)));
        }
        EXPECT_FLOAT_EQ(F32At(q, 34), float(dyn.GetSplitFrequency(0)));
        EXPECT_FLOAT_EQ(F32At(q, 38), float(dyn.GetSplitFrequency(1)));
        EXPECT_FLOAT_EQ(F32At(q, 42), 1.0f);
        EXPECT_FLOAT_EQ(F32At(q, 46), 1.0f);
        if (current) {
            // One bit per option, the first in bit 0: {0, 1} gives 0x02.
            EXPECT_EQ(q[50], 0x02);
        }
    }

    BellPair bass;
    bass.modeValue = 1;
    bass.frequency = 60.0;
    bass.q = 0.9;
    bass.gain = 6.1;
    bass.secondGain = 3.0;
    bass.level = -12.0;
    for (unsigned build : {292u, 293u}) {
        SCOPED_TRACE(build);
        SetBuild(build);
        const bool current = build >= 293;
        const Bytes q = Sent([&] { return protocol->WriteBassBoost(7, 1, &bass, 0); });
        // The short form ends after frequency, Q and gain, 2 + 3 * 4 = 14, so the second gain and
        // the level reach the unit only from build 293 on.
        ASSERT_EQ(q.size(), current ? 41u : 14u);
        EXPECT_EQ(q[1], 0xF0 | (current ? 0x08 : 0));
        EXPECT_FLOAT_EQ(F32At(q, 2), 60.0f);
        EXPECT_FLOAT_EQ(F32At(q, 6), 0.9f);
        // The gain is rounded to a float before the conversion, and the expected value takes the
        // same path: 6.1 has no exact float.
        EXPECT_FLOAT_EQ(F32At(q, 10), float(std::pow(10.0, double(6.1f) / 20.0)));
        if (current) {
            EXPECT_FLOAT_EQ(F32At(q, 14), Linear(3.0));
            EXPECT_FLOAT_EQ(F32At(q, 18), Linear(-12.0));
        }
    }
    // Mark changed decides whether the stored flag drops.
    ASSERT_EQ(protocol->StoreSettings(), 0);
    ASSERT_EQ(protocol->WriteBassBoost(7, 1, &bass, 0), 0);
    EXPECT_EQ(protocol->AreSettingsStored(), 1);
    ASSERT_EQ(protocol->WriteDynamicEq(7, 1, &dyn, 1), 0);
    EXPECT_EQ(protocol->AreSettingsStored(), 0);
}

TEST_F(MemoryWrites, CurvesGraphicAndResponseBlocks) {
    // Only three bands, while the request has room for five, to show what becomes of the empty
    // slots.
    PeqCurve three(3, 1024, 400, 19.0, 21000.0, 0, 0);
    Place(three, 0, 100.0, 2.0, 1.0);
    Place(three, 1, 1000.0, -3.0, 2.0);
    Place(three, 2, 16000.0, -6.0, 0.7);
    EqSection section;
    section.Set(2, 1, 3000.0, -4.0, 0.0, 2.5, 0.0);
    for (unsigned build : {235u, 236u}) {
        SCOPED_TRACE(build);
        SetBuild(build);
        const bool withSection = build >= 236;
        const Bytes q = Sent([&] { return protocol->WritePeqCurve(4, 1, 1, 1, &three, &section); });
        // Two header bytes and three arrays of five floats make 62. The extra section adds a flag
        // byte and three floats, 13 more.
        ASSERT_EQ(q.size(), withSection ? 75u : 62u);
        EXPECT_EQ(q[1], 0x80 | 0x10 | (withSection ? 0x02 : 0));
        EXPECT_FLOAT_EQ(F32At(q, 2), float(three.GetBandFrequency(0)));
        EXPECT_FLOAT_EQ(F32At(q, 6), float(three.GetBandFrequency(1)));
        // The gain of -6 dB moves the frequency down one octave, from 16000 to 8000 Hz.
        EXPECT_FLOAT_EQ(F32At(q, 10), 8000.0f); // the last band as a shelf
        // The fourth slot has no band behind it and is filled with zero.
        EXPECT_FLOAT_EQ(F32At(q, 14), 0.0f);
        EXPECT_FLOAT_EQ(F32At(q, 26), float(three.GetBandQ(1)));
        EXPECT_FLOAT_EQ(F32At(q, 50), Linear(-6.0));
        if (withSection) {
            EXPECT_EQ(q[62], 0x03);
            EXPECT_FLOAT_EQ(F32At(q, 63), 3000.0f);
            EXPECT_FLOAT_EQ(F32At(q, 67), 2.5f);
            EXPECT_FLOAT_EQ(F32At(q, 71), Linear(-4.0));
        }
    }

    GraphicEq31 graphic;
    for (int k = 0; k < 31; ++k)
        graphic.bands[k].gain = 0.5 * k - 6.0;
    // The memory form has the same build limit as the position form.
    SetBuild(289);
    EXPECT_TRUE(
        Sent([&] { return protocol->WriteMemoryGeq(2, 1, &graphic); }, device::FirmwareTooOld).empty());
    SetBuild(290);
    Bytes q = Sent([&] { return protocol->WriteMemoryGeq(2, 1, &graphic); });
    ASSERT_EQ(q.size(), 127u);
    EXPECT_EQ(q[1], 0x50);
    // This byte is 0x80 when the same kind of equaliser is written for a position.
    EXPECT_EQ(q[2], 0);
    // Band 30 has 0.5 * 30 - 6 = 9 dB.
    EXPECT_FLOAT_EQ(F32At(q, 3 + 4 * 30), Linear(9.0));

    const double values[3] = {0.25, -1.5, 3.0};
    // One flag per memory: entries 1 and 7 set bits 1 and 7 of the request's second byte, 0x82.
    const int mask[8] = {0, 1, 0, 0, 0, 0, 0, 1};
    q = Sent([&] { return protocol->WriteAutoEqValues(1, mask, 200, values, 3); });
    // Always room for eight floats after four header bytes, 4 + 8 * 4 = 36. The five values not
    // given go out as zeros, the 20 bytes from offset 16.
    ASSERT_EQ(q.size(), 36u);
    EXPECT_EQ((Bytes{q[1], q[2], q[3]}), (Bytes{0x82, 4, 72}));
    EXPECT_FLOAT_EQ(F32At(q, 4), 0.25f);
    EXPECT_FLOAT_EQ(F32At(q, 12), 3.0f);
    EXPECT_EQ(std::count(q.begin() + 16, q.end(), 0), 20);

    // A curve and mode to write, with the two header bytes expected for them. Memory 3 accounts
    // for 0x60 in each first byte; the second byte is 1 only for mode 2.
    struct ModeCase {
        int curve, mode;
        uint8_t byte1, byte2;
    };
    for (const ModeCase& c : {ModeCase{0, 2, 0x60, 1}, ModeCase{1, 1, 0x7C, 0}, ModeCase{2, 0, 0x61, 0}}) {
        q = Sent([&] { return protocol->WriteAutoEqCurve(3, c.curve, c.mode, &three); });
        // Three header bytes, then frequencies from 3, Q from 23 and gains from 43, five slots
        // each. The last band is sent as a shelf here too, in the third slot.
        ASSERT_EQ(q.size(), 63u);
        EXPECT_EQ(q[1], c.byte1) << c.mode;
        EXPECT_EQ(q[2], c.byte2) << c.mode;
        EXPECT_FLOAT_EQ(F32At(q, 3 + 8), 8000.0f);
        EXPECT_FLOAT_EQ(F32At(q, 23 + 4), float(three.GetBandQ(1)));
        EXPECT_FLOAT_EQ(F32At(q, 43), Linear(2.0));
    }
}

TEST_F(MemoryWrites, MemoryEqualisersReadBackAsWritten) {
    DynamicEq dyn, dynBack;
    dyn.SetMode(1);
    dyn.SetThreshold(0, -38.0);
    dyn.SetThreshold(1, -21.0);
    dyn.SetBandLevel(1, 0, -4.0);
    dyn.SetBandLevel(2, 1, 5.0);
    dyn.SetSplitFrequency(0, 250.0);
    dyn.SetSplitFrequency(1, 3500.0);
    const int options[2] = {1, 1};
    dyn.SetOptions(options);
    ASSERT_EQ(protocol->WriteDynamicEq(6, 1, &dyn, 1), 0);
    int enable = 0;
    ASSERT_EQ(protocol->ReadDynamicEq(6, &enable, &dynBack), 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(dynBack.GetMode(), 1);
    EXPECT_NEAR(dynBack.GetThreshold(0), -38.0, 1e-4);
    EXPECT_NEAR(dynBack.GetBandLevel(1, 0), -4.0, 1e-4);
    EXPECT_NEAR(dynBack.GetBandLevel(2, 1), 5.0, 1e-4);
    // Compared with what the setter kept, so the check does not depend on 3500 being stored
    // unchanged.
    EXPECT_NEAR(dynBack.GetSplitFrequency(1), dyn.GetSplitFrequency(1), 1e-3);
    int optionsBack[2] = {};
    dynBack.GetOptions(optionsBack);
    EXPECT_EQ(optionsBack[0], 1);
    EXPECT_EQ(optionsBack[1], 1);

    BellPair bass, bassBack;
    bass.frequency = 70.0, bass.q = 1.2, bass.gain = 4.5, bass.secondGain = -2.0, bass.level = -15.0;
    bass.modeValue = 1;
    // Written as disabled because enable still holds the 1 from the read before: if ReadBassBoost
    // left it alone, the check would fail.
    ASSERT_EQ(protocol->WriteBassBoost(6, 0, &bass, 1), 0);
    ASSERT_EQ(protocol->ReadBassBoost(6, &enable, &bassBack), 0);
    EXPECT_EQ(enable, 0);
    EXPECT_EQ(bassBack.modeValue, 1);
    EXPECT_NEAR(bassBack.frequency, 70.0, 1e-4);
    EXPECT_NEAR(bassBack.gain, 4.5, 1e-4);
    EXPECT_NEAR(bassBack.secondGain, -2.0, 1e-4);
    EXPECT_NEAR(bassBack.level, -15.0, 1e-4);

    ASSERT_EQ(protocol->WriteEqEnable(6, 1, 3), 0);
    int mode = -1;
    ASSERT_EQ(protocol->ReadEqEnable(6, &enable, &mode), 0);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(mode, 3);

    // Five bands fill every slot of the request, so this time the last band of the curve is also
    // the last on the wire.
    auto curve = MakeRecordCurve(5, 2, 0);
    Place(*curve, 0, 120.0, 2.0, 1.0);
    Place(*curve, 1, 500.0, -3.0, 1.5);
    Place(*curve, 2, 2000.0, 4.0, 2.0);
    Place(*curve, 3, 6000.0, -1.0, 0.8);
    Place(*curve, 4, 15000.0, -6.0, 0.7);
    EqSection section, sectionBack;
    section.Set(2, 1, 3000.0, -4.0, 0.0, 2.5, 0.0);
    ASSERT_EQ(protocol->WritePeqCurve(6, 1, 1, 1, curve.get(), &section), 0);
    // Built with the same arguments as the curve that was written, so both have five bands to
    // compare.
    auto back = MakeRecordCurve(5, 2, 0);
    int selector = -1;
    ASSERT_EQ(protocol->ReadPeqCurve(6, &selector, back.get(), &sectionBack), 0);
    EXPECT_EQ(selector, 1);
    for (int b = 0; b < 5; ++b) {
        // Band 4 is the demanding one: at -6 dB it is sent as 7500 Hz, and the read must undo the
        // shift to give 15000 again.
        EXPECT_NEAR(back->GetBandFrequency(b), curve->GetBandFrequency(b), 0.01) << b;
        EXPECT_NEAR(back->GetBandGain(b, 1), curve->GetBandGain(b, 1), 1e-4) << b;
        EXPECT_NEAR(back->GetBandQ(b), curve->GetBandQ(b), 1e-5) << b;
    }
    EXPECT_EQ(sectionBack.section.enabled, 1);
    EXPECT_NEAR(sectionBack.section.gain, -4.0, 1e-4);

    ASSERT_EQ(protocol->WriteAutoEqCurve(6, 2, 1, curve.get()), 0);
    auto band = MakeRecordCurve(5, 2, 0);
    ASSERT_EQ(protocol->ReadAutoEqCurve(6, 2, &mode, band.get()), 0);
    EXPECT_EQ(mode, 1);
    // The last band again, since the auto curve makes the same shelf conversion on the way out.
    EXPECT_NEAR(band->GetBandFrequency(4), curve->GetBandFrequency(4), 0.01);

    const double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One request writes memories 3 and 6 together; reading takes one memory at a time.
    const int mask[8] = {0, 0, 0, 1, 0, 0, 1, 0};
    ASSERT_EQ(protocol->WriteAutoEqValues(1, mask, 9, values, 8), 0);
    double got[8] = {};
    for (int m : {3, 6}) {
        ASSERT_EQ(protocol->ReadAutoEqValues(m, 1, 9, got, 8), 0);
        EXPECT_EQ(got[7], 8.0) << m;
    }
    // Memory 4 was not in the mask. The loop left 1.0 in got[0], so a 0.0 here shows that the read
    // did replace it.
    ASSERT_EQ(protocol->ReadAutoEqValues(4, 1, 9, got, 8), 0);
    EXPECT_EQ(got[0], 0.0);

    GraphicEq31 graphic, graphicBack;
    for (int k = 0; k < 31; ++k)
        graphic.bands[k].gain = (k % 5) - 2.0;
    // Selector 0, because the curve read above left 1 in the variable.
    ASSERT_EQ(protocol->WriteMemoryGeq(6, 0, &graphic), 0);
    ASSERT_EQ(protocol->ReadMemoryGeq(6, &selector, &graphicBack), 0);
    EXPECT_EQ(selector, 0);
    EXPECT_NEAR(graphicBack.bands[13].gain, graphic.bands[13].gain, 1e-4);
}

} // namespace
