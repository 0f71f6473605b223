/*
 * Finds equaliser bands that flatten a given impulse response. FitGraphicEqBands reads each gain
 * straight off the mean magnitude in its band; FitParametricEqBands drives a ParametricSearch,
 * which holds the running spectrum and its remaining error on a logarithmic grid. A band starts at
 * an error region, is improved by random trials and multiplied into the running spectrum, and the
 * error is measured anew, so later bands work on what earlier ones left. SetRange must come before
 * scoring. Parametric results depend on the random source, whose state runs on between calls.
 */
#include "measure/eq_band_fitting.h"

#include "dsp/fft.h"
#include "dsp/iir.h"
#include "model/eq_design.h"

#include <algorithm>
#include <cmath>

namespace measure {

// Returns 0 to 32767, the range that the divisions by 32767.0 elsewhere rely on. The upper bits
// are taken because the low bits of such a generator repeat after short cycles.
int CRuntimeRandom::Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ / 65536u) % 32768u);
}

// One source shared by all callers: its state is not reset, so a second fit of the same response
// can give other bands. Pass a source in a known state where results must repeat.
RandomSource& DefaultRandomSource() {
    static CRuntimeRandom source;
    return source;
}

FractionalOctaveBands MakeFractionalOctaveBands(int fraction) {
    FractionalOctaveBands bands;
    if (fraction < 1)
        return bands;
    const double a = fraction;
    const double width = std::pow(2.0, 1.0 / a);
    int first = -10 * fraction;
    for (int i = -10 * fraction; i <= 10 * fraction; ++i)
        if (1000.0 * std::pow(2.0, (i + 1) / a) <= 12.0)
            first = i + 1;
    for (int i = first; i <= 10 * fraction; ++i) {
        // Band i starts half a step above step i, so its centre is step i + 1. With fraction 3 the
        // first band is 11.0 to 13.9 Hz around 12.4 Hz and the last centres on 20159 Hz, which
        // makes 33 bands.
        const double lower = 1000.0 * std::pow(2.0, i / a) * std::sqrt(width);
        const double upper = width * lower;
        if (upper >= 24000.0)
            break;
        bands.lower.push_back(lower);
        bands.upper.push_back(upper);
        bands.centre.push_back(std::sqrt(lower * upper));
    }
    return bands;
}

int NextPowerOfTwo(int a) {
    int p = 1;
    while (p < a && p < (1 << 30))
        p <<= 1;
    return p;
}

// Gives 0 to n, with 0 only for a draw of 0. For n = 2, draws 1 to 16383 give 1 and the rest up to
// 32767 give 2, close to an even coin.
double RandomStep(int n, RandomSource& random) {
    return std::ceil(n * random.Next() / 32767.0);
}

// The outputs must hold fftLength / 2 + 1 values; db may be null. A shorter signal is padded with
// zeros and a longer one cut. When fftLength is not a power of two the outputs stay untouched.
void ComputeMagnitudeSpectrum(const double* signal, int length, double* linear, double* db, int fftLength) {
    const dsp::RealFft fft(static_cast<int>(std::floor(std::log(fftLength) / std::log(2.0) + 0.0001)));
    if (!fft.IsValid() || fft.Size() != fftLength)
        return;
    std::vector<double> x(static_cast<size_t>(fftLength), 0.0);
    std::copy_n(signal, std::clamp(length, 0, fftLength), x.begin());
    fft.Forward(x.data(), x.data());
    const int half = fftLength / 2;
    linear[0] = std::fabs(x[0]);
    for (int k = 1; k < half; ++k)
        linear[k] = std::hypot(x[2 * k - 1], x[2 * k]);
    linear[half] = std::fabs(x[static_cast<size_t>(fftLength - 1)]);
    if (db)
        for (int k = 0; k <= half; ++k)
            db[k] = 20.0 * std::log10(linear[k] + 1e-8);
}

// Averages the bins strictly inside each cell, then fills cells that caught none from their
// neighbours. This matters at the low end: with 16384 points at 48000 Hz the bins are 2.93 Hz
// apart, while a cell of the parametric grid near 100 Hz spans about 1.45 Hz.
void AverageOntoGrid(double* grid, const double* bins, int cells, int fs, int fftLength, const double* lower,
                     const double* upper) {
    if (cells < 1)
        return;
    const int half = fftLength / 2;
    const double binWidth = static_cast<double>(fs) / fftLength;
    std::vector<char> empty(static_cast<size_t>(cells), 0);
    for (int j = 0; j < cells; ++j) {
        // Start a bin below the first candidate: the comparison below decides, not the division.
        int k = std::max(0, static_cast<int>(lower[j] / binWidth) - 1);
        double sum = 0.0;
        int taken = 0;
        for (; k < half && k * binWidth < upper[j]; ++k) {
            if (k * binWidth > lower[j]) {
                sum += bins[k];
                ++taken;
            }
        }
        grid[j] = taken ? sum / taken : 0.0;
        empty[static_cast<size_t>(j)] = taken == 0;
    }
    for (int j = 0; j < cells;) {
        if (!empty[static_cast<size_t>(j)]) {
            ++j;
            continue;
        }
        int end = j;
        while (end < cells && empty[static_cast<size_t>(end)])
            ++end;
        if (j == 0 && end == cells)
            break; // no filled cell at all: everything stays 0
        if (j == 0) {
            std::fill(grid, grid + end, grid[end]);
        } else if (end == cells) {
            std::fill(grid + j, grid + cells, grid[j - 1]);
        } else {
            // The gap is bridged by a straight line: between 2 and 8 with two empty cells, r is 2
            // and the cells become 4 and 6.
            const double a = grid[j - 1], b = grid[end];
            const int r = end - j;
            for (int i = 1; i <= r; ++i)
                grid[j + i - 1] = a + i * (b - a) / (r + 1);
        }
        j = end;
    }
}

namespace {

bool AllFinite(const double* x, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            return false;
    return true;
}

void FillZeros(double* a, double* b, double* c, int n) {
    std::fill(a, a + n, 0.0);
    std::fill(b, b + n, 0.0);
    std::fill(c, c + n, 0.0);
}

} // namespace

void FitGraphicEqBands(const double* response, int n, double lo, double hi, double* gains, int* count,
                       int fs) {
    constexpr int kLength = 16384;
    constexpr int kHalf = kLength / 2;
    FractionalOctaveBands bands = MakeFractionalOctaveBands(3);
    // Thirds of an octave give 33 bands from 12.4 Hz. Dropping two leaves 31 from 19.7 Hz; any
    // other requested count drops three and leaves 30 from 24.8 Hz, so gains must have room for
    // that many.
    const size_t drop = *count == 31 ? 2 : 3;
    bands.lower.erase(bands.lower.begin(), bands.lower.begin() + static_cast<long>(drop));
    bands.upper.erase(bands.upper.begin(), bands.upper.begin() + static_cast<long>(drop));
    bands.centre.erase(bands.centre.begin(), bands.centre.begin() + static_cast<long>(drop));
    const int used = static_cast<int>(bands.centre.size());
    bands.lower.front() = 0.0;
    bands.upper.back() = fs / 2.0;
    *count = 0;

    // A response that is not finite says nothing about the bands: no correction.
    if (!AllFinite(response, std::max(0, n)) || fs <= 0) {
        std::fill(gains, gains + used, 0.0);
        *count = used;
        return;
    }

    std::vector<double> magnitude(kHalf + 1);
    ComputeMagnitudeSpectrum(response, std::min(n, kLength), magnitude.data(), nullptr, kLength);
    magnitude[0] = 0.0;
    magnitude[kHalf] = 0.0;

    int previousEdge = 0;
    for (int i = 0; i < used; ++i) {
        const int edge = std::clamp(
            static_cast<int>(std::floor(bands.upper[static_cast<size_t>(i)] * kLength / fs + 0.5)), 0, kHalf);
        // Band 0 takes the bins below its edge, the others their edges both included.
        const int from = i == 0 ? 0 : previousEdge;
        const int to = i == 0 ? edge - 1 : edge;
        // The start value 1 is kept for bands centred outside lo..hi and yields 0 dB. Inside, a
        // mean magnitude of 2 gives -6.02 dB, the gain that cancels it.
        double mean = 1.0;
        const double centre = bands.centre[static_cast<size_t>(i)];
        if (!(centre < lo || centre > hi) && to >= from) {
            double sum = 0.0;
            for (int k = from; k <= to; ++k)
                sum += magnitude[static_cast<size_t>(k)];
            mean = sum / (to - from + 1);
        }
        // A band without energy needs no infinite boost: the same floor as every other level.
        gains[i] = -20.0 * std::log10(std::max(mean, 1e-8));
        previousEdge = edge;
        ++*count;
    }
}

namespace {

// The 576 cells, each 1.45 % wider than the last, run from 5 Hz to about 19960 Hz. kCentreRatio is
// close to the square root of kGridRatio, which puts each centre at its cell's geometric middle.
constexpr int kCells = 576;
constexpr double kGridStart = 5.0;
constexpr double kGridRatio = 1.0145;
constexpr double kCentreRatio = 1.0072;
constexpr int kMinLength = 1764;
// Shared among the bells: with 11 bells each band gets 54 trials, with 8 bells 75.
constexpr int kIterationBudget = 600;
constexpr double kFloor = 1e-8;

enum BandKind { kLowShelfBand = 0, kHighShelfBand = 1, kBellBand = 2 };

// Edges in Hz, area and mean in dB. The shelf search keeps the sign in area; the bell search
// stores the absolute value and leaves mean at 0.
struct ErrorRegion {
    double area = 0.0, low = 0.0, high = 0.0, mean = 0.0;
};

// One run of the parametric search: the grid, the running response and its grid error.
class ParametricSearch {
public:
    ParametricSearch(const double* response, int n, int fs, RandomSource& random)
        : fs_(fs), random_(random), length_(std::max(n, kMinLength)), fftLength_(NextPowerOfTwo(length_)),
          bins_(fftLength_ / 2 + 1), bounds_(kCells + 1), centres_(kCells), err_(kCells), scratch_(kCells),
          signal_(static_cast<size_t>(fftLength_)), linear_(static_cast<size_t>(bins_)),
          db_(static_cast<size_t>(bins_)) {
        bounds_[0] = kGridStart;
        for (int j = 0; j < kCells; ++j) {
            bounds_[static_cast<size_t>(j) + 1] = kGridRatio * bounds_[static_cast<size_t>(j)];
            centres_[static_cast<size_t>(j)] = kCentreRatio * bounds_[static_cast<size_t>(j)];
        }
        std::fill(signal_.begin(), signal_.end(), 0.0);
        std::copy_n(response, n, signal_.begin());
        running_.resize(static_cast<size_t>(bins_));
        ComputeMagnitudeSpectrum(signal_.data(), length_, running_.data(), db_.data(), fftLength_);
        // A unit impulse's level in every bin, hence in every cell.
        reference_ = 20.0 * std::log10(1.0 + kFloor);
        std::vector<double> flat(static_cast<size_t>(bins_), reference_);
        referenceGrid_.resize(kCells);
        Average(flat.data(), referenceGrid_.data());
        Average(db_.data(), scratch_.data());
        // The error is what is still to be added: a cell at -4 dB has an error of about +4.
        for (int j = 0; j < kCells; ++j)
            err_[static_cast<size_t>(j)] =
                referenceGrid_[static_cast<size_t>(j)] - scratch_[static_cast<size_t>(j)];
    }

    int NearestCell(double f) const {
        int best = 0;
        for (int j = 1; j < kCells; ++j)
            if (std::fabs(centres_[static_cast<size_t>(j)] - f) <
                std::fabs(centres_[static_cast<size_t>(best)] - f))
                best = j;
        return best;
    }

    void SetRange(double lo, double hi) {
        iLo_ = NearestCell(lo);
        iHi_ = NearestCell(hi);
    }

    // Mean |err - band| over the range; an empty range scores 0, so nothing improves on it.
    double Score(const double* band) const {
        if (iHi_ < iLo_)
            return 0.0;
        double sum = 0.0;
        for (int j = iLo_; j <= iHi_; ++j)
            sum += std::fabs(err_[static_cast<size_t>(j)] - (band ? band[j] : 0.0));
        return sum / (iHi_ + 1 - iLo_);
    }

    // A random walk around the best band so far. A trial that scores below toBeat becomes the new
    // centre; otherwise the walk returns to the last good one. At the end the best trial is
    // written back even if none beat toBeat. The first trial is the starting band itself, so the
    // result scores no worse than the start. The gain is in dB outside and linear inside.
    void RandomSearchBand(int kind, double* gain, double* q, double* f, double toBeat, int iterations) {
        struct Tried {
            double g, q, f, score;
        };
        std::vector<Tried> history;
        history.reserve(static_cast<size_t>(iterations));
        double cg = std::pow(10.0, *gain / 20.0), cq = *q, cf = *f;
        auto step = [this](double v) {
            // Moves a value up or down by at most 5 %: an r of 200 shifts 1000 Hz by 20 Hz. As the
            // move is relative, a positive value stays positive and 0 stays 0.
            const double d = RandomStep(2, random_);
            const double r = RandomStep(500, random_);
            return v + (d == 1.0 ? -1.0 : 1.0) * (v / 10000.0) * r;
        };
        for (int it = 0; it < iterations; ++it) {
            EvaluateBandCandidate(cg, cq, cf, kind, scratch_.data());
            const double s = Score(scratch_.data());
            history.push_back({cg, cq, cf, s});
            if (toBeat > s) {
                toBeat = s;
                *f = cf;
                *gain = 20.0 * std::log10(cg + kFloor);
                *q = cq;
            } else {
                cg = std::pow(10.0, *gain / 20.0);
                cf = *f;
                cq = *q;
            }
            cg = step(cg);
            cf = step(cf);
            cq = step(cq);
        }
        if (history.empty())
            return;
        size_t best = 0;
        for (size_t i = 1; i < history.size(); ++i)
            if (history[i].score < history[best].score)
                best = i;
        *gain = 20.0 * std::log10(history[best].g + kFloor);
        *q = history[best].q;
        *f = history[best].f;
    }

    // Cascaded filters multiply in magnitude, so the band is folded into running_ for good and the
    // error rebuilt from it. Scores taken earlier are stale afterwards. db_ is refilled from
    // running_ because the trials overwrite it.
    void ApplyBandToResponse(int kind, double f, double linearGain, double q) {
        Impulse();
        Filter(linearGain, q, f, kind, fftLength_);
        ComputeMagnitudeSpectrum(signal_.data(), fftLength_, linear_.data(), nullptr, fftLength_);
        for (int k = 0; k < bins_; ++k) {
            running_[static_cast<size_t>(k)] *= linear_[static_cast<size_t>(k)];
            db_[static_cast<size_t>(k)] = 20.0 * std::log10(running_[static_cast<size_t>(k)] + kFloor);
        }
        Average(db_.data(), scratch_.data());
        for (int j = 0; j < kCells; ++j)
            err_[static_cast<size_t>(j)] =
                referenceGrid_[static_cast<size_t>(j)] - scratch_[static_cast<size_t>(j)];
    }

    // The run of cells on one side of the reference with the largest summed error.
    ErrorRegion FindLargestErrorRegion() const {
        // The sum counts cells, not Hz, and as the cells are logarithmic an octave weighs the same
        // anywhere. With equal sums the lower region wins.
        ErrorRegion best;
        const double z = reference_;
        int j = iLo_;
        while (j < iHi_) {
            while (j < iHi_ && Err(j) == z)
                ++j;
            const double low = Bound(j);
            double sum = 0.0;
            const int start = j;
            if (Err(j) > z) {
                while (Err(j) > z && j < iHi_)
                    sum += Err(j++);
            } else if (Err(j) < z) {
                while (Err(j) < z && j < iHi_)
                    sum += Err(j++);
            }
            const ErrorRegion region{std::fabs(sum), low, Bound(j + 1), 0.0};
            if (region.area > best.area)
                best = region;
            // A cell that compares with nothing (not a number) must still be passed.
            if (j == start)
                ++j;
        }
        return best;
    }

    // Walks inward from each end of the range: skips cells within 0.01 dB of the reference, then
    // follows cells on one side of it. Only a run whose edges lie at least an octave apart counts,
    // about 48 cells; otherwise that region stays zero.
    void FindShelfRegions(ErrorRegion* low, ErrorRegion* high) const {
        const double z = reference_;
        *low = {};
        *high = {};
        int j = iLo_;
        while (j < iHi_ && std::fabs(Err(j) - z) < 0.01)
            ++j;
        const int s0 = j;
        const bool aboveLow = Err(s0) > z;
        double sum = 0.0;
        while ((Err(j) > z) == aboveLow && std::fabs(Err(j) - z) > 0.01 && j < iHi_)
            sum += Err(j++);
        if (Bound(j + 1) / Bound(s0) >= 2.0)
            *low = {sum, Bound(s0), Bound(j + 1), MeanAbs(s0, j)};

        j = iHi_;
        while (j > iLo_ && std::fabs(Err(j) - z) < 0.01)
            --j;
        const int s1 = j;
        const bool aboveHigh = Err(s1) > z;
        sum = 0.0;
        while ((Err(j) > z) == aboveHigh && std::fabs(Err(j) - z) > 0.01 && j > iLo_)
            sum += Err(j--);
        if (Bound(s1 + 1) / Bound(j) >= 2.0)
            *high = {sum, Bound(j), Bound(s1 + 1), MeanAbs(j, s1)};
    }

    // The clamp lets the region searches look past the last cell of the grid.
    double Err(int j) const { return err_[static_cast<size_t>(std::clamp(j, 0, kCells - 1))]; }
    double Bound(int j) const { return bounds_[static_cast<size_t>(std::clamp(j, 0, kCells))]; }
    int LowCell() const { return iLo_; }
    int HighCell() const { return iHi_; }
    int Draw() { return random_.Next(); }

private:
    void Average(const double* bins, double* grid) const {
        AverageOntoGrid(grid, bins, kCells, fs_, fftLength_, bounds_.data(), bounds_.data() + 1);
    }

    double MeanAbs(int from, int to) const {
        double sum = 0.0;
        for (int j = from; j <= to; ++j)
            sum += std::fabs(Err(j));
        return to >= from ? sum / (to - from + 1) : 0.0;
    }

    void Impulse() {
        std::fill(signal_.begin(), signal_.end(), 0.0);
        signal_[0] = 1.0;
    }

    // Shelves take no q: their third argument is fixed at 1, so the q walked for a shelf has no
    // effect on its score. The cascade is new on each call and carries nothing over from an
    // earlier trial.
    void Filter(double linearGain, double q, double f, int kind, int length) {
        BiquadSection section;
        const double gainDb = 20.0 * std::log10(linearGain + kFloor);
        if (kind == kLowShelfBand)
            DesignLowShelf(f, gainDb, 1, &section, fs_);
        else if (kind == kHighShelfBand)
            DesignHighShelf(f, gainDb, 1, &section, fs_);
        else
            DesignPeakingBand(f, gainDb, q, &section, fs_);
        dsp::BiquadCascade stage(1);
        stage.SetSection(0, section.b0, section.b1, section.b2, section.a0, section.a1, section.a2);
        stage.Filter(signal_.data(), length);
    }

    // Overwrites signal_, linear_ and db_ but leaves running_ and err_ alone, so trials do not
    // disturb the accepted bands.
    void EvaluateBandCandidate(double linearGain, double q, double f, int kind, double* band) {
        Impulse();
        Filter(linearGain, q, f, kind, length_);
        ComputeMagnitudeSpectrum(signal_.data(), length_, linear_.data(), db_.data(), fftLength_);
        Average(db_.data(), band);
    }

    int fs_;
    RandomSource& random_;
    // Order matters: members initialise in declaration order, and length_ feeds fftLength_, which
    // feeds bins_ and the sizes of vectors below.
    int length_;
    int fftLength_;
    int bins_;
    std::vector<double> bounds_, centres_, err_, scratch_;
    std::vector<double> signal_, linear_, db_, running_, referenceGrid_;
    double reference_ = 0.0;
    int iLo_ = 0, iHi_ = 0;
};

} // namespace

// The three output arrays need bells + 2 entries: 0 is the low shelf, 1 the high shelf, and the
// bells follow from 2. The count returned includes a shelf that was asked for but dropped; its
// entry holds zeros.
void FitParametricEqBands(const double* response, int n, double lo, double hi, double* gains, double* qs,
                          double* frequencies, int* count, int lowShelf, int highShelf, int fs,
                          RandomSource& random) {
    const int bells = *count;
    *count = 0;
    // No bell has no iteration budget to share.
    if (bells < 1)
        return;
    const int entries = bells + 2;
    if (n < 0 || fs <= 0 || !AllFinite(response, n)) {
        FillZeros(gains, qs, frequencies, entries);
        *count = bells + (lowShelf ? 1 : 0) + (highShelf ? 1 : 0);
        return;
    }
    // Past 600 bells every search still tries its starting band.
    const int iterations = std::max(1, kIterationBudget / bells);

    ParametricSearch search(response, n, fs, random);
    search.SetRange(lo, hi);
    double score = search.Score(nullptr);

    ErrorRegion lowRegion, highRegion;
    search.FindShelfRegions(&lowRegion, &highRegion);
    // Shelf starting values: the gain is the mean error with the region's sign, the frequency is
    // the region's inner edge, upper for the low shelf and lower for the high shelf.
    double gl = (lowRegion.area >= 0 ? 1.0 : -1.0) * lowRegion.mean, ql = 2.0, fl = lowRegion.high;
    double gh = (highRegion.area > 0   ? 1.0
                 : highRegion.area < 0 ? -1.0
                                       : 0.0) *
                highRegion.mean,
           qh = 2.0, fh = highRegion.low;

    if (lowShelf) {
        ++*count;
        search.RandomSearchBand(kLowShelfBand, &gl, &ql, &fl, score, iterations);
        // Kept only when the range is open at the bottom.
        if (lo > 0.0 || fl > hi / 2.0) {
            lowShelf = 0;
        } else {
            search.ApplyBandToResponse(kLowShelfBand, fl, std::pow(10.0, gl / 20.0), ql);
            score = search.Score(nullptr);
        }
    }
    if (highShelf) {
        ++*count;
        search.RandomSearchBand(kHighShelfBand, &gh, &qh, &fh, score, iterations);
        // At 48000 Hz an upper limit of 20000 drops the shelf; 24000 keeps it if fh ends at 12000
        // or above. A dropped shelf leaves the error and the score as they were.
        if (fs / 2.0 > hi || hi / 2.0 > fh) {
            highShelf = 0;
        } else {
            search.ApplyBandToResponse(kHighShelfBand, fh, std::pow(10.0, gh / 20.0), qh);
            score = search.Score(nullptr);
        }
    }

    // Without a shelf the first bell starts at the geometric middle of the whole range: 100 to
    // 10000 Hz gives 1000 Hz.
    ErrorRegion region;
    if (lowShelf || highShelf)
        region = search.FindLargestErrorRegion();
    else
        region = {0.0, lo, hi, 0.0};

    for (int b = 0; b < bells; ++b) {
        ++*count;
        double f = std::sqrt(region.low * region.high);
        if (!std::isfinite(f))
            f = 0.0;
        // Starts at half the local error, so 6 dB begins as 3 dB; q starts between 1.5 and 3.
        double g = search.Err(search.NearestCell(f)) / 2.0;
        double q = 1.5 + 1.5 * search.Draw() / 32767.0;
        region = {};
        search.RandomSearchBand(kBellBand, &g, &q, &f, score, iterations);
        // Limited before it is applied, so the error measured next includes what the limit cut
        // off: a search result of 12 dB goes in as 9, and the missing 3 stay for a later bell.
        g = std::clamp(g, -9.0, 9.0);
        search.ApplyBandToResponse(kBellBand, f, std::pow(10.0, g / 20.0), q);
        score = search.Score(nullptr);
        region = search.FindLargestErrorRegion();
        gains[b + 2] = g;
        qs[b + 2] = q;
        frequencies[b + 2] = f;
    }

    gains[0] = lowShelf ? gl : 0.0;
    qs[0] = lowShelf ? ql : 0.0;
    frequencies[0] = lowShelf ? fl : 0.0;
    gains[1] = highShelf ? gh : 0.0;
    qs[1] = highShelf ? qh : 0.0;
    frequencies[1] = highShelf ? fh : 0.0;
}

} // namespace measure
