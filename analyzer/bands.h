#pragma once
// Band divisions of the analyzer: band counts, centre frequencies and the fourth-order
// band-pass design (a second-order Butterworth low-pass prototype turned into a band-pass).

#include <vector>

namespace analyzer {

constexpr int kBandDivisionNone = 7;
constexpr int kBandDivisionCount = 7; // codes 0..6 have bands
constexpr int kBandTapCount = 10;     // b0..b4, a0..a4

// 10 for code 0, 31 for code 1, 30 * 2^(c-1) for codes 2..6; 0 for anything else.
int BandCount(int code);
// Centre frequencies in Hz in rising order; empty for codes outside 0..6.
std::vector<double> BandCentres(int code);
// Ratio of upper to lower band edge: 2 for octaves, 2^(1/(3 * 2^(c-1))) for finer codes.
double BandwidthRatio(int code);

// Taps of the band-pass between the edges l and u (fractions of the sample rate) with gain k.
// A normaliser of exactly 0 leaves the pass-through taps.
void DesignBandPassTaps(double l, double u, double k, double taps[kBandTapCount]);
// Taps of the band of centre fc for the division code at sample rate fs: nothing passes for a
// centre above fs/2; edges are clamped to 0..0.5.
void DesignBand(double fc, double fs, int code, double taps[kBandTapCount]);
void PassThroughTaps(double taps[kBandTapCount]);

} // namespace analyzer
