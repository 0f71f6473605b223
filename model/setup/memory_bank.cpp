/*
 * Holds eight sound memories and the settings they share, and reads and writes both. A setup is
 * the shared part followed by eight memory records; a preset is one record, or all eight, without
 * the shared part. BellPair and DynamicEq store only their settings and design their filters again
 * after each reset, copy and load. Older layouts are converted while reading, and writing gives
 * the newest one, so the read and write methods must keep the same field order.
 */
#include "model/setup/memory_bank.h"

#include "dsp/fft.h"
#include "model/setup/setup_host.h"

#include <algorithm>

namespace {

bool InBankMemories(int memory) {
    return memory >= 0 && memory < MemoryBank::kMemories;
}

// The lowest band is raised by 5 on the low curve and lowered by 5 on the high one, and the splits
// lie at 300 and 3000 Hz.
constexpr double kDefaultDynamicValues[DynamicEq::kValues] = {5.0, 0.0, 0.0, -5.0, 0.0, 0.0, 300.0, 3000.0};

// Files before version 315 keep each response block as the 513 magnitudes of
// its spectrum; the block is the zero-phase impulse, centred.
void ReadMagnitudeBlock(BodyReader& in, double* block) {
    constexpr int n = MemoryPreset::kBlockLength;
    double packed[n];
    // The packed spectrum is the real value at zero frequency, then 511 pairs of real and
    // imaginary parts, then the real value at half the sample rate. That uses 1 + 511 + 1 = 513
    // magnitudes from the file and fills all 1024 places. The zero imaginary parts are what make
    // the impulse symmetric.
    packed[0] = in.Double();
    for (int k = 1; k < n / 2; ++k) {
        packed[2 * k - 1] = in.Double();
        packed[2 * k] = 0.0;
    }
    packed[n - 1] = in.Double();
    double impulse[n];
    // Built on the first call and then reused. The 10 stands for 2^10 = 1024 points and has to
    // match kBlockLength.
    static const dsp::RealFft fft(10);
    fft.Inverse(packed, impulse);
    // The impulse is centred on index 0, with its left half wrapped to the end of the array.
    // Moving it by 512 places puts index 0 at 512 and index 1023 at 511, which joins the halves.
    for (int k = 0; k < n; ++k)
        block[(k + n / 2) % n] = impulse[k];
}

// A single 1.0 followed by zeros is the unit impulse, so filtering with this block leaves the
// signal unchanged.
void ResetBlock(double* block) {
    std::fill(block, block + MemoryPreset::kBlockLength, 0.0);
    block[0] = 1.0;
}

} // namespace

void BellPair::Reset() {
    type = 2;
    frequency = 100.0;
    gain = 0.0;
    q = 1.0;
    modeValue = 0;
    level = -20.0;
    secondGain = 0.0;
    SetZeroSection(&coefficients1);
    SetZeroSection(&coefficients2);
    Design();
}

// Both sections share type, frequency and q and differ only in gain. A change to any of these
// fields has no effect on the coefficients until this runs.
void BellPair::Design() {
    DesignEqSection(type, frequency, gain, q, 0.0, 0.0, &coefficients1, kUnitSampleRate);
    DesignEqSection(type, frequency, secondGain, q, 0.0, 0.0, &coefficients2, kUnitSampleRate);
}

// A null source changes nothing. The coefficients are designed again from the copied settings, and
// modeValue keeps the value it has here.
void BellPair::CopyFrom(const BellPair* other) {
    if (!other)
        return;
    type = other->type;
    frequency = other->frequency;
    gain = other->gain;
    q = other->q;
    level = other->level;
    secondGain = other->secondGain;
    Design();
}

void BellPair::Read(unsigned version, BodyReader& in) {
    type = in.Int();
    frequency = in.Double();
    gain = in.Double();
    q = in.Double();
    // Older records end after q, so the three later fields get the same values as in Reset.
    if (version >= 292) {
        modeValue = in.Int();
        level = in.Double();
        secondGain = in.Double();
    } else {
        modeValue = 0;
        level = -20.0;
        secondGain = 0.0;
    }
    Design();
}

void BellPair::Write(BodyWriter& out) const {
    out.Int(type);
    out.Double(frequency);
    out.Double(gain);
    out.Double(q);
    out.Int(modeValue);
    out.Double(level);
    out.Double(secondGain);
}

// The defaults must be in place before Reset, which copies them into values.
DynamicEq::DynamicEq() {
    std::copy(std::begin(kDefaultDynamicValues), std::end(kDefaultDynamicValues), defaults);
    Reset();
}

void DynamicEq::Reset() {
    mode = 2;
    lowThreshold = -45.0;
    highThreshold = -30.0;
    option1 = 1;
    option2 = 0;
    std::copy(std::begin(defaults), std::end(defaults), values);
    DesignBands();
}

void DynamicEq::CopyFrom(const DynamicEq* other) {
    if (!other)
        return;
    mode = other->mode;
    lowThreshold = other->lowThreshold;
    highThreshold = other->highThreshold;
    option1 = other->option1;
    option2 = other->option2;
    std::copy(std::begin(other->values), std::end(other->values), values);
    DesignBands();
}

// The curves lie one after the other in values, three bands each, so band 0 on the high curve is
// values[3]. A band outside 0 to 2 reads as 0.0, which cannot be told from a real level of zero.
double DynamicEq::GetBandLevel(int band, int curve) const {
    if (band < 0 || band > 2)
        return 0.0;
    return values[(curve ? 3 : 0) + band];
}

// Levels play no part in DesignBands, so no new design is needed here.
void DynamicEq::SetBandLevel(int band, int curve, double level) {
    if (band < 0 || band > 2)
        return;
    values[(curve ? 3 : 0) + band] = level;
}

double DynamicEq::GetSplitFrequency(int split) const {
    return split == 1 ? values[7] : values[6];
}

// Limits the frequency to 25 to 18000 Hz and keeps the splits at least a factor of 1.5 apart by
// moving the requested one, not its neighbour. With the defaults, asking for 2500 Hz on split 0
// stores 3000 / 1.5 = 2000, and asking for 400 Hz on split 1 stores 300 * 1.5 = 450.
void DynamicEq::SetSplitFrequency(int split, double frequency) {
    if (split != 0 && split != 1)
        return;
    double x = std::clamp(frequency, 25.0, 18000.0);
    double& stored = values[6 + split];
    // An unchanged frequency skips the filter design. The test comes before the spacing rule, so a
    // repeated request that the rule alters is designed again.
    if (x == stored)
        return;
    if (split == 0)
        x = std::min(x, values[7] / 1.5);
    else
        x = std::max(x, values[6] * 1.5);
    stored = x;
    DesignBands();
}

// The caller's array must have room for two ints; null is ignored.
void DynamicEq::GetOptions(int* out) const {
    if (!out)
        return;
    out[0] = option1;
    out[1] = option2;
}

void DynamicEq::SetOptions(const int* in) {
    if (!in)
        return;
    option1 = in[0];
    option2 = in[1];
}

// Builds the low, middle and high band from the two split frequencies in values. It must run after
// either of them changes.
void DynamicEq::DesignBands() {
    for (auto& band : bandFilters)
        for (BiquadSection& s : band)
            s = BiquadSection{};
    IirCrossover crossover;
    crossover.family = kFamilyLinkwitzRiley;
    crossover.lowPassSlope = 12;
    crossover.highPassSlope = 12;
    struct Split {
        int passType, invert;
        double lowPass, highPass;
    };
    // With the defaults the bands are below 300 Hz, 300 to 3000 Hz and above 3000 Hz.
    // Linkwitz-Riley filters of 12 dB per octave are in opposite phase at the split, so the middle
    // band is inverted to add to its neighbours instead of cancelling them.
    const Split splits[3] = {{kPassLowPass, 0, values[6], crossover.highPassFrequency},
                             {kPassBandPass, 1, values[7], values[6]},
                             {kPassHighPass, 0, values[7], values[7]}};
    for (int b = 0; b < 3; ++b) {
        crossover.passType = splits[b].passType;
        crossover.invert = splits[b].invert;
        crossover.lowPassFrequency = splits[b].lowPass;
        crossover.highPassFrequency = splits[b].highPass;
        DesignIirCrossover(&crossover, kUnitSampleRate);
        bandFilters[b][0] = crossover.sections[0];
        bandFilters[b][1] = crossover.sections[1];
    }
}

void DynamicEq::Read(unsigned version, BodyReader& in) {
    mode = in.Int();
    lowThreshold = in.Double();
    highThreshold = in.Double();
    if (version >= 292) {
        option1 = in.Int();
        option2 = in.Int();
    } else {
        // The mode just read from an older file is discarded for 0. The 80 bytes must still be
        // passed over, because the values come after them.
        mode = 0;
        in.Skip(80);
        option1 = 1;
        option2 = 0;
    }
    for (double& v : values)
        v = in.Double();
    DesignBands();
}

void DynamicEq::Write(BodyWriter& out) const {
    out.Int(mode);
    out.Double(lowThreshold);
    out.Double(highThreshold);
    out.Int(option1);
    out.Int(option2);
    for (double v : values)
        out.Double(v);
}

MemoryPreset::MemoryPreset()
    : bassBoost(std::make_unique<BellPair>()), dynamicEq(std::make_unique<DynamicEq>()),
      masterCurve(MakeRecordCurve(5, 2, 0)), masterSection(std::make_unique<EqSection>()),
      masterGraphic(std::make_unique<GraphicEq31>()) {
    for (auto& c : bandCurves)
        c = MakeRecordCurve(5, 2, 0);
}

MemoryBank::MemoryBank(SetupHost* host) {
    for (auto& m : memories)
        m = std::make_unique<MemoryPreset>();
    // The current pcMode serves as the fallback for the setting, and it stands as it is when there
    // is no host.
    pcMode = host ? host->GetSettingInt("PowerPCMode", pcMode) : pcMode;
    // Needs the memories created above, because it resets the contents of each one.
    Reset(1, 0, 0);
}

// Puts the shared levels, auto aux and gong settings back to their defaults. With resetLevelB at 0
// the present levelB survives, and with keepMemories set both the memories and the power-on delays
// are left alone.
void MemoryBank::Reset(int resetLevelB, int firValue, int keepMemories) {
    masterLevel1 = -45.0;
    masterLevel2 = 0.0;
    const double levelB = autoAux.levelB;
    autoAux = AutoAuxSettings{};
    if (!resetLevelB)
        autoAux.levelB = levelB;
    gong = GongSignalSettings{};
    if (keepMemories)
        return;
    powerOnDelay1 = 0;
    powerOnDelay2 = 0;
    // While passThroughFlag is set, the pass-through memory gets a firMode of 0 whatever firValue
    // says.
    for (int m = 0; m < kMemories; ++m)
        ResetMemory(m, passThroughFlag && m == passThroughMemory ? 0 : firValue);
}

void MemoryBank::ResetMemory(int memory, int firValue) {
    // Must come before the range check, which would turn -1 away.
    if (memory == -1) {
        for (int m = 0; m < kMemories; ++m)
            ResetMemory(m, firValue);
        return;
    }
    if (!InBankMemories(memory))
        return;
    MemoryPreset& p = *memories[memory];
    p.firMode = firValue;
    // The special memory takes precedence: it gets source 3 even when secondE8Flag is 1, which
    // gives the others source 2 instead of 0.
    p.source = memory == specialMemory ? 3 : secondE8Flag == 1 ? 2 : 0;
    p.bandCurveMode = 2;
    p.dynamicEqEnable = 0;
    p.bassBoostEnable = 0;
    p.enabled = 1;
    p.eqEnable = 0;
    p.eqMode = 2;
    p.graphicSelector = 1;
    for (int b = 0; b < 3; ++b) {
        ResetBlock(p.responseBlocks[b]);
        p.blockSent[b] = 0;
        p.bandCurves[b]->ResetBands();
    }
    p.dynamicEq->Reset();
    p.masterCurve->ResetBands();
    p.masterGraphic->Reset();
    p.bassBoost->Reset();
    p.masterSection->Reset();
}

// Does nothing if either index is outside 0 to 7 or both are the same. The contents are copied
// into the objects the target already owns, so pointers to them stay valid, and its eqEnable and
// eqMode are not changed.
void MemoryBank::CopyMemory(int from, int to) {
    if (!InBankMemories(from) || !InBankMemories(to) || from == to)
        return;
    const MemoryPreset& s = *memories[from];
    MemoryPreset& d = *memories[to];
    d.firMode = s.firMode;
    d.source = s.source;
    d.bandCurveMode = s.bandCurveMode;
    d.dynamicEqEnable = s.dynamicEqEnable;
    d.bassBoostEnable = s.bassBoostEnable;
    d.graphicSelector = s.graphicSelector;
    d.enabled = s.enabled;
    for (int b = 0; b < 3; ++b) {
        std::copy(std::begin(s.responseBlocks[b]), std::end(s.responseBlocks[b]), d.responseBlocks[b]);
        d.bandCurves[b]->CopyBandsFrom(s.bandCurves[b].get(), 1);
        d.blockSent[b] = s.blockSent[b];
    }
    d.dynamicEq->CopyFrom(s.dynamicEq.get());
    d.masterCurve->CopyBandsFrom(s.masterCurve.get(), 1);
    d.masterGraphic->CopyFrom(s.masterGraphic.get());
    d.bassBoost->CopyFrom(s.bassBoost.get());
    d.masterSection->CopyFrom(s.masterSection.get());
}

// Leaves the master levels, gong settings, power-on delays and memory contents alone, except for
// firMode when withFirFlags is set.
void MemoryBank::CopySharedFrom(const MemoryBank& other, int withFirFlags) {
    secondE8Flag = other.secondE8Flag;
    twinLinkA = other.twinLinkA;
    twinLinkB = other.twinLinkB;
    specialMemory = other.specialMemory;
    passThroughMemory = other.passThroughMemory;
    eqKind = other.eqKind;
    autoAux = other.autoAux;
    if (withFirFlags)
        for (int m = 0; m < kMemories; ++m)
            memories[m]->firMode = other.memories[m]->firMode;
}

void MemoryBank::ReadSetup(unsigned version, int optionLevel, BodyReader& in) {
    ReadShared(version, optionLevel, in);
    for (auto& m : memories)
        ReadMemory(version, in, *m);
}

void MemoryBank::WriteSetup(BodyWriter& out) const {
    WriteShared(out);
    for (const auto& m : memories)
        WriteMemory(out, *m);
}

// Any index outside 0 to 7 reads all eight records. WritePreset follows the same rule, so a preset
// must be read with the same kind of index it was written with.
void MemoryBank::ReadPreset(unsigned version, BodyReader& in, int memory) {
    if (InBankMemories(memory)) {
        ReadMemory(version, in, *memories[memory]);
        return;
    }
    for (auto& m : memories)
        ReadMemory(version, in, *m);
}

void MemoryBank::WritePreset(BodyWriter& out, int memory) const {
    if (InBankMemories(memory)) {
        WriteMemory(out, *memories[memory]);
        return;
    }
    for (const auto& m : memories)
        WriteMemory(out, *m);
}

void MemoryBank::ReadShared(unsigned version, int optionLevel, BodyReader& in) {
    in.Skip(16); // the master levels are the unit's, not the file's
    // The stored firstE8Flag is read only to move past it; the flag is set to 1 in any case.
    in.Int();
    firstE8Flag = 1;
    secondE8Flag = version >= 255 ? in.Int() : 0;
    eqSwitch = version >= 214 ? in.Int() : 1;
    twinLinkA = in.Int();
    twinLinkB = in.Int();
    specialMemory = in.Int();
    specialMemoryFlag = in.Int();
    // Older files lack these two, and the present values stay.
    if (version >= 234) {
        passThroughMemory = in.Int();
        passThroughFlag = in.Int();
    }
    if (version >= 288)
        eqKind = in.Int();
    in.Skip(12); // channel-status words: the unit reports them afresh
    autoAux.on = in.Int();
    autoAux.switchA = in.Int();
    autoAux.switchB = version >= 277 ? in.Int() : 0;
    autoAux.selector = in.Int();
    autoAux.byteA = in.Int();
    autoAux.byteB = in.Int();
    autoAux.levelA = in.Double();
    autoAux.plainValue = in.Double();
    autoAux.levelB = in.Double();
    if (version >= 306) {
        autoAux.type = in.Int();
        // Types above 1 need both version 330 and option level 3. A type of 2 from version 320
        // becomes 0, while version 330 at level 3 keeps it.
        if (autoAux.type > 1 && (version < 330 || optionLevel < 3))
            autoAux.type = 0;
        autoAux.byteC = in.Int();
        autoAux.byteD = in.Int();
        autoAux.levelC = in.Double();
    }
    gong.on = in.Int();
    gong.byteA = in.Int();
    gong.byteB = in.Int();
    gong.level = in.Double();
    powerOnDelay1 = in.Int();
    powerOnDelay2 = in.Int();
    // With stepA at 2.0, a stored byteA of 10 becomes 5. The division is between ints, so 11 gives
    // 5 as well.
    if (version < 213) {
        // Such files hold the unit's raw steps, not the byte values.
        autoAux.byteA /= static_cast<int>(autoAux.stepA);
        autoAux.byteB /= static_cast<int>(autoAux.stepB);
        autoAux.byteC /= static_cast<int>(autoAux.stepC);
        autoAux.byteD /= static_cast<int>(autoAux.stepD);
        gong.byteA /= static_cast<int>(gong.stepE);
        gong.byteB /= static_cast<int>(gong.stepF);
    }
}

// Writes the master levels and three status words although ReadShared skips them, since its skips
// of 16 and 12 bytes count on their being there.
void MemoryBank::WriteShared(BodyWriter& out) const {
    out.Double(masterLevel1);
    out.Double(masterLevel2);
    for (int v :
         {firstE8Flag, secondE8Flag, eqSwitch, twinLinkA, twinLinkB, specialMemory, specialMemoryFlag,
          passThroughMemory, passThroughFlag, eqKind, channelStatus[0], channelStatus[1], channelStatus[2],
          autoAux.on, autoAux.switchA, autoAux.switchB, autoAux.selector, autoAux.byteA, autoAux.byteB})
        out.Int(v);
    out.Double(autoAux.levelA);
    out.Double(autoAux.plainValue);
    out.Double(autoAux.levelB);
    out.Int(autoAux.type);
    out.Int(autoAux.byteC);
    out.Int(autoAux.byteD);
    out.Double(autoAux.levelC);
    out.Int(gong.on);
    out.Int(gong.byteA);
    out.Int(gong.byteB);
    out.Double(gong.level);
    out.Int(powerOnDelay1);
    out.Int(powerOnDelay2);
}

void MemoryBank::ReadMemory(unsigned version, BodyReader& in, MemoryPreset& m) {
    m.eqEnable = in.Int();
    m.eqMode = in.Int();
    m.firMode = in.Int();
    m.source = in.Int();
    m.bandCurveMode = in.Int();
    m.dynamicEqEnable = in.Int();
    m.bassBoostEnable = in.Int();
    m.enabled = in.Int();
    m.graphicSelector = in.Int();
    for (int b = 0; b < 3; ++b) {
        // From version 315 on a block is stored as its 1024 samples; before that as 513
        // magnitudes, so the record is shorter.
        if (version >= 315) {
            for (double& v : m.responseBlocks[b])
                v = in.Double();
        } else {
            ReadMagnitudeBlock(in, m.responseBlocks[b]);
        }
        // The block has just been replaced, so the mark from before the load must not survive.
        m.blockSent[b] = 0;
        ReadCurveBands(*m.bandCurves[b], version, in);
    }
    m.dynamicEq->Read(version, in);
    ReadCurveBands(*m.masterCurve, version, in);
    m.masterGraphic->Read(version, in);
    m.bassBoost->Read(version, in);
    if (version >= 234)
        m.masterSection->Read(in);
    else
        m.masterSection->Reset();
}

// The order of this list and of the calls below is the record layout that ReadMemory expects.
void MemoryBank::WriteMemory(BodyWriter& out, const MemoryPreset& m) const {
    for (int v : {m.eqEnable, m.eqMode, m.firMode, m.source, m.bandCurveMode, m.dynamicEqEnable,
                  m.bassBoostEnable, m.enabled, m.graphicSelector})
        out.Int(v);
    for (int b = 0; b < 3; ++b) {
        for (double v : m.responseBlocks[b])
            out.Double(v);
        WriteCurveBands(*m.bandCurves[b], out);
    }
    m.dynamicEq->Write(out);
    WriteCurveBands(*m.masterCurve, out);
    m.masterGraphic->Write(out);
    m.bassBoost->Write(out);
    m.masterSection->Write(out);
}
