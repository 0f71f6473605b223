/*
 * Holds the settings of one sound source, from routing tables and delays to levels and six input
 * records, and moves them to and from the setup file. The constructor sets a default state, which
 * Read overwrites in the same order that Write uses, with version checks around fields that older
 * files lack. Some fields are not stored but worked out from others: the name, the delay
 * alignment, and the flat and off marks of each input. Write takes no version and gives the newest
 * layout, so a field added there needs a version check in Read.
 */
#include "model/setup/input_eq.h"

#include "model/setup/saturate.h"
#include "model/setup/speaker_codes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaster = 0;

} // namespace

// Index 0 alone starts with six inputs and allPassSwitch at 1; any other index gets two inputs.
// The routing tables are filled before the loop that derives used from table6, so inputs 0 and 1
// begin as used and 2 to 5 as unused.
InputEq::InputEq(int index, SetupHost* host) : sourceIndex(index), host_(host) {
    inputCount = index == kMaster ? 6 : 2;
    allPassSwitch = index == kMaster ? 1 : 0;
    sensitivityPresent = index == 2 || index == 3 ? 0 : 1;
    ClearChannelMap();
    std::fill(std::begin(sensitivities), std::end(sensitivities), 124.0);
    ResetLevels();
    table2[0] = 0;
    table2[1] = 1;
    std::fill(std::begin(table6), std::end(table6), kNoRoute);
    std::fill(std::begin(table12), std::end(table12), kNoRoute);
    table6[0] = table12[0] = 0;
    table6[1] = table12[1] = 1;
    ResetBandLimitFilters();
    for (int i = 0; i < kInputs; ++i) {
        inputs[i].used = table6[i] != kNoRoute ? 1 : 0;
        ResetInput(i);
    }
    // Read and Write go straight through these pointers, so each one must exist from here on.
    for (int i = 0; i < kInputs; ++i) {
        inputCurves[i] = MakeRecordCurve(9, i == 5 ? 8 : 2, 0);
        allPassCurves[i] = MakeRecordCurve(4, 6, 0);
        graphics[i] = std::make_unique<GraphicEq31>();
        sections[i] = std::make_unique<EqSection>();
    }
    UpdateName();
}

// A negative label gives an empty name. The name depends on sourceIndex, which a file can change,
// so Read calls this again at its end.
void InputEq::UpdateName() {
    const int label = SourceLabel(sourceIndex);
    SetNameField(name, kNameUnits, label >= 0 ? LabelOrDefault(host_, label) : std::u16string());
}

// An index outside 0 to 5 is ignored. The used flag is left alone, because it comes from the
// routing or from the file and not from the input's own settings.
void InputEq::ResetInput(int input) {
    if (input < 0 || input >= kInputs)
        return;
    InputRecord& r = inputs[input];
    r.firstSent = 1;
    // All ones is the state that ReadInput counts as flat, so correctionFlat must be 1 along with
    // it.
    std::fill(std::begin(r.correction), std::end(r.correction), 1.0);
    r.correctionFlat = 1;
    r.flagA = 0;
    r.crossoverKind = 0;
    r.crossoverLowPassFrequency = 0.0;
    r.crossoverHighPassFrequency = 48000.0;
    r.crossoverLowPassSlope = 12;
    r.crossoverHighPassSlope = 12;
    ResetAllPassFilters(r.flattener1, 4);
    ResetAllPassFilters(r.flattener2, 4);
    // Agrees with the two calls above, which leave each point with a value of 0.0.
    r.flattenerOff = 1;
    r.flagB = 0;
    r.longBlockFlag = 0;
    r.secondSent = 0;
    std::fill(std::begin(r.longBlock), std::end(r.longBlock), 0.0);
}

void InputEq::ResetBandLimitFilters() {
    for (BandLimitFilter& f : bandLimits)
        f = BandLimitFilter{};
}

void InputEq::ResetLevels() {
    std::fill(std::begin(levels), std::end(levels), 100.0);
}

void InputEq::ResetAllPassFilters(FlattenerPoint* points, int count) {
    const double low = std::log10(19.0);
    const double high = std::log10(21000.0);
    for (int k = 0; k < count; ++k) {
        points[k].type = 5;
        const double x = low + (high - low) * (k + 1) / (count + 2);
        points[k].frequency = static_cast<float>(std::pow(10.0, x));
        points[k].value = 0.0;
        points[k].q = 1.0;
    }
}

// Clears delayAlignment together with delayA, so the two agree without a call to
// UpdateInputAlignment.
void InputEq::ClearChannelMap() {
    std::fill(std::begin(delayA), std::end(delayA), 0);
    std::fill(std::begin(delayAlignment), std::end(delayAlignment), 0);
    delayFlagA = 0;
    std::fill(std::begin(delayB), std::end(delayB), 0);
    delayFlagB = 0;
    delayModeB = 0;
}

// Rebuilds the used flags from the table that inputMode selects, and returns how many entries hold
// a route, which can be more than the number of used inputs. Entries 0 and 6 both lead to input 0,
// so a table with just these two returns 2 but marks one input.
int InputEq::CountUsedInputs() {
    // Routing entry (channel index) to the input it makes used; 18 and 19 mark none.
    static const int kInputOfEntry[18] = {0, 1, 2, 3, 4, 5, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 4, 4};
    for (InputRecord& r : inputs)
        r.used = 0;
    const int* table = inputMode == 1 ? table12 : table6;
    const int size = inputMode == 1 ? 12 : 6;
    int count = 0;
    for (int i = 0; i < size; ++i) {
        const int entry = table[i];
        // Drops kNoRoute, which is 255. Entries 18 and 19 pass and are counted, and the check
        // below keeps them from indexing past the 18 places of kInputOfEntry.
        if (entry < 0 || entry > 19)
            continue;
        ++count;
        if (entry < 18)
            inputs[kInputOfEntry[entry]].used = 1;
    }
    return count;
}

// Turns each delay into its distance from the largest one, so delays of 0, 30 and 10 become 30, 0
// and 20. The subtraction is done in 64 bits because a negative delay taken from a large one could
// overflow an int.
void InputEq::UpdateInputAlignment() {
    std::copy(std::begin(delayA), std::end(delayA), delayAlignment);
    const int largest = *std::max_element(std::begin(delayA), std::end(delayA));
    // With no delay above zero there is nothing to align to, and the plain copy stands.
    if (largest > 0)
        for (int& a : delayAlignment)
            a = SaturatedInt(int64_t(largest) - a);
}

// Takes over routing, band limits, input records, sensitivities, levels and modes. The source
// index, name, delays, switches, curves, graphics and sections keep this object's own state.
void InputEq::CopyFrom(const InputEq& other) {
    available = other.available;
    std::copy(std::begin(other.table6), std::end(other.table6), table6);
    std::copy(std::begin(other.table12), std::end(other.table12), table12);
    std::copy(std::begin(other.bandLimits), std::end(other.bandLimits), bandLimits);
    flattenerBypass = other.flattenerBypass;
    std::copy(std::begin(other.inputs), std::end(other.inputs), inputs);
    std::copy(std::begin(other.sensitivities), std::end(other.sensitivities), sensitivities);
    std::copy(std::begin(other.levels), std::end(other.levels), levels);
    rangeCode = other.rangeCode;
    inputMode = other.inputMode;
    hiLevelPowerOn = other.hiLevelPowerOn;
    // The count follows this object's own sourceIndex, not the other's. A master copying mode 1
    // gets 12 and mode 0 gets 6, while another source gets 2 whatever the mode.
    if (sourceIndex == kMaster)
        inputCount = inputMode == 1 ? 12 : inputMode == 0 ? 6 : 2;
    else
        inputCount = 2;
}

// The order of these reads is the file format. A field that the given version lacks takes up no
// bytes, and unless an else branch sets it, it keeps the value it had before the call.
void InputEq::Read(unsigned version, BodyReader& in) {
    available = in.Int();
    active = in.Int();
    sourceIndex = in.Int();
    inputMode = in.Int();
    inputCount = in.Int();
    for (double& v : sensitivities)
        v = in.Double();
    if (version >= 220)
        rangeCode = in.Int();
    if (version >= 292)
        for (double& v : levels)
            v = in.Double();
    delayFlagA = in.Int();
    for (int& v : delayA)
        v = in.Int();
    // The alignment is not in the file, so it is rebuilt as soon as delayA has been read.
    UpdateInputAlignment();
    if (version >= 214) {
        // One number carries two flags: 0 clears both, 1 sets delayFlagB alone and 2 sets
        // delayModeB as well.
        const int state = in.Int();
        delayFlagB = state != 0 ? 1 : 0;
        delayModeB = state == 2 ? 1 : 0;
        for (int& v : delayB)
            v = in.Int();
    }
    switch1 = in.Int();
    if (version >= 214) {
        switch2 = in.Int();
        allPassSwitch = in.Int();
    }
    if (version >= 255)
        switch3 = in.Int();
    inputConfig = in.Int();
    if (version >= 274)
        flattenerBypass = in.Int();

    for (int i = 0; i < kInputs; ++i)
        ReadInput(version, in, i);

    for (int& v : table6)
        v = in.Int();
    for (int& v : table12)
        v = in.Int();
    if (version >= 234) {
        for (BandLimitFilter& f : bandLimits) {
            f.lowPassFrequency = in.Double();
            f.highPassFrequency = in.Double();
            f.lowPassSlope = in.Int();
            f.highPassSlope = in.Int();
            f.kind = in.Int();
        }
    }
    hiLevelPowerOn = in.Int();
    // Files before version 255 hold one set of curves. Only entry 0 is loaded from them, and the
    // curves of inputs 1 to 5 stay as they were.
    const int stored = version >= 255 ? kInputs : 1;
    for (int i = 0; i < stored; ++i)
        ReadCurveBands(*inputCurves[i], version, in);
    if (version >= 214)
        for (int i = 0; i < stored; ++i)
            ReadCurveBands(*allPassCurves[i], version, in);
    // Sections without data in the file are reset, unlike the curves above. For versions 234 to
    // 254 that means sections 1 to 5, and before 234 all six.
    for (int i = 0; i < kInputs; ++i) {
        if (version >= 234 && i < stored)
            sections[i]->Read(in);
        else
            sections[i]->Reset();
    }
    if (version >= 288)
        for (int i = 0; i < stored; ++i)
            graphics[i]->Read(version, in);
    UpdateName();
}

// Reads one record in the order of WriteInput, then sets the marks that the file does not carry.
void InputEq::ReadInput(unsigned version, BodyReader& in, int index) {
    InputRecord& r = inputs[index];
    r.flagA = in.Int();
    r.used = in.Int();
    for (double& v : r.correction)
        v = in.Double();
    if (version >= 234) {
        r.crossoverLowPassFrequency = in.Double();
        r.crossoverHighPassFrequency = in.Double();
        r.crossoverLowPassSlope = in.Int();
        r.crossoverHighPassSlope = in.Int();
        r.crossoverKind = in.Int();
    }
    if (version >= 214)
        r.flagB = in.Int();
    if (version >= 274) {
        for (FlattenerPoint& p : r.flattener1) {
            p.frequency = in.Double();
            p.value = in.Double();
            p.q = in.Double();
            p.type = in.Int();
        }
        for (FlattenerPoint& p : r.flattener2) {
            p.frequency = in.Double();
            p.value = in.Double();
            p.q = in.Double();
            p.type = in.Int();
        }
        r.longBlockFlag = in.Int();
        for (double& v : r.longBlock)
            v = in.Double();
        r.secondSent = 0;
    } else if (version >= 214) {
        // Older flattener: a count, then log10 frequencies, values and Qs. Only
        // the first four points of inputs 0..3 are kept.
        const int count = std::max(in.Int(), 0);
        const bool keep = index < 4;
        const int kept = std::min(count, 4);
        double logFrequency[4] = {}, value[4] = {}, q[4] = {};
        // Each list is read to its end even where values are dropped, or the fields after it would
        // be read from the wrong place. A count of 6 takes 18 doubles from the file and keeps at
        // most 12.
        for (int j = 0; j < count; ++j) {
            const double v = in.Double();
            if (j < kept)
                logFrequency[j] = v;
        }
        for (int j = 0; j < count; ++j) {
            const double v = in.Double();
            if (j < kept)
                value[j] = v;
        }
        for (int j = 0; j < count; ++j) {
            const double v = in.Double();
            if (j < kept)
                q[j] = v;
        }
        if (keep) {
            for (int j = 0; j < kept; ++j) {
                // The file holds the logarithm, so 3.0 becomes 1000 Hz; the added 1e-8 raises that
                // by about 0.00002 Hz.
                r.flattener1[j].frequency = std::pow(10.0, logFrequency[j] + 1e-8);
                r.flattener1[j].value = value[j];
                r.flattener1[j].q = q[j];
            }
        }
        // The older layout has no type, so all four points get the one that ResetAllPassFilters
        // uses.
        for (FlattenerPoint& p : r.flattener1)
            p.type = 5;
    }
    r.firstSent = 0;
    // The comparison is exact: a single value that is off from 1.0 by a rounding error makes the
    // correction count as not flat.
    r.correctionFlat =
        std::all_of(std::begin(r.correction), std::end(r.correction), [](double v) { return v == 1.0; }) ? 1
                                                                                                         : 0;
    // Judged by the values of flattener1 alone; frequency and q do not matter here.
    r.flattenerOff = std::all_of(std::begin(r.flattener1), std::end(r.flattener1),
                                 [](const FlattenerPoint& p) { return p.value == 0.0; })
                         ? 1
                         : 0;
}

void InputEq::Write(BodyWriter& out) const {
    out.Int(available);
    out.Int(active);
    out.Int(sourceIndex);
    out.Int(inputMode);
    out.Int(inputCount);
    for (double v : sensitivities)
        out.Double(v);
    out.Int(rangeCode);
    for (double v : levels)
        out.Double(v);
    out.Int(delayFlagA);
    for (int v : delayA)
        out.Int(v);
    // The mode is stored only while delayFlagB is set. With the flag at 0, a delayModeB of 1 is
    // written as 0 and comes back cleared.
    out.Int(delayFlagB ? (delayModeB ? 2 : 1) : 0);
    for (int v : delayB)
        out.Int(v);
    out.Int(switch1);
    out.Int(switch2);
    out.Int(allPassSwitch);
    out.Int(switch3);
    out.Int(inputConfig);
    out.Int(flattenerBypass);
    for (const InputRecord& r : inputs)
        WriteInput(out, r);
    for (int v : table6)
        out.Int(v);
    for (int v : table12)
        out.Int(v);
    for (const BandLimitFilter& f : bandLimits) {
        out.Double(f.lowPassFrequency);
        out.Double(f.highPassFrequency);
        out.Int(f.lowPassSlope);
        out.Int(f.highPassSlope);
        out.Int(f.kind);
    }
    out.Int(hiLevelPowerOn);
    // These go out group by group and not input by input, with all six of each, which is what Read
    // expects from version 288 on.
    for (const auto& c : inputCurves)
        WriteCurveBands(*c, out);
    for (const auto& c : allPassCurves)
        WriteCurveBands(*c, out);
    for (const auto& s : sections)
        s->Write(out);
    for (const auto& g : graphics)
        g->Write(out);
}

// Leaves out firstSent, secondSent, correctionFlat and flattenerOff, since ReadInput sets them
// itself.
void InputEq::WriteInput(BodyWriter& out, const InputRecord& r) const {
    out.Int(r.flagA);
    out.Int(r.used);
    for (double v : r.correction)
        out.Double(v);
    out.Double(r.crossoverLowPassFrequency);
    out.Double(r.crossoverHighPassFrequency);
    out.Int(r.crossoverLowPassSlope);
    out.Int(r.crossoverHighPassSlope);
    out.Int(r.crossoverKind);
    out.Int(r.flagB);
    for (const FlattenerPoint* points : {r.flattener1, r.flattener2}) {
        for (int j = 0; j < 4; ++j) {
            out.Double(points[j].frequency);
            out.Double(points[j].value);
            out.Double(points[j].q);
            out.Int(points[j].type);
        }
    }
    out.Int(r.longBlockFlag);
    for (double v : r.longBlock)
        out.Double(v);
}
