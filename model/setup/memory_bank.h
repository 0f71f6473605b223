/*
 * Declares the eight memories, their bass boost and dynamic EQ, and the settings shared between
 * them. MemoryBank owns the MemoryPreset objects, and each of these owns its curves, sections and
 * filters, so contents are copied through the copy methods and not by assignment. The settings are
 * public fields; after a direct change to a frequency, gain or q, Design or DesignBands has to be
 * called to bring the coefficients up to date.
 */
#pragma once

#include "model/setup/eq_records.h"

#include <memory>

class SetupHost;

// The bass boost of a memory: one bell designed twice, with the gain and with the second gain.
class BellPair {
public:
    BellPair() { Reset(); }

    void Reset();
    void CopyFrom(const BellPair* other);
    void Design();

    void Read(unsigned version, BodyReader& in);
    void Write(BodyWriter& out) const;

    int modeValue = 0;
    int type = 2;
    // Results of Design, not stored in files; the second one uses secondGain.
    BiquadSection coefficients1{};
    BiquadSection coefficients2{};
    double frequency = 100.0;
    double gain = 0.0;
    double q = 1.0;
    double level = -20.0;
    double secondGain = 0.0;
};

// Three bands split at two frequencies, each level given on a low and a high curve.
class DynamicEq {
public:
    static constexpr int kValues = 8; // low curve bands 0..2, high curve bands 0..2, split 0, split 1

    DynamicEq();

    void Reset();
    void CopyFrom(const DynamicEq* other);
    double GetBandLevel(int band, int curve) const;
    void SetBandLevel(int band, int curve, double level);
    // Any value other than 0 means the high threshold.
    double GetThreshold(int which) const { return which == 0 ? lowThreshold : highThreshold; }
    void SetThreshold(int which, double level) { (which == 0 ? lowThreshold : highThreshold) = level; }
    // Any split other than 1 gives the lower frequency, while the setter ignores values other than
    // 0 and 1.
    double GetSplitFrequency(int split) const;
    void SetSplitFrequency(int split, double frequency);
    int GetMode() const { return mode; }
    void SetMode(int value) { mode = value; }
    void GetOptions(int* out) const;
    void SetOptions(const int* in);
    void DesignBands();

    void Read(unsigned version, BodyReader& in);
    void Write(BodyWriter& out) const;

    int mode = 2;
    int option1 = 1;
    int option2 = 0;
    double lowThreshold = -45.0;
    double highThreshold = -30.0;
    // Results of DesignBands, two sections for each band, not stored in files.
    BiquadSection bandFilters[3][2] = {};
    // What Reset copies into values; CopyFrom and Read leave it alone.
    double defaults[kValues] = {};
    double values[kValues] = {};
};

// The three response blocks alone take 3 * 1024 * 8 = 24576 bytes, nearly all of a stored record.
struct MemoryPreset {
    static constexpr int kBlockLength = 1024;

    MemoryPreset();

    int firMode = 0;
    int source = 0;
    int enabled = 1;
    int bassBoostEnable = 0;
    std::unique_ptr<BellPair> bassBoost;
    int dynamicEqEnable = 0;
    std::unique_ptr<DynamicEq> dynamicEq;
    int eqEnable = 0;
    int eqMode = 2;
    int graphicSelector = 1;
    std::unique_ptr<PeqCurve> masterCurve;
    std::unique_ptr<EqSection> masterSection;
    std::unique_ptr<GraphicEq31> masterGraphic;
    int bandCurveMode = 2;
    double responseBlocks[3][kBlockLength] = {};
    std::unique_ptr<PeqCurve> bandCurves[3];
    int blockSent[3] = {};
};

struct AutoAuxSettings {
    int on = 0;
    int switchA = 1;
    int switchB = 0;
    int selector = 1;
    int byteA = 5;
    int byteB = 1;
    double levelA = -40.0;
    double plainValue = 16500.0;
    double levelB = -20.0;
    int type = 0;
    double levelC = -40.0;
    int byteC = 2;
    int byteD = 50;
    // The four steps are divisors for files before version 213, which hold raw values. They are
    // not stored, and they are cut to ints before use, so each must be at least 1.
    double stepA = 2.0;
    double stepB = 20.0;
    double stepC = 2.0;
    double stepD = 40.0;
};

struct GongSignalSettings {
    int on = 0;
    int byteA = 20;
    int byteB = 10;
    double level = -50.0;
    double stepE = 2.0;
    double stepF = 20.0;
};

// The eight presets are created in the constructor, and the methods use them without a null check,
// so none may be released or moved out.
class MemoryBank {
public:
    static constexpr int kMemories = 8;

    explicit MemoryBank(SetupHost* host = nullptr);

    void Reset(int resetLevelB, int firValue, int keepMemories);
    // memory -1 resets all eight.
    void ResetMemory(int memory, int firValue);
    void CopyMemory(int from, int to);
    void CopySharedFrom(const MemoryBank& other, int withFirFlags);

    void ReadSetup(unsigned version, int optionLevel, BodyReader& in);
    void WriteSetup(BodyWriter& out) const;
    void ReadPreset(unsigned version, BodyReader& in, int memory);
    void WritePreset(BodyWriter& out, int memory) const;

    std::unique_ptr<MemoryPreset> memories[kMemories];
    double masterLevel1 = -45.0;
    double masterLevel2 = 0.0;
    int firstE8Flag = 1;
    int secondE8Flag = 0;
    int eqSwitch = 1;
    int twinLinkA = 0;
    int twinLinkB = 0;
    // Comes from the host's settings and is not part of the setup file.
    int pcMode = 1;
    // Only the first three words are written, and reading skips them.
    int channelStatus[72] = {};
    AutoAuxSettings autoAux;
    GongSignalSettings gong;
    int powerOnDelay1 = 0;
    int powerOnDelay2 = 0;
    int eqKind = 0;
    // By default the last of the eight memories; ResetMemory gives it source 3.
    int specialMemory = 7;
    int specialMemoryFlag = 0;
    int passThroughMemory = 0;
    int passThroughFlag = 0;

private:
    void ReadShared(unsigned version, int optionLevel, BodyReader& in);
    void WriteShared(BodyWriter& out) const;
    void ReadMemory(unsigned version, BodyReader& in, MemoryPreset& m);
    void WriteMemory(BodyWriter& out, const MemoryPreset& m) const;
};

// Matches WriteShared: seven doubles make 56 bytes and 27 ints make 108.
constexpr size_t kSharedPartBytes = 164;
constexpr size_t kMemoryRecordBytes = 25544;
// Three ints and ten doubles, 12 + 80 bytes.
constexpr size_t kDynamicEqBytes = 92;
// The older layout has 80 skipped bytes in place of the two options, so 92 - 8 + 80 = 164.
constexpr size_t kOldDynamicEqBytes = 164;
constexpr size_t kBassBoostBytes = 48;
// One int and three doubles; the newer record adds 20 bytes for modeValue, level and secondGain.
constexpr size_t kOldBassBoostBytes = 28;
