// Reads of the channel map, the outputs' crossovers, gains and delays, and the speaker
// positions' equalisers. Gates name feature codes (MinBuildForFeature).
#include "device/protocol/curve_fill.h"
#include "device/protocol/device_protocol.h"
#include "device/protocol/read_decode.h"
#include "model/setup/input_channel_eq.h"
#include "model/setup/output_channel.h"
#include "model/setup/setup_model.h"

namespace device {

namespace {

// The channel takes the low four bits and the memory the top three, so memory 2 and channel 12
// give 0x4C.
uint8_t MemoryChannel(int memory, int channel) {
    return static_cast<uint8_t>((memory << 5) | (channel & 0x0F));
}

// Surround positions 7 and 8 travel as 2 and 3 with bit 3 set.
uint8_t MemoryPosition(int memory, int position) {
    // Positions other than 7 and 8 are cut to three bits. Memory 1 with position 8 gives 0x20 |
    // 0x0B = 0x2B.
    const int code = position == 7 ? 0x0A : position == 8 ? 0x0B : position & 7;
    return static_cast<uint8_t>((memory << 5) | code);
}

} // namespace

void DecodeChannelMap(const ReplyBytes& r, unsigned build, OutputChannel* const outputs[20], int* firBit,
                      int* passThrough, int channelValues[13], int* graphicMode) {
    const bool roles = BuildHasFeature(build, 220);
    // All twenty outputs are cleared first, because the loop below fills only as many as the unit
    // has channels in use.
    for (int i = 0; i < 20; ++i)
        outputs[i]->ResetAssignment();
    int next = 0;
    for (int n = 0; n < 13; ++n) {
        int group, role;
        // Without feature 220 the role comes from one bit per channel starting at byte 16; with
        // it, each channel has a whole role byte from 16 to 28, which replaces the role decoded
        // here.
        DeviceProtocol::DeviceCodeToSpeaker(r.U8(1 + size_t(n)), roles ? 0 : r.BitOf(16, n), &group, &role);
        if (roles)
            role = r.U8(16 + size_t(n));
        // A skipped channel does not advance next, so the used outputs are packed at the front. If
        // channels 0 and 2 are in use and 1 is not, they land in outputs 0 and 1 but keep channel
        // numbers 0 and 2.
        if (group == 255 || role == 31)
            continue;
        const int list[1] = {role};
        outputs[next]->AssignSpeaker(-1, n, group, role, list, 1, 0);
        outputs[next]->channelFlag = r.BitOf(14, n);
        ++next;
    }
    if (roles)
        *firBit = r.Bit(15, 7);
    if (BuildHasFeature(build, 255)) {
        *passThrough = r.Bit(15, 6);
        if (*passThrough)
            for (int n = 0; n < 13; ++n) {
                // Two channels share a byte, the even one in the low half: channel 5 is the high
                // half of byte 31. The values are left alone when passThrough is 0.
                const uint8_t b = r.U8(29 + size_t(n / 2));
                channelValues[n] = n % 2 == 0 ? b & 0x0F : b >> 4;
            }
    }
    if (BuildHasFeature(build, 288))
        *graphicMode = r.Bit(15, 5);
    // The role list of a group can be gathered only after every channel has its output, hence this
    // second pass. It assigns each used output again with the roles of its whole group in place of
    // its own role alone.
    for (int i = 0; i < 20; ++i) {
        OutputChannel& o = *outputs[i];
        if (!o.used)
            continue;
        int list[4] = {31, 31, 31, 31};
        // The list holds four roles, so the count handed on is capped at 4.
        const int count = CollectGroupRoles(o.group, outputs, list);
        // The flag is saved and written back so that it survives the second AssignSpeaker.
        const int flag = o.channelFlag;
        o.AssignSpeaker(-1, o.channelNumber, o.group, o.role, list, std::min(count, 4), o.unitIndex);
        o.channelFlag = flag;
    }
}

int DeviceProtocol::ReadChannelMap(OutputChannel* const outputs[20], int* firBit, int* passThrough,
                                   int channelValues[13], int* graphicMode) {
    // These lengths must keep up with the offsets in DecodeChannelMap. Feature 288 needs no length
    // of its own, as its bit lies in byte 15.
    const size_t length = HasFeature(255) ? 48 : HasFeature(220) ? 29 : 18;
    Reply r;
    const int rc = ReadOpcodeOnly(kOpReadChannelMap, length, r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeChannelMap(r.View(), Build(), outputs, firBit, passThrough, channelValues, graphicMode);
    return Ok;
}

// Each switch set spans two bytes, 1 and 2 for switchA, 3 and 4 for switchB; channels 8 to 12 fall
// in the second.
void DecodeChannelLinks(const ReplyBytes& r, int switchA[13], int switchB[13]) {
    for (int n = 0; n < 13; ++n) {
        switchA[n] = r.BitOf(1, n);
        switchB[n] = r.BitOf(3, n);
    }
}

int DeviceProtocol::ReadChannelLinks(int switchA[13], int switchB[13]) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // A unit without the feature gives Ok, not FirmwareTooOld, and both arrays keep their
    // contents, so the caller must fill them beforehand.
    if (!HasFeature(234))
        return Ok;
    Reply r;
    const int rc = Exchange({kOpReadChannelLinks}, 5, ReplyCodeOf(kOpReadChannelLinks), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeChannelLinks(r.View(), switchA, switchB);
    return Ok;
}

void DecodeCrossover(const ReplyBytes& r, unsigned build, int* eqLink, IirCrossover* iir, FirCrossover* fir,
                     int flags[10], int firUsesIirHighPass) {
    // The two-bit code is rotated by one: 0, 1, 2, 3 become 1, 2, 3, 0.
    const int passType = (((r.U8(2) >> 3) & 3) + 1) % 4;
    // Each slope is a three-bit step of 6 starting at 6, so the range is 6 to 48. Byte 3 = 0x1B
    // holds 3 in both fields and gives 24 for both.
    const int lowSlope = (r.U8(3) & 7) * 6 + 6;
    const int highSlope = ((r.U8(3) >> 3) & 7) * 6 + 6;
    const int invert = r.Bit(3, 7);
    // iir wins when both pointers are set, and fir is used unchecked otherwise, so one of them
    // must be non-null; ReadCrossover makes sure of that before sending.
    if (iir) {
        iir->passType = passType;
        iir->family = r.U8(2) >> 5;
        iir->lowPassSlope = lowSlope;
        iir->highPassSlope = highSlope;
        iir->lowPassFrequency = r.F32(4);
        iir->highPassFrequency = r.F32(8);
        iir->invert = invert;
        DesignIirCrossover(iir, kUnitSampleRate);
    } else {
        fir->passType = passType;
        fir->lowPassSlope = lowSlope;
        fir->highPassSlope = highSlope;
        fir->lowPassFrequency = r.F32(4);
        fir->highPassFrequency = r.F32(8);
        fir->invert = invert;
        DesignFirCrossover(fir, firUsesIirHighPass, kUnitSampleRate);
    }
    *eqLink = r.Bit(3, 6);
    if (!BuildHasFeature(build, 265)) {
        for (int i = 0; i < 10; ++i)
            flags[i] = 1;
    } else {
        // The wire order differs from the index order: bits 0 to 3 are flags 1 to 4, bit 4 is flag
        // 8, bit 5 is flag 7, bit 7 is flag 5, and flag 6 is the first bit of the next byte. Flags
        // 0 and 9 are not taken from the reply.
        for (int i = 1; i <= 4; ++i)
            flags[i] = r.Bit(12, i - 1);
        flags[8] = r.Bit(12, 4);
        flags[7] = r.Bit(12, 5);
        flags[0] = iir ? 1 : 0;
        flags[5] = r.Bit(12, 7);
        flags[6] = r.BitOf(12, 8);
        flags[9] = 1;
    }
}

int DeviceProtocol::ReadCrossover(int memory, int position, int index, int surround, int* eqLink,
                                  IirCrossover* iir, FirCrossover* fir, int flags[10],
                                  int firUsesIirHighPass) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    if (!iir && !fir)
        return NullPointer;
    // A FIR read on a unit without feature 220 uses another opcode, and the expected reply code
    // below has to change with it, from 0x01 to 0x08.
    const bool oldFir = !iir && !HasFeature(220);
    const uint8_t opcode = oldFir ? kOpReadInputCrossovers : kOpReadCrossover;
    // Memory, index and position share one byte: memory 1, index 2 and position 3 give 0x20 | 0x10
    // | 0x03 = 0x33.
    std::vector<uint8_t> request{opcode,
                                 static_cast<uint8_t>((memory << 5) | ((index & 3) << 3) | (position & 7))};
    if (HasFeature(255))
        request.push_back(static_cast<uint8_t>(surround ? 2 : 0));
    Reply r;
    const int rc = Exchange(std::move(request), HasFeature(265) ? 16 : 12, oldFir ? 0x08 : 0x01, r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeCrossover(r.View(), Build(), eqLink, iir, fir, flags, firUsesIirHighPass);
    return Ok;
}

void DecodeOutputDelay(const ReplyBytes& r, OutputDelay* delay) {
    delay->distance = r.I32(2);
    delay->delay = r.I32(6);
    delay->trim = r.I32(10);
}

int DeviceProtocol::ReadOutputDelay(int memory, int channel, OutputDelay* delay) {
    Reply r;
    const int rc =
        Read({kOpReadOutputDelay, MemoryChannel(memory, channel)}, 18, ReplyCodeOf(kOpReadOutputDelay), r);
    if (rc == Ok && r.received)
        DecodeOutputDelay(r.View(), delay);
    return rc;
}

double DecodeOutputGain(const ReplyBytes& r) {
    return r.Db(2);
}

int DeviceProtocol::ReadOutputGain(int memory, int channel, double* gainDb) {
    Reply r;
    const int rc =
        Read({kOpReadOutputGain, MemoryChannel(memory, channel)}, 8, ReplyCodeOf(kOpReadOutputGain), r);
    // gainDb is written only when a reply came, so it keeps the caller's value after a failure.
    if (rc == Ok && r.received)
        *gainDb = DecodeOutputGain(r.View());
    return rc;
}

void DecodePositionEq(const ReplyBytes& r, unsigned build, int* flag1, int* flag2, ParametricEq13* eq) {
    const bool current = BuildHasFeature(build, 214);
    *flag1 = r.Bit(1, 3) ? 0 : 1;
    *flag2 = r.Bit(1, 4);
    SectionRecord* s = eq->sections;
    s[0].enabled = r.Bit(2, 0);
    s[12].enabled = r.Bit(2, 1);
    // Byte 2 holds sections 0 and 12 in its two lowest bits, then sections 1 to 6. The rest follow
    // in byte 3 in the current form and in byte 4 in the old one.
    for (int k = 1; k <= 6; ++k)
        s[k].enabled = r.Bit(2, k + 1);
    // Wire order of the values: section 0, section 12, sections 1..11 (1..9 in the old form).
    auto wireSection = [](int slot) { return slot == 0 ? 0 : slot == 1 ? 12 : slot - 1; };
    if (current) {
        for (int k = 7; k <= 11; ++k)
            s[k].enabled = r.Bit(3, k - 7);
        // Types are packed two to a byte from byte 4, odd sections in the low half: section 4 is
        // the high half of byte 5. They must be decoded before the values, whose meaning depends
        // on them.
        for (int k = 1; k <= 11; ++k) {
            const uint8_t b = r.U8(4 + size_t((k - 1) / 2));
            s[k].type = DeviceProtocol::UnitToModelFilterType(k % 2 == 1 ? b & 0x0F : b >> 4);
        }
        // The values come as three runs of 13 floats, at 10, 62 and 114, each 52 bytes long, so
        // the last ends exactly at the reply length of 166.
        for (int slot = 0; slot < 13; ++slot) {
            SectionRecord& x = s[wireSection(slot)];
            const int k = wireSection(slot);
            const size_t at = 4 * size_t(slot);
            x.frequency = r.F32(10 + at);
            const double second = r.F32(62 + at);
            const double third = r.F32(114 + at);
            if (k == 0 || k == 12) {
                x.q = second;
                x.gain = ReplyBytes::LinearToDb(third);
            } else {
                // For type 7 the second value is a divisor: frequency 100 and value 4 give
                // bandwidth 25, and q is left alone. For types 5 and 6 the third value is a phase
                // and is stored without the conversion to dB.
                if (x.type == 7)
                    x.bandwidth = x.frequency / second;
                else
                    x.q = second;
                if (x.type == 5 || x.type == 6)
                    x.phase = third;
                else
                    x.gain = ReplyBytes::LinearToDb(third);
            }
        }
    } else {
        for (int k = 7; k <= 9; ++k)
            s[k].enabled = r.Bit(4, k - 7);
        // The old form keeps the three values of a section together in 12-byte records from byte
        // 5. The eleventh starts at 125 and ends with the 137-byte reply; sections 10 and 11 are
        // not in it.
        for (int slot = 0; slot < 11; ++slot) {
            SectionRecord& x = s[wireSection(slot)];
            const size_t at = 5 + 12 * size_t(slot);
            x.frequency = r.F32(at);
            x.q = r.F32(at + 4);
            x.gain = r.Db(at + 8);
        }
    }
    // All 13 sections are designed again, including those the old form does not carry.
    for (SectionRecord& x : eq->sections)
        x.Design();
}

int DeviceProtocol::ReadPositionEq(int memory, int position, int* flag1, int* flag2, ParametricEq13* eq) {
    Reply r;
    const int rc = Read({kOpReadPositionEq, MemoryPosition(memory, position)}, HasFeature(214) ? 166 : 137,
                        ReplyCodeOf(kOpReadPositionEq), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodePositionEq(r.View(), Build(), flag1, flag2, eq);
    return Ok;
}

void DecodeAllPassSection(const ReplyBytes& r, int* flag, SectionRecord* section) {
    *flag = r.Bit(1, 4) ? 0 : 1;
    section->enabled = r.Bit(2, 2);
    section->type = DeviceProtocol::UnitToModelFilterType(r.U8(3));
    section->frequency = r.F32(4);
    section->q = r.F32(8);
    section->phase = r.F32(12);
    // Gain and bandwidth are not in this reply; they are zeroed so that no value from an earlier
    // use of the record reaches Design.
    section->gain = 0.0;
    section->bandwidth = 0.0;
    section->Design();
}

int DeviceProtocol::ReadAllPassSection(int memory, int channel, int* flag, SectionRecord* section) {
    Reply r;
    const int rc = Read({kOpReadAllPassSection, MemoryChannel(memory, channel)}, 166,
                        ReplyCodeOf(kOpReadAllPassSection), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodeAllPassSection(r.View(), flag, section);
    return Ok;
}

void DecodePositionPeq(const ReplyBytes& r, unsigned build, PositionSlot* slot) {
    const bool current = BuildHasFeature(build, 214);
    slot->enableValue = r.Bit(1, 3) ? 0 : 1;
    slot->curveEnable = r.Bit(1, 4) ? 0 : 1;
    slot->linkFlag = r.Bit(2, 0);
    SectionRecord* s = slot->peq->sections;
    for (int k = 0; k < 3; ++k)
        s[k].enabled = r.Bit(2, k + 1);
    // Only sections 1 and 2 have a type in the reply; section 0 keeps the type already in the
    // record.
    if (current) {
        s[1].type = DeviceProtocol::UnitToModelFilterType(r.U8(3) & 0x0F);
        s[2].type = DeviceProtocol::UnitToModelFilterType(r.U8(3) >> 4);
    }
    // Band and section values alternate: band frequencies, section frequencies, band Q, section Q,
    // band gains, section values. With 9 bands a band run takes 36 bytes and a section run 12,
    // giving 4, 40, 52, 88, 100, 136 and an end at 148. With 5 bands the run is 20 bytes and the
    // end is 99.
    const size_t bands = current ? 4 : 3, sectionF = current ? 40 : 23, bandQ = current ? 52 : 35,
                 sectionQ = current ? 88 : 55, bandGain = current ? 100 : 67, sectionV = current ? 136 : 87;
    PeqCurve& curve = *slot->curve;
    FillFoldedCurve(curve, r, bands, bandQ, bandGain, current ? 9 : 5);
    // This can only switch the last band off, and it runs after the fill so that it acts on the
    // filled curve.
    if (current && !r.Bit(2, 7))
        curve.SetBandEnabled(curve.GetBandCount() - 1, 0);
    for (int k = 0; k < 3; ++k) {
        SectionRecord& x = s[k];
        const size_t at = 4 * size_t(k);
        x.frequency = r.F32(sectionF + at);
        x.q = r.F32(sectionQ + at);
        // Unlike in DecodePositionEq, q is stored for type 7 as well and the bandwidth is derived
        // from it.
        if (x.type == 7)
            x.bandwidth = x.frequency / x.q;
        const double third = r.F32(sectionV + at);
        x.gain = ReplyBytes::LinearToDb(third);
        if (x.type == 5 || x.type == 6)
            x.phase = third;
        x.Design();
    }
}

int DeviceProtocol::ReadPositionPeq(int memory, int position, PositionSlot* slot) {
    Reply r;
    // The position goes out as its plain low three bits, without the recoding MemoryPosition does
    // for 7 and 8.
    const int rc = Read({kOpReadPositionPeq, static_cast<uint8_t>((memory << 5) | (position & 7))},
                        HasFeature(214) ? 148 : 99, ReplyCodeOf(kOpReadPositionPeq), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodePositionPeq(r.View(), Build(), slot);
    return Ok;
}

void DecodePositionGeq(const ReplyBytes& r, int* flag1, int* flag2, GraphicEq31* graphic) {
    *flag1 = r.Bit(1, 3) ? 0 : 1;
    *flag2 = r.Bit(1, 4);
    // 31 bands of four bytes from byte 3 end exactly at the 127 bytes ReadPositionGeq asks for.
    FillGraphic(*graphic, r, 3);
}

int DeviceProtocol::ReadPositionGeq(int memory, int position, int* flag1, int* flag2, GraphicEq31* graphic) {
    if (int rc = Precheck(); rc >= 0)
        return rc;
    // The gate comes before the exchange, so an older unit is never sent this opcode and the
    // outputs stay unchanged.
    if (!HasFeature(288))
        return FirmwareTooOld;
    Reply r;
    const int rc = Exchange({kOpReadPositionGeq, MemoryPosition(memory, position)}, 127,
                            ReplyCodeOf(kOpReadPositionGeq), r);
    if (rc != Ok || !r.received)
        return rc;
    DecodePositionGeq(r.View(), flag1, flag2, graphic);
    return Ok;
}

} // namespace device
