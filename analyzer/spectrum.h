#pragma once
// The FFT path's tables and the magnitude and phase of a packed spectrum.

namespace analyzer {

constexpr int kMinFftSize = 2;
constexpr int kMaxFftSize = 131072;
constexpr int kWindowMax = 8;

// The smallest power of two that is at least v, limited to 2..131072.
int FftSizeFor(int v);
// Gain correction applied after the window of a code (0..8).
double WindowFactor(int code);
// Flat fraction of the Tukey windows 5..8, 0 for other codes.
double TukeyFraction(int code);

// t[i] = t[n-1-i] = i / (n/2 - 1); all ones when n/2 - 1 is 0.
void BuildTriangleTable(int n, double* table);
// All ones, then the cosine tapers of a Tukey window with flat fraction x. Element 0 stays 1.
void BuildTukeyTable(int n, double x, double* table);

// N/2 + 1 magnitudes in dB (20 log10(|X| / N + 1e-18)) and phases in radians from a packed
// spectrum of length n. With unwrap the phase is unwrapped downward only: 2 pi is subtracted
// whenever a bin steps by pi or more from the previous one.
void MagnitudePhase(const double* packed, int n, bool unwrap, double* magnitude, double* phase);

} // namespace analyzer
