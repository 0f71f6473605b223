#pragma once
// Vector arithmetic on double arrays. A count below 1 does nothing; reductions of an
// empty vector return 0.

#include <cstdint>

namespace dsp {

void Set(double value, double* dst, int n);
void Copy(const double* src, double* dst, int n);
void Scale(double* data, int n, double factor);
void Scale(const double* src, double factor, double* dst, int n);
void AddConstant(double* data, int n, double value);
void Add(const double* src, double* dst, int n);      // dst += src
void Multiply(const double* src, double* dst, int n); // dst *= src
void Multiply(const double* a, const double* b, double* dst, int n);
void Square(double* data, int n);
double Sum(const double* data, int n);
double Mean(const double* data, int n);
double Min(const double* data, int n);
double Max(const double* data, int n);
void MinMax(const double* data, int n, double* min, double* max);

// In-place sorts of 32-bit integers.
void SortAscending(int32_t* data, int n);
void SortDescending(int32_t* data, int n);

} // namespace dsp
