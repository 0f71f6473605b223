/*
 * Passes audio through unchanged while measuring its overall level, band levels and FFT magnitude
 * and phase. The host calls in through a table of plain functions, which forward to the PlugIn
 * object. Process converts each frame to doubles and hands it to BandPath and FftPath, which
 * gather samples into fixed blocks and publish results when a block is full. Setters rebuild the
 * tables that these paths read, so the two must not overlap. Two helper threads run beside this:
 * one tests the low band filters and reports through a locked list, the other formats a copied
 * snapshot for the clipboard.
 */
#include "analyzer/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "analyzer/spectrum.h"
#include "analyzer/weighting.h"
#include "dsp/iir.h"
#include "dsp/vector.h"
#include "dsp/window.h"
#include "platform/clipboard/clipboard.h"

namespace analyzer {

namespace {

// Shared by every instance in the process and changed from different threads, hence atomic. One
// counts launched checks, the other those cancelled before they finished.
std::atomic<long long> gChecksStarted{0};
std::atomic<long long> gChecksEndedEarly{0};

// Bands whose centre lies below this are tested against a tone near half the sample rate.
constexpr double kCheckBandLimit = 65.0;
constexpr double kCheckLevelLimit = -120.0;
// The cancel flag is looked at once per chunk, so this bounds how much filtering StopFilterCheck
// may have to wait for.
constexpr int kCheckChunk = 65536;

enum class SampleFormat { None, Double, Float, Int32, Int16 };

// The audio flag wins over the others and means doubles. The remaining formats also need the
// counted flag; a type flag without it gives None, which Process does not measure.
SampleFormat FormatOf(uint32_t f) {
    if ((f & PIN_FMT_AUDIO) || ((f & PIN_FMT_COUNTED) && (f & PIN_FMT_DOUBLE)))
        return SampleFormat::Double;
    if ((f & PIN_FMT_COUNTED) && (f & PIN_FMT_FLOAT))
        return SampleFormat::Float;
    if ((f & PIN_FMT_COUNTED) && (f & PIN_FMT_INT32))
        return SampleFormat::Int32;
    if ((f & PIN_FMT_COUNTED) && (f & PIN_FMT_INT16))
        return SampleFormat::Int16;
    return SampleFormat::None;
}

size_t BytesOf(SampleFormat f) {
    switch (f) {
    case SampleFormat::Double:
        return 8;
    case SampleFormat::Float:
    case SampleFormat::Int32:
        return 4;
    case SampleFormat::Int16:
        return 2;
    default:
        return 0;
    }
}

// Changes the type but not the scale: an int16 value of 16384 becomes 16384.0. The block code
// applies inputScale_ later.
template <typename T> void Widen(const void* src, double* dst, int n) {
    const T* s = static_cast<const T*>(src);
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<double>(s[i]);
}

void Convert(SampleFormat f, const void* src, double* dst, int n) {
    switch (f) {
    case SampleFormat::Double:
        Widen<double>(src, dst, n);
        break;
    case SampleFormat::Float:
        Widen<float>(src, dst, n);
        break;
    case SampleFormat::Int32:
        Widen<int32_t>(src, dst, n);
        break;
    case SampleFormat::Int16:
        Widen<int16_t>(src, dst, n);
        break;
    default:
        break;
    }
}

double SumOfSquares(const double* x, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += x[i] * x[i];
    return s;
}

// Gives the base-2 logarithm of a power of two. The small addend keeps a quotient such as
// 11.9999999 from being floored to 11 when n is 4096.
int OrderOf(int n) {
    return static_cast<int>(std::floor(std::log(n) / std::log(2.0) + 1e-4));
}

void CopyText(char* dst, size_t room, const char* text) {
    std::snprintf(dst, room, "%s", text);
}

// ---- the operation table ----

QXEffect* OpDestroy(QXEffect* e, uint32_t flags) {
    // Bit 0 of the flags selects a full delete. Without it just the destructor runs and the memory
    // stays with the caller. After a delete the returned pointer is no more than an address and
    // must not be dereferenced.
    PlugIn* p = PlugIn::From(e);
    if (flags & 1)
        delete p;
    else
        p->~PlugIn();
    return e;
}
void OpGetName(QXEffect*, char* name) {
    // Room for 12 characters and the terminator; a longer name is cut.
    std::snprintf(name, 13, "%s", kEffectName);
}
void OpStart(QXEffect* e) {
    PlugIn::From(e)->Start();
}
int32_t OpProcess(QXEffect* e, PinRecord** in, PinRecord** out, const FrameDescriptor*) {
    return PlugIn::From(e)->Process(in, out);
}
void OpStop(QXEffect* e) {
    PlugIn::From(e)->Stop();
}
// The buffer must hold 261 bytes. An unknown pin leaves it untouched, yet the result is still 1.
uint8_t OpGetPinName(QXEffect*, int32_t index, int32_t direction, char* name) {
    static const char* const kOutputs[] = {"Output", "Spectrum", "Magnitude", "Phase"};
    if (name && direction == 0 && index == 0)
        CopyText(name, 261, "Input");
    if (name && direction == 1 && index >= 0 && index < 4)
        CopyText(name, 261, kOutputs[index]);
    return 1;
}
// The pin counts are fixed, so the requested number is ignored and the current count is the
// answer.
int32_t OpSetNumInputs(QXEffect* e, int32_t, const PinRecord*) {
    return e->ops->GetNumInputs(e);
}
int32_t OpSetNumOutputs(QXEffect* e, int32_t, const PinRecord*) {
    return e->ops->GetNumOutputs(e);
}
void OpSetParameter(QXEffect* e, int32_t id, const void* value, int32_t) {
    PlugIn::From(e)->SetParameter(id, value);
}
int32_t OpGetParameter(QXEffect* e, int32_t id, void* buffer) {
    return PlugIn::From(e)->GetParameter(id, buffer);
}
int32_t OpGetPinInfo(QXEffect* e, int32_t index, int32_t direction, PinRecord* record) {
    return PlugIn::From(e)->GetPinInfo(index, direction, record);
}
// Asks the host twice for an empty rectangle at index 16, as the host's window layout expects.
void AskEmptyRectangle(QXEffect* e, int32_t opcode) {
    int32_t rect[4] = {0, 0, 0, 0};
    QXEffectCallHost(e, opcode, 16, reinterpret_cast<intptr_t>(rect));
    QXEffectCallHost(e, opcode, 16, reinterpret_cast<intptr_t>(rect));
}
void OpReserved17(QXEffect* e) {
    AskEmptyRectangle(e, 13);
}
void OpReserved18(QXEffect* e) {
    AskEmptyRectangle(e, 14);
}
void OpSetSampleRate(QXEffect* e, int32_t rate, int32_t low) {
    PlugIn::From(e)->SetSampleRate(rate, low);
}
void OpSetFrameSize(QXEffect* e, int32_t frames, int32_t low) {
    PlugIn::From(e)->SetFrameSize(frames, low);
}
int32_t OpPinFormatChanged(QXEffect* e, int32_t direction, int32_t, PinRecord* record) {
    return PlugIn::From(e)->PinFormatChanged(direction, record);
}
int32_t OpOnEvent(QXEffect* e, int32_t kind, int32_t code, intptr_t first, intptr_t second) {
    return PlugIn::From(e)->OnEvent(kind, code, first, second);
}
void OpDeclareParameters(QXEffect* e) {
    PlugIn::From(e)->DeclareParameters();
}

// Starts from the base table so that operations not replaced here keep their default entry.
QXEffectOps MakeOps() {
    QXEffectOps ops = QXEffectBaseOps();
    ops.Destroy = OpDestroy;
    ops.GetName = OpGetName;
    ops.Start = OpStart;
    ops.Process = OpProcess;
    ops.Stop = OpStop;
    ops.GetPinName = OpGetPinName;
    ops.SetNumInputs = OpSetNumInputs;
    ops.SetNumOutputs = OpSetNumOutputs;
    ops.SetParameter = OpSetParameter;
    ops.GetParameter = OpGetParameter;
    ops.GetPinInfo = OpGetPinInfo;
    ops.Reserved17 = OpReserved17;
    ops.Reserved18 = OpReserved18;
    ops.SetSampleRate = OpSetSampleRate;
    ops.SetFrameSize = OpSetFrameSize;
    ops.PinFormatChanged = OpPinFormatChanged;
    ops.OnEvent = OpOnEvent;
    ops.DeclareParameters = OpDeclareParameters;
    return ops;
}

} // namespace

// The table is built on first use, which the language makes thread-safe for a local static.
// Instances share it and keep a pointer to it, so it has to outlive them.
const QXEffectOps& PlugIn::Ops() {
    static const QXEffectOps ops = MakeOps();
    return ops;
}

// An allocation failure inside the constructor also ends here, and the caller then gets null
// instead of an exception.
PlugIn* PlugIn::Create(HostCallback host, void* hostContext, intptr_t word) {
    try {
        return new PlugIn(host, hostContext, word);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The order matters. The host callback is set before the first CallHost, the stream format is read
// before the tables that depend on it, and centres_ is filled before the band filters are designed
// from it.
PlugIn::PlugIn(HostCallback host, void* hostContext, intptr_t word) {
    QXEffectInit(this, &Ops(), host, hostContext, word);
    frameSize_ = CallHost(HOST_GET_STREAM_INFO, 0, 1);
    sampleRate_ = CallHost(HOST_GET_STREAM_INFO, 1, 1);
    // Kind 2 selects the 32-bit scale and any other answer the 16-bit one. The factor is fixed
    // here for the life of the object.
    inputScale_ = CallHost(HOST_GET_SAMPLE_KIND, 1, 0) == 2 ? kScaleInt32 : kScaleInt16;
    initialBandLevel_ = measured_ - offset_;
    displayFloor_ = measured_ - offset_;
    displayTop_ = measured_;
    weightingSpectrum_.assign(kWeightingFftSize, 0.0);
    history_.assign(kWeightingFftSize, 0.0);
    block_.assign(kWeightingFftSize, 0.0);
    for (int code = 0; code < kBandDivisionCount; ++code)
        centres_.push_back(BandCentres(code));
    RebuildForFftSize();
    BuildWeightingSpectrum(weighting_, sampleRate_, weightingFft_, weightingSpectrum_.data());
    CreateBandState();
    DesignBandFilters();
}

// Both threads have to be joined before the members go away: the check thread works on this
// object, and destroying a joinable std::thread terminates the process.
PlugIn::~PlugIn() {
    StopFilterCheck();
    FinishExport();
}

// ---- band filter bank ----

void PlugIn::CreateBandState() {
    // Sizes follow filterCode_, the last real division, and not bandDivision_, which may be None.
    // The filters start as pass-throughs and the smoothing memories at zero, so a call here loses
    // the running band readings.
    bandCount_ = BandCount(filterCode_);
    filters_ = std::vector<BandFilter>(bandCount_);
    for (auto& f : filters_)
        PassThroughTaps(f.taps);
    bank_.Resize(bandCount_);
    bandLevels_.assign(bandCount_, initialBandLevel_);
    bandStates_.assign(bandCount_, 0.0);
    bandEnergy_.assign(bandCount_, 0.0);
}

// Designs the taps for the current division and sample rate, loads them into the bank and starts a
// background check of the low bands. Sizes are not touched, so CreateBandState must have run for
// the same filterCode_.
void PlugIn::DesignBandFilters() {
    StopFilterCheck();
    {
        // A check that finished just before it was stopped may have left a result. Clearing it and
        // raising the generation keeps old band indexes from being applied to the new filters.
        std::lock_guard<std::mutex> guard(checkLock_);
        ++designGeneration_;
        checkFailed_.clear();
        checkReady_ = false;
    }
    const std::vector<double>& centres = centres_[filterCode_];
    std::vector<std::pair<int, std::vector<double>>> low;
    for (int i = 0; i < bandCount_; ++i) {
        BandFilter& f = filters_[i];
        DesignBand(centres[i], sampleRate_, filterCode_, f.taps);
        // If the bank refuses the taps, the band becomes a pass-through in both places, so
        // filters_ and bank_ stay in step.
        if (!bank_.SetTaps(i, f.taps)) {
            PassThroughTaps(f.taps);
            bank_.SetTaps(i, f.taps);
        }
        // The taps are copied, so the check thread does not read filters_ while the audio path may
        // be replacing entries.
        if (centres[i] < kCheckBandLimit)
            low.emplace_back(i, std::vector<double>(f.taps, f.taps + kBandTapCount));
    }
    // Without a displayed division, a low band or a usable rate there is nothing to test, and no
    // thread is started or counted.
    if (bandDivision_ == kBandDivisionNone || low.empty() || sampleRate_ <= 0)
        return;
    ++gChecksStarted;
    check_ = std::thread(&PlugIn::RunFilterCheck, this, designGeneration_, static_cast<double>(sampleRate_),
                         std::move(low));
}

FilterCheckCounts FilterChecksSoFar() {
    return {gChecksStarted.load(), gChecksEndedEarly.load()};
}

// Cancels and waits. The flag is lowered after the join, because the next check would otherwise
// stop at its first chunk. A result already published stays in place, which DesignBandFilters
// clears and the destructor ignores.
void PlugIn::StopFilterCheck() {
    if (!check_.joinable())
        return;
    checkCancel_ = true;
    check_.join();
    checkCancel_ = false;
}

// Filters ten seconds of a tone near half the sample rate through each low band; a band that
// lets more than -120 dB of it through is reported for a pass-through.
void PlugIn::RunFilterCheck(int generation, double fs,
                            std::vector<std::pair<int, std::vector<double>>> bands) {
    // The tone stays 100 Hz below half the rate and no higher than 21 kHz: 32000 Hz gives 15900,
    // while 48000 Hz gives 21000 rather than 23900.
    double ft = std::min(fs / 2.0 - 100.0, 21000.0);
    long long total = static_cast<long long>(10.0 * fs);
    std::vector<double> x(kCheckChunk);
    dsp::IirFilter test(4);
    std::vector<int> failed;
    for (const auto& [index, taps] : bands) {
        test.ResetState();
        // A band whose taps the test filter refuses is skipped and not listed as failed.
        if (!test.SetTaps(taps.data()))
            continue;
        double sum = 0.0;
        for (long long at = 0; at < total; at += kCheckChunk) {
            // A cancelled check leaves without publishing, so a partial list is not applied.
            if (checkCancel_) {
                ++gChecksEndedEarly;
                return;
            }
            int m = static_cast<int>(std::min<long long>(kCheckChunk, total - at));
            // The phase comes from the absolute position at + i, so the tone runs on without a
            // jump between chunks.
            for (int i = 0; i < m; ++i)
                x[i] = std::sin(2.0 * M_PI * ft * static_cast<double>(at + i) / fs);
            test.Filter(x.data(), m);
            // Only the last kWeightingBlock samples are summed, which gives the filter's start-up
            // response time to fade. At 48000 Hz the run is 480000 samples long, in eight chunks.
            for (int i = 0; i < m; ++i)
                if (at + i >= total - kWeightingBlock)
                    sum += x[i] * x[i];
        }
        // Twice the mean square is the squared peak of a sine, so a tone passed at amplitude 1
        // reads 0 dB and one at 1e-6 reads -120. The tiny addend avoids the logarithm of zero.
        double level = 20.0 * std::log10(std::sqrt(2.0 * sum / kWeightingBlock) + 1e-18);
        // Written as a negation so that NaN from an unstable filter counts as a failure too; a
        // plain > would let it pass.
        if (!(level <= kCheckLevelLimit))
            failed.push_back(index);
    }
    std::lock_guard<std::mutex> guard(checkLock_);
    // Drops a result that belongs to filters which have since been redesigned.
    if (generation != designGeneration_)
        return;
    // The list is stored before the flag is raised, since ApplyFilterCheck looks at the flag
    // first, without the lock.
    checkFailed_ = std::move(failed);
    checkReady_ = true;
}

// Moves a finished check's result into the live filters. It changes filters_ and bank_, so it is
// called where no block is being filtered: at the start of Process, in Start and after a wait.
void PlugIn::ApplyFilterCheck() {
    // This early test spares the audio path the lock on frames that have no result waiting.
    if (!checkReady_.load())
        return;
    std::lock_guard<std::mutex> guard(checkLock_);
    for (int index : checkFailed_) {
        if (index < 0 || index >= bandCount_)
            continue;
        BandFilter& f = filters_[index];
        // Both tap copies change together, and the band's stored state is reset because it was
        // built up by the old taps.
        PassThroughTaps(f.taps);
        bank_.SetTaps(index, f.taps);
        bank_.ResetState(index);
    }
    checkFailed_.clear();
    checkReady_ = false;
}

// Waits for the check to run to its end instead of cancelling it, then applies the outcome at
// once.
void PlugIn::FinishFilterCheck() {
    if (check_.joinable())
        check_.join();
    ApplyFilterCheck();
}

// Codes outside the range are ignored. A real division rebuilds the bank and tells the host the
// new pin size. None changes just bandDivision_, so the filters and the band count of the last
// real division remain.
void PlugIn::SetBandDivision(int code) {
    if (code < 0 || code > kBandDivisionNone)
        return;
    if (code != kBandDivisionNone) {
        StopFilterCheck();
        bandDivision_ = code;
        filterCode_ = code;
        CreateBandState();
        DesignBandFilters();
        // The host's record is fetched first so that fields other than the two counts go back as
        // they were.
        PinRecord r{};
        CallHost(HOST_GET_OUTPUT_PIN, 1, reinterpret_cast<intptr_t>(&r));
        r.count = r.capacity = bandCount_;
        CallHost(HOST_SET_OUTPUT_FORMAT, 1, reinterpret_cast<intptr_t>(&r));
    } else {
        bandDivision_ = code;
    }
    Changed(PARAM_BAND_DIVISION);
}

// ---- FFT settings and weighting ----

void PlugIn::RebuildForFftSize() {
    // Remakes everything whose length follows fftSize_, which must be set beforehand. A real
    // transform of n samples has n / 2 + 1 bins, so 4096 gives 2049. The smoothing memories
    // restart at zero.
    int n = fftSize_;
    fft_ = dsp::RealFft(OrderOf(n));
    fftBlock_.assign(n, 0.0);
    triangle_.assign(n, 0.0);
    BuildTriangleTable(n, triangle_.data());
    RebuildTukey();
    weightingTable_.assign(n / 2 + 1, 0.0);
    BuildWeightingTable(weighting_, sampleRate_, n, weightingTable_.data());
    magnitude_.assign(n / 2 + 1, 0.0);
    phase_.assign(n / 2 + 1, 0.0);
    magnitudeState_.assign(n / 2 + 1, 0.0);
    phaseState_.assign(n / 2 + 1, 0.0);
}

void PlugIn::RebuildTukey() {
    // The table starts as ones and is replaced when the window has a taper fraction above zero.
    // FftBlock reads it for codes 5 to 8.
    tukey_.assign(fftSize_, 1.0);
    if (double x = TukeyFraction(window_); x > 0.0)
        BuildTukeyTable(fftSize_, x, tukey_.data());
}

// One curve is kept in two forms: a table added to the FFT magnitudes in dB, and a spectrum
// multiplied into the band path's blocks. Both must be renewed together, or the two displays would
// follow different curves.
void PlugIn::RebuildWeighting() {
    BuildWeightingTable(weighting_, sampleRate_, fftSize_, weightingTable_.data());
    BuildWeightingSpectrum(weighting_, sampleRate_, weightingFft_, weightingSpectrum_.data());
}

void PlugIn::SetFftSize(int v) {
    if (v == fftSize_)
        return;
    // The request is mapped to a supported size after the comparison above, so an unsupported
    // value still causes a rebuild and a notice, even if it maps to the current size.
    fftSize_ = FftSizeFor(v);
    RebuildForFftSize();
    // Samples gathered for the old length are dropped. Going from 4096 to 1024 with 3000 collected
    // would otherwise make FftPath ask for 1024 - 3000 samples, a negative count.
    fftFill_ = 0;
    Changed(PARAM_FFT_SIZE);
    PinRecord r{};
    CallHost(HOST_GET_OUTPUT_PIN, 2, reinterpret_cast<intptr_t>(&r));
    r.count = r.capacity = fftSize_ / 2 + 1;
    CallHost(HOST_SET_OUTPUT_FORMAT, 2, reinterpret_cast<intptr_t>(&r));
    // Magnitude and phase have the same number of bins, so one record serves both pins.
    CallHost(HOST_SET_OUTPUT_FORMAT, 3, reinterpret_cast<intptr_t>(&r));
}

void PlugIn::SetWindow(int code) {
    if (code == window_)
        return;
    // The block being collected is kept. The window is applied when a block is complete, so a
    // change also covers samples that arrived before it.
    window_ = std::clamp(code, 0, kWindowMax);
    RebuildTukey();
    Changed(PARAM_WINDOW);
}

void PlugIn::SetWeighting(int code) {
    if (code == weighting_)
        return;
    weighting_ = std::clamp(code, 0, kWeightingMax);
    RebuildWeighting();
    Changed(PARAM_WEIGHTING);
}

void PlugIn::SetSampleRate(int32_t rate, int32_t streamerIdLow) {
    if (streamerIdLow != 1 || rate == sampleRate_)
        return;
    // Arrives on the streamer's thread without the node lock; Process must not see the tables
    // half rebuilt.
    CallHost(HOST_LOCK, 0, 0);
    // The rate is stored first because both rebuilds read it. DesignBandFilters joins the check
    // thread while the host lock is held, so that thread must not wait for this lock; it takes
    // checkLock_ alone.
    sampleRate_ = rate;
    RebuildWeighting();
    DesignBandFilters();
    CallHost(HOST_UNLOCK, 0, 0);
}

void PlugIn::SetFrameSize(int32_t frames, int32_t streamerIdLow) {
    if (streamerIdLow != 1 || frames == frameSize_)
        return;
    // Changes what GetPinInfo reports, not the conversion buffer, which Start sizes. Process
    // splits longer frames to fit.
    frameSize_ = frames;
    Changed(PARAM_PIN_TYPE);
}

// ---- parameters ----

void PlugIn::SetCalibration(uint8_t on) {
    calibrating_ = on;
    Changed(PARAM_CALIBRATION);
    if (on) {
        measured_ = 0.0;
    } else {
        std::fill(bandStates_.begin(), bandStates_.end(), 0.0);
        overallState_ = 0.0;
    }
    // The entered level can be edited during calibration alone, matching the enabled state given
    // in DeclareParameters.
    ParameterDeclaration d{};
    d.id = PARAM_DBSPL_LEVEL;
    d.enabled = on ? 1 : 0;
    CallHost(HOST_UPDATE_PARAMETER, PARAM_UPDATE_ENABLED, reinterpret_cast<intptr_t>(&d));
}

void PlugIn::SetPinType(const PinRecord* record) {
    // Formats that Process cannot convert and records with fewer than two samples are refused
    // without a message.
    if (!record || FormatOf(record->flags) == SampleFormat::None || record->count < 2)
        return;
    PinRecord r = *record;
    // The copy describes a format, so the caller's buffer pointer is removed. Input and output 0
    // get the same record because Process copies raw bytes from one to the other.
    r.buffer = nullptr;
    r.mustBeConnected = 1;
    CallHost(HOST_SET_INPUT_FORMAT, 0, reinterpret_cast<intptr_t>(&r));
    CallHost(HOST_SET_OUTPUT_FORMAT, 0, reinterpret_cast<intptr_t>(&r));
    Changed(PARAM_PIN_TYPE);
}

int32_t PlugIn::PinFormatChanged(int32_t direction, PinRecord* record) {
    if (direction == 0)
        SetPinType(record);
    return 0;
}

// Value points to raw bytes whose type depends on the id, and the caller must supply as many as
// the parameter was declared with. Null is ignored for every id, including the clipboard button,
// whose value is otherwise not read.
void PlugIn::SetParameter(int32_t id, const void* value) {
    if (!value)
        return;
    // Copying through memcpy avoids assuming that the host's pointer is aligned for the type.
    auto word = [&] {
        int32_t v;
        std::memcpy(&v, value, 4);
        return v;
    };
    auto real = [&] {
        double v;
        std::memcpy(&v, value, 8);
        return v;
    };
    auto byte = [&] { return *static_cast<const uint8_t*>(value); };
    switch (id) {
    case PARAM_DBSPL_LEVEL: {
        double v = real();
        if (!std::isfinite(v))
            return;
        if (v != enteredSpl_) {
            enteredSpl_ = std::clamp(v, 0.0, 200.0);
            // The offset turns dBFS into dB SPL: entering 94 while -20 is measured gives 114,
            // which Db and FftBlock then add. It is worked out when the entry changes, not when
            // the measured level moves.
            offset_ = enteredSpl_ - measured_;
            Changed(PARAM_DBSPL_LEVEL);
        }
        Changed(PARAM_DISPLAY_TOP);
        Changed(PARAM_DISPLAY_FLOOR);
        break;
    }
    case PARAM_CALIBRATION:
        SetCalibration(byte());
        break;
    case PARAM_COPY_TO_CLIPBOARD:
        StartExport();
        break;
    case PARAM_PHASE_UNWRAP:
        unwrap_ = byte();
        Changed(PARAM_PHASE_UNWRAP);
        break;
    case PARAM_WINDOW:
        SetWindow(word());
        break;
    case PARAM_FFT_SIZE:
        SetFftSize(word());
        break;
    case PARAM_BAND_DIVISION:
        SetBandDivision(word());
        break;
    case PARAM_WEIGHTING:
        SetWeighting(word());
        break;
    case PARAM_SMOOTHING: {
        double v = real();
        // A NaN let in here would enter the recursive averages and stay there, as the clamp below
        // does not remove it.
        if (!std::isfinite(v) || v == smoothing_)
            return;
        smoothing_ = std::clamp(v, 0.0, 1.0);
        Changed(PARAM_SMOOTHING);
        break;
    }
    case PARAM_PIN_TYPE:
        SetPinType(static_cast<const PinRecord*>(value));
        break;
    case PARAM_SPL_DISPLAY:
        // Only the byte value 1 switches the SPL display on. The two display limits are announced
        // as well.
        splDisplay_ = byte() == 1 ? 1 : 0;
        Changed(PARAM_SPL_DISPLAY);
        Changed(PARAM_DISPLAY_TOP);
        Changed(PARAM_DISPLAY_FLOOR);
        break;
    default:
        break;
    }
}

// Writes the value in its own size without a check of the buffer, so the caller must provide the
// room. Null and ids without a case return 0, as do ids such as the clipboard button that have
// nothing to read.
int32_t PlugIn::GetParameter(int32_t id, void* buffer) {
    if (!buffer)
        return 0;
    auto put = [&](const auto& v) { std::memcpy(buffer, &v, sizeof v); };
    auto text = [&](const char* t) { std::memcpy(buffer, t, std::strlen(t) + 1); };
    switch (id) {
    case PARAM_DBSPL_LEVEL:
        put(enteredSpl_);
        break;
    case PARAM_DBFS_LEVEL:
        put(measured_);
        break;
    case PARAM_CALIBRATION:
        put(calibrating_);
        break;
    case PARAM_CALIBRATION_LABEL:
        text("--- CALIBRATION ---");
        break;
    case PARAM_PHASE_UNWRAP:
        put(unwrap_);
        break;
    case PARAM_WINDOW:
        put(static_cast<int32_t>(window_));
        break;
    case PARAM_FFT_SIZE:
        put(static_cast<int32_t>(fftSize_));
        break;
    case PARAM_FFT_LABEL:
        text("--- FFT CONTROL ---");
        break;
    case PARAM_BAND_DIVISION:
        put(static_cast<int32_t>(bandDivision_));
        break;
    case PARAM_RTA_LABEL:
        text("--- RTA CONTROL ---");
        break;
    case PARAM_WEIGHTING:
        put(static_cast<int32_t>(weighting_));
        break;
    case PARAM_SMOOTHING:
        put(smoothing_);
        break;
    case PARAM_PIN_TYPE:
        CallHost(HOST_GET_INPUT_PIN, 0, reinterpret_cast<intptr_t>(buffer));
        break;
    case PARAM_SPL_DISPLAY:
        put(static_cast<uint32_t>(splDisplay_ ? 1 : 0));
        break;
    case PARAM_BAND_LEVELS:
        // The size varies with the division: the buffer needs eight bytes for each of the current
        // bands.
        std::memcpy(buffer, bandLevels_.data(), bandLevels_.size() * sizeof(double));
        break;
    case PARAM_OVERALL_LEVEL:
        put(overall_);
        break;
    default:
        return 0;
    }
    return 1;
}

// Fills in the flags, the connection rule and the sizes, and leaves other fields alone. The result
// is 0 for the input, 1 for an output and -1 for a pin that does not exist or a null record.
int32_t PlugIn::GetPinInfo(int32_t index, int32_t direction, PinRecord* r) {
    if (!r)
        return -1;
    if (direction == 0) {
        r->flags = PIN_FMT_AUDIO;
        r->mustBeConnected = 1;
        r->count = r->capacity = frameSize_;
        return 0;
    }
    if (direction != 1 || index < 0 || index > 3)
        return -1;
    r->mustBeConnected = 0;
    if (index == 0) {
        r->flags = PIN_FMT_AUDIO;
        r->count = r->capacity = frameSize_;
    } else {
        r->flags = PIN_FMT_COUNTED | PIN_FMT_DOUBLE;
        // Output 1 carries one double per band, outputs 2 and 3 one per FFT bin. The setters that
        // alter these numbers must also tell the host.
        r->count = r->capacity = index == 1 ? bandCount_ : fftSize_ / 2 + 1;
    }
    return 1;
}

// Answers a step request for a numeric parameter. The double behind second holds the direction on
// entry and the proposed value on return: a positive number with smoothing at 0.5 yields 0.55. The
// step itself is not stored here, and a direction of zero returns the current value.
int32_t PlugIn::OnEvent(int32_t kind, int32_t code, intptr_t first, intptr_t second) {
    if (kind != 2 || code != 1 || !second)
        return 0;
    double* current;
    double step;
    switch (first) {
    case PARAM_DISPLAY_FLOOR:
        current = &displayFloor_, step = 1.0;
        break;
    case PARAM_DISPLAY_TOP:
        current = &displayTop_, step = 1.0;
        break;
    case PARAM_SMOOTHING:
        current = &smoothing_, step = 0.05;
        break;
    default:
        return 0;
    }
    // Repeated steps of 0.05 do not cancel exactly in binary, so a tiny remainder is snapped to a
    // true zero.
    if (std::fabs(*current) < 1e-6)
        *current = 0.0;
    auto* direction = reinterpret_cast<double*>(second);
    *direction = *direction > 0.0 ? *current + step : *direction < 0.0 ? *current - step : *current;
    return 1;
}

void PlugIn::DeclareParameters() {
    // The record is a local of the call, and most blocks passed to it are locals of the method, so
    // they stay valid until DeclareParameters returns and no longer.
    auto declare = [&](int32_t flagWord, const char* name, uint8_t enabled, int32_t type, int32_t size,
                       int32_t id, QXBlockHeader* block) {
        ParameterDeclaration d{};
        std::snprintf(d.name, sizeof d.name, "%s", name);
        d.enabled = enabled;
        d.type = type;
        d.size = size;
        d.id = id;
        d.block = block;
        CallHost(HOST_DECLARE_PARAMETER, flagWord, reinterpret_cast<intptr_t>(&d));
    };
    auto range = [](double maximum, double minimum) {
        QXRangeBlock b{};
        b.header = {PARAM_BLOCK_RANGE, sizeof(QXRangeBlock)};
        b.flag = 1;
        b.maximum = maximum;
        b.minimum = minimum;
        return b;
    };
    QXSwitchBlock onOff{};
    onOff.header = {PARAM_BLOCK_SWITCH, sizeof(QXSwitchBlock)};
    CopyText(onOff.onText, sizeof onOff.onText, "ON");
    CopyText(onOff.offText, sizeof onOff.offText, "OFF");
    QXButtonBlock button{};
    button.header = {PARAM_BLOCK_BUTTON, sizeof(QXButtonBlock)};
    CopyText(button.text, sizeof button.text, "Copy Value to Clipboard");

    // Keeps the option list and the block that points into it together. A copied Choice would
    // still point at the original's options, so these objects are built in place and not copied.
    // The value pointers lead to member arrays, which last as long as the plug-in.
    struct Choice {
        std::vector<QXOption> options;
        QXChoiceBlock block{};
        Choice(const char* const* texts, uint32_t* values, uint32_t count) : options(count) {
            for (uint32_t i = 0; i < count; ++i) {
                CopyText(options[i].text, sizeof options[i].text, texts[i]);
                options[i].value = &values[i];
            }
            block.header = {PARAM_BLOCK_CHOICE, sizeof(QXChoiceBlock)};
            block.count = count;
            block.options = options.data();
        }
    };
    // Texts and values are paired by position, so the order here must match windowValues_. The
    // same holds for the three lists below, and the counts given to Choice must equal the list
    // lengths.
    static const char* const kWindows[] = {"Tukey 90%", "Tukey 75%", "Tukey 50%", "Tukey 25%",  "Triangle",
                                           "Hann",      "Hamming",   "Blackman",  "Rectangular"};
    static const char* const kSizes[] = {"32768", "16384", "8192", "4096", "2048",
                                         "1024",  "512",   "256",  "128"};
    static const char* const kBands[] = {"Quarter-Tones (1/24 Octave)",
                                         "Half-Tones (1/12 Octave)",
                                         "Full-Tones (1/6 Octave)",
                                         "Thirds (1/3 Octave)",
                                         "Octave (1/1)",
                                         "None"};
    static const char* const kWeightings[] = {"dB(C)", "dB(B)", "dB(A)", "Flat"};
    Choice windows(kWindows, windowValues_, 9), sizes(kSizes, fftSizeValues_, 9),
        bands(kBands, bandValues_, 6), weightings(kWeightings, weightingValues_, 4);
    QXRangeBlock splRange = range(200.0, 0.0), smoothingRange = range(1.0, 0.0);

    declare(1, "dBSPL Level", calibrating_ ? 1 : 0, PARAM_TYPE_DOUBLE, 8, PARAM_DBSPL_LEVEL,
            &splRange.header);
    declare(0, "dBFS Level", 0, PARAM_TYPE_DOUBLE, 8, PARAM_DBFS_LEVEL, nullptr);
    declare(1, "Calibration", 1, PARAM_TYPE_SWITCH, 1, PARAM_CALIBRATION, &onOff.header);
    declare(0, "", 0, PARAM_TYPE_TEXT, 1024, PARAM_CALIBRATION_LABEL, nullptr);
    declare(0, "Copy to Clipboard", 1, PARAM_TYPE_SWITCH, 1, PARAM_COPY_TO_CLIPBOARD, &button.header);
    declare(1, "Phase Unwrap", 1, PARAM_TYPE_SWITCH, 1, PARAM_PHASE_UNWRAP, &onOff.header);
    declare(1, "Window", 1, PARAM_TYPE_I32, 4, PARAM_WINDOW, &windows.block.header);
    declare(1, "FFT size", 1, PARAM_TYPE_I32, 4, PARAM_FFT_SIZE, &sizes.block.header);
    declare(0, "", 0, PARAM_TYPE_TEXT, 1024, PARAM_FFT_LABEL, nullptr);
    declare(1, "Band Division", 1, PARAM_TYPE_I32, 4, PARAM_BAND_DIVISION, &bands.block.header);
    declare(0, "", 0, PARAM_TYPE_TEXT, 1024, PARAM_RTA_LABEL, nullptr);
    declare(1, "Weighting Curve", 1, PARAM_TYPE_I32, 4, PARAM_WEIGHTING, &weightings.block.header);
    declare(1, "Smoothing", 1, PARAM_TYPE_DOUBLE, 8, PARAM_SMOOTHING, &smoothingRange.header);
    // The value is the host's pin record, which is wider than 60 bytes in this build.
    declare(0, "Pin Type", 1, PARAM_TYPE_PIN, sizeof(PinRecord), PARAM_PIN_TYPE, nullptr);
}

// ---- clipboard export ----

ExportSnapshot PlugIn::Snapshot() const {
    // The centres follow filterCode_, so they match bandLevels_ in length even when the division
    // is None; BuildExportText then leaves the band table out.
    ExportSnapshot s;
    s.bandDivision = bandDivision_;
    s.centres = centres_[filterCode_];
    s.levels = bandLevels_;
    s.fftSize = fftSize_;
    s.sampleRate = sampleRate_;
    s.magnitude = magnitude_;
    return s;
}

// The values are copied here, between frames, so the thread formats a consistent snapshot.
void PlugIn::StartExport() {
    // An earlier export is waited for first, because assigning to a std::thread that is still
    // joinable terminates the process.
    FinishExport();
    ExportSnapshot snapshot = Snapshot();
    // The thread owns its snapshot and captures no pointer to this object, so later frames cannot
    // change the text.
    export_ = std::thread([s = std::move(snapshot)] { plat::SetClipboardText(BuildExportText(s)); });
}

void PlugIn::FinishExport() {
    if (export_.joinable())
        export_.join();
}

// ---- processing ----

void PlugIn::Start() {
    // A waiting check result is applied before the states are cleared, so the run begins with the
    // final filters.
    ApplyFilterCheck();
    bandFill_ = 0;
    fftFill_ = 0;
    std::fill(bandLevels_.begin(), bandLevels_.end(), initialBandLevel_);
    bank_.ResetState();
    PinRecord r{};
    CallHost(HOST_GET_INPUT_PIN, 0, reinterpret_cast<intptr_t>(&r));
    // Sized from the host's current input format, with at least one element. Process takes an
    // empty buffer to mean that it is stopped, and its piece loop needs a step above zero.
    convert_.assign(static_cast<size_t>(std::max(r.count, 1)), 0.0);
    std::fill(history_.begin(), history_.end(), 0.0);
    std::fill(block_.begin(), block_.end(), 0.0);
    std::fill(bandStates_.begin(), bandStates_.end(), 0.0);
    overall_ = 0.0;
    overallState_ = 0.0;
}

void PlugIn::Stop() {
    // Swapping with a temporary frees the memory, which clear() need not do. With the buffer
    // empty, Process still passes audio on but measures nothing.
    std::vector<double>().swap(convert_);
}

// Amplitude 1 gives 0 dB and 0 gives -360, not minus infinity. With the SPL display on and an
// offset of 114, these become 114 and -246.
double PlugIn::Db(double linear) const {
    return 20.0 * std::log10(linear + 1e-18) + (splDisplay_ ? offset_ : 0.0);
}

// Outputs 1 to 3 are optional, so a missing pin or buffer is skipped. The copy is cut to the pin's
// capacity, with a negative one taken as zero.
void PlugIn::CopyOut(PinRecord* pin, const double* values, int n) {
    if (!pin || !pin->buffer)
        return;
    std::memcpy(pin->buffer, values,
                static_cast<size_t>(std::min(n, std::max(pin->capacity, 0))) * sizeof(double));
}

int32_t PlugIn::Process(PinRecord** inputs, PinRecord** outputs) {
    if (!inputs || !outputs || !inputs[0] || !outputs[0])
        return 1;
    ApplyFilterCheck();
    const PinRecord* in = inputs[0];
    SampleFormat format = FormatOf(in->flags);
    int n = in->buffer ? std::max(in->count, 0) : 0;
    PinRecord* out = outputs[0];
    // The audio is passed on as raw bytes before any measuring, so scaling and windowing cannot
    // alter the output.
    if (out->buffer && format != SampleFormat::None)
        std::memcpy(out->buffer, in->buffer,
                    static_cast<size_t>(std::min(n, std::max(out->capacity, 0))) * BytesOf(format));
    if (format == SampleFormat::None || convert_.empty())
        return 1;

    // A frame longer than the buffer made at Start is converted and measured in pieces.
    const int room = static_cast<int>(convert_.size());
    const size_t bytes = BytesOf(format);
    const auto* src = static_cast<const uint8_t*>(in->buffer);
    if (calibrating_) {
        // An empty frame would make the mean below divide by zero.
        if (n == 0)
            return 1;
        double sum = 0.0;
        for (int at = 0; at < n; at += room) {
            int m = std::min(room, n - at);
            Convert(format, src + at * bytes, convert_.data(), m);
            dsp::Scale(convert_.data(), m, inputScale_);
            sum += SumOfSquares(convert_.data(), m);
        }
        // The mean covers the whole frame, not its pieces. A sine of amplitude 1 has a mean square
        // of 0.5 and so reads 0 dB.
        double level = 10.0 * std::log10(2.0 * sum / n + 1e-18);
        // Smoothing is done in dB here: at 0.9, a reading of 0 and a new level of -20 give -2.
        measured_ = smoothing_ * measured_ + (1.0 - smoothing_) * level;
        Changed(PARAM_DBFS_LEVEL);
        // The band and FFT paths do not run during calibration, so their outputs show the
        // unmeasured marker in place of old values.
        std::fill(bandLevels_.begin(), bandLevels_.end(), kUnmeasured);
        std::fill(magnitude_.begin(), magnitude_.end(), kUnmeasured);
        std::fill(phase_.begin(), phase_.end(), 0.0);
        CopyOut(outputs[1], bandLevels_.data(), bandCount_);
        CopyOut(outputs[2], magnitude_.data(), static_cast<int>(magnitude_.size()));
        CopyOut(outputs[3], phase_.data(), static_cast<int>(phase_.size()));
        return 1;
    }
    for (int at = 0; at < n; at += room) {
        int m = std::min(room, n - at);
        // Samples go to both paths unscaled, since BandBlock and FftBlock each apply inputScale_.
        // Scaling here as well would apply it twice.
        Convert(format, src + at * bytes, convert_.data(), m);
        BandPath(convert_.data(), m, outputs);
        FftPath(convert_.data(), m, outputs);
    }
    return 1;
}

// Gathers samples of arbitrary frame lengths in the upper half of history_. With a half of 4096
// and frames of 1000, the fifth frame supplies the missing 96, runs BandBlock and leaves 904 for
// the next block.
void PlugIn::BandPath(const double* x, int n, PinRecord** outputs) {
    constexpr int half = kWeightingBlock;
    for (int at = 0; at < n;) {
        int take = std::min(half - bandFill_, n - at);
        std::memcpy(history_.data() + half + bandFill_, x + at, static_cast<size_t>(take) * sizeof(double));
        at += take;
        bandFill_ += take;
        if (bandFill_ == half) {
            bandFill_ = 0;
            BandBlock(outputs);
        }
    }
}

// One overlap-save block: the weighted signal of the newest 4096 samples, its overall level
// and the band levels.
void PlugIn::BandBlock(PinRecord** outputs) {
    constexpr int half = kWeightingBlock;
    // The transform works in place, so it gets a copy. The newest half then moves down to serve as
    // the preceding samples of the next block, before BandPath overwrites the upper half.
    dsp::Copy(history_.data(), block_.data(), kWeightingFftSize);
    dsp::Copy(history_.data() + half, history_.data(), half);
    weightingFft_.Forward(block_.data(), block_.data());
    dsp::MultiplyPacked(weightingSpectrum_.data(), block_.data(), kWeightingFftSize);
    weightingFft_.Inverse(block_.data(), block_.data());
    // Multiplying spectra convolves in a circle, which mixes wrapped samples into the first half.
    // The second half holds the usable output.
    double* y = block_.data() + half;
    dsp::Scale(y, half, inputScale_);

    const double s = smoothing_;
    // Gives the peak amplitude of a sine: amplitude 0.5 has a mean square of 0.125, and the root
    // of 0.25 is 0.5.
    double a = std::sqrt(2.0 * SumOfSquares(y, half) / half);
    // The band path smooths linear amplitudes and converts to dB afterwards. A factor of 0 follows
    // the block at once, and 1 holds the old value.
    overallState_ = (1.0 - s) * a + s * overallState_;
    overall_ = Db(overallState_);
    // The overall level is already updated at this point, so it keeps working without a division.
    // The pin is marked directly and bandLevels_ keeps its last values.
    if (bandDivision_ == kBandDivisionNone) {
        if (PinRecord* pin = outputs[1]; pin && pin->buffer) {
            auto* dst = static_cast<double*>(pin->buffer);
            std::fill(dst, dst + std::min(bandCount_, std::max(pin->capacity, 0)), kUnmeasured);
        }
        return;
    }
    const std::vector<double>& centres = centres_[filterCode_];
    const double nyquist = sampleRate_ / 2.0;
    double lo, hi;
    dsp::MinMax(y, half, &lo, &hi);
    if (lo == 0.0 && hi == 0.0) {
        // Silence decays the readings instead of dropping them to the floor at once.
        for (int i = 0; i < bandCount_; ++i) {
            if (!(nyquist > centres[i])) {
                bandLevels_[i] = kUnmeasured;
                continue;
            }
            // A factor of 0.2 lowers a reading by about 14 dB per silent block, whatever the
            // smoothing. The overall state has already been smoothed towards zero above, so it
            // falls further.
            bandStates_[i] *= 0.2;
            bandLevels_[i] = Db(bandStates_[i]);
        }
        overallState_ *= 0.2;
        overall_ = Db(overallState_);
    } else {
        // The centres rise, so the measured bands are the ones before the first centre at or
        // above half the rate; the others' filters are left alone.
        int measured = 0;
        while (measured < bandCount_ && nyquist > centres[measured])
            ++measured;
        // Leaves one energy sum per measured band in bandEnergy_, taken over the same half block;
        // the division by half below relies on that.
        bank_.Filter(y, half, measured, bandEnergy_.data());
        for (int i = 0; i < bandCount_; ++i) {
            if (i >= measured) {
                bandLevels_[i] = kUnmeasured;
                continue;
            }
            double ab = std::sqrt(2.0 * bandEnergy_[i] / half);
            bandStates_[i] = (1.0 - s) * ab + s * bandStates_[i];
            bandLevels_[i] = Db(bandStates_[i]);
        }
    }
    CopyOut(outputs[1], bandLevels_.data(), bandCount_);
}

// Fills consecutive blocks of fftSize_ samples without overlap. The count is reset before
// FftBlock, which may overwrite the block because the next samples refill it from the start.
void PlugIn::FftPath(const double* x, int n, PinRecord** outputs) {
    for (int at = 0; at < n;) {
        int take = std::min(fftSize_ - fftFill_, n - at);
        std::memcpy(fftBlock_.data() + fftFill_, x + at, static_cast<size_t>(take) * sizeof(double));
        at += take;
        fftFill_ += take;
        if (fftFill_ == fftSize_) {
            fftFill_ = 0;
            FftBlock(outputs);
        }
    }
}

void PlugIn::FftBlock(PinRecord** outputs) {
    const int n = fftSize_;
    const int bins = n / 2 + 1;
    double* b = fftBlock_.data();
    dsp::Scale(b, n, inputScale_);
    // Hann, Hamming and Blackman are computed by the library, while the triangle and the Tukey
    // shapes use tables made for the current size. Code 0 leaves the block as it is.
    switch (window_) {
    case 1:
        dsp::ApplyHannWindow(b, n);
        break;
    case 2:
        dsp::ApplyHammingWindow(b, n);
        break;
    case 3:
        dsp::ApplyBlackmanWindow(b, n);
        break;
    case 4:
        dsp::Multiply(triangle_.data(), b, n);
        break;
    case 5:
    case 6:
    case 7:
    case 8:
        dsp::Multiply(tukey_.data(), b, n);
        break;
    default:
        break;
    }
    // The factor belongs to the selected window. The transform is linear, so scaling the samples
    // here has the same effect as scaling its bins.
    dsp::Scale(b, n, WindowFactor(window_));
    fft_.Forward(b, b);
    MagnitudePhase(b, n, unwrap_ != 0, magnitude_.data(), phase_.data());
    // The magnitudes are in dB by now, so the SPL offset and the weighting curve are added rather
    // than multiplied.
    if (splDisplay_)
        dsp::AddConstant(magnitude_.data(), bins, offset_);
    if (weighting_ != kWeightingFlat)
        dsp::Add(weightingTable_.data(), magnitude_.data(), bins);
    // Unlike the bands, magnitudes are smoothed in dB, with offset and weighting included, so
    // changes to those fade in. After a size change the memory is 0: at 0.5, a steady -60 reads
    // -30, then -45. Phase is smoothed in the same way.
    const double s = smoothing_;
    for (int k = 0; k < bins; ++k) {
        magnitude_[k] = (1.0 - s) * magnitude_[k] + s * magnitudeState_[k];
        magnitudeState_[k] = magnitude_[k];
        phase_[k] = (1.0 - s) * phase_[k] + s * phaseState_[k];
        phaseState_[k] = phase_[k];
    }
    CopyOut(outputs[2], magnitude_.data(), bins);
    CopyOut(outputs[3], phase_.data(), bins);
}

} // namespace analyzer
