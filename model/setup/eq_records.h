#pragma once

#include "model/setup/filter_link.h"

// One equaliser section: the element of ParametricEq13 and the whole of EqSection.
struct SectionRecord {
    int type = 0;
    int enabled = 0;
    BiquadSection coefficients{0, 0, 0, 1.0, 0, 0};
    double frequency = 0.0;
    double gain = 0.0;
    double phase = 0.0;
    double q = 0.0;
    double bandwidth = 0.0;

    void Set(int type, int enabled, double frequency, double gain, double phase, double q, double bandwidth);
    void Design();
};

class EqSection {
public:
    EqSection();

    void Reset();
    void Set(int type, int enabled, double frequency, double gain, double phase, double q, double bandwidth);
    void CopyFrom(const EqSection* other);
    void SetFrequencyGain(double frequency, double gain);
    void SetFrequency(double value);
    void SetGain(double value);
    void SetQ(double value);

    void Read(BodyReader& in);
    void Write(BodyWriter& out) const;

    SectionRecord section;
};

class ParametricEq13 {
public:
    static constexpr int kSections = 13;
    static const double kCentres[kSections];

    ParametricEq13();

    void Reset(int section, int reduced);
    void SetSection(int type, int enabled, double frequency, double gain, double phase, double q,
                    double bandwidth, int index);
    void CopyFrom(const ParametricEq13* other);
    void UpdateSectionEnabled(int section, int reduced);

    void Read(unsigned version, BodyReader& in, int firMode, int position, int count = kSections);
    void ReadCompact(BodyReader& in, int count);
    void Write(BodyWriter& out) const;

    SectionRecord sections[kSections];
};

struct GraphicBand {
    BiquadSection coefficients{0, 0, 0, 1.0, 0, 0};
    double gain = 0.0;
    double gainCopy = 0.0;
};

class GraphicEq31 {
public:
    static constexpr int kBands = 31;
    static const double kCentres[kBands];

    GraphicEq31();

    void Reset();
    // Sets the gain as sent or read (the last sent copy too).
    void SetBandGain(double gain, int band);
    // An edit: the last sent copy stays, so the periodic send sees the change.
    void EditBandGain(double gain, int band);
    void CopyFrom(const GraphicEq31* other);

    void Read(unsigned version, BodyReader& in);
    void Write(BodyWriter& out) const;

    GraphicBand bands[kBands];
};

// Size in bytes of the stored records.
constexpr size_t kSectionRecordBytes = 48;
constexpr size_t kOldSectionRecordBytes = 40;
constexpr size_t kGraphicRecordBytes = 31 * 8;
