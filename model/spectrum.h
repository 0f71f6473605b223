#pragma once
// Delay units and conversions of packed real spectra (R0, R1, I1, ..., R(n/2)).

enum DelayUnit : int {
    kDelaySamples = 0, // at 96 kHz
    kDelaySeconds = 1,
    kDelayMilliseconds = 2,
    kDelayCentimetres = 3,
    kDelayInches = 4,
};

// The value expressed in another unit; a unit code outside 0..4 returns value unchanged.
// Conversions into samples from ms, cm and inches truncate toward zero.
double ConvertDelayUnit(int from, double value, int to);

// In place: values[0..n/2-1] := |bin| (or 20 log10(|bin| + 1e-18) when inDb); the rest
// keep what the conversion left. Null values or n < 2 do nothing.
void ComputeSpectrumMagnitude(double* values, int n, int inDb);

// In place: values[0..n/2] := phase of bins 0..n/2 in degrees. Null values or n < 2 do
// nothing.
void ComputeSpectrumPhase(double* values, int n);
