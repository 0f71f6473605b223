/*
 * Declares the settings of one source and the records they are built from. The fields are public,
 * so code that changes one must also refresh what depends on it: UpdateInputAlignment after
 * delayA, CountUsedInputs after inputMode or a routing table, UpdateName after sourceIndex. The
 * owned curves, graphics and sections rule out plain copying, and CopyFrom carries over a chosen
 * part of the state.
 */
#pragma once

#include "model/setup/eq_records.h"

#include <memory>

class SetupHost;

struct FlattenerPoint {
    int type = 5;
    double frequency = 0.0;
    double value = 0.0; // phase in degrees
    double q = 1.0;
};

// The two blocks hold 2561 doubles, about 20 KB, and six records lie directly inside an InputEq.
// That makes one InputEq larger than 120 KB, a lot for a stack.
struct InputRecord {
    static constexpr int kCorrectionPoints = 513;
    static constexpr int kLongBlock = 2048;

    int used = 0;
    int firstSent = 1;
    int flagA = 0;
    int correctionFlat = 1;
    // Starts as zeros, which does not match correctionFlat until ResetInput fills it with 1.0.
    double correction[kCorrectionPoints] = {};
    int crossoverKind = 0;
    double crossoverLowPassFrequency = 0.0;
    double crossoverHighPassFrequency = 48000.0;
    int crossoverLowPassSlope = 12;
    int crossoverHighPassSlope = 12;
    int flagB = 0;
    int flattenerOff = 1;
    FlattenerPoint flattener1[4];
    uint8_t spare[8] = {};
    FlattenerPoint flattener2[4];
    int longBlockFlag = 0;
    int secondSent = 0;
    double longBlock[kLongBlock] = {};
};

// These defaults are also the reset values, because ResetBandLimitFilters assigns a fresh object.
struct BandLimitFilter {
    int kind = 0;
    double lowPassFrequency = 20000.0;
    double highPassFrequency = 10.0;
    int lowPassSlope = 12;
    int highPassSlope = 12;
};

// One source: MASTER, AUX, OPTICAL 1 or OPTICAL 2. Sources keep nothing per memory.
class InputEq {
public:
    static constexpr int kInputs = 6;
    static constexpr int kChannels = 12;
    static constexpr int kNameUnits = 50;
    // Lies outside the entries 0 to 19 that CountUsedInputs accepts.
    static constexpr int kNoRoute = 255;

    InputEq(int sourceIndex, SetupHost* host = nullptr);

    void UpdateName();
    void ResetInput(int input);
    void ResetBandLimitFilters();
    void ResetLevels();
    static void ResetAllPassFilters(FlattenerPoint* points, int count);
    void ClearChannelMap();
    int CountUsedInputs();
    void UpdateInputAlignment();
    void CopyFrom(const InputEq& other);

    void Read(unsigned version, BodyReader& in);
    void Write(BodyWriter& out) const;

    int available = 0;
    int active = 0;
    int sourceIndex = 0;
    int inputMode = 0;
    int inputCount = 2;
    char16_t name[kNameUnits] = {};
    int sensitivityPresent = 1;
    double sensitivities[kChannels] = {};
    double levels[kChannels] = {};
    int rangeCode = 0;
    int delayA[kChannels] = {};
    int delayAlignment[kChannels] = {};
    int delayFlagA = 0;
    int delayB[kChannels] = {};
    int delayFlagB = 0;
    int delayModeB = 0;
    int inputConfig = 0;
    InputRecord inputs[kInputs];
    int flattenerBypass = 0;
    int switch1 = 1;
    int switch2 = 1;
    int allPassSwitch = 0;
    int switch3 = 1;
    std::unique_ptr<PeqCurve> inputCurves[kInputs];
    std::unique_ptr<PeqCurve> allPassCurves[kInputs];
    std::unique_ptr<GraphicEq31> graphics[kInputs];
    std::unique_ptr<EqSection> sections[kInputs];
    int table6[6] = {};
    int table12[12] = {};
    int table2[2] = {};
    int hiLevelPowerOn = 0;
    BandLimitFilter bandLimits[kChannels];

private:
    void ReadInput(unsigned version, BodyReader& in, int index);
    void WriteInput(BodyWriter& out, const InputRecord& r) const;

    // Borrowed, not owned: it must stay valid as long as UpdateName or Read may be called.
    SetupHost* host_;
};

constexpr size_t kFlattenerRecordBytes = 4 * 28;
// Two doubles and three ints, as written for each channel.
constexpr size_t kBandLimitBytes = 28;
// The six input records take 20756 bytes each, 124536 of this total.
constexpr size_t kSourceRecordBytes = 128988;
