/*
 * Holds the speaker assignment of one output and its eight memories of crossover, delay and level
 * settings, and moves them to and from setup and preset bodies. Assigning a speaker or reading a
 * setup record settles group and role first, because the codes, position, name, default crossovers
 * and subwoofer design derive from them. Crossover settings and the filters designed from them go
 * together, so copying, resetting or reading settings ends in a design call. Reading and writing a
 * block mirror each other field by field; older versions are handled on the reading side alone.
 */
#include "model/setup/output_channel.h"

#include "model/setup/speaker_codes.h"

namespace {

// SetLevel, CopyMemory and CopyCrossoverFrom do nothing for an index that fails this test, while
// the reset, read and write functions take such an index to mean all memories.
bool InOutputMemories(int memory) {
    return memory >= 0 && memory < OutputChannel::kMemories;
}

} // namespace

namespace {

// Settings the IIR and FIR crossovers share.
template <class To, class From> void CopySharedSettings(To& to, const From& from) {
    // Only the settings are copied, so the caller has to run the design for its own crossover type
    // afterwards; until then the target's filter belongs to the old settings.
    to.passType = from.passType;
    to.lowPassSlope = from.lowPassSlope;
    to.highPassSlope = from.highPassSlope;
    to.lowPassFrequency = from.lowPassFrequency;
    to.highPassFrequency = from.highPassFrequency;
    to.invert = from.invert;
}

template <class Crossover>
void SetSharedDefaultsForRole(Crossover& c, int role, int group, const int* roles, int count) {
    // Slopes and invert flag are the same for each role; pass type and frequencies depend on the
    // role and on the other roles in its group.
    c.lowPassSlope = 12;
    c.highPassSlope = 12;
    c.invert = 0;
    // The present values go in as the starting point, so a field that DefaultCrossoverForRole
    // leaves alone keeps what the crossover already had.
    CrossoverDefault d{c.passType, c.lowPassFrequency, c.highPassFrequency};
    DefaultCrossoverForRole(role, group, roles, count, d);
    c.passType = d.passType;
    c.lowPassFrequency = d.lowPassFrequency;
    c.highPassFrequency = d.highPassFrequency;
}

} // namespace

void SetIirDefaultsForRole(IirCrossover& c, int role, int group, const int* roles, int count) {
    c.family = kFamilyLinkwitzRiley;
    SetSharedDefaultsForRole(c, role, group, roles, count);
    // The design comes last because it works from the family, slopes and frequencies set above.
    DesignIirCrossover(&c, kUnitSampleRate);
}

void SetFirDefaultsForRole(FirCrossover& c, int role, int group, const int* roles, int count) {
    SetSharedDefaultsForRole(c, role, group, roles, count);
    // The 0 asks for the design without the subwoofer high-pass; ReadBlock and CopyMemory pass 1
    // for the subwoofer roles.
    DesignFirCrossover(&c, 0, kUnitSampleRate);
}

void CopyIirCrossover(IirCrossover& to, const IirCrossover& from) {
    to.family = from.family;
    CopySharedSettings(to, from);
    // The target's filter is designed anew from the copied settings, so new settings fields must
    // be copied before this call.
    DesignIirCrossover(&to, kUnitSampleRate);
}

void CopyFirCrossover(FirCrossover& to, const FirCrossover& from) {
    CopySharedSettings(to, from);
    DesignFirCrossover(&to, 0, kUnitSampleRate);
}

// Rounds an odd multiple of 6 up to the next even one, then limits the result. For example 18 / 6
// is 3, which is odd, so 18 becomes 24, while 24 / 6 is 4 and stays.
int IirSlopeForFirSlope(int slope) {
    if ((slope / 6) % 2 != 0)
        slope += 6;
    // A slope of 0 passes the parity test as even and ends here as 12; 6 has already been raised
    // to 12 above.
    if (slope < 6)
        return 12;
    // Steeper FIR slopes have no IIR counterpart: 54 is raised to 60 above and then cut to 48.
    if (slope > 48)
        return 48;
    return slope;
}

// FIR settings carry no family, so the result is Linkwitz-Riley whatever the target had before.
void SetIirFromFir(IirCrossover& to, const FirCrossover& from) {
    to.family = kFamilyLinkwitzRiley;
    CopySharedSettings(to, from);
    // These two lines must follow CopySharedSettings, which has just put the unconverted FIR
    // slopes into the target.
    to.lowPassSlope = IirSlopeForFirSlope(from.lowPassSlope);
    to.highPassSlope = IirSlopeForFirSlope(from.highPassSlope);
    DesignIirCrossover(&to, kUnitSampleRate);
}

// Allocates all three parts at once, which lets the rest of the code dereference iir, fir and
// delay without a null test.
OutputMemoryBlock::OutputMemoryBlock()
    : iir(std::make_unique<IirCrossover>()), fir(std::make_unique<FirCrossover>()),
      delay(std::make_unique<OutputDelay>()) {}

void OutputMemoryBlock::SetCrossoverFlags(int value) {
    crossoverFlag = value;
    for (int& f : crossoverFlags2)
        f = value;
    for (int& f : crossoverFlags3)
        f = value;
}

void OutputMemoryBlock::CopyCrossoverFlags(const OutputMemoryBlock& from) {
    crossoverFlag = from.crossoverFlag;
    for (int i = 0; i < 4; ++i)
        crossoverFlags2[i] = from.crossoverFlags2[i];
    for (int i = 0; i < 5; ++i)
        crossoverFlags3[i] = from.crossoverFlags3[i];
}

OutputChannel::OutputChannel(SetupHost* host) : host_(host) {
    ResetAssignment();
}

// Clears the assignment only. The memory blocks keep their settings until ResetMemory is called,
// as AssignSpeaker does at its end.
void OutputChannel::ResetAssignment() {
    used = selected = linked = current = unitIndex = 0;
    std::fill(std::begin(name), std::end(name), u'\0');
    positionIndex = 0;
    channelNumber = -1;
    group = 0;
    role = kUnassignedRole;
    // Both codes are derived again here so that they agree with the cleared group and role.
    speakerCode = SpeakerCode(0, kUnassignedRole);
    partnerCode = StereoPartnerCode(speakerCode);
    channelFlag = 0;
    switchA = switchB = 0;
}

// Starts from a cleared assignment, so selection, link and switch states of the previous speaker
// do not carry over. Passing -1 as memory resets all eight memories; roles and count describe the
// whole group, since the default crossovers depend on which other speakers share it.
void OutputChannel::AssignSpeaker(int memory, int channel, int group_, int role_, const int* roles, int count,
                                  int unit) {
    ResetAssignment();
    used = 1;
    group = group_;
    role = role_;
    channelNumber = channel;
    unitIndex = unit;
    speakerCode = SpeakerCode(group, role);
    partnerCode = StereoPartnerCode(speakerCode);
    // Position, name and default crossovers read the group and role members, so these three calls
    // must come after both are set.
    UpdatePositionIndex();
    UpdateName();
    ResetMemory(memory, roles, count, 0);
}

// With keepCrossovers set, both crossovers and their flags survive, while level, EQ link, all-pass
// values and delay still return to their defaults.
void OutputChannel::ResetBlock(OutputMemoryBlock& b, const int* roles, int count, int keepCrossovers) {
    b.off = 0;
    b.spare = 0;
    b.eqLink = 1;
    b.allPassA = -1;
    b.allPassB = -1;
    // A reset output starts at -3.0, unlike a newly constructed block, which holds 0.0.
    b.level = -3.0;
    if (!keepCrossovers) {
        SetIirDefaultsForRole(*b.iir, role, group, roles, count);
        SetFirDefaultsForRole(*b.fir, role, group, roles, count);
        b.SetCrossoverFlags(1);
    }
    b.delay->Clear();
}

// An index outside 0..7, such as -1, resets all the memories instead of being refused.
void OutputChannel::ResetMemory(int memory, const int* roles, int count, int keepCrossovers) {
    if (InOutputMemories(memory)) {
        ResetBlock(blocks[memory], roles, count, keepCrossovers);
        return;
    }
    for (OutputMemoryBlock& b : blocks)
        ResetBlock(b, roles, count, keepCrossovers);
}

void OutputChannel::SetLevel(int memory, double level) {
    if (!InOutputMemories(memory))
        return;
    // Limits the level to -40.0..0.0: a request of 3.5 stores 0.0 and one of -55.0 stores -40.0.
    blocks[memory].level = level > 0.0 ? 0.0 : level < -40.0 ? -40.0 : level;
}

void OutputChannel::CopyMemory(int from, int to) {
    // Copying a memory onto itself is skipped, as it would only repeat the filter designs.
    if (!InOutputMemories(from) || !InOutputMemories(to) || from == to)
        return;
    const OutputMemoryBlock& s = blocks[from];
    OutputMemoryBlock& d = blocks[to];
    d.off = s.off;
    d.spare = s.spare;
    d.level = s.level;
    d.eqLink = s.eqLink;
    CopyIirCrossover(*d.iir, *s.iir);
    CopyFirCrossover(*d.fir, *s.fir);
    d.delay->CopyFrom(*s.delay);
    d.CopyCrossoverFlags(s);
    // CopyFirCrossover has just designed the filter without the subwoofer high-pass, so the
    // subwoofer roles need this second design. It must come after the copy or it would be
    // overwritten.
    if (HasSubwooferRole())
        DesignFirCrossover(d.fir.get(), 1, kUnitSampleRate);
}

void OutputChannel::CopyHeaderFrom(const OutputChannel& other) {
    used = other.used;
    std::copy(std::begin(other.name), std::end(other.name), name);
    positionIndex = other.positionIndex;
    channelNumber = other.channelNumber;
    group = other.group;
    role = other.role;
    speakerCode = other.speakerCode;
    channelFlag = other.channelFlag;
}

// The value of which selects the crossover: 0 for IIR, 1 for FIR, 10 for both. The crossover flags
// are copied whichever value is given.
void OutputChannel::CopyCrossoverFrom(const OutputChannel& other, int memory, int which) {
    if (!InOutputMemories(memory))
        return;
    const OutputMemoryBlock& s = other.blocks[memory];
    OutputMemoryBlock& d = blocks[memory];
    if (which == 0 || which == 10)
        CopyIirCrossover(*d.iir, *s.iir);
    if (which == 1 || which == 10)
        CopyFirCrossover(*d.fir, *s.fir);
    d.CopyCrossoverFlags(s);
}

// A skippedMemory of -1 equals no index, so all eight memories are converted.
void OutputChannel::ConvertFirToIir(int skippedMemory) {
    for (int m = 0; m < kMemories; ++m)
        if (m != skippedMemory)
            SetIirFromFir(*blocks[m].iir, *blocks[m].fir);
}

// The name is the group's label followed by the role's label. Roles 23 to 25 replace the group
// text with their own label, and a role outside 0..25 adds nothing.
void OutputChannel::UpdateName() {
    std::u16string text;
    const int positionLabel = PositionLabelOfGroup(group);
    if (positionLabel >= 0)
        text = LabelOrDefault(host_, positionLabel);
    if (role >= 0 && role <= 25) {
        const std::u16string roleText = LabelOrDefault(host_, RoleLabel(role));
        if (role >= 23)
            text = roleText;
        else
            text += u" " + roleText;
    }
    SetNameField(name, kNameUnits, text);
}

void OutputChannel::UpdatePositionIndex() {
    const int position = PositionIndexOfGroup(group, role);
    // A negative result means no position for this group and role; the index keeps its earlier
    // value, so it stays usable as an array index.
    if (position >= 0)
        positionIndex = position;
}

// The order of reads must match Write. Group and role have to be final before the blocks are read,
// because ReadBlock picks the subwoofer design by role.
void OutputChannel::Read(unsigned version, BodyReader& in) {
    used = in.Int();
    selected = in.Int();
    linked = in.Int();
    current = in.Int();
    unitIndex = in.Int();
    channelNumber = in.Int();
    group = in.Int();
    role = in.Int();
    channelFlag = in.Int();
    // The switches the file holds are the setup's: clearing them lost them on every round trip.
    switchA = in.Int() != 0 ? 1 : 0;
    switchB = in.Int() != 0 ? 1 : 0;
    // Older files number groups and roles differently; they are mapped before the speaker codes,
    // position and name are derived from them.
    if (version < 220) {
        group = MapOldGroupCode(group);
        role = MapOldRoleCodeOfOutput(role);
    }
    speakerCode = SpeakerCode(group, role);
    partnerCode = StereoPartnerCode(speakerCode);
    UpdatePositionIndex();
    UpdateName();
    for (OutputMemoryBlock& b : blocks)
        ReadBlock(version, in, b);
}

// Writes eleven ints and then the blocks. Name, position and both speaker codes are left out
// because Read derives them again from group and role.
void OutputChannel::Write(BodyWriter& out) const {
    for (int v : {used, selected, linked, current, unitIndex, channelNumber, group, role, channelFlag,
                  switchA, switchB})
        out.Int(v);
    for (const OutputMemoryBlock& b : blocks)
        WriteBlock(out, b);
}

// Preset records carry no group or role of their own, so the FIR design follows the role this
// output already has.
void OutputChannel::ReadMemories(unsigned version, BodyReader& in, int memory) {
    if (InOutputMemories(memory)) {
        ReadBlock(version, in, blocks[memory]);
        return;
    }
    for (OutputMemoryBlock& b : blocks)
        ReadBlock(version, in, b);
}

void OutputChannel::WriteMemories(BodyWriter& out, int memory) const {
    if (InOutputMemories(memory)) {
        WriteBlock(out, blocks[memory]);
        return;
    }
    for (const OutputMemoryBlock& b : blocks)
        WriteBlock(out, b);
}

// Reads all five ints before comparing, so the reader stands at the next output's header even
// after a mismatch.
int OutputChannel::CheckHeader(BodyReader& in) const {
    const int fileUsed = in.Int();
    const int fileUnit = in.Int();
    const int fileChannel = in.Int();
    const int fileGroup = in.Int();
    const int fileRole = in.Int();
    return fileUsed == used && fileUnit == unitIndex && fileChannel == channelNumber && fileGroup == group &&
           fileRole == role;
}

void OutputChannel::WriteHeader(BodyWriter& out) const {
    for (int v : {used, unitIndex, channelNumber, group, role})
        out.Int(v);
}

void OutputChannel::ReadBlock(unsigned version, BodyReader& in, OutputMemoryBlock& b) {
    b.off = in.Int();
    b.spare = in.Int();
    b.eqLink = in.Int();
    b.level = in.Double();
    if (version >= 214)
        b.allPassA = in.Int();
    // Versions 214 to 259 store a single all-pass value, which then serves for both fields.
    b.allPassB = version >= 260 ? in.Int() : b.allPassA;
    if (version >= 265) {
        b.crossoverFlag = in.Int();
        for (int& f : b.crossoverFlags2)
            f = in.Int();
        for (int& f : b.crossoverFlags3)
            f = in.Int();
    } else if (version >= 255) {
        // Versions 255 to 264 store one value for the whole first flag array, so it is spread over
        // the four entries; the five flags of the second array are stored singly.
        b.crossoverFlag = in.Int();
        const int shared = in.Int();
        for (int& f : b.crossoverFlags2)
            f = shared;
        for (int& f : b.crossoverFlags3)
            f = in.Int();
    } else {
        // Files before version 255 have no flags at all, so all ten take the default of 1.
        b.SetCrossoverFlags(1);
    }

    IirCrossover& iir = *b.iir;
    iir.family = in.Int();
    iir.passType = in.Int();
    iir.lowPassSlope = in.Int();
    iir.highPassSlope = in.Int();
    iir.lowPassFrequency = in.Double();
    iir.highPassFrequency = in.Double();
    iir.invert = in.Int();
    DesignIirCrossover(&iir, kUnitSampleRate);

    FirCrossover& fir = *b.fir;
    fir.passType = in.Int();
    fir.lowPassSlope = in.Int();
    fir.highPassSlope = in.Int();
    fir.lowPassFrequency = in.Double();
    fir.highPassFrequency = in.Double();
    fir.invert = in.Int();
    // Steps over the int that WriteBlock puts after the FIR settings; without it the three delay
    // values would be read from the wrong place.
    if (version >= 220)
        in.Skip(4);
    // The design is complete either way, so the subwoofer roles design once, with their IIR high-pass.
    DesignFirCrossover(&fir, HasSubwooferRole() ? 1 : 0, kUnitSampleRate);

    b.delay->distance = in.Int();
    b.delay->delay = in.Int();
    b.delay->trim = in.Int();
}

// Writes only the newest layout, the one ReadBlock expects from version 265 on. Adding a field
// here needs a version test there and a new kOutputBlockBytes.
void OutputChannel::WriteBlock(BodyWriter& out, const OutputMemoryBlock& b) const {
    out.Int(b.off);
    out.Int(b.spare);
    out.Int(b.eqLink);
    out.Double(b.level);
    out.Int(b.allPassA);
    out.Int(b.allPassB);
    out.Int(b.crossoverFlag);
    for (int f : b.crossoverFlags2)
        out.Int(f);
    for (int f : b.crossoverFlags3)
        out.Int(f);

    const IirCrossover& iir = *b.iir;
    out.Int(iir.family);
    out.Int(iir.passType);
    out.Int(iir.lowPassSlope);
    out.Int(iir.highPassSlope);
    out.Double(iir.lowPassFrequency);
    out.Double(iir.highPassFrequency);
    out.Int(iir.invert);

    const FirCrossover& fir = *b.fir;
    out.Int(fir.passType);
    out.Int(fir.lowPassSlope);
    out.Int(fir.highPassSlope);
    out.Double(fir.lowPassFrequency);
    out.Double(fir.highPassFrequency);
    out.Int(fir.invert);
    // Fills the place that ReadBlock skips, keeping the block at its fixed length.
    out.Int(0);

    out.Int(b.delay->distance);
    out.Int(b.delay->delay);
    out.Int(b.delay->trim);
}
