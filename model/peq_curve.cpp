/*
 * Keeps a set of equaliser bands, one biquad section per band, and the frequency response they
 * give together. An edit clamps its values, redesigns that band's section at once and marks the
 * response out of date. The response is computed only when a getter or a relative edit needs it,
 * by sending an impulse through the sections and transforming it. That one pass yields the
 * logarithmic grid, the linear bins, the FIR taps and the level of the curve at each enabled band.
 * Since getters are const but fill these buffers, a mutex guards the computation.
 */
#include "model/peq_curve.h"

#include "model/eq_design.h"
#include "model/spectrum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

static_assert(std::endian::native == std::endian::little,
              "the stored form is little-endian and written as raw bytes");

namespace {

constexpr double kRate = kUnitSampleRate;
constexpr double kFixedLastBandFrequency = 18500.0;
// Records older than this start straight with the values of five bands; later ones store their
// band count first.
constexpr unsigned int kFirstVersionWithCount = 214;
constexpr int kBandsWithoutCount = 5;

// The FFT order is derived from this length, so it must be a power of two: 512 is kept, while 1000
// or 2 becomes 1024.
int ValidDisplayLength(int length) {
    return (length >= 4 && length <= PeqCurve::kFftLength &&
            std::has_single_bit(static_cast<unsigned>(length)))
               ? length
               : 1024;
}

// Clamp that also maps NaN to the lower limit, so file values cannot poison a band.
double ClampValue(double value, double low, double high) {
    // Written as a negated test because comparisons with NaN are false: value < low would let NaN
    // through.
    if (!(value >= low))
        return low;
    if (!(value <= high))
        return high;
    return value;
}

// For these kinds only band 0 can be enabled; the constructor, SetBandEnabled and ReadBands each
// enforce it.
bool RestrictsUpperBands(int kind) {
    return kind == 3 || kind == 8;
}

template <typename T> bool ReadValues(std::FILE* file, T* values, size_t count) {
    return count == 0 || std::fread(values, sizeof(T), count, file) == count;
}

template <typename T> bool WriteValues(std::FILE* file, const T* values, size_t count) {
    return count == 0 || std::fwrite(values, sizeof(T), count, file) == count;
}

} // namespace

// Counts and frequencies are raised to minimums here, so the logarithms and the step divisions
// below stay finite.
PeqCurve::PeqCurve(int bandCount, int displayLength, int gridPointCount, double gridLow, double gridHigh,
                   int kind, int lastBandFixed)
    : bandCount_(std::max(bandCount, 1)), gridPointCount_(std::max(gridPointCount, 2)),
      displayLength_(ValidDisplayLength(displayLength)), phaseMode_(kind == 5 || kind == 6 ? 1 : 0),
      lastBandFixed_(lastBandFixed), kind_(kind),
      defaultBandType_(RestrictsUpperBands(kind) ? kEqBell : kind), gridLow_(std::max(gridLow, 1.0)),
      gridHigh_(std::max(gridHigh, 1.0)),
      displayFft_(dsp::RealFft::OrderOfLength(ValidDisplayLength(displayLength))),
      fft_(dsp::RealFft::OrderOfLength(kFftLength)) {
    logGridLow_ = std::log10(gridLow_);
    logGridHigh_ = std::log10(gridHigh_);
    bandLow_ = gridLow_;
    bandHigh_ = gridHigh_;
    logBandLow_ = logGridLow_;
    logBandHigh_ = logGridHigh_;
    gridStep_ = (logGridHigh_ - logGridLow_) / (gridPointCount_ - 1);
    // Bands start one step above the low end. With a grid from 10 to 10000 Hz (logs 1 to 4) and 4
    // bands the step is 3 / 6 = 0.5, which puts them at logs 1.5, 2.0, 2.5 and 3.0.
    bandStep_ = (logGridHigh_ - logGridLow_) / (bandCount_ + 2);
    binWidth_ = kRate / displayLength_;

    bands_.resize(static_cast<size_t>(bandCount_));
    const int last = bandCount_ - 1;
    for (int i = 0; i < bandCount_; ++i) {
        PeqBand& band = bands_[static_cast<size_t>(i)];
        band.enabled = 1;
        band.gain = 0.0;
        double x = (i + 1) * bandStep_ + logGridLow_;
        // Rounds to the nearest grid point, so the level read for the band is the curve's value at
        // the band itself.
        const double k = std::floor((x - logGridLow_) / gridStep_ + 0.5);
        x = k * gridStep_ + logGridLow_;
        // A fixed last band starts disabled and is set directly, without snapping to the grid.
        if (lastBandFixed_ && i == last) {
            band.enabled = 0;
            x = std::log10(kFixedLastBandFrequency);
        }
        band.log10Frequency = x;
        band.frequency = static_cast<float>(std::pow(10.0, x));
        band.q = bandCount_ > 5 ? 5.0 : 1.0;
        if (phaseMode_) {
            band.type = defaultBandType_;
        } else if (i == 0) {
            band.type = kind_;
        } else if (i == last) {
            band.type = kEqHighShelfMovedDown;
        } else {
            band.type = defaultBandType_;
        }
        if (RestrictsUpperBands(kind_) && i > 0)
            band.enabled = 0;
    }

    levels_.assign(static_cast<size_t>(bandCount_), 0.0);
    coefficients_.resize(static_cast<size_t>(bandCount_));
    for (BiquadSection& s : coefficients_)
        SetIdentitySection(&s);
}

PeqCurve::~PeqCurve() = default;

// Changing the range lays all bands out again and loses their gains, frequencies and Qs, so it
// belongs before any band is placed.
void PeqCurve::SetFrequencyRange(double low, double high) {
    bandLow_ = std::max(low, 1.0);
    bandHigh_ = std::max(high, 1.0);
    logBandLow_ = std::log10(bandLow_);
    logBandHigh_ = std::log10(bandHigh_);
    ResetBands();
}

// Bands already set keep their gains; the new limits apply from the next placement on.
void PeqCurve::SetGainLimits(double minimum, double maximum) {
    gainMin_ = minimum;
    gainMax_ = maximum;
}

void PeqCurve::SetQLimits(double minimum, double maximum) {
    qMin_ = minimum;
    qMax_ = maximum;
}

// Restores flat gains, default Qs and an even spacing over the band range, but leaves types and
// enabled flags as they are.
void PeqCurve::ResetBands() {
    // With a low end under 50 Hz the first band sits one step above it, otherwise right on it. For
    // 100 to 10000 Hz and 3 bands the step is 2 / 4 = 0.5 and the bands land on logs 2.0, 2.5 and
    // 3.0. The grid step changes along with this, so the grid frequencies have to be worked out
    // again.
    const int s = bandLow_ < 50.0 ? 1 : 0;
    gridStep_ = (logGridHigh_ - logGridLow_) / (gridPointCount_ - s);
    bandStep_ = (logBandHigh_ - logBandLow_) / (bandCount_ + 1 + s);
    binWidth_ = kRate / displayLength_;
    const int last = bandCount_ - 1;
    std::fill(levels_.begin(), levels_.end(), 0.0);
    for (int i = 0; i < bandCount_; ++i) {
        PeqBand& band = bands_[static_cast<size_t>(i)];
        band.gain = 0.0;
        double x = (i + s) * bandStep_ + logBandLow_;
        // Rounds up to a grid point, unlike the constructor, which takes the nearest.
        const double k = std::ceil((x - logGridLow_) / gridStep_);
        x = k * gridStep_ + logGridLow_;
        if (lastBandFixed_ && i == last)
            x = std::log10(kFixedLastBandFrequency);
        band.log10Frequency = x;
        band.frequency = static_cast<float>(std::pow(10.0, x));
        band.q = bandCount_ <= 5 ? 1.0 : 5.0;
    }
    for (BiquadSection& c : coefficients_)
        SetIdentitySection(&c);
    Invalidate();
}

// Expects a valid index; the callers check it. Anything needed from the old response must be read
// before this call.
void PeqCurve::RedesignBand(int index) {
    Invalidate();
    const PeqBand& band = bands_[static_cast<size_t>(index)];
    BiquadSection& section = coefficients_[static_cast<size_t>(index)];
    // An identity section lets the response run through all the sections without asking which
    // bands are enabled.
    if (!band.enabled) {
        SetIdentitySection(&section);
        return;
    }
    // In phase mode the gain field carries the phase.
    DesignEqSection(band.type, band.frequency, band.gain, band.q, band.gain, 0.0, &section, kRate);
}

// Falls back to band 0, which therefore limits the order even when it is disabled. The search
// upwards treats the last band likewise.
int PeqCurve::NearestEnabledBelow(int index) const {
    for (int j = index - 1; j >= 0; --j) {
        if (bands_[static_cast<size_t>(j)].enabled)
            return j;
    }
    return 0;
}

int PeqCurve::NearestEnabledAbove(int index) const {
    for (int j = index + 1; j < bandCount_; ++j) {
        if (bands_[static_cast<size_t>(j)].enabled)
            return j;
    }
    return bandCount_ - 1;
}

void PeqCurve::PlaceBand(int index, double frequency, double gain, int absolute, int keepOrder) {
    // A relative edit asks for a level of the curve at the band, as it stands before the edit.
    if (!absolute)
        EnsureResponse();
    PeqBand& band = bands_[static_cast<size_t>(index)];
    double x = std::log10(ClampValue(frequency, bandLow_, bandHigh_));
    if (keepOrder) {
        if (index > 0) {
            const double below = bands_[static_cast<size_t>(NearestEnabledBelow(index))].log10Frequency;
            // Moves the band one grid step past its neighbour: with the one below at log 2.00 and
            // a step of 0.01, a request for 1.98 becomes 2.01. The upper neighbour is checked
            // second, so it decides when there is no room for both.
            if (x <= below)
                x = below + gridStep_;
        }
        if (index < bandCount_ - 1) {
            const double above = bands_[static_cast<size_t>(NearestEnabledAbove(index))].log10Frequency;
            if (above <= x)
                x = above - gridStep_;
        }
    }
    band.log10Frequency = x;
    band.frequency = std::pow(10.0, x);
    // The level includes what the other bands add. With a gain of 3, a level of 5 and a wanted
    // level of 6, the gain rises by 1 to 4.
    const double wanted = absolute ? gain : band.gain + (gain - levels_[static_cast<size_t>(index)]);
    band.gain = ClampValue(wanted, gainMin_, gainMax_);
    RedesignBand(index);
}

void PeqCurve::SetBandFrequencyGain(int index, double frequency, double gain, int absolute, int keepOrder) {
    if (!ValidIndex(index))
        return;
    PlaceBand(index, frequency, gain, absolute, keepOrder);
}

void PeqCurve::AdjustBandQ(int index, double delta) {
    if (!ValidIndex(index))
        return;
    PeqBand& band = bands_[static_cast<size_t>(index)];
    band.q = ClampValue(band.q + delta, qMin_, qMax_);
    RedesignBand(index);
}

void PeqCurve::SetBandType(int index, int type) {
    if (!ValidIndex(index))
        return;
    bands_[static_cast<size_t>(index)].type = type;
    RedesignBand(index);
}

void PeqCurve::SetBandEnabled(int index, int enabled) {
    if (!ValidIndex(index))
        return;
    const bool forcedOff = RestrictsUpperBands(kind_) && index > 0;
    const int now = (enabled && !forcedOff) ? 1 : 0;
    // Levels are refreshed only for enabled bands, so the last one has to be worked out while the
    // band still counts.
    if (bands_[static_cast<size_t>(index)].enabled && !now)
        EnsureResponse();
    bands_[static_cast<size_t>(index)].enabled = now;
    RedesignBand(index);
}

void PeqCurve::CopyBandsFrom(const PeqCurve* source, int copyTypes) {
    if (source == nullptr || source == this)
        return;
    // The levels come along with the bands (those of enabled bands are recomputed), so a band
    // disabled here holds the source's level.
    source->EnsureResponse();
    const int count = std::min(bandCount_, source->bandCount_);
    for (int i = 0; i < count; ++i) {
        PeqBand& band = bands_[static_cast<size_t>(i)];
        const int keptType = band.type;
        // Type and enabled flag go together: without copyTypes this curve keeps both, and a band
        // disabled here stays disabled with the source's settings.
        const int keptEnabled = band.enabled;
        band = source->bands_[static_cast<size_t>(i)];
        levels_[static_cast<size_t>(i)] = source->levels_[static_cast<size_t>(i)];
        if (!copyTypes) {
            band.type = keptType;
            band.enabled = keptEnabled;
        }
    }
    // Covers all bands, also those beyond the source's count, so that frequency agrees with its
    // logarithm and each section with its band.
    for (int i = 0; i < bandCount_; ++i) {
        PeqBand& band = bands_[static_cast<size_t>(i)];
        band.frequency = std::pow(10.0, band.log10Frequency);
        RedesignBand(i);
    }
}

// Reads the count, then all log frequencies, all gains and all Qs. The bands are touched only
// after everything has been read, so a failed read leaves the curve as it was.
bool PeqCurve::ReadBands(unsigned int fileVersion, std::FILE* file) {
    if (file == nullptr)
        return false;
    int32_t n = kBandsWithoutCount;
    if (fileVersion >= kFirstVersionWithCount && !ReadValues(file, &n, 1))
        return false;
    // Checked before the vectors are sized, as the count comes straight from the file.
    if (n < 0 || n > kMaxStoredBands)
        return false;
    const size_t count = static_cast<size_t>(n);
    std::vector<double> logFrequencies(count), gains(count), qs(count);
    if (!ReadValues(file, logFrequencies.data(), count) || !ReadValues(file, gains.data(), count) ||
        !ReadValues(file, qs.data(), count)) {
        return false;
    }
    // Every stored value is consumed; a record with more bands than the curve keeps its
    // first ones.
    const int kept = std::min(static_cast<int>(n), bandCount_);
    // The last band of a shorter record goes to the curve's last band: with 5 stored and 10 held,
    // bands 0 to 3 keep their places and band 4 becomes band 9. Bands in between are not changed.
    auto target = [&](int i) { return (i == n - 1 && n < bandCount_) ? bandCount_ - 1 : i; };
    for (int i = 0; i < kept; ++i)
        if (RestrictsUpperBands(kind_) && target(i) > 0 && bands_[static_cast<size_t>(target(i))].enabled)
            EnsureResponse(); // the band is disabled again below
    // A record of every band first lays its frequencies out as stored, so that the order rule
    // weighs each band against its stored neighbours: against what the curve held (a unit's
    // curve, bands moved close together) it pushed stored bands down onto each other.
    std::vector<double> placed(count);
    for (size_t i = 0; i < count; ++i)
        placed[i] = std::pow(10.0, logFrequencies[i] + 0.00000001);
    if (kept == bandCount_) {
        // Equal or out-of-order stored bands are spread a grid step apart upwards, then pulled
        // back under the range's top, so each band's neighbour rule finds room between the two
        // it lies between: weighed against a neighbour at its own place, a band was pushed
        // below it, under the range's floor or out of order.
        std::vector<double> x(static_cast<size_t>(kept));
        // With a step of 0.01, stored logs of 2.00, 2.00, 2.00 spread to 2.00, 2.01, 2.02. If the
        // top is 2.01, the downward pass turns them into 2.01, 2.00, 1.99 from the last band to
        // the first.
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = std::log10(ClampValue(placed[i], bandLow_, bandHigh_));
            if (i > 0)
                x[i] = std::max(x[i], x[i - 1] + gridStep_);
        }
        const double top = std::log10(bandHigh_);
        for (size_t i = x.size(); i-- > 0;)
            x[i] = std::min(x[i], i + 1 < x.size() ? x[i + 1] - gridStep_ : top);
        for (size_t i = 0; i < x.size(); ++i) {
            bands_[i].log10Frequency = x[i];
            placed[i] = std::pow(10.0, x[i]);
        }
    }
    for (int i = 0; i < kept; ++i) {
        const int t = target(i);
        // Enabled before placing, because a disabled band would get an identity section and be
        // passed over by the neighbour search.
        bands_[static_cast<size_t>(t)].enabled = 1;
        PlaceBand(t, placed[static_cast<size_t>(i)], gains[static_cast<size_t>(i)], 1, 1);
        PeqBand& band = bands_[static_cast<size_t>(t)];
        band.q = ClampValue(qs[static_cast<size_t>(i)], qMin_, qMax_);
        if (RestrictsUpperBands(kind_) && t > 0)
            band.enabled = 0;
        // PlaceBand designed the section with the old Q, so it is designed again once Q and the
        // enabled flag are final.
        RedesignBand(t);
    }
    return true;
}

// Writes the layout ReadBands expects from version 214 on. Types and enabled flags are not stored;
// reading enables the bands it fills unless the kind forbids it.
bool PeqCurve::WriteBands(std::FILE* file) const {
    if (file == nullptr)
        return false;
    const int32_t n = bandCount_;
    std::vector<double> logFrequencies, gains, qs;
    for (const PeqBand& band : bands_) {
        logFrequencies.push_back(band.log10Frequency);
        gains.push_back(band.gain);
        qs.push_back(band.q);
    }
    return WriteValues(file, &n, 1) && WriteValues(file, logFrequencies.data(), bands_.size()) &&
           WriteValues(file, gains.data(), bands_.size()) && WriteValues(file, qs.data(), bands_.size());
}

void PeqCurve::ConvertSpectrum(double* values, int n) const {
    if (phaseMode_) {
        ComputeSpectrumPhase(values, n);
    } else {
        ComputeSpectrumMagnitude(values, n, 1);
    }
}

void PeqCurve::ComputeResponse() const {
    std::lock_guard<std::mutex> lock(responseMutex_);
    // Another thread may have finished the work while this one waited for the lock. The mutex
    // already orders this load; the release store below is for readers that test the flag without
    // locking.
    if (responseValid_.load(std::memory_order_relaxed))
        return;
    ComputeResponseLocked();
    responseValid_.store(true, std::memory_order_release);
}

void PeqCurve::ComputeResponses(std::initializer_list<const PeqCurve*> curves) {
    std::vector<const PeqCurve*> due;
    for (const PeqCurve* c : curves)
        if (c && !c->responseValid_.load(std::memory_order_acquire) &&
            std::find(due.begin(), due.end(), c) == due.end())
            due.push_back(c);
    // Readers only: the curves are not changed before every thread is joined.
    std::vector<std::jthread> helpers;
    // The first curve is left for the calling thread, so three due curves need two helpers. The
    // jthreads join when helpers is destroyed, so all the curves are ready on return.
    for (size_t i = 1; i < due.size(); ++i) {
        try {
            helpers.emplace_back([c = due[i]] { c->ComputeResponse(); });
        } catch (const std::system_error&) {
            // If no thread can be started the curve is computed here: slower, but the result is
            // the same.
            due[i]->ComputeResponse();
        }
    }
    if (!due.empty())
        due.front()->ComputeResponse();
}

void PeqCurve::ComputeResponseLocked() const {
    if (gridResponse_.empty()) {
        gridResponse_.assign(static_cast<size_t>(gridPointCount_), 0.0);
        gridLogFrequencies_.assign(static_cast<size_t>(gridPointCount_), 0.0);
        displayImpulse_.assign(static_cast<size_t>(displayLength_), 0.0);
        linearResponse_.assign(static_cast<size_t>(displayLength_), 0.0);
        linearLogFrequencies_.assign(static_cast<size_t>(displayLength_), 0.0);
        // One point past the computed bins, so charts taking the fs/2 point get its frequency.
        for (int k = 0; k <= displayLength_ / 2; ++k)
            linearLogFrequencies_[static_cast<size_t>(k)] = std::log10(std::max(gridLow_, k * binWidth_));
    }
    // The grid follows the band layout's step.
    for (int j = 0; j < gridPointCount_; ++j)
        gridLogFrequencies_[static_cast<size_t>(j)] = j * gridStep_ + logGridLow_;

    // One scratch block per thread instead of one per curve.
    thread_local std::vector<double> scratch(static_cast<size_t>(kFftLength));
    double* work = scratch.data();
    // The block still holds the previous curve's data on this thread, so it is cleared before the
    // impulse is set.
    std::fill(work, work + kFftLength, 0.0);
    work[0] = 1.0;
    dsp::BiquadCascade filter(1);
    for (const BiquadSection& c : coefficients_) {
        // One filter object serves the sections in turn, each working on the output of the one
        // before. Without the reset, the memory of the previous section would leak into the next.
        filter.ResetState();
        if (!filter.SetSection(0, c.b0, c.b1, c.b2, c.a0, c.a1, c.a2)) {
            // A section the filter refuses is replaced by one that passes the signal unchanged.
            filter.SetSection(0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
        }
        filter.Filter(work, kFftLength);
    }
    // Must come before the transform, which overwrites work. The impulse response is cut at
    // displayLength_ here, and this is what GetFirTaps hands out.
    std::copy(work, work + displayLength_, displayImpulse_.begin());

    fft_.Forward(work, work);
    ConvertSpectrum(work, kFftLength);
    const int lastBin = kFftLength / 2 - 1;
    for (int j = 0; j < gridPointCount_; ++j) {
        const double b = kFftLength * std::pow(10.0, gridLogFrequencies_[static_cast<size_t>(j)]) / kRate;
        double value;
        // Keeps k + 1 within the last converted bin. A position of 10.25 takes 0.75 of bin 10 and
        // 0.25 of bin 11.
        if (b < lastBin) {
            const int k = static_cast<int>(std::floor(b));
            const double w = b - k;
            value = work[k] * (1.0 - w) + work[k + 1] * w;
        } else {
            // Grid points at or beyond the last converted bin take that bin.
            value = work[lastBin];
        }
        gridResponse_[static_cast<size_t>(j)] = value;
    }

    // Transforms the shortened impulse, so the linear response shows what the taps do, while the
    // grid response comes from the full length.
    displayFft_.Forward(displayImpulse_.data(), work);
    ConvertSpectrum(work, displayLength_);
    std::copy(work, work + displayLength_ / 2, linearResponse_.begin());
    // Reads gridResponse_, so it has to follow the grid loop.
    UpdateBandLevels();
}

void PeqCurve::UpdateBandLevels() const {
    for (int i = 0; i < bandCount_; ++i) {
        const PeqBand& band = bands_[static_cast<size_t>(i)];
        // Leaves a disabled band with the level it had when it was switched off.
        if (!band.enabled)
            continue;
        const double k = std::floor((band.log10Frequency - logGridLow_) / gridStep_ + 0.5);
        // The clamp catches bands beyond the grid's ends, such as the fixed last band when the
        // grid stops below it. With the grid starting at log 1 in steps of 0.01, a band at 2.504
        // reads point 150.
        const int index = static_cast<int>(ClampValue(k, 0.0, gridPointCount_ - 1.0));
        levels_[static_cast<size_t>(i)] = gridResponse_[static_cast<size_t>(index)];
    }
}

// Like the getters below, returns a pointer into the curve's own buffer; the next computation
// after an edit overwrites its contents.
const double* PeqCurve::GetGridFrequencies() const {
    EnsureResponse();
    return gridLogFrequencies_.data();
}

const double* PeqCurve::GetGridResponse() const {
    EnsureResponse();
    return gridResponse_.data();
}

// Only the first displayLength_ / 2 values are computed; the rest of the buffer stays zero.
const double* PeqCurve::GetLinearResponse() const {
    EnsureResponse();
    return linearResponse_.data();
}

const double* PeqCurve::GetLinearFrequencies() const {
    EnsureResponse();
    return linearLogFrequencies_.data();
}

const double* PeqCurve::GetFirTaps() const {
    EnsureResponse();
    return displayImpulse_.data();
}

int PeqCurve::GetBandType(int index) const {
    return ValidIndex(index) ? bands_[static_cast<size_t>(index)].type : kEqBell;
}

int PeqCurve::IsBandEnabled(int index) const {
    return ValidIndex(index) ? bands_[static_cast<size_t>(index)].enabled : 0;
}

double PeqCurve::GetBandFrequency(int index) const {
    return ValidIndex(index) ? bands_[static_cast<size_t>(index)].frequency : 0.0;
}

double PeqCurve::GetBandGain(int index, int gainNotLevel) const {
    if (!ValidIndex(index))
        return 0.0;
    // The gain is the band's own setting and needs no response; the level is the whole curve's
    // value at the band and may trigger the computation.
    if (gainNotLevel)
        return bands_[static_cast<size_t>(index)].gain;
    EnsureResponse();
    return levels_[static_cast<size_t>(index)];
}

double PeqCurve::GetBandQ(int index) const {
    return ValidIndex(index) ? bands_[static_cast<size_t>(index)].q : 0.0;
}

// Edits redesign the section at once, so no response is needed first. A disabled band yields the
// identity section, an invalid index null.
const BiquadSection* PeqCurve::GetBandCoefficients(int index) const {
    return ValidIndex(index) ? &coefficients_[static_cast<size_t>(index)] : nullptr;
}
