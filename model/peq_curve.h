#pragma once
// An editable equaliser curve of a fixed number of bands and its response at 96 kHz:
// 400 points on a log-frequency grid for drawing, 512 linear bins for the unit, and the
// level of the curve at each band. Every change redesigns the band at once; the response
// (and with it the band levels) is computed in one batch when it is next asked for, so a
// model holding hundreds of curves pays only for the few that are shown or sent.
//
// Changes are made on one thread (the GUI thread) with no reader running. Const readers
// may run on several threads at once: the first to find the response out of date computes
// it under the curve's lock. The response pointers stay valid for the curve's life, but
// their values are those of the last getter call: take the pointer again after a change.

#include "dsp/fft.h"
#include "dsp/iir.h"
#include "model/biquad_section.h"

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <vector>

struct PeqBand {
    int type = 2;
    int enabled = 1;
    double frequency = 0.0; // Hz
    double log10Frequency = 0.0;
    double gain = 0.0; // dB; in phase mode the phase in degrees
    double q = 1.0;
};

class PeqCurve {
public:
    // Every owner passes (bands, 1024, 400, 19.0, 21000.0, kind, lastBandFixed).
    // A band count below 1 is taken as 1, a display length that is not a power of two
    // in 4..16384 as 1024, a grid point count below 2 as 2.
    PeqCurve(int bandCount, int displayLength, int gridPointCount, double gridLow, double gridHigh, int kind,
             int lastBandFixed);
    ~PeqCurve();
    PeqCurve(const PeqCurve&) = delete;
    PeqCurve& operator=(const PeqCurve&) = delete;

    static constexpr int kFftLength = 16384;
    // Stored counts above this are refused by ReadBands.
    static constexpr int kMaxStoredBands = 256;

    void SetFrequencyRange(double low, double high);
    void SetGainLimits(double minimum, double maximum);
    void SetQLimits(double minimum, double maximum);
    void ResetBands();
    void SetBandFrequencyGain(int index, double frequency, double gain, int absolute, int keepOrder);
    void AdjustBandQ(int index, double delta);
    void SetBandType(int index, int type);
    void SetBandEnabled(int index, int enabled);
    // Copies min(own, source) bands; a null source does nothing.
    void CopyBandsFrom(const PeqCurve* source, int copyTypes);

    // Stored form: int32 count (absent below version 214: 5 bands), then the log10
    // frequencies, gains and Qs as float64, little-endian. ReadBands returns false on a
    // short read or a count outside 0..kMaxStoredBands; a refused count reads nothing
    // further, a short read leaves the curve as it was. WriteBands returns false when
    // the file refused a write.
    bool ReadBands(unsigned int fileVersion, std::FILE* file);
    bool WriteBands(std::FILE* file) const;

    // Brings the response and the band levels up to date now (they are otherwise computed
    // when first read after a change).
    void ComputeResponse() const;
    // ComputeResponse of several curves side by side, each out-of-date one but the first on a
    // thread of its own; returns when all are up to date. Null entries and repeats are skipped.
    static void ComputeResponses(std::initializer_list<const PeqCurve*> curves);

    int GetBandCount() const { return bandCount_; }
    int GetKind() const { return kind_; }
    int IsPhaseMode() const { return phaseMode_; }
    int GetBandType(int index) const;
    int IsBandEnabled(int index) const;
    double GetBandFrequency(int index) const;
    // gainNotLevel 0: the curve's response at the band (computing the response if needed).
    double GetBandGain(int index, int gainNotLevel) const;
    double GetBandQ(int index) const;
    // The band's current section; null for an index out of range.
    const BiquadSection* GetBandCoefficients(int index) const;
    int GetGridPointCount() const { return gridPointCount_; }
    const double* GetGridFrequencies() const;
    const double* GetGridResponse() const;
    // displayLength values; the first displayLength/2 hold the response at k * 96000 /
    // displayLength Hz, the rest stay 0. Frequencies are log10 Hz, defined up to fs/2.
    const double* GetLinearResponse() const;
    const double* GetLinearFrequencies() const;
    // displayLength/2 + 1 points, 0 Hz to fs/2; the last response value stays 0.
    int GetLinearPointCount() const { return displayLength_ / 2 + 1; }
    // The first displayLength samples of the curve's impulse response, as FIR taps.
    const double* GetFirTaps() const;
    int GetDisplayLength() const { return displayLength_; }
    double GetGridStep() const { return gridStep_; }

private:
    bool ValidIndex(int index) const { return index >= 0 && index < bandCount_; }
    void RedesignBand(int index);
    // SetBandFrequencyGain without the response computation.
    void PlaceBand(int index, double frequency, double gain, int absolute, int keepOrder);
    // Marks the response out of date; every change of a section or of the grid calls it.
    void Invalidate() { responseValid_.store(false, std::memory_order_relaxed); }
    void EnsureResponse() const {
        if (!responseValid_.load(std::memory_order_acquire))
            ComputeResponse();
    }
    void ComputeResponseLocked() const;
    void UpdateBandLevels() const;
    void ConvertSpectrum(double* values, int n) const;
    int NearestEnabledBelow(int index) const;
    int NearestEnabledAbove(int index) const;

    int bandCount_;
    int gridPointCount_;
    int displayLength_;
    int phaseMode_;
    int lastBandFixed_;
    int kind_;
    int defaultBandType_;
    double gridLow_, gridHigh_;
    double logGridLow_, logGridHigh_;
    double bandLow_, bandHigh_;
    double logBandLow_, logBandHigh_;
    double gainMin_ = -15.0, gainMax_ = 12.0;
    double qMin_ = 0.1, qMax_ = 16.0;
    double gridStep_ = 0.0, bandStep_ = 0.0, binWidth_ = 0.0;
    std::vector<PeqBand> bands_;
    // The curve's response at each band, written by the response computation (under
    // responseMutex_) for the enabled bands only. A disabled band keeps the level of the
    // last computation while it was enabled, as if the response followed every change: a
    // change that disables an enabled band first brings a pending computation up to date.
    mutable std::vector<double> levels_;
    std::vector<BiquadSection> coefficients_;
    dsp::RealFft displayFft_;
    dsp::RealFft fft_;

    // The response, allocated at its first computation.
    mutable std::vector<double> gridResponse_;
    mutable std::vector<double> gridLogFrequencies_;
    mutable std::vector<double> displayImpulse_;
    mutable std::vector<double> linearResponse_;
    mutable std::vector<double> linearLogFrequencies_;
    mutable std::mutex responseMutex_;
    mutable std::atomic<bool> responseValid_{false};
};
