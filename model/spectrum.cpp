/*
 * Converts a delay between samples, time and distance, and turns a packed real spectrum in place
 * into magnitudes or phases. Each pair of delay units has its own formula, built on 96000 samples
 * and 343.7 metres per second. Both spectrum functions walk the bins upwards and write over their
 * input, so getting magnitude and phase of one spectrum takes two copies of the packed data.
 */
#include "model/spectrum.h"

#include <cmath>

namespace {

constexpr double kSamplesPerSecond = 96000.0;
constexpr double kSpeedOfSound = 343.7; // m/s
constexpr double kCentimetresPerSecond = 34370.0;
constexpr double kInchesPerCentimetre = 0.3937;
constexpr double kInchesPerSecond = 13531.469; // 34370 * 0.3937

bool ValidUnit(int unit) {
    return unit >= kDelaySamples && unit <= kDelayInches;
}

} // namespace

double ConvertDelayUnit(int from, double x, int to) {
    if (!ValidUnit(from) || !ValidUnit(to) || from == to)
        return x;
    // Equal units were returned above, so each inner default stands for the one target left:
    // inches, or centimetres when converting from inches. 96 samples give 1 ms, about 34.37 cm or
    // 13.53 inches.
    switch (from) {
    case kDelaySamples:
        switch (to) {
        case kDelaySeconds:
            return x / kSamplesPerSecond;
        case kDelayMilliseconds:
            return 1000.0 * x / kSamplesPerSecond;
        case kDelayCentimetres:
            return 100.0 * x * kSpeedOfSound / kSamplesPerSecond;
        default:
            return 100.0 * x * kSpeedOfSound * kInchesPerCentimetre / kSamplesPerSecond;
        }
    case kDelaySeconds:
        switch (to) {
        case kDelaySamples:
            return x * kSamplesPerSecond;
        case kDelayMilliseconds:
            return 1000.0 * x;
        case kDelayCentimetres:
            return 100.0 * x * kSpeedOfSound;
        default:
            return 100.0 * x * kSpeedOfSound * kInchesPerCentimetre;
        }
    case kDelayMilliseconds:
        switch (to) {
        case kDelaySamples:
            return std::trunc(x * kSamplesPerSecond / 1000.0);
        case kDelaySeconds:
            return x / 1000.0;
        case kDelayCentimetres:
            return 100.0 * x * kSpeedOfSound / 1000.0;
        default:
            return 100.0 * x * kSpeedOfSound * kInchesPerCentimetre / 1000.0;
        }
    case kDelayCentimetres:
        switch (to) {
        case kDelaySamples:
            // 10 cm is 27.93 samples and gives 27, so converting to samples and back does not
            // restore the distance.
            return std::trunc(x * kSamplesPerSecond / kCentimetresPerSecond);
        case kDelaySeconds:
            return x / kCentimetresPerSecond;
        case kDelayMilliseconds:
            return 1000.0 * x / kCentimetresPerSecond;
        default:
            return x * kInchesPerCentimetre;
        }
    default: // inches
        switch (to) {
        case kDelaySamples:
            return std::trunc(x * kSamplesPerSecond / kInchesPerSecond);
        case kDelaySeconds:
            return x / kInchesPerSecond;
        case kDelayMilliseconds:
            return 1000.0 * x / kInchesPerSecond;
        default:
            return x / kInchesPerCentimetre;
        }
    }
}

void ComputeSpectrumMagnitude(double* values, int n, int inDb) {
    if (values == nullptr || n < 2)
        return;
    auto convert = [inDb](double magnitude) {
        // The small addend keeps an empty bin finite: magnitude 0 becomes -360 dB rather than
        // minus infinity.
        return inDb ? 20.0 * std::log10(magnitude + 1e-18) : magnitude;
    };
    values[0] = convert(std::abs(values[0]));
    // Bin i is read from values[2i-1], values[2i] before the write to values[i], and
    // 2i-1 >= i, so no unread value is overwritten.
    for (int i = 1; i < n / 2; ++i) {
        const double re = values[2 * i - 1];
        const double im = values[2 * i];
        values[i] = convert(std::sqrt(re * re + im * im));
    }
}

void ComputeSpectrumPhase(double* values, int n) {
    if (values == nullptr || n < 2)
        return;
    constexpr double kPi = 3.141592653589793;
    constexpr double kToDegrees = 180.0 / kPi;
    const double threshold = std::pow(10.0, -7.5);
    // Bin 0 is real, so its sign alone decides: positive is 0 degrees, zero or negative is -180.
    // previous stays in radians, while the array receives degrees.
    double previous = values[0] > 0.0 ? 0.0 : -kPi;
    values[0] = previous * kToDegrees;
    for (int i = 1; i < n / 2; ++i) {
        const double re = values[2 * i - 1];
        const double im = values[2 * i];
        double phase = previous;
        // Below a magnitude of about 3.2e-8 the angle would be mostly rounding noise, so the bin
        // repeats the phase before it.
        if (std::sqrt(re * re + im * im) >= threshold) {
            phase = std::atan2(im, re);
            // atan2 gives +180 degrees for a negative real bin with zero imaginary part; right
            // after a bin at -180 that is a jump of 360, and the sign flip keeps the run at -180.
            if (std::abs(phase - previous - 2.0 * kPi) < 1e-4)
                phase = -phase;
        }
        values[i] = phase * kToDegrees;
        previous = phase;
    }
    values[n / 2] = previous * kToDegrees;
}
