/*
 * Declares the per-memory equaliser slots of a speaker position and the class that resets, copies
 * and stores them. Slots are addressed by memory number, 0 to 7, and the stored record is a short
 * header followed by the eight slots.
 */
#pragma once

#include "model/setup/eq_records.h"

#include <memory>

class OutputChannel;
class SetupHost;

// The InputChannelEq constructor fills the three pointers; a slot made on its own has them null
// and can't be read or written.
struct PositionSlot {
    std::unique_ptr<ParametricEq13> peq;
    std::unique_ptr<GraphicEq31> graphic;
    int linkFlag = 1;
    int enableValue = 0;
    std::unique_ptr<PeqCurve> curve; // the position equaliser of FIR memories
    int curveEnable = 0;
};

// The equalisers of one speaker position, per memory.
class InputChannelEq {
public:
    static constexpr int kMemories = 8;
    static constexpr int kNameUnits = 50;

    InputChannelEq(int position, SetupHost* host = nullptr);

    void UpdateName();
    void UpdateRoles(OutputChannel* const* outputs, int count);
    void ResetMemory(int memory, int reduced);
    void SetSectionMode(int memory, int firmwareType);
    void CopyMemory(int from, int to);
    void CopyMemoryFrom(const InputChannelEq& other, int memory);
    void ApplyCurvesToSections(const int firFlags[kMemories]);

    void Read(unsigned version, BodyReader& in, const int firModes[kMemories]);
    void Write(BodyWriter& out) const;
    void ReadMemories(unsigned version, BodyReader& in, int memory, const int firModes[kMemories]);
    void WriteMemories(BodyWriter& out, int memory) const;

    int inUse = 0;
    int positionIndex = 0;
    int group = 0;
    int roleCount = 0;
    int roles[4] = {};
    char16_t name[kNameUnits] = {};
    PositionSlot slots[kMemories];

private:
    void ResetSlot(int memory, int reduced);
    void ReadSlot(unsigned version, BodyReader& in, int memory, int firMode);
    void WriteSlot(BodyWriter& out, const PositionSlot& s) const;

    SetupHost* host_;
};

// Made up of 8 bytes of flags, 13 * 48 = 624 of sections, 248 of graphic gains, 4 of curveEnable,
// a 4-byte band count and nine bands of 24 bytes.
constexpr size_t kSlotRecordBytes = 1104;
// The 28 bytes are seven integers: inUse, positionIndex, roleCount and four roles.
constexpr size_t kPositionRecordBytes = 28 + 8 * kSlotRecordBytes;
