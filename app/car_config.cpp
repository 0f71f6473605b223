// Carrying a finished wizard's configuration copy into the live model and the unit, and the
// crossovers of the pass-through setup derived from the factory source's signals.
#include "app/quenta2_app.h"
#include "app/unit_commands.h"

#include "device/protocol/firmware_features.h"
#include "model/setup/speaker_codes.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// Takes the configuration copy a wizard run leaves in the model and carries it into the live model
// and the unit, or, in mode 1, sends the live settings out again. ApplyConfiguration brackets its
// unit writes between BeginUpdate and EndUpdate and picks the branch by mode and wizardKind_; the
// full branch overwrites sources and memory bank before it reassigns outputs, since later steps
// read what earlier ones stored. With pass-through chosen, ApplySpeakerTypeDefaults then pairs
// outputs with inputs group by group and writes crossovers through SetSpeakerCrossover. The
// wizardOptions_ flags tell each step which settings the run has touched.
constexpr int kGroups = 8;
constexpr int kMaxGroupOutputs = 4;
constexpr int kMaxGroupInputs = 3;
constexpr int kRoleWoofer = 20;
constexpr int kRoleMidrange = 3;
constexpr int kSubwooferGroupIndex = kSubwooferGroup / 32;
// A subwoofer channel fed by no single subwoofer input.
constexpr int kNoSingleSubwooferInput = 15;

// Master input codes 0..19: the factory signal an input carries, as (group, role).
constexpr int kInputCodes[20][2] = {
    {0, 14}, {32, 14}, {64, 16}, {96, 16}, {128, 16}, {160, 24}, {0, 1},   {32, 1},   {0, 3},    {32, 3},
    {0, 20}, {32, 20}, {64, 1},  {96, 1},  {64, 20},  {96, 20},  {128, 1}, {128, 20}, {192, 20}, {224, 20},
};

// The index is an output number in the lists of outputs and a master input number in the lists of
// inputs.
struct RoleEntry {
    int role = 0;
    int index = 0;
};

// Members of one speaker group. The array is sized for outputs; inputs share it with the smaller
// capacity passed to Add. After sorting, entry 0 has the highest role number, and the split rules
// treat it as the lowest part.
struct RoleList {
    RoleEntry entries[kMaxGroupOutputs];
    int count = 0;

    // Entries beyond the capacity are dropped silently. As adding comes before sorting, it is the
    // later index that is lost, whatever its role: a fifth output of a group gets no channel value
    // and no crossover.
    void Add(int role, int index, int capacity) {
        if (count < capacity)
            entries[count++] = {role, index};
    }
    // Descending role (woofer 20 before midrange 3 before tweeter 1), equal roles kept in order.
    void SortByRoleDescending() {
        for (int pass = 0; pass < count; ++pass)
            for (int k = 0; k + 1 < count - pass; ++k)
                if (entries[k].role < entries[k + 1].role)
                    std::swap(entries[k], entries[k + 1]);
    }
};

// For a lower part a high-pass becomes a band-pass and no filter a low-pass; an upper part
// turns a low-pass into a band-pass and no filter into a high-pass.
int LowerPart(int kind) {
    return kind == kPassNone ? kPassLowPass : kind == kPassHighPass ? kPassBandPass : kind;
}
int UpperPart(int kind) {
    return kind == kPassNone ? kPassHighPass : kind == kPassLowPass ? kPassBandPass : kind;
}

// The cube root of 2, about 1.26. Its square (about 1.59) and its cube (2.0) serve as divisors
// where several splits have to fit below one low-pass.
const double kThirdOctave = std::cbrt(2.0);

// One crossover the speaker-type rules write.
struct CrossoverPlan {
    // The marks end up in crossoverFlags2, and c and d alternate in crossoverFlags3. The last
    // member asks for c to be taken from marks[3] at assignment time, when the mark of the pass
    // kind has been added.
    int kind = 0;
    double lp = 0.0;
    double hp = 0.0;
    int lpSlope = 12;
    int hpSlope = 12;
    int marks[4] = {};
    bool kindMark = true;
    int c = 1;
    int d = 1;
    bool cFromMark3 = false;
};

// Slopes always come from the input's own band limit; the rules change only kind and frequencies.
CrossoverPlan FromBand(const BandLimitFilter& band, int kind, double lp, double hp) {
    CrossoverPlan p;
    p.kind = kind;
    p.lp = lp;
    p.hp = hp;
    p.lpSlope = band.lowPassSlope;
    p.hpSlope = band.highPassSlope;
    return p;
}
CrossoverPlan AsIs(const BandLimitFilter& band) {
    return FromBand(band, band.kind, band.lowPassFrequency, band.highPassFrequency);
}
CrossoverPlan Lower(const BandLimitFilter& band, double lp, double hp) {
    CrossoverPlan p = FromBand(band, LowerPart(band.kind), lp, hp);
    p.marks[3] = 1;
    return p;
}
// A middle part is a band-pass whatever the input was, and it sets only marks[3]: with kindMark
// off, assign adds no mark for the pass kind.
CrossoverPlan Middle(const BandLimitFilter& band, double lp, double hp) {
    CrossoverPlan p = FromBand(band, kPassBandPass, lp, hp);
    p.marks[3] = 1;
    p.kindMark = false;
    return p;
}
CrossoverPlan Upper(const BandLimitFilter& band, double lp, double hp) {
    CrossoverPlan p = FromBand(band, UpperPart(band.kind), lp, hp);
    p.marks[2] = 1;
    p.cFromMark3 = true;
    return p;
}

// The upper limit of a split: an input low-pass below it pulls it down to lp / divisor.
double UpperLimit(double split, double lp, double divisor) {
    return lp < split ? lp / divisor : split;
}
// The lower limit: an input high-pass above it lifts it a third of an octave above the
// high-pass, but never above the low-pass (then lp / divisor).
double LowerLimit(double split, double hp, double lp, double divisor) {
    if (hp > split) {
        split = hp * kThirdOctave;
        if (split > lp)
            split = lp / divisor;
    }
    return split;
}

} // namespace

// Stores one crossover in an output's memory block and designs its filter. An index out of range
// or an absent model makes the call do nothing. The memory's firMode decides which of the two
// crossover records is filled; the other keeps its old content.
void Quenta2App::SetSpeakerCrossover(int memory, int kind, int unused, double lp, double hp, int lpSlope,
                                     int hpSlope, int outputIndex, int c, int d, const int marks[4]) {
    (void)unused;
    if (!model_ || memory < 0 || memory >= MemoryBank::kMemories || outputIndex < 0 ||
        outputIndex >= SetupModel::kOutputs)
        return;
    OutputChannel& output = *model_->outputs[outputIndex];
    OutputMemoryBlock& block = output.blocks[memory];
    // The low-pass has to lie above the high-pass. A low-pass of 80 with a high-pass of 100 pulls
    // the high-pass down to about 63.5; two equal values of 100 raise the low-pass to 126. Callers
    // that need both frequencies kept must pass them in the right order.
    if (lp < hp)
        hp = lp / kThirdOctave;
    if (lp == hp)
        lp = hp * kThirdOctave;
    const bool fir = model_->bank->memories[memory]->firMode != 0;
    if (!fir) {
        // Linkwitz-Riley takes even multiples of 6 only.
        auto even = [](int slope) { return slope % 12 == 6 ? slope + 6 : slope; };
        IirCrossover& x = *block.iir;
        x.family = kFamilyLinkwitzRiley;
        x.passType = kind;
        x.lowPassFrequency = lp;
        x.highPassFrequency = hp;
        x.lowPassSlope = even(lpSlope);
        x.highPassSlope = even(hpSlope);
        x.invert = 0;
        DesignIirCrossover(&x, 96000);
    } else {
        FirCrossover& x = *block.fir;
        x.passType = kind;
        x.lowPassFrequency = lp;
        x.highPassFrequency = hp;
        x.lowPassSlope = lpSlope;
        x.highPassSlope = hpSlope;
        x.invert = 0;
        DesignFirCrossover(&x, output.HasSubwooferRole() ? 1 : 0, 96000);
    }
    block.crossoverFlag = fir ? 0 : 1;
    int m[4] = {marks[0], marks[1], marks[2], marks[3]};
    // In software mode 0 the caller's marks, c and d are ignored and all flags are set to 1.
    if (GetSwMode() == 0) {
        std::fill(std::begin(m), std::end(m), 1);
        c = d = 1;
    }
    std::copy(std::begin(m), std::end(m), block.crossoverFlags2);
    block.crossoverFlags3[0] = c;
    block.crossoverFlags3[1] = d;
    block.crossoverFlags3[2] = c;
    block.crossoverFlags3[3] = d;
    block.crossoverFlags3[4] = 1;
}

// Builds the routing and crossovers of the pass-through memory from the signals in the master's
// table12. Outputs and inputs are gathered per group and sorted by role, then the two counts
// choose the rule. With write at 0 the channel values and eqLink are still set and only the
// crossovers are left as they are.
void Quenta2App::ApplySpeakerTypeDefaults(int write) {
    if (!model_)
        return;
    SetupModel& m = *model_;
    const int p = std::clamp(m.bank->passThroughMemory, 0, MemoryBank::kMemories - 1);
    const bool firP = m.bank->memories[p]->firMode != 0;
    const InputEq& master = *m.sources[0];

    RoleList outs[kGroups], ins[kGroups];
    for (int i = 0; i < SetupModel::kOutputs; ++i) {
        const OutputChannel& o = *m.outputs[i];
        const int g = o.group / 32;
        // The remainder test also rejects a negative group: -1 / 32 is 0 in C++, so the range
        // check on g alone would put it into the first group.
        if (o.used && o.group % 32 == 0 && g >= 0 && g < kGroups)
            outs[g].Add(o.role, i, kMaxGroupOutputs);
    }
    for (int i = 0; i < InputEq::kChannels; ++i) {
        // A code outside 0..19 has no row in kInputCodes, so the check has to come before the
        // lookup. Code 10, for instance, puts the input into group 0 with role 20.
        const int code = master.table12[i];
        if (code < 0 || code > 19)
            continue;
        ins[kInputCodes[code][0] / 32].Add(kInputCodes[code][1], i, kMaxGroupInputs);
    }
    for (int g = 0; g < kGroups; ++g) {
        outs[g].SortByRoleDescending();
        ins[g].SortByRoleDescending();
    }
    std::fill(std::begin(m.channelValues), std::end(m.channelValues), 0);

    // The array is indexed by the output's channel number, not by the output index, and holds the
    // number of the feeding input. An output whose channel number is out of range is skipped.
    auto setChannelValue = [&m](int output, int value) {
        const int channel = m.outputs[output]->channelNumber;
        if (channel >= 0 && channel < SetupModel::kChannels)
            m.channelValues[channel] = value;
    };
    // The high-pass an output has now in the pass-through memory serves as the wanted split.
    // Assigning a crossover overwrites that same field, so the splits of a group are worked out
    // before its outputs are assigned.
    auto defaultHp = [&m, p, firP](int output) {
        const OutputMemoryBlock& b = m.outputs[output]->blocks[p];
        return firP ? b.fir->highPassFrequency : b.iir->highPassFrequency;
    };
    // Output k of the group takes input j; the crossover only when writing.
    auto assign = [&](const RoleList& o, const RoleList& in, int k, int j, CrossoverPlan plan) {
        const int output = o.entries[k].index;
        setChannelValue(output, in.entries[j].index);
        if (!write)
            return;
        // The mark of the pass kind goes in first because c may be copied from marks[3] right
        // after. An Upper plan sets only marks[2] itself, so its c becomes 1 just when its kind is
        // 3, and 0 otherwise.
        if (plan.kindMark && plan.kind >= 0 && plan.kind < 4)
            plan.marks[plan.kind] = 1;
        if (plan.cFromMark3)
            plan.c = plan.marks[3];
        SetSpeakerCrossover(p, plan.kind, 0, plan.lp, plan.hp, plan.lpSlope, plan.hpSlope, output, plan.c,
                            plan.d, plan.marks);
    };

    const double r = kThirdOctave;
    for (int g = 0; g < kGroups; ++g) {
        const RoleList& o = outs[g];
        const RoleList& in = ins[g];
        const int n = o.count;
        const int mIn = in.count;
        // Subwoofers are not split among themselves: with exactly one input, each output gets that
        // input's band limit unchanged. With no input or several, only the channel value is set,
        // to the special code, and the crossover stays.
        if (g == kSubwooferGroupIndex) {
            for (int k = 0; k < n; ++k) {
                if (mIn == 1) {
                    CrossoverPlan plan = AsIs(master.bandLimits[in.entries[0].index]);
                    plan.marks[3] = 1;
                    assign(o, in, k, 0, plan);
                } else {
                    setChannelValue(o.entries[k].index, kNoSingleSubwooferInput);
                }
            }
            continue;
        }
        // This runs ahead of the count check, so the link is cleared in groups without inputs too,
        // and also when crossovers are not written. The subwoofer group has already left the loop
        // by then.
        for (const auto& out : m.outputs)
            if (out->used && out->group == g * 32)
                out->blocks[p].eqLink = 0;
        // A group without inputs, or with fewer outputs than its rule needs, is left alone.
        if (n == 0 || mIn == 0)
            continue;
        const BandLimitFilter& b0 = master.bandLimits[in.entries[0].index];
        // As many inputs as outputs: each output takes the input of the same rank with its band
        // limit unchanged. A single output counts as the first and not as the last, so it gets d =
        // 1 and none of the marks for the top part.
        if (mIn == n) {
            for (int l = 0; l < n; ++l) {
                CrossoverPlan plan = AsIs(master.bandLimits[in.entries[l].index]);
                const bool last = l > 0 && l == n - 1;
                if (l == 0 && plan.kind == kPassNone)
                    plan.marks[2] = 1;
                if (l == 0 && plan.kind == kPassLowPass)
                    plan.marks[3] = 1;
                if (last && plan.kind == kPassBandPass)
                    plan.marks[2] = 1;
                if (last && plan.kind == kPassLowPass)
                    plan.marks[0] = 1;
                plan.c = 0;
                plan.d = l == 0 ? 1 : 0;
                assign(o, in, l, l, plan);
            }
        } else if (n == 2) {
            // One split s, taken from the upper output's high-pass. With s at 2500 and an input
            // band of 20 to 20000, the lower output gets 20 to 2500 and the upper one 2500 to
            // 20000.
            double s = UpperLimit(defaultHp(o.entries[1].index), b0.lowPassFrequency, r);
            s = LowerLimit(s, b0.highPassFrequency, b0.lowPassFrequency, r);
            assign(o, in, 0, 0, Lower(b0, s, b0.highPassFrequency));
            assign(o, in, 1, 0, Upper(b0, b0.lowPassFrequency, s));
        } else if (n == 3 && mIn == 1) {
            // The larger divisor for the lower split keeps the two apart when the input ends
            // early: with an input low-pass of 1000 below both wanted splits, s1 becomes about 630
            // and s2 about 794.
            double s1 = UpperLimit(defaultHp(o.entries[1].index), b0.lowPassFrequency, r * r);
            s1 = LowerLimit(s1, b0.highPassFrequency, b0.lowPassFrequency, r * r);
            const double s2 = UpperLimit(defaultHp(o.entries[2].index), b0.lowPassFrequency, r);
            assign(o, in, 0, 0, Lower(b0, s1, b0.highPassFrequency));
            assign(o, in, 1, 0, Middle(b0, s2, s1));
            assign(o, in, 2, 0, Upper(b0, b0.lowPassFrequency, s2));
        } else if (n == 3 && in.entries[0].role == kRoleWoofer && in.entries[1].role == kRoleMidrange) {
            // Here the woofer has an input of its own and keeps that band; the midrange input is
            // split between the middle and the top output.
            const BandLimitFilter& b1 = master.bandLimits[in.entries[1].index];
            const double s = UpperLimit(defaultHp(o.entries[2].index), b1.lowPassFrequency, r);
            CrossoverPlan first = AsIs(b0);
            first.marks[3] = 1;
            assign(o, in, 0, 0, first);
            assign(o, in, 1, 1, Middle(b1, s, b1.highPassFrequency));
            assign(o, in, 2, 1, Upper(b1, b1.lowPassFrequency, s));
        } else if (n == 3) {
            // The other pairing of two inputs with three outputs: the first input is split over
            // the two lower outputs and the second feeds the top one alone.
            const BandLimitFilter& b1 = master.bandLimits[in.entries[1].index];
            double s1 = UpperLimit(defaultHp(o.entries[1].index), b0.lowPassFrequency, r * r);
            s1 = LowerLimit(s1, b0.highPassFrequency, b0.lowPassFrequency, r * r);
            assign(o, in, 0, 0, Lower(b0, s1, b0.highPassFrequency));
            assign(o, in, 1, 0, Middle(b0, b0.lowPassFrequency, s1));
            CrossoverPlan top = AsIs(b1);
            top.marks[2] = 1;
            top.cFromMark3 = true;
            if (b1.kind == kPassLowPass) {
                top.kind = kPassBandPass;
            } else if (b1.kind == kPassNone) {
                top.kind = kPassHighPass;
                top.hp = b1.lowPassFrequency;
                // One above the high-pass is enough to pass the order check in
                // SetSpeakerCrossover, which would otherwise move one of the two frequencies.
                top.lp = top.hp + 1.0;
            }
            assign(o, in, 2, 1, top);
        } else if (n == 4 && mIn == 1) {
            // Three splits below one low-pass use the divisors 2, 1.59 and 1.26. A low-pass of
            // 1000 below all wanted splits gives 500, 630 and 794, so the parts stay in rising
            // order.
            double s1 = UpperLimit(defaultHp(o.entries[1].index), b0.lowPassFrequency, 2.0);
            s1 = LowerLimit(s1, b0.highPassFrequency, b0.lowPassFrequency, 2.0);
            const double s2 = UpperLimit(defaultHp(o.entries[2].index), b0.lowPassFrequency, r * r);
            const double s3 = UpperLimit(defaultHp(o.entries[3].index), b0.lowPassFrequency, r);
            assign(o, in, 0, 0, Lower(b0, s1, b0.highPassFrequency));
            assign(o, in, 1, 0, Middle(b0, s2, s1));
            assign(o, in, 2, 0, Middle(b0, s3, s2));
            assign(o, in, 3, 0, Upper(b0, b0.lowPassFrequency, s3));
        } else if (n == 4 && mIn == 3) {
            // The two lower outputs take their own inputs unchanged, and only the third input is
            // split, between the two upper outputs.
            const BandLimitFilter& b1 = master.bandLimits[in.entries[1].index];
            const BandLimitFilter& b2 = master.bandLimits[in.entries[2].index];
            const double s = UpperLimit(defaultHp(o.entries[3].index), b2.lowPassFrequency, r);
            CrossoverPlan first = AsIs(b0);
            first.marks[3] = 1;
            CrossoverPlan second = AsIs(b1);
            second.marks[3] = 1;
            second.kindMark = false;
            assign(o, in, 0, 0, first);
            assign(o, in, 1, 1, second);
            assign(o, in, 2, 2, Middle(b2, s, b2.highPassFrequency));
            assign(o, in, 3, 2, Upper(b2, b2.lowPassFrequency, s));
        }
    }
}

// Sends the sources of the configuration copy, not the live ones, so the unit can differ from the
// live model until ApplyConfiguration runs.
void Quenta2App::SendSourceConfiguration(int sendSources) {
    if (!model_)
        return;
    SetupModel& m = *model_;
    if (sendSources) {
        InputEq* sources[SetupModel::kSources];
        for (int i = 0; i < SetupModel::kSources; ++i)
            sources[i] = m.configSources[i].get();
        unit::Write(*this, unit::WriteSourceSettings, sources);
    }
    if (m.configBank->autoAux.on) {
        // Off in the copy, so that the sync sends the live record again.
        m.configBank->autoAux.on = 0;
        unit::Write(*this, unit::WriteAutoAux, &m.configBank->autoAux);
        // Records that the unit's auto switching was changed. ApplyConfiguration reads this flag
        // to send the live record in mode 1, and the full branch passes it on to the bank's reset.
        wizardOptions_[kWizardAutoSwitchDone] = 1;
    }
    unit::Send(*this, unit::SelectActiveSource);
}

// Mode 1 adopts nothing from the copy and sends live values to the unit. Otherwise wizard kind 3
// takes over only the channel flags, and other kinds go through ApplyFullConfiguration. Returns 0
// without a model, else the result of EndUpdate.
int Quenta2App::ApplyConfiguration(int mode) {
    if (!model_)
        return 0;
    SetupModel& m = *model_;
    MemoryBank& bank = *m.bank;
    InputEq& master = *m.sources[0];
    const InputEq& configMaster = *m.configSources[0];
    const int sensitivityDone = wizardOptions_[kWizardSensitivityDone];
    const int deEqDone = wizardOptions_[kWizardDeEqDone];
    const int autoSwitchDone = wizardOptions_[kWizardAutoSwitchDone];
    const int delayDone = wizardOptions_[kWizardDelayDone];

    plat::UpdateWindow(GetHwnd());
    unit::Send(*this, unit::BeginUpdate, mode == 1 ? 1 : 0);
    // Read before the branches below change the live sources; it is needed after them to choose
    // the source again.
    const int activeSource = GetActiveSourceIndex();

    if (mode == 1) {
        InputEq* sources[SetupModel::kSources];
        Sources(sources);
        unit::Write(*this, unit::WriteSourceSettings, sources);
        if (sensitivityDone) {
            const int* table = master.inputMode == 1 ? master.table12 : master.table6;
            const int size = master.inputMode == 1 ? 12 : 6;
            for (int h = 0; h < size; ++h) {
                // Inputs without a route are skipped, and so are those whose live value equals the
                // copy's. If the copy holds 4.0 and the live source 2.0, then 2.0 is sent.
                if (table[h] == InputEq::kNoRoute || master.sensitivities[h] == configMaster.sensitivities[h])
                    continue;
                int input = h;
                unit::WriteOn(*this, unit::WriteSensitivity, 0, input, 0, &master.sensitivities[h]);
            }
        }
        if (autoSwitchDone)
            unit::Write(*this, unit::WriteAutoAux, &bank.autoAux);
        if (deEqDone)
            unit::Write(*this, unit::WriteInputConfig, master.inputs, 0, master.inputConfig);
        if (delayDone)
            unit::Write(*this, unit::WriteDelays, &master);
        // The level is held back only while auto switching and switchA are on and status flag 4 is
        // set. Without a protocol the pointer is null, the test fails early and the write is made.
        const int* flags = protocol_ ? protocol_->StatusBlock().statusFlags : nullptr;
        if (!(bank.autoAux.on && bank.autoAux.switchA && flags && flags[4]))
            unit::Write(*this, unit::JobWriteMasterLevel, &bank.masterLevel1);
    } else if (wizardKind_ == 3) {
        for (int c = 0; c < SetupModel::kOutputs; ++c)
            m.outputs[c]->channelFlag = m.configOutputs[c]->channelFlag;
        unit::Send(*this, unit::JobWriteChannelMap);
        unit::Write(*this, unit::JobWriteMasterLevel, &bank.masterLevel1);
        RefreshDelays();
    } else {
        ApplyFullConfiguration();
    }

    // With auto switching on, no source is chosen here. Otherwise source 0 stands in for one that
    // is out of range or not available, and for any other source while a pass-through memory is
    // active.
    if (!bank.autoAux.on) {
        int source = activeSource;
        if (source < 0 || source >= SetupModel::kSources || !m.sources[source]->available)
            source = 0;
        else if (source != 0 && IsPassThroughMemory(-1))
            source = 0;
        SetActiveSource(source, 0);
    }
    unit::Send(*this, unit::JobCalcOff);
    return unit::Send(*this, unit::EndUpdate);
}

// The model must exist; ApplyConfiguration checks it before the call. The order matters: sources,
// then bank and filter modes, then outputs, then the pass-through rules that read all of these.
void Quenta2App::ApplyFullConfiguration() {
    SetupModel& m = *model_;
    MemoryBank& bank = *m.bank;
    InputEq& master = *m.sources[0];
    const InputEq& configMaster = *m.configSources[0];
    const int kind = wizardKind_;
    const int deEqDone = wizardOptions_[kWizardDeEqDone];
    const int autoSwitchDone = wizardOptions_[kWizardAutoSwitchDone];
    const int delayDone = wizardOptions_[kWizardDelayDone];

    TellPanel(kFilterMain, &FilterPanelService::MarkNotRefreshed);
    const int wasBusy = IsBusy();
    SetBusy(1, 1, 0);
    // The busy state is ended below only if this call started it, so a caller that was already
    // busy stays so.
    const bool switchedBusy = !wasBusy && IsBusy();
    int newFir = 0;
    const OutputChannel* current = m.GetCurrentOutput(1);
    // Taken before the outputs are reassigned, so that the selection can be found again by speaker
    // code; 0 means there was none.
    const int currentCode = current ? current->speakerCode : 0;

    if (kind != 4) {
        // Starts as 2 for input mode 2 and 0 for others; after a de-EQ run one used input with
        // flagA or flagB turns either into 1.
        int inputConfig = configMaster.inputMode == 2 ? 2 : 0;
        if (deEqDone) {
            for (const InputRecord& in : configMaster.inputs)
                if (in.used && (in.flagA || in.flagB))
                    inputConfig = 1;
            for (InputRecord& in : m.configSources[0]->inputs)
                in.firstSent = 1;
        }
        for (int s = 0; s < SetupModel::kSources; ++s) {
            InputEq& live = *m.sources[s];
            live.CopyFrom(*m.configSources[s]);
            for (int i = 0; i < InputEq::kInputs; ++i) {
                if (live.inputCurves[i])
                    live.inputCurves[i]->ResetBands();
                if (live.allPassCurves[i])
                    live.allPassCurves[i]->ResetBands();
                if (live.sections[i])
                    live.sections[i]->Reset();
            }
            live.ResetLevels();
        }
        // The master is live source 0, which the loop above has just copied over, so this value
        // has to be set after it.
        master.inputConfig = inputConfig;
        if (delayDone) {
            master.delayFlagA = configMaster.delayFlagA;
            std::copy(std::begin(configMaster.delayA), std::end(configMaster.delayA), master.delayA);
            master.UpdateInputAlignment();
        } else {
            master.ClearChannelMap();
        }
        master.delayFlagB = configMaster.delayFlagB;
        master.delayModeB = configMaster.delayModeB;
        std::copy(std::begin(configMaster.delayB), std::end(configMaster.delayB), master.delayB);
        // Without a de-EQ run the band limits are reset as well, and ApplySpeakerTypeDefaults
        // below is then called with write at 0 and sets no crossovers.
        if (!deEqDone) {
            for (int i = 0; i < InputEq::kInputs; ++i)
                master.ResetInput(i);
            master.ResetBandLimitFilters();
        }
        newFir = m.configBank->memories[m.currentMemory]->firMode;
        if (protocol_)
            protocol_->SetFirmwareType(newFir ? 2 : 1);
        for (auto& memory : bank.memories)
            memory->firMode = newFir;
        bank.eqKind = m.configBank->eqKind;
        bank.passThroughFlag = wizardOptions_[kWizardPassThrough];
        bank.CopySharedFrom(*m.configBank, 0);
        // Must follow the loop that gives every memory the new mode: the pass-through memory is
        // the exception and uses IIR crossovers.
        if (bank.passThroughFlag)
            bank.memories[std::clamp(bank.passThroughMemory, 0, MemoryBank::kMemories - 1)]->firMode = 0;
    }

    if (kind == 0 || kind == 4)
        AssignOutputsFromConfiguration(currentCode);

    if (kind == 4) {
        for (auto& memory : bank.memories) {
            memory->bandCurveMode = 2;
            for (int b = 0; b < 3; ++b) {
                // Each block becomes 1.0 followed by zeros, a unit impulse, and its sent mark is
                // cleared with it.
                std::fill(std::begin(memory->responseBlocks[b]), std::end(memory->responseBlocks[b]), 0.0);
                memory->responseBlocks[b][0] = 1.0;
                memory->blockSent[b] = 0;
                if (memory->bandCurves[b])
                    memory->bandCurves[b]->ResetBands();
            }
        }
    } else {
        bank.Reset(autoSwitchDone ? 0 : 1, newFir, kind != 0 ? 1 : 0);
        // The run may have left the source a reset memory plays switched off.
        for (int memory = 0; memory < MemoryBank::kMemories; ++memory)
            m.PlayAvailableSource(memory);
        master.CountUsedInputs();
        const bool centreOutput = std::any_of(std::begin(m.outputs), std::end(m.outputs),
                                              [](const auto& o) { return o->used && o->positionIndex == 4; });
        // Covers a setup with a centre output but no used centre input: the analysis of input 4 is
        // then read from the unit.
        if (!master.inputs[4].used && centreOutput)
            FetchCentreAnalysis(master.inputs[4]);
    }

    if (wizardOptions_[kWizardPassThrough]) {
        ApplySpeakerTypeDefaults(deEqDone);
        m.ValidateNormalMemory();
    }
    MarkModified();
    // For kind 4 newFir is still 0 here, as the block that sets it was skipped.
    if (newFir == wizardOptions_[kWizardStartFir])
        RefreshAllPanels();
    else
        ReloadPanels();
    unit::Send(*this, unit::JobWriteOutputConfig, kind);
    if (switchedBusy)
        SetBusy(0, 0, 0);
}

// Rebuilds the live outputs from the copied ones, refreshes the positions and restores the
// selection. The memories' firMode must be final by now, because it is passed to the reset of each
// position.
void Quenta2App::AssignOutputsFromConfiguration(int rememberedCode) {
    SetupModel& m = *model_;
    TellPanel(kGainChannel, &GainChannelService::ClearStripSelection);
    for (PanelSlot slot : {kEqMain, kEqEditor})
        TellPanel(slot, &EqPanelService::ClearChannelSelection);
    OutputChannel* configOutputs[SetupModel::kOutputs];
    for (int c = 0; c < SetupModel::kOutputs; ++c)
        configOutputs[c] = m.configOutputs[c].get();
    // Choice A places the centre (0 or 1); choice B the subwoofers: 0 first unit, 1 second, 2 split
    // (the second subwoofer position, role 25, on the second unit).
    const int twinCentre = m.bank->twinLinkA, twinSub = m.bank->twinLinkB;
    const bool twin = GetSwMode() == 3;
    for (int c = 0; c < SetupModel::kOutputs; ++c) {
        const OutputChannel& from = *m.configOutputs[c];
        OutputChannel& to = *m.outputs[c];
        if (!from.used) {
            to.ResetAssignment();
            continue;
        }
        int roles[4] = {kEmptyRoleSlot, 0, 0, 0};
        // Capped at the size of the roles array, so AssignSpeaker is not told of more entries than
        // there are.
        const int count = std::min(CollectGroupRoles(from.group, configOutputs, roles), 4);
        int unit = 0;
        if (twin) {
            // Outside twin mode every output stays on unit 0. In twin mode with choice B at 2, a
            // subwoofer of role 25 goes to unit 1 and one of role 20 stays on unit 0.
            const int g = from.group;
            if (g == 32 || g == 96 || g == 224 || (g == kCenterGroup && twinCentre == 1) ||
                (g == kSubwooferGroup && twinSub == 1) ||
                (g == kSubwooferGroup && from.role == 25 && twinSub == 2))
                unit = 1;
        }
        to.AssignSpeaker(-1, from.channelNumber, from.group, from.role, roles, count, unit);
        to.channelFlag = from.channelFlag;
    }
    OutputChannel* live[SetupModel::kOutputs];
    Outputs(live);
    for (auto& position : m.positions) {
        // Needs the finished list of outputs, hence the separate loop after all assignments.
        position->UpdateRoles(live, SetupModel::kOutputs);
        for (int memory = 0; memory < MemoryBank::kMemories; ++memory)
            position->ResetMemory(memory, m.bank->memories[memory]->firMode);
    }
    // Output 0's code would select every unassigned output; the first used one stands in.
    const OutputChannel* remembered = rememberedCode ? m.FindOutputByCode(rememberedCode) : nullptr;
    // The earlier selection wins if its output is still used, then output 0, then the first used
    // output. With none in use the code stays 0 and output 0 is selected after all.
    int code = 0;
    if (remembered && remembered->used)
        code = rememberedCode;
    else if (m.outputs[0]->used)
        code = m.outputs[0]->speakerCode;
    else
        for (const auto& o : m.outputs)
            if (o->used) {
                code = o->speakerCode;
                break;
            }
    if (code)
        SelectOnlyOutput(code, 0);
    else
        SelectOnlyOutput(m.outputs[0]->speakerCode, 0);
}

// Fills the centre input's record from the unit. A nonzero ends[0] or state replaces the block
// read by neutral values: the correction becomes 1.0 throughout and the four flattener filters are
// reset. The long block is read only if the firmware has that feature.
void Quenta2App::FetchCentreAnalysis(InputRecord& input) {
    int ends[2] = {0, 0};
    unit::ReadOn(*this, unit::ReadBlock9A, 4, ends, 1, input.correction);
    if (ends[0]) {
        std::fill(std::begin(input.correction), std::end(input.correction), 1.0);
        input.correctionFlat = 1;
    } else {
        input.correctionFlat = 0;
    }
    if (protocol_ && protocol_->HasFeature(device::feature::kLongBlock)) {
        unit::Read(*this, unit::ReadBlock9C, input.longBlock, 4, 1);
        input.longBlockFlag = 1;
        input.secondSent = 1;
    }
    int state = 0;
    unit::ReadOn(*this, unit::ReadFlattener, 4, &state, 1, input.flattener1);
    if (state) {
        InputEq::ResetAllPassFilters(input.flattener1, 4);
        input.flattenerOff = 1;
    } else {
        input.flattenerOff = 0;
    }
}

} // namespace app
