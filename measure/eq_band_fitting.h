#pragma once
// Fitting equaliser bands to a deviation response: an impulse response whose magnitude is
// what the equaliser has to cancel. The graphic fit gives one gain per third-octave band; the
// parametric fit searches an optional low shelf, an optional high shelf and K bells by a
// random local search on a logarithmic grid. GUI thread only.
//
// The search draws from a RandomSource. The default source is one generator for the whole
// process that is never seeded, so the first fit after start-up always gives the same bands
// and later fits continue its sequence.

#include <cstdint>
#include <vector>

namespace measure {

// Whole numbers 0..32767.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int Next() = 0;
};

// The C standard's reference rand(), starting from seed 1 as an unseeded rand() does.
class CRuntimeRandom : public RandomSource {
public:
    explicit CRuntimeRandom(uint32_t seed = 1) : state_(seed) {}
    int Next() override;

private:
    uint32_t state_;
};

RandomSource& DefaultRandomSource();

struct FractionalOctaveBands {
    std::vector<double> lower, upper, centre; // Hz, rising
};

// 1/fraction-octave bands around 1000 Hz from the first centre above 12 Hz to the last band
// whose upper edge lies below 24000 Hz (33 bands for thirds).
FractionalOctaveBands MakeFractionalOctaveBands(int fraction);

// The smallest power of two not below a (1 for a <= 1).
int NextPowerOfTwo(int a);

// ceil(n * r / 32767) for a fresh r: a whole number 0..n.
double RandomStep(int n, RandomSource& random);

// Magnitudes of bins 0..fftLength/2 of the signal cut or zero-padded to fftLength (a power of
// two); dB (20 log10(m + 1e-8)) too when db is given.
void ComputeMagnitudeSpectrum(const double* signal, int length, double* linear, double* db, int fftLength);

// grid[j] = the mean of bins[k], k < fftLength/2, whose frequency lies strictly between
// lower[j] and upper[j]. Cells are rising and do not overlap. Cells without a bin are
// interpolated between their filled neighbours; leading ones take the first filled value,
// trailing ones the last.
void AverageOntoGrid(double* grid, const double* bins, int cells, int fs, int fftLength, const double* lower,
                     const double* upper);

// count in: 31 fits the 31 bands from 19.69 Hz, any other value the 30 bands from 24.80 Hz;
// count out: the bands written. A band whose centre lies outside lo..hi gets 0 dB; so does
// every band when the response holds a value that is not finite.
void FitGraphicEqBands(const double* response, int n, double lo, double hi, double* gains, int* count,
                       int fs);

// count in: K bells (1..600). gains (dB), qs and frequencies (Hz) hold K + 2 entries: the low
// shelf, the high shelf, then the bells in the order found; an entry without a band holds
// zeros. count out: K plus one per shelf flag set. A response holding a value that is not
// finite fits nothing: every entry holds zeros. A K below 1 fits nothing and writes nothing:
// the count becomes 0.
void FitParametricEqBands(const double* response, int n, double lo, double hi, double* gains, double* qs,
                          double* frequencies, int* count, int lowShelf, int highShelf, int fs,
                          RandomSource& random = DefaultRandomSource());

} // namespace measure
