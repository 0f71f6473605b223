/*
 * Ties sources, EQ positions, outputs and the memory bank into one setup and carries out the
 * operations that touch several of them. Outputs are found by channel number or speaker code, and
 * selecting one updates the selected, linked and current states together. Most level, distance and
 * trim changes work on currentMemory, while copying and resetting take a memory index and pass it
 * on to each member. The host is optional: without it no messages or commands are sent, and roles
 * are collected locally.
 */
#include "model/setup/setup_model.h"

#include "model/setup/saturate.h"
#include "model/setup/setup_host.h"
#include "model/setup/speaker_codes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxDistance = 2112;
constexpr int kMaxSelection = 13;
constexpr int kSurroundMessage = 88;
constexpr int kResetMemoryCommand = 207;

bool In(int value, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

} // namespace

// Sorting before the cut keeps the lowest four roles in ascending order: outputs with roles 20, 1
// and 3 give 1, 3, 20. Entries of roles beyond those found are not written, so the caller has to
// fill them beforehand.
int CollectGroupRoles(int group, OutputChannel* const outputs[SetupModel::kOutputs], int roles[4]) {
    int found[SetupModel::kOutputs];
    int count = 0;
    for (int i = 0; i < SetupModel::kOutputs; ++i)
        if (outputs[i] && outputs[i]->used && outputs[i]->group == group)
            found[count++] = outputs[i]->role;
    std::sort(found, found + count);
    std::copy(found, found + std::min(count, 4), roles);
    return count;
}

// The host pointer is set in the initializer list because both calls in the body use it.
SetupModel::SetupModel(SetupHost* app, int mode, int type)
    : application(app), swMode(mode), startSwMode(mode), firmwareType(type) {
    ResetWifiModuleSettings();
    BuildMembers();
}

SetupModel::~SetupModel() {
    FreeMembers();
}

// Builds two separate sets, the working members and the config members. The rest of the model
// dereferences these pointers without a test, so they must all exist before other methods run.
void SetupModel::BuildMembers() {
    for (int i = 0; i < kSources; ++i)
        sources[i] = std::make_unique<InputEq>(i, application);
    for (int i = 0; i < kPositions; ++i)
        positions[i] = std::make_unique<InputChannelEq>(i, application);
    for (auto& o : outputs)
        o = std::make_unique<OutputChannel>(application);
    bank = std::make_unique<MemoryBank>(application);
    for (int i = 0; i < kSources; ++i)
        configSources[i] = std::make_unique<InputEq>(i, application);
    for (auto& o : configOutputs)
        o = std::make_unique<OutputChannel>(application);
    configBank = std::make_unique<MemoryBank>(application);
}

void SetupModel::FreeMembers() {
    for (auto& s : sources)
        s.reset();
    for (auto& p : positions)
        p.reset();
    for (auto& o : outputs)
        o.reset();
    for (auto& s : configSources)
        s.reset();
    for (auto& o : configOutputs)
        o.reset();
    bank.reset();
    configBank.reset();
}

// Replaces every member object, so pointers handed out earlier by the Find and Get methods dangle
// afterwards. The mode, firmware type and currentMemory keep their values.
void SetupModel::Reset() {
    FreeMembers();
    BuildMembers();
}

// Changes the stored mode and type only; the members are not rebuilt or converted.
void SetupModel::SetMode(int mode, int type) {
    swMode = mode;
    startSwMode = mode;
    firmwareType = type;
}

// Hands out plain pointers that stay owned by the model.
void SetupModel::OutputArray(OutputChannel* out[kOutputs]) const {
    for (int i = 0; i < kOutputs; ++i)
        out[i] = outputs[i].get();
}

// Returns the first match. Outputs without a channel hold -1, so a search for -1 finds the first
// of those.
OutputChannel* SetupModel::FindOutputByChannel(int channel) const {
    for (const auto& o : outputs)
        if (o->channelNumber == channel)
            return o.get();
    return nullptr;
}

OutputChannel* SetupModel::FindOutputByCode(int code) const {
    // Compares the low byte only, which holds group and role; bits above it may differ between the
    // two codes.
    for (const auto& o : outputs)
        if ((o->speakerCode & 0xFF) == (code & 0xFF))
            return o.get();
    return nullptr;
}

OutputChannel* SetupModel::FindStereoPartner(const OutputChannel* output) const {
    // A partner code of zero or less means that the output has no stereo counterpart.
    if (!output || output->partnerCode <= 0)
        return nullptr;
    return FindOutputByCode(output->partnerCode);
}

// Channel and unit must both match. The 0.0 returned for no match is also a valid level, so the
// caller cannot tell the two apart.
double SetupModel::GetOutputLevel(int channel, int unit) const {
    for (const auto& o : outputs)
        if (o->channelNumber == channel && o->unitIndex == unit)
            return o->blocks[currentMemory].level;
    return 0.0;
}

InputEq* SetupModel::GetActiveSource() const {
    for (const auto& s : sources)
        if (s->active)
            return s.get();
    return nullptr;
}

bool SetupModel::IsPassThroughCurrent() const {
    return application && application->IsPassThroughMemory(-1);
}

// Only a mapSurround of 1 asks for the replacement; other values return the current output as it
// is.
OutputChannel* SetupModel::GetCurrentOutput(int mapSurround) const {
    OutputChannel* current = nullptr;
    for (const auto& o : outputs) {
        if (o->current) {
            current = o.get();
            break;
        }
    }
    if (!current)
        return nullptr;
    const int position = current->positionIndex;
    if ((position == 7 || position == 8) && mapSurround == 1 && !IsPassThroughCurrent()) {
        // Outside the pass-through memory a Surround output stands for the rear
        // (or else front) output of the first role on its side.
        const int candidates[2] = {position == 7 ? 2 : 3, position == 7 ? 0 : 1};
        // The rear position is tried before the front: 2 then 0 for position 7, and 3 then 1 for
        // position 8.
        for (int p : candidates) {
            // Slot 0 holds the lowest role of the position, and an output must match both position
            // and role to stand in.
            const int role = positions[p]->roles[0];
            for (const auto& o : outputs)
                if (o->positionIndex == p && o->role == role)
                    return o.get();
        }
        return nullptr;
    }
    return current;
}

InputChannelEq* SetupModel::GetCurrentInputChannelEq() const {
    // Asks for the mapped output, so outside the pass-through memory a Surround output leads to
    // the EQ of the rear or front position that stands for it.
    const OutputChannel* o = GetCurrentOutput(1);
    if (!o)
        return nullptr;
    const int position = o->positionIndex;
    if ((position == 7 || position == 8) && !IsPassThroughCurrent()) {
        const int rear = position == 7 ? 2 : 3;
        return positions[positions[rear]->inUse ? rear : rear - 2].get();
    }
    // The index is tested because it comes from the output and not from this array.
    return position >= 0 && position < kPositions ? positions[position].get() : nullptr;
}

InputChannelEq* SetupModel::FindPairedInputChannelEq(const InputChannelEq* position) const {
    if (!position)
        return nullptr;
    int mirror = -1;
    // Left and right positions pair up as 0 with 1, 2 with 3, 5 with 6 and 7 with 8. Position 4
    // falls to the default and has no pair.
    switch (position->positionIndex) {
    case 0:
        mirror = 1;
        break;
    case 1:
        mirror = 0;
        break;
    case 2:
        mirror = 3;
        break;
    case 3:
        mirror = 2;
        break;
    case 5:
        mirror = 6;
        break;
    case 6:
        mirror = 5;
        break;
    case 7:
        mirror = 8;
        break;
    case 8:
        mirror = 7;
        break;
    default:
        return nullptr;
    }
    for (const auto& p : positions)
        if (p->positionIndex == mirror)
            return p.get();
    return nullptr;
}

// For an unknown channel the three results are not written, so the caller must give them starting
// values.
void SetupModel::GetEqPositionOfChannel(int channel, int* position, int* index, int* surround) const {
    const OutputChannel* o = FindOutputByChannel(channel);
    if (o)
        GetEqPositionOfOutput(o, position, index, surround);
}

void SetupModel::GetEqPositionOfOutput(const OutputChannel* output, int* position, int* index,
                                       int* surround) const {
    if (!output)
        return;
    const int p = output->positionIndex;
    // Surround outputs use the rear EQ of their side, 7 that of position 2 and 8 that of position
    // 3, and report this through the surround flag.
    if (p == 7 || p == 8) {
        *surround = 1;
        *position = p == 7 ? 2 : 3;
        *index = 0;
        return;
    }
    *surround = 0;
    *position = p;
    *index = 0;
    // Slots are kept ascending, so the highest role is index 0.
    const InputChannelEq& container = *positions[p];
    // Counts the filled slots above the output's own. With roles 1, 3 and 20 in the container,
    // role 20 gets index 0, role 3 gets 1 and role 1 gets 2. A role that is not in the container
    // leaves the index at 0.
    int passed = 0;
    for (int slot = 3; slot >= 0; --slot) {
        const int role = container.roles[slot];
        if (role == kEmptyRoleSlot)
            continue;
        if (role == output->role) {
            *index = passed;
            return;
        }
        ++passed;
    }
}

// Mode 3 doubles the list: 9 rows become 18 and 13 become 26.
int SetupModel::GetChannelListSize(int shortList) const {
    const int rows = shortList ? 9 : 13;
    return swMode == 3 ? 2 * rows : rows;
}

// The level chooses where the link is stored: 0 reads the flag of the EQ position, 1 that of the
// output itself, and other levels count as not linked.
int SetupModel::EqPartnerLinked(int memory, const OutputChannel* output, int level) const {
    if (!output || memory < 0 || memory >= MemoryBank::kMemories)
        return 0;
    if (level == 0)
        return positions[output->positionIndex]->slots[memory].linkFlag;
    if (level == 1)
        return output->blocks[memory].eqLink;
    return 0;
}

// Both conditions are needed: the link must be on in this memory and the stereo partner must be
// the current output.
int SetupModel::IsEqPartnerCurrent(int memory, const OutputChannel* output, int level) const {
    if (!EqPartnerLinked(memory, output, level))
        return 0;
    const OutputChannel* partner = FindStereoPartner(output);
    return partner && partner->current ? 1 : 0;
}

int SetupModel::IsEqPartnerSelected(int memory, const OutputChannel* output, int level) const {
    if (!EqPartnerLinked(memory, output, level))
        return 0;
    const OutputChannel* partner = FindStereoPartner(output);
    return partner && partner->selected ? 1 : 0;
}

// Counts the outputs in use and not switched off in this memory, less a base of 9, or 18 in mode
// 3. Thirteen such outputs give 4 outside mode 3, and fewer than the base give 0.
int SetupModel::CountFreeOutputs(int memory) const {
    if (memory < 0 || memory >= MemoryBank::kMemories)
        return 0;
    int count = 0;
    for (const auto& o : outputs)
        if (o->used && !o->blocks[memory].off)
            ++count;
    count -= swMode == 3 ? 18 : 9;
    return std::max(count, 0);
}

// Returns 1 when the selection changed and 0 when the request was refused or no output matched.
int SetupModel::ToggleOutputSelection(int code) {
    if (IsSurroundCode(code) && !IsPassThroughCurrent()) {
        if (application)
            application->ShowMessage(kSurroundMessage, 0, 0);
        return 0;
    }
    // Collects the codes of the selected outputs in array order, to decide whether one may be
    // added or removed and which becomes current.
    int listed[kMaxSelection];
    int count = 0;
    bool refused = false;
    OutputChannel* target = nullptr;
    bool targetSelected = false;
    for (const auto& o : outputs) {
        if (!o->used)
            continue;
        if (o->selected)
            listed[count++] = o->speakerCode;
        // An output switched off in the current memory cannot become the target, so its code is
        // treated as not found.
        if (o->speakerCode == code && !o->blocks[currentMemory].off) {
            target = o.get();
            targetSelected = o->selected != 0;
        }
        // Stops at thirteen selected outputs, which also keeps listed within its size. The test
        // comes after the target check, so the thirteenth selected output can still be found and
        // removed.
        if (count == kMaxSelection) {
            refused = true;
            break;
        }
    }
    if (!target)
        return 0;
    int makeCurrent = target->speakerCode;
    if (targetSelected) {
        // The last selected output cannot be removed.
        if (count < 2)
            return 0;
        target->selected = 0;
        target->linked = 0;
        // The first remaining selected output becomes current. If the removed one was first in the
        // list, the second takes over, which the count test above guarantees to exist.
        makeCurrent = listed[0] == target->speakerCode ? listed[1] : listed[0];
    } else {
        // A full selection refuses additions only; removal has been handled in the other branch.
        if (refused)
            return 0;
        target->selected = 1;
        target->linked = 0;
    }
    // Runs after the flags are changed, because it works out the links from the outputs that are
    // selected now.
    SetCurrentOutput(makeCurrent);
    return 1;
}

int SetupModel::SelectOnlyOutput(int code) {
    if (IsSurroundCode(code) && !IsPassThroughCurrent()) {
        if (application)
            application->ShowMessage(kSurroundMessage, 0, 0);
        return 0;
    }
    // Without a selectable match the selection stays: clearing it would leave
    // a current output that is not selected.
    bool matched = false;
    // The search is finished before any flag is written, so a refused call changes nothing.
    for (const auto& o : outputs)
        matched = matched || (o->speakerCode == code && !o->blocks[currentMemory].off);
    if (!matched)
        return 0;
    for (const auto& o : outputs) {
        const bool match = o->speakerCode == code && !o->blocks[currentMemory].off;
        o->selected = o->linked = match ? 1 : 0;
    }
    SetCurrentOutput(code);
    return 1;
}

// Returns 1 only when the current output changed. If the code is already current, the links are
// left alone, and if no output has the code, the old current mark is still cleared.
int SetupModel::SetCurrentOutput(int code) {
    bool changed = false;
    for (const auto& o : outputs) {
        if (o->speakerCode != code) {
            o->current = 0;
        } else if (!o->current) {
            o->current = 1;
            // The current output is also made selected, so the two states cannot disagree.
            o->selected = 1;
            changed = true;
        }
    }
    if (!changed)
        return 0;
    // Splits the low byte of the code: 0x23 gives group 32 and role 3.
    const int g = code & 0xE0;
    const int r = code & 0x1F;
    for (const auto& o : outputs) {
        // Only the other selected outputs are judged again against the new current one.
        if (!o->selected || o->current)
            continue;
        o->linked = 0;
        const int og = o->group;
        bool link;
        // Role 24 reaches every group other than the subwoofer's; 23 and 25 reach the centre group
        // and the groups of one side.
        if (g == kSubwooferGroup) {
            // A current subwoofer drives the outputs on its side of the car.
            link = og != kSubwooferGroup &&
                   (r == 24 || og == kCenterGroup || (r == 23 && In(og, {0, 64, 192})) ||
                    (r == 25 && In(og, {32, 96, 224})));
        } else {
            // The same rule seen from the other end. With group 0 current, a selected subwoofer of
            // role 23 is linked and one of role 25 is not, while other outputs link within their
            // own group.
            link = og == g || (og == kSubwooferGroup && (g == kCenterGroup || o->role == 24 ||
                                                         (o->role == 23 && In(g, {0, 64, 192})) ||
                                                         (o->role == 25 && In(g, {32, 96, 224}))));
        }
        o->linked = link ? 1 : 0;
    }
    return 1;
}

int SetupModel::SetActiveSource(int source) {
    // Tested before the loop so that a source which is not available leaves the active one in
    // place.
    if (source < 0 || source >= kSources || !sources[source]->available)
        return 0;
    bool matched = false;
    for (const auto& s : sources) {
        // Writing the flag on each source keeps at most one of them active.
        s->active = s->sourceIndex == source ? 1 : 0;
        matched = matched || s->active;
    }
    return matched ? 1 : 0;
}

// The member pointer lets switch A and switch B share one loop. The full code is compared here,
// not just the low byte, and the value is stored as given.
int SetupModel::SetOutputSwitch(int OutputChannel::*field, int code, int value) {
    int changed = 0;
    for (const auto& o : outputs) {
        if (o->speakerCode != code)
            continue;
        (*o).*field = value;
        changed = 1;
    }
    return changed;
}

int SetupModel::SetOutputSwitchA(int code, int value) {
    return SetOutputSwitch(&OutputChannel::switchA, code, value);
}

int SetupModel::SetOutputSwitchB(int code, int value) {
    return SetOutputSwitch(&OutputChannel::switchB, code, value);
}

// Returns 1 when a linked group was moved, with the applied difference in outValue. Otherwise it
// returns 0 and outValue holds the new level of the single output, or 0.0 if none matched.
int SetupModel::SetLinkedOutputLevel(int channel, double level, int unit, const int linkFlags[kChannels],
                                     int changedFlags[kChannels], double* outValue) {
    // Channel numbers may be -1, so they are tested before they index the flag arrays.
    auto linkedChannel = [&](int c) { return c >= 0 && c < kChannels && linkFlags[c]; };
    auto markChanged = [&](int c) {
        if (c >= 0 && c < kChannels)
            changedFlags[c] = 1;
    };
    *outValue = 0.0;
    int linkCount = 0;
    // The flags are summed, so they need to be 0 or 1 for the result to be the number of linked
    // channels.
    for (int c = 0; c < kChannels; ++c)
        linkCount += linkFlags[c];
    const int m = currentMemory;

    // A group needs at least two linked channels and must include the addressed one; otherwise
    // only that output is set.
    if (linkCount >= 2 && linkedChannel(channel)) {
        OutputChannel* addressed = nullptr;
        for (const auto& o : outputs) {
            if (o->channelNumber == channel && o->unitIndex == unit) {
                addressed = o.get();
                break;
            }
        }
        if (!addressed)
            return 0;
        const double own = addressed->blocks[m].level;
        double loudest = own, quietest = own;
        for (const auto& o : outputs) {
            if (!o->used || !linkedChannel(o->channelNumber))
                continue;
            loudest = std::max(loudest, o->blocks[m].level);
            quietest = std::min(quietest, o->blocks[m].level);
        }
        // These limits keep every linked output within -40..0 so that the differences between them
        // survive. With own at -10, loudest -4 and quietest -20, the addressed output may go from
        // -30 up to -6.
        const double upper = own - loudest;
        const double lower = own - (quietest + 40.0);
        // Zero is handled apart to avoid dividing 0 by 0.
        const double sign = level == 0.0 ? 1.0 : std::trunc(level / std::fabs(level));
        // Cuts to tenths towards zero. The small push away from zero repairs products that fall
        // just short: -28.9999999999 becomes -29 and not -28.
        level = std::trunc(level * 10.0 + sign * 1e-8) / 10.0;
        if (level < lower)
            level = lower;
        if (level > upper)
            level = upper;
        // The group moves by a common difference. In the example above a request of -3 is limited
        // to -6, which gives +4 and brings the loudest output to 0 and the quietest to -16.
        const double delta = level - own;
        for (const auto& o : outputs) {
            if (!o->used || !linkedChannel(o->channelNumber))
                continue;
            o->SetLevel(m, o->blocks[m].level + delta);
            markChanged(o->channelNumber);
        }
        *outValue = delta;
        return 1;
    }
    for (const auto& o : outputs) {
        if (o->channelNumber != channel || o->unitIndex != unit)
            continue;
        o->SetLevel(m, level);
        markChanged(channel);
        *outValue = o->blocks[m].level;
    }
    return 0;
}

void SetupModel::AdjustOutputDistance(OutputChannel* output, int steps) {
    if (!output)
        return;
    const int m = currentMemory;
    OutputDelay& own = *output->blocks[m].delay;
    // One step is 4 samples, and the sum is formed in 64 bits so that a large step count cannot
    // overflow before the limit applies. The upper bound of 2112 samples is 22 ms at 96 kHz.
    own.distance = static_cast<int>(std::clamp<int64_t>(own.distance + 4LL * steps, 0, kMaxDistance));
    int largest = 0;
    for (const auto& o : outputs)
        largest = std::max(largest, o->blocks[m].delay->distance);
    // The farthest output gets no delay and nearer ones wait for it: distances of 400, 300 and 100
    // give delays of 0, 100 and 300. One change can therefore alter the delay of every used
    // output.
    for (const auto& o : outputs)
        if (o->used)
            o->blocks[m].delay->delay = SaturatedInt(int64_t(largest) - o->blocks[m].delay->distance);
}

// Keeps delay plus trim within 0..2112 by correcting the trim. The result tells which limit was
// hit: -1 the lower, 1 the upper, 0 neither.
int SetupModel::AdjustOutputTrim(OutputChannel* output, int value, int absolute) {
    if (!output)
        return 0;
    OutputDelay& d = *output->blocks[currentMemory].delay;
    d.trim = absolute ? value : SaturatedInt(int64_t(d.trim) + value);
    const int64_t sum = int64_t(d.delay) + d.trim;
    // With a delay of 100 and a trim of -150 the sum is -50, so the trim becomes -100 and the sum
    // 0.
    if (sum < 0) {
        d.trim = SaturatedInt(-int64_t(d.delay));
        return -1;
    }
    // With a delay of 2000 and a trim of 200 the sum is 2200, so the trim becomes 112.
    if (sum > kMaxDistance) {
        d.trim = SaturatedInt(kMaxDistance - int64_t(d.delay));
        return 1;
    }
    return 0;
}

void SetupModel::CopyMemory(int from, int to) {
    bank->CopyMemory(from, to);
    for (const auto& p : positions)
        p->CopyMemory(from, to);
    for (const auto& o : outputs)
        o->CopyMemory(from, to);
}

void SetupModel::CollectRoles(int group, int roles[4], int* count) const {
    // Filled in advance because a group without used outputs leaves the array untouched by the
    // collector.
    roles[0] = kEmptyRoleSlot;
    roles[1] = roles[2] = roles[3] = 0;
    OutputChannel* all[kOutputs];
    OutputArray(all);
    *count = application ? application->CollectGroupRoles(group, all, roles)
                         : CollectGroupRoles(group, all, roles);
}

// Returns true only if the memory's source had to be replaced. The range test on source matters
// because it is used as an array index.
bool SetupModel::PlayAvailableSource(int memory) {
    if (memory < 0 || memory >= MemoryBank::kMemories)
        return false;
    int& source = bank->memories[memory]->source;
    if (source >= 0 && source < kSources && sources[source]->available)
        return false;
    source = 0;
    return true;
}

bool SetupModel::ResetMemoryToDefault(int memory, int keepCrossovers) {
    // The FIR default needs firmware type 2 and a full reset; when the crossovers are kept, or
    // without a host, the value is 0.
    const int firValue = application && application->MainUnitFirmwareType() == 2 && !keepCrossovers ? 1 : 0;
    bank->ResetMemory(memory, firValue);
    // A reset memory plays OPTICAL 1 or 2 by the main-input flag or as the Memory Overall,
    // whether or not that source is switched on; the unit would be left on a source it does not
    // offer.
    bool moved = false;
    for (int m = 0; m < MemoryBank::kMemories; ++m)
        if (memory == -1 || m == memory)
            moved = PlayAvailableSource(m) || moved;
    for (const auto& p : positions)
        p->ResetMemory(memory, firValue);
    for (const auto& o : outputs) {
        int roles[4];
        int count = 0;
        CollectRoles(o->group, roles, &count);
        o->ResetMemory(memory, roles, count, keepCrossovers);
    }
    if (application)
        application->SendCommand(0, kResetMemoryCommand, memory, nullptr, 0);
    return moved;
}

void SetupModel::ValidateNormalMemory() {
    if (lastNormalMemory == bank->passThroughMemory)
        lastNormalMemory = bank->passThroughMemory == 0 ? 1 : 0;
}

void SetupModel::ApplyDefaultSetup(int type) {
    struct Assignment {
        int output, channel, group, role;
        int roles[3];
        int count;
    };
    static const Assignment kFront[] = {{0, 4, 0, 1, {1, 3, 20}, 3},  {1, 2, 0, 3, {1, 3, 20}, 3},
                                        {2, 0, 0, 20, {1, 3, 20}, 3}, {3, 5, 32, 1, {1, 3, 20}, 3},
                                        {4, 3, 32, 3, {1, 3, 20}, 3}, {5, 1, 32, 20, {1, 3, 20}, 3}};
    static const Assignment kFir[] = {{6, 6, 160, 24, {24}, 1}};
    static const Assignment kIir[] = {{6, 8, 64, 1, {1, 20}, 2},    {7, 6, 64, 20, {1, 20}, 2},
                                      {8, 9, 96, 1, {1, 20}, 2},    {9, 7, 96, 20, {1, 20}, 2},
                                      {10, 10, 128, 1, {1, 20}, 2}, {11, 11, 128, 20, {1, 20}, 2},
                                      {12, 12, 160, 24, {24}, 1}};
    auto assign = [this](const Assignment& a) {
        outputs[a.output]->AssignSpeaker(-1, a.channel, a.group, a.role, a.roles, a.count, 0);
    };
    for (const Assignment& a : kFront)
        assign(a);
    if (type == 2) {
        for (const Assignment& a : kFir)
            assign(a);
    } else {
        for (const Assignment& a : kIir)
            assign(a);
    }

    SelectOnlyOutput(outputs[2]->speakerCode);

    for (const auto& s : sources)
        s->available = 1;
    InputEq& master = *sources[0];
    master.inputMode = 1;
    for (int i = 0; i < 4; ++i) {
        master.table12[i] = i;
        master.inputs[i].used = 1;
    }
    master.hiLevelPowerOn = 1;
    SetActiveSource(0);

    OutputChannel* all[kOutputs];
    OutputArray(all);
    for (const auto& p : positions) {
        p->UpdateRoles(all, kOutputs);
        for (int m = 0; m < MemoryBank::kMemories; ++m)
            p->SetSectionMode(m, type);
    }
    for (const auto& m : bank->memories) {
        m->firMode = type == 2 ? 1 : 0;
        m->bandCurveMode = 2;
        m->dynamicEqEnable = 0;
        m->bassBoostEnable = 0;
    }
    bank->twinLinkB = 2;
    bank->twinLinkA = 0;
}

void SetupModel::ConvertFirSetupToIir() {
    int firFlags[MemoryBank::kMemories];
    for (int m = 0; m < MemoryBank::kMemories; ++m) {
        firFlags[m] = bank->memories[m]->firMode;
        bank->memories[m]->firMode = 0;
    }
    bank->eqKind = 0;
    for (const auto& p : positions)
        p->ApplyCurvesToSections(firFlags);
    const int skipped = bank->passThroughFlag ? bank->passThroughMemory : -1;
    for (const auto& o : outputs)
        o->ConvertFirToIir(skipped);
}

void SetupModel::ResetWifiModuleSettings() {
    wifi = WifiModuleSettings{};
    wifi.enabled = application && application->UseRvox() ? 1 : 0;
}
