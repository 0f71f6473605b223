/*
 * Keeps the equalisers of one speaker position in eight memory slots and moves them to and from
 * bodies. The constructor settles the group and creates the objects in each slot, which the other
 * methods use without null checks. Resetting, copying and reading work slot by slot through the
 * parametric, graphic and curve objects. Read and Write handle the whole record with its header,
 * while ReadMemories and WriteMemories handle bare slots, one or all eight.
 */
#include "model/setup/input_channel_eq.h"

#include "model/setup/output_channel.h"
#include "model/setup/speaker_codes.h"

#include <algorithm>

namespace {

bool InInputEqMemories(int memory) {
    return memory >= 0 && memory < InputChannelEq::kMemories;
}

} // namespace

// The group picks the kind of curve, so it is settled before the slots are filled; it stays 0 when
// GroupOfPosition gives a negative result.
InputChannelEq::InputChannelEq(int position, SetupHost* host) : positionIndex(position), host_(host) {
    const int g = GroupOfPosition(position);
    if (g >= 0)
        group = g;
    for (PositionSlot& s : slots) {
        s.peq = std::make_unique<ParametricEq13>();
        s.graphic = std::make_unique<GraphicEq31>();
        s.curve = MakeRecordCurve(9, group == kSubwooferGroup ? 8 : 2, 1);
    }
    UpdateName();
}

void InputChannelEq::UpdateName() {
    int label = PositionLabelOfGroup(group);
    if (group == kSubwooferGroup)
        label = 39;
    SetNameField(name, kNameUnits, label >= 0 ? LabelOrDefault(host_, label) : std::u16string());
}

// Collects the roles of the used outputs at this position; null entries are passed over. roleCount
// counts all matches but roles has room for four, so six outputs give a count of 6 beside the
// first four roles. Sorting makes the result independent of output order as long as no more than
// four match.
void InputChannelEq::UpdateRoles(OutputChannel* const* outputs, int count) {
    roleCount = 0;
    std::fill(std::begin(roles), std::end(roles), kEmptyRoleSlot);
    for (int i = 0; i < count; ++i) {
        const OutputChannel* o = outputs[i];
        if (!o || !o->used || o->positionIndex != positionIndex)
            continue;
        if (roleCount < 4)
            roles[roleCount] = o->role;
        ++roleCount;
    }
    std::sort(std::begin(roles), std::end(roles));
    inUse = roleCount > 0 ? 1 : 0;
}

void InputChannelEq::ResetSlot(int memory, int reduced) {
    PositionSlot& s = slots[memory];
    s.linkFlag = 1;
    s.enableValue = 0;
    s.peq->Reset(-1, reduced);
    s.graphic->Reset();
    s.curveEnable = 0;
    s.curve->ResetBands();
    // A reduced Reset covers sections 0 to 6 only; this call also switches off 7 to 12, which
    // would otherwise keep their old flags.
    SetSectionMode(memory, reduced ? 2 : 1);
}

// A memory outside 0 to 7, such as -1, resets all eight.
void InputChannelEq::ResetMemory(int memory, int reduced) {
    if (InInputEqMemories(memory)) {
        ResetSlot(memory, reduced);
        return;
    }
    for (int m = 0; m < kMemories; ++m)
        ResetSlot(m, reduced);
}

void InputChannelEq::SetSectionMode(int memory, int firmwareType) {
    if (!InInputEqMemories(memory))
        return;
    ParametricEq13& peq = *slots[memory].peq;
    for (int i = 0; i < ParametricEq13::kSections; ++i) {
        peq.UpdateSectionEnabled(i, firmwareType == 2);
        if (firmwareType == 2 && i >= 3 && i <= 6)
            peq.sections[i].type = 5;
    }
}

void InputChannelEq::CopyMemory(int from, int to) {
    if (!InInputEqMemories(from) || !InInputEqMemories(to) || from == to)
        return;
    const PositionSlot& s = slots[from];
    PositionSlot& d = slots[to];
    d.linkFlag = s.linkFlag;
    d.enableValue = s.enableValue;
    d.peq->CopyFrom(s.peq.get());
    d.graphic->CopyFrom(s.graphic.get());
    d.curveEnable = s.curveEnable;
    d.curve->CopyBandsFrom(s.curve.get(), 1);
}

// Unlike CopyMemory, this leaves linkFlag and enableValue of the target slot as they were.
void InputChannelEq::CopyMemoryFrom(const InputChannelEq& other, int memory) {
    if (!InInputEqMemories(memory) || &other == this)
        return;
    const PositionSlot& s = other.slots[memory];
    PositionSlot& d = slots[memory];
    d.curveEnable = s.curveEnable;
    d.curve->CopyBandsFrom(s.curve.get(), 1);
    for (int i = 0; i < ParametricEq13::kSections; ++i) {
        const SectionRecord& r = s.peq->sections[i];
        d.peq->SetSection(r.type, r.enabled, r.frequency, r.gain, r.phase, r.q, r.bandwidth, i);
    }
    d.graphic->CopyFrom(s.graphic.get());
}

// Turns the curve of each flagged memory into parametric sections and clears its curveEnable.
// Sections 0 to 2 are not touched.
void InputChannelEq::ApplyCurvesToSections(const int firFlags[kMemories]) {
    for (int m = 0; m < kMemories; ++m) {
        if (!firFlags[m])
            continue;
        PositionSlot& slot = slots[m];
        slot.curveEnable = 0;
        const PeqCurve& curve = *slot.curve;
        const int n = curve.GetBandCount();
        for (int j = 0; j < n; ++j) {
            // The last band goes to section 12 and the others start at section 3. With nine bands,
            // bands 0 to 7 fill sections 3 to 10, band 8 goes to 12 and section 11 stays as it
            // was.
            const int index = j == n - 1 ? 12 : j + 3;
            // Sections 3..11 take the middle bands; a longer curve has no room for more.
            if (index > 12 || (index == 12 && j != n - 1))
                continue;
            SectionRecord& s = slot.peq->sections[index];
            if (index != 12)
                s.type = 2;
            // With reduced at 0 this switches sections 3 to 11 on and leaves 12 off.
            slot.peq->UpdateSectionEnabled(index, 0);
            s.frequency = curve.GetBandFrequency(j);
            s.gain = std::clamp(curve.GetBandGain(j, 0), -15.0, 12.0);
            s.q = std::clamp(curve.GetBandQ(j), 0.1, 16.0);
            s.Design();
        }
    }
}

void InputChannelEq::Read(unsigned version, BodyReader& in, const int firModes[kMemories]) {
    inUse = in.Int();
    positionIndex = in.Int();
    roleCount = in.Int();
    // From 220 the header has four roles and takes 28 bytes; before that it has three in an older
    // coding and takes 24, as Walker::Position counts.
    if (version >= 220) {
        for (int& r : roles)
            r = in.Int();
    } else {
        for (int i = 0; i < 3; ++i)
            roles[i] = MapOldRoleCode(in.Int());
    }
    // positionIndex has to be read by now, because the old parametric form treats positions 5 and
    // 6 differently.
    for (int m = 0; m < kMemories; ++m)
        ReadSlot(version, in, m, firModes[m]);
}

void InputChannelEq::Write(BodyWriter& out) const {
    out.Int(inUse);
    out.Int(positionIndex);
    out.Int(roleCount);
    for (int r : roles)
        out.Int(r);
    for (const PositionSlot& s : slots)
        WriteSlot(out, s);
}

// Reads slots without the record header, so positionIndex must already be right. A memory outside
// 0 to 7 reads all eight in order; firModes is indexed by memory even when a single slot is read.
void InputChannelEq::ReadMemories(unsigned version, BodyReader& in, int memory,
                                  const int firModes[kMemories]) {
    if (InInputEqMemories(memory)) {
        ReadSlot(version, in, memory, firModes[memory]);
        return;
    }
    for (int m = 0; m < kMemories; ++m)
        ReadSlot(version, in, m, firModes[m]);
}

void InputChannelEq::WriteMemories(BodyWriter& out, int memory) const {
    if (InInputEqMemories(memory)) {
        WriteSlot(out, slots[memory]);
        return;
    }
    for (const PositionSlot& s : slots)
        WriteSlot(out, s);
}

// The fields come in the order WriteSlot puts them, and the version tests agree with Walker::Slot;
// a change to one of the three needs the others changed too.
void InputChannelEq::ReadSlot(unsigned version, BodyReader& in, int memory, int firMode) {
    PositionSlot& s = slots[memory];
    s.linkFlag = in.Int();
    s.enableValue = in.Int();
    s.peq->Read(version, in, firMode, positionIndex);
    s.graphic->Read(version, in);
    if (version >= 168) {
        s.curveEnable = in.Int();
        ReadCurveBands(*s.curve, version, in);
    } else {
        s.curveEnable = 1;
        s.curve->ResetBands();
    }
    // Subwoofer positions keep no curve of their own in files.
    if (group == kSubwooferGroup)
        s.curve->ResetBands();
}

void InputChannelEq::WriteSlot(BodyWriter& out, const PositionSlot& s) const {
    out.Int(s.linkFlag);
    out.Int(s.enableValue);
    s.peq->Write(out);
    s.graphic->Write(out);
    out.Int(s.curveEnable);
    WriteCurveBands(*s.curve, out);
}
