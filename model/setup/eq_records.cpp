/*
 * Keeps equaliser sections as design parameters together with the biquad coefficients worked out
 * from them, in three shapes: a single section, thirteen parametric sections and 31 graphic bands.
 * Setters, resets and readers store the parameters first and then run the design for
 * kUnitSampleRate. Bodies hold the parameters but not the coefficients, which is why reading
 * designs again. Each reader has to consume exactly the bytes its version of the record holds,
 * because the records that follow are read from the same cursor.
 */
#include "model/setup/eq_records.h"

#include <algorithm>

const double ParametricEq13::kCentres[kSections] = {22,   37,   65,   115,  200,  350,  600,
                                                    1000, 1750, 3000, 5250, 9000, 16000};

// The centres are a third of an octave apart, each about 2^(1/3) times the one before: 1000 is
// followed by 1259.9, 1587.4 and then 2000.
const double GraphicEq31::kCentres[kBands] = {
    19.686, 24.803, 31.25,  39.373, 49.606, 62.5,    78.745,  99.213,  125.0,  157.49, 198.43,
    250.0,  314.98, 396.85, 500.0,  629.96, 793.7,   1000.0,  1259.9,  1587.4, 2000.0, 2519.8,
    3174.8, 4000.0, 5039.7, 6349.6, 8000.0, 10079.0, 12699.0, 16000.0, 20158.0};

// Takes phase before q, while the stored record has q before phase; both are doubles, so a swap
// would compile unnoticed.
void SectionRecord::Set(int type_, int enabled_, double frequency_, double gain_, double phase_, double q_,
                        double bandwidth_) {
    type = type_;
    enabled = enabled_;
    frequency = frequency_;
    gain = gain_;
    phase = phase_;
    q = q_;
    bandwidth = bandwidth_;
    Design();
}

void SectionRecord::Design() {
    DesignEqSection(type, frequency, gain, q, phase, bandwidth, &coefficients, kUnitSampleRate);
}

namespace {

void ReadSection(SectionRecord& s, BodyReader& in) {
    s.type = in.Int();
    s.enabled = in.Int();
    s.frequency = in.Double();
    s.gain = in.Double();
    s.q = in.Double();
    s.phase = in.Double();
    s.bandwidth = in.Double();
    s.Design();
}

void WriteSection(const SectionRecord& s, BodyWriter& out) {
    out.Int(s.type);
    out.Int(s.enabled);
    out.Double(s.frequency);
    out.Double(s.gain);
    out.Double(s.q);
    out.Double(s.phase);
    out.Double(s.bandwidth);
}

// The form before version 214: no phase or bandwidth, and 8 bytes the reader skips.
void ReadOldSection(SectionRecord& s, BodyReader& in, bool disable) {
    s.type = in.Int();
    s.enabled = in.Int();
    s.frequency = in.Double();
    s.gain = in.Double();
    s.q = in.Double();
    in.Skip(kOldSectionRecordBytes - 32);
    if (disable)
        s.enabled = 0;
    s.phase = 0.0;
    // This form stores no bandwidth, so it is derived from the other two: 1000 Hz at Q 5 gives 200
    // Hz.
    s.bandwidth = s.frequency / s.q;
    s.Design();
}

} // namespace

EqSection::EqSection() {
    Reset();
}

void EqSection::Reset() {
    section = SectionRecord{};
    section.type = 2;
    section.enabled = 1;
    section.frequency = 50.0;
    section.gain = 0.0;
    section.phase = 0.0;
    section.q = 2.0;
    section.bandwidth = 25.0;
    section.Design();
}

// Stores the values unclamped, as CopyFrom and Read do too; the limits are applied in the setters
// for one or two values below.
void EqSection::Set(int type, int enabled, double frequency, double gain, double phase, double q,
                    double bandwidth) {
    section.Set(type, enabled, frequency, gain, phase, q, bandwidth);
}

void EqSection::CopyFrom(const EqSection* other) {
    if (!other)
        return;
    const SectionRecord& s = other->section;
    Set(s.type, s.enabled, s.frequency, s.gain, s.phase, s.q, s.bandwidth);
}

void EqSection::SetFrequencyGain(double frequency, double gain) {
    section.frequency = std::clamp(frequency, 20.0, 100.0);
    section.gain = std::clamp(gain, -15.0, 12.0);
    section.Design();
}

void EqSection::SetFrequency(double value) {
    // The request is compared before clamping, so 150 against a stored 100 runs the design again
    // and ends at the same 100.
    if (value == section.frequency)
        return;
    section.frequency = std::clamp(value, 20.0, 100.0);
    section.Design();
}

void EqSection::SetGain(double value) {
    if (value == section.gain)
        return;
    section.gain = std::clamp(value, -15.0, 12.0);
    section.Design();
}

void EqSection::SetQ(double value) {
    if (value == section.q)
        return;
    section.q = std::clamp(value, 0.1, 16.0);
    section.Design();
}

void EqSection::Read(BodyReader& in) {
    ReadSection(section, in);
}

void EqSection::Write(BodyWriter& out) const {
    WriteSection(section, out);
}

ParametricEq13::ParametricEq13() {
    Reset(-1, 0);
}

// Section -1 means the whole set, or just sections 0 to 6 when reduced, in which case 7 to 12 keep
// what they held. Any other index outside 0 to 12 changes nothing.
void ParametricEq13::Reset(int section, int reduced) {
    int first = section, last = section;
    if (section == -1) {
        first = 0;
        last = reduced ? 6 : 12;
    }
    if (first < 0 || last >= kSections)
        return;
    for (int i = first; i <= last; ++i) {
        SectionRecord& s = sections[i];
        s.q = 5.0;
        s.gain = 0.0;
        s.phase = -90.0;
        s.frequency = kCentres[i];
        // At Q 5 the 1000 Hz section gets 200, while 22 Hz would give 4.4 and is raised to 20.
        s.bandwidth = std::max(s.frequency / s.q, 20.0);
        UpdateSectionEnabled(i, reduced);
        s.type = i == 0 ? 0 : i == 12 ? 1 : 2;
        if (reduced && i >= 3 && i <= 6)
            s.type = 5;
        ClearSection(s.coefficients);
        s.Design();
    }
}

void ParametricEq13::SetSection(int type, int enabled, double frequency, double gain, double phase, double q,
                                double bandwidth, int index) {
    if (index < 0 || index >= kSections)
        return;
    sections[index].Set(type, enabled, frequency, gain, phase, q, bandwidth);
}

void ParametricEq13::CopyFrom(const ParametricEq13* other) {
    if (!other)
        return;
    for (int i = 0; i < kSections; ++i) {
        const SectionRecord& s = other->sections[i];
        SetSection(s.type, s.enabled, s.frequency, s.gain, s.phase, s.q, s.bandwidth, i);
    }
}

// The first and last sections are off in both forms. Of the others, the reduced form has 1 and 2
// on, the full form 1 to 11.
void ParametricEq13::UpdateSectionEnabled(int section, int reduced) {
    if (section < 0 || section >= kSections)
        return;
    if (section == 0 || section == 12)
        sections[section].enabled = 0;
    else
        sections[section].enabled = section < (reduced ? 3 : 13) ? 1 : 0;
}

void ParametricEq13::Read(unsigned version, BodyReader& in, int firMode, int position, int count) {
    if (version >= 214) {
        for (int i = 0; i < count && i < kSections; ++i)
            ReadSection(sections[i], in);
        return;
    }
    // The old form holds eleven records, for sections 0 to 9 and then 12, which makes the 440
    // bytes that Walker::Slot steps over.
    for (int i = 0; i <= 9; ++i)
        ReadOldSection(sections[i], in, firMode && i >= 3);
    // Reset switches a middle section on, so clearing the flag has to come after it, here and in
    // the loop below.
    Reset(11, 0);
    sections[11].enabled = 0;
    if (position == 5 || position == 6) {
        for (int i = 4; i <= 10; ++i) {
            Reset(i, 0);
            sections[i].enabled = 0;
        }
    }
    ReadOldSection(sections[12], in, false);
}

void ParametricEq13::ReadCompact(BodyReader& in, int count) {
    for (int i = 0; i < count; ++i) {
        const double frequency = in.Double();
        const double gain = in.Double();
        const double q = in.Double();
        // Entries past the last section are still read, 24 bytes each, so that the cursor ends
        // behind the whole record.
        if (i >= kSections)
            continue;
        const int type = i == 0 ? 0 : i == count - 1 ? 1 : 2;
        SetSection(type, 1, frequency, gain, 0.0, q, 20.0, i);
    }
}

void ParametricEq13::Write(BodyWriter& out) const {
    for (const SectionRecord& s : sections)
        WriteSection(s, out);
}

GraphicEq31::GraphicEq31() {
    Reset();
}

void GraphicEq31::Reset() {
    for (int i = 0; i < kBands; ++i) {
        bands[i].gain = 0.0;
        bands[i].gainCopy = 0.0;
        ClearSection(bands[i].coefficients);
        DesignGraphicEqBand(kCentres[i], 0.0, &bands[i].coefficients, kUnitSampleRate);
    }
}

void GraphicEq31::SetBandGain(double gain, int band) {
    if (band < 0 || band >= kBands)
        return;
    bands[band].gainCopy = gain;
    EditBandGain(gain, band);
}

void GraphicEq31::EditBandGain(double gain, int band) {
    if (band < 0 || band >= kBands)
        return;
    bands[band].gain = gain;
    DesignGraphicEqBand(kCentres[band], gain, &bands[band].coefficients, kUnitSampleRate);
}

// Takes the other's gain for both fields, so a source band with gain 3 and gainCopy 0 arrives here
// as 3 and 3.
void GraphicEq31::CopyFrom(const GraphicEq31* other) {
    if (!other)
        return;
    for (int i = 0; i < kBands; ++i)
        SetBandGain(other->bands[i].gain, i);
}

void GraphicEq31::Read(unsigned version, BodyReader& in) {
    // Bodies before 288 have no graphic record, so nothing is consumed and the gains stay as they
    // were.
    if (version < 288)
        return;
    for (int i = 0; i < kBands; ++i)
        SetBandGain(in.Double(), i);
}

void GraphicEq31::Write(BodyWriter& out) const {
    for (const GraphicBand& b : bands)
        out.Double(b.gain);
}
