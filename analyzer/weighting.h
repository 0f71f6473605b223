#pragma once
// Frequency weightings (flat, A, B, C) in their two forms: a dB table for the FFT bins and the
// packed spectrum of a 4096-tap zero-phase FIR filter for the band path.

namespace dsp {
class RealFft;
}

namespace analyzer {

constexpr int kWeightingFlat = 0;
constexpr int kWeightingMax = 3;
constexpr int kWeightingFftSize = 8192;
constexpr int kWeightingBlock = 4096; // new samples per overlap-save block

// Linear gain of a weighting code at f Hz; 1 for flat and unknown codes.
double WeightingGain(int code, double f);

// N/2 + 1 entries: 20 log10(gain) at k fs / N; entry 0 takes entry 1. All 0 for flat.
void BuildWeightingTable(int code, double fs, int n, double* table);

// 8192 doubles in packed layout: the spectrum of the 4096-tap kernel centred at tap 2048, so
// that overlap-save filtering delays by 2048 samples. fft is an 8192-point transform.
void BuildWeightingSpectrum(int code, double fs, const dsp::RealFft& fft, double* spectrum);

} // namespace analyzer
