#pragma once
// PlugIn: the real-time analyzer effect. It measures its input in frequency bands of an octave
// fraction, as an overall level and as an FFT magnitude and phase spectrum, with an optional
// frequency weighting and a calibration that turns readings into sound-pressure levels. The
// host drives it through the 26 operations of its QXEffect table.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analyzer/band_bank.h"
#include "analyzer/bands.h"
#include "analyzer/export_text.h"
#include "dsp/fft.h"
#include "plexor/effect/qxeffect.h"

namespace analyzer {

// Parameter ids.
enum : int32_t {
    PARAM_FFT_SIZE = 1,
    PARAM_WINDOW = 2,
    PARAM_WEIGHTING = 3,
    PARAM_BAND_DIVISION = 4,
    PARAM_SMOOTHING = 5,
    PARAM_PIN_TYPE = 7,
    PARAM_CALIBRATION = 8,
    PARAM_DBFS_LEVEL = 9,
    PARAM_DBSPL_LEVEL = 10,
    PARAM_CALIBRATION_LABEL = 11,
    PARAM_SPL_DISPLAY = 12,
    PARAM_PHASE_UNWRAP = 13,
    PARAM_DISPLAY_FLOOR = 17,
    PARAM_DISPLAY_TOP = 18,
    PARAM_COPY_TO_CLIPBOARD = 20,
    PARAM_RTA_LABEL = 21,
    PARAM_FFT_LABEL = 23,
    PARAM_BAND_LEVELS = 50,
    PARAM_OVERALL_LEVEL = 51,
};

constexpr int32_t kEffectId = 75;
constexpr const char* kEffectName = "RTA";
constexpr double kScaleInt32 = 4.656613150633165e-10; // 1 / 2147483520
constexpr double kScaleInt16 = 3.0517578125e-05;      // 1 / 32768
constexpr double kInitialBandLevel = -70.0;
constexpr double kUnmeasured = -1000.0;

// Filter checks started and filter checks that a redesign or destruction ended before they
// finished, since the library was loaded.
struct FilterCheckCounts {
    long long started = 0;
    long long endedEarly = 0;
};
FilterCheckCounts FilterChecksSoFar();

class PlugIn : public QXEffect {
public:
    // Null when memory runs out.
    static PlugIn* Create(HostCallback host, void* hostContext, intptr_t word);
    static PlugIn* From(QXEffect* e) { return static_cast<PlugIn*>(e); }
    static const QXEffectOps& Ops();

    ~PlugIn();
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;

    // Operations of the table.
    void Start();
    int32_t Process(PinRecord** inputs, PinRecord** outputs);
    void Stop();
    void SetParameter(int32_t id, const void* value);
    int32_t GetParameter(int32_t id, void* buffer);
    int32_t GetPinInfo(int32_t index, int32_t direction, PinRecord* record);
    void SetSampleRate(int32_t rate, int32_t streamerIdLow);
    void SetFrameSize(int32_t frames, int32_t streamerIdLow);
    int32_t PinFormatChanged(int32_t direction, PinRecord* record);
    int32_t OnEvent(int32_t kind, int32_t code, intptr_t first, intptr_t second);
    void DeclareParameters();

    // For tests and the benchmark.
    int BandCountNow() const { return bandCount_; }
    const double* BandTaps(int band) const { return filters_[band].taps; }
    const std::vector<double>& BandLevels() const { return bandLevels_; }
    double OverallLevel() const { return overall_; }
    const std::vector<double>& Magnitude() const { return magnitude_; }
    const std::vector<double>& Phase() const { return phase_; }
    double InputScale() const { return inputScale_; }
    int SampleRate() const { return sampleRate_; }
    const double* WeightingSpectrum() const { return weightingSpectrum_.data(); }
    // Waits for the running filter check and applies what it found.
    void FinishFilterCheck();
    // Waits for the clipboard export started last.
    void FinishExport();
    ExportSnapshot Snapshot() const;

private:
    PlugIn(HostCallback host, void* hostContext, intptr_t word);

    struct BandFilter {
        double taps[kBandTapCount];
    };

    int32_t CallHost(int32_t opcode, int32_t index, intptr_t value) {
        return QXEffectCallHost(this, opcode, index, value);
    }
    void Changed(int32_t id) { CallHost(HOST_PARAMETER_CHANGED, id, 0); }

    void CreateBandState();
    void DesignBandFilters();
    void StopFilterCheck();
    void RunFilterCheck(int generation, double fs, std::vector<std::pair<int, std::vector<double>>> bands);
    void ApplyFilterCheck();
    void SetBandDivision(int code);

    void RebuildForFftSize();
    void RebuildTukey();
    void RebuildWeighting();
    void SetFftSize(int v);
    void SetWindow(int code);
    void SetWeighting(int code);
    void SetCalibration(uint8_t on);
    void SetPinType(const PinRecord* record);
    void StartExport();

    void BandPath(const double* x, int n, PinRecord** outputs);
    void BandBlock(PinRecord** outputs);
    void FftPath(const double* x, int n, PinRecord** outputs);
    void FftBlock(PinRecord** outputs);
    double Db(double linear) const;
    void CopyOut(PinRecord* pin, const double* values, int n);

    // Settings.
    int frameSize_ = 16;
    int sampleRate_ = 44100;
    int fftSize_ = 4096;
    int window_ = 0;
    int weighting_ = 0;
    int bandDivision_ = 1;
    int bandCount_ = 31;
    int filterCode_ = 1; // division the band state was built for; kept while the code is 7
    double smoothing_ = 0.8;
    double inputScale_ = kScaleInt16;
    uint8_t calibrating_ = 0;
    uint8_t splDisplay_ = 0;
    uint8_t unwrap_ = 1;
    double measured_ = 0.0;
    double enteredSpl_ = 70.0;
    double offset_ = 70.0;
    double initialBandLevel_ = kInitialBandLevel;
    double displayFloor_ = -70.0;
    double displayTop_ = 0.0;

    // Option value words the declarations point to.
    uint32_t windowValues_[9] = {8, 7, 6, 5, 4, 1, 2, 3, 0};
    uint32_t fftSizeValues_[9] = {32768, 16384, 8192, 4096, 2048, 1024, 512, 256, 128};
    uint32_t bandValues_[6] = {4, 3, 2, 1, 0, 7};
    uint32_t weightingValues_[4] = {3, 2, 1, 0};

    // Band path.
    std::vector<std::vector<double>> centres_; // per division code 0..6
    std::vector<BandFilter> filters_;
    BandFilterBank bank_;
    std::vector<double> bandLevels_, bandStates_, bandEnergy_;
    double overall_ = 0.0, overallState_ = 0.0;
    dsp::RealFft weightingFft_{13};
    std::vector<double> weightingSpectrum_, history_, block_;
    int bandFill_ = 0;

    // FFT path.
    dsp::RealFft fft_;
    std::vector<double> fftBlock_, triangle_, tukey_, weightingTable_;
    std::vector<double> magnitude_, phase_, magnitudeState_, phaseState_;
    int fftFill_ = 0;

    std::vector<double> convert_; // input frame as doubles, from Start to Stop

    // Filter check: designs hand their low bands to a thread, which reports the bands to
    // replace by a pass-through; Process applies them under the node lock.
    std::thread check_;
    std::atomic<bool> checkCancel_{false};
    std::mutex checkLock_;
    int designGeneration_ = 0;
    std::vector<int> checkFailed_;
    std::atomic<bool> checkReady_{false};

    std::thread export_;
};

} // namespace analyzer
