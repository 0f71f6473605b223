/*
 * Declares the record of one output: who it drives, how it is selected, and eight memory blocks
 * with both crossover kinds, delay and level. The free crossover functions work on single
 * crossovers and are used by the record's own reset, copy and convert methods. An IIR and a FIR
 * crossover are held side by side in each memory, so a setup can be converted without losing the
 * FIR settings. The byte sizes at the end describe the written form and must change together with
 * the write methods.
 */
#pragma once

#include "model/setup/filter_link.h"

#include <memory>

class SetupHost;

// Crossover operations of the output records; the design itself is the filter library's.
void SetIirDefaultsForRole(IirCrossover& c, int role, int group, const int* roles, int count);
void SetFirDefaultsForRole(FirCrossover& c, int role, int group, const int* roles, int count);
void CopyIirCrossover(IirCrossover& to, const IirCrossover& from);
void CopyFirCrossover(FirCrossover& to, const FirCrossover& from);
void SetIirFromFir(IirCrossover& to, const FirCrossover& from);
// FIR slope to the IIR slope that stands for it: even multiples of 6, 12..48.
int IirSlopeForFirSlope(int slope);

// Samples at 96 kHz.
struct OutputDelay {
    // SetupModel::AdjustOutputDistance derives delay from the distances of all outputs, while trim
    // is a signed offset on top of delay; SetupModel::AdjustOutputTrim keeps their sum within
    // 0..2112.
    int distance = 0;
    int delay = 0;
    int trim = 0;

    // Converts on the way out only, so asking for another unit leaves the stored sample count
    // unchanged.
    double GetDistance(int unit) const { return ConvertDelayUnit(0, distance, unit); }
    double GetDelay(int unit) const { return ConvertDelayUnit(0, delay, unit); }
    double GetTrim(int unit) const { return ConvertDelayUnit(0, trim, unit); }
    void Clear() { distance = delay = trim = 0; }
    void CopyFrom(const OutputDelay& other) { *this = other; }
};

// The unique_ptr members make a block movable but not copyable, so settings are copied field by
// field in OutputChannel::CopyMemory. A new field has to be added there too.
struct OutputMemoryBlock {
    OutputMemoryBlock();

    // Nonzero takes the output out of use in this memory: it can then not be selected and is left
    // out of CountFreeOutputs.
    int off = 0;
    int spare = 0;
    int eqLink = 1;
    int allPassA = -1;
    int allPassB = -1;
    std::unique_ptr<IirCrossover> iir;
    std::unique_ptr<FirCrossover> fir;
    int crossoverFlag = 1;
    int crossoverFlags2[4] = {1, 1, 1, 1};
    int crossoverFlags3[5] = {1, 1, 1, 1, 1};
    std::unique_ptr<OutputDelay> delay;
    double level = 0.0;

    void SetCrossoverFlags(int value);
    void CopyCrossoverFlags(const OutputMemoryBlock& from);
};

class OutputChannel {
public:
    // Sets the array size and the accepted index range; the 8 in kOutputRecordBytes must stay
    // equal to it.
    static constexpr int kMemories = 8;
    static constexpr int kNameUnits = 50;

    explicit OutputChannel(SetupHost* host = nullptr);

    void ResetAssignment();
    void AssignSpeaker(int memory, int channel, int group, int role, const int* roles, int count, int unit);
    void ResetMemory(int memory, const int* roles, int count, int keepCrossovers);
    void SetLevel(int memory, double level);
    void CopyMemory(int from, int to);
    void CopyHeaderFrom(const OutputChannel& other);
    void CopyCrossoverFrom(const OutputChannel& other, int memory, int which);
    void ConvertFirToIir(int skippedMemory);
    void UpdateName();
    void UpdatePositionIndex();

    void Read(unsigned version, BodyReader& in);
    void Write(BodyWriter& out) const;
    void ReadMemories(unsigned version, BodyReader& in, int memory);
    void WriteMemories(BodyWriter& out, int memory) const;
    // Reads the five header ints of a preset body; 1 when they match this output.
    int CheckHeader(BodyReader& in) const;
    void WriteHeader(BodyWriter& out) const;

    bool HasSubwooferRole() const { return role == 23 || role == 24 || role == 25; }

    int used = 0;
    int selected = 0;
    int linked = 0;
    int current = 0;
    int unitIndex = 0;
    char16_t name[kNameUnits] = {};
    int positionIndex = 0;
    // The value -1 marks an output without a channel, so code that indexes by channel must test
    // for it.
    int channelNumber = -1;
    int group = 0;
    int role = 14;
    // The low byte holds the group in its upper three bits and the role in the lower five: 0x0E is
    // group 0, role 14. The partner's 0x2E is group 32 with the same role.
    int speakerCode = 0x120E;
    int partnerCode = 0x122E;
    int channelFlag = 0;
    int switchA = 0;
    int switchB = 0;
    OutputMemoryBlock blocks[kMemories];

private:
    void ReadBlock(unsigned version, BodyReader& in, OutputMemoryBlock& b);
    void WriteBlock(BodyWriter& out, const OutputMemoryBlock& b) const;
    void ResetBlock(OutputMemoryBlock& b, const int* roles, int count, int keepCrossovers);

    // Not owned and may be null, as it is for the scratch model used to check a body.
    SetupHost* host_;
};

// Five ints of 4 bytes, as written by WriteHeader.
constexpr size_t kOutputHeaderBytes = 20;
// The sum of WriteBlock: 68 bytes up to the flags, 36 for the IIR settings, 36 for the FIR
// settings with the filler int, and 12 for the delay.
constexpr size_t kOutputBlockBytes = 152;
// Eleven ints make the 44 bytes in front of the blocks, so a record is 44 + 8 * 152 = 1260 bytes.
constexpr size_t kOutputRecordBytes = 44 + 8 * kOutputBlockBytes;
