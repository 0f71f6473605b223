/*
 * Carries out element-wise arithmetic, reductions and integer sorts on raw arrays with plain loops
 * or standard algorithms. Null data pointers are checked before use, and a count below 1 ends in
 * an early return or a loop that does not run. The calls share no state; Mean and MinMax are built
 * on the other reductions.
 */
#include "dsp/vector.h"

#include <algorithm>
#include <functional>

namespace dsp {

void Set(double value, double* dst, int n) {
    if (dst == nullptr || n < 1)
        return;
    std::fill(dst, dst + n, value);
}

// dst must not start inside the source range, a condition of std::copy.
void Copy(const double* src, double* dst, int n) {
    if (src == nullptr || dst == nullptr || n < 1)
        return;
    std::copy(src, src + n, dst);
}

void Scale(double* data, int n, double factor) {
    if (data == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        data[i] *= factor;
}

void Scale(const double* src, double factor, double* dst, int n) {
    if (src == nullptr || dst == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = src[i] * factor;
}

void AddConstant(double* data, int n, double value) {
    if (data == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        data[i] += value;
}

void Add(const double* src, double* dst, int n) {
    if (src == nullptr || dst == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

void Multiply(const double* src, double* dst, int n) {
    if (src == nullptr || dst == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] *= src[i];
}

// Each element is read before its slot is written, so dst may be the same array as a or b.
void Multiply(const double* a, const double* b, double* dst, int n) {
    if (a == nullptr || b == nullptr || dst == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = a[i] * b[i];
}

void Square(double* data, int n) {
    if (data == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        data[i] *= data[i];
}

double Sum(const double* data, int n) {
    if (data == nullptr)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += data[i];
    return sum;
}

double Mean(const double* data, int n) {
    // Besides guarding the pointer, this keeps n = 0 out of the division below.
    if (data == nullptr || n < 1)
        return 0.0;
    return Sum(data, n) / n;
}

double Min(const double* data, int n) {
    // For an empty range min_element returns the end pointer, which must not be dereferenced.
    if (data == nullptr || n < 1)
        return 0.0;
    return *std::min_element(data, data + n);
}

double Max(const double* data, int n) {
    if (data == nullptr || n < 1)
        return 0.0;
    return *std::max_element(data, data + n);
}

// Either result pointer may be null; each extreme asked for takes its own pass, and empty data
// stores 0.
void MinMax(const double* data, int n, double* min, double* max) {
    if (min != nullptr)
        *min = Min(data, n);
    if (max != nullptr)
        *max = Max(data, n);
}

void SortAscending(int32_t* data, int n) {
    if (data == nullptr || n < 2)
        return;
    std::sort(data, data + n);
}

void SortDescending(int32_t* data, int n) {
    if (data == nullptr || n < 2)
        return;
    std::sort(data, data + n, std::greater<int32_t>());
}

} // namespace dsp
