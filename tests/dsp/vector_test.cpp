/*
 * Checks the array helpers on small inputs with results worked out by hand: elementwise
 * arithmetic, reductions and integer sorts. Lengths are passed separately from the pointers, so
 * some calls cover only part of an array.
 */
#include "dsp/vector.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each step up to Square works on the a left by the one before, so their order matters. The values
// are exact in binary, which permits exact comparison.
TEST(Vector, ElementwiseOperations) {
    std::vector<double> a{1.0, -2.0, 3.0};
    const std::vector<double> b{2.0, 0.5, -1.0};
    dsp::Scale(a.data(), 3, 2.0);
    EXPECT_EQ(a, (std::vector<double>{2.0, -4.0, 6.0}));
    // The second array is both operand and destination; b stays unchanged.
    dsp::Add(b.data(), a.data(), 3);
    EXPECT_EQ(a, (std::vector<double>{4.0, -3.5, 5.0}));
    dsp::Multiply(b.data(), a.data(), 3);
    EXPECT_EQ(a, (std::vector<double>{8.0, -1.75, -5.0}));
    dsp::AddConstant(a.data(), 3, 1.0);
    EXPECT_EQ(a, (std::vector<double>{9.0, -0.75, -4.0}));
    dsp::Square(a.data(), 3);
    EXPECT_EQ(a, (std::vector<double>{81.0, 0.5625, 16.0}));
    std::vector<double> c(3);
    dsp::Multiply(a.data(), b.data(), c.data(), 3);
    EXPECT_EQ(c, (std::vector<double>{162.0, 0.28125, -16.0}));
    dsp::Scale(b.data(), -1.0, c.data(), 3);
    EXPECT_EQ(c, (std::vector<double>{-2.0, -0.5, 1.0}));
    // A count of 2 must leave the third element at 1.
    dsp::Set(7.0, c.data(), 2);
    EXPECT_EQ(c, (std::vector<double>{7.0, 7.0, 1.0}));
    dsp::Copy(b.data(), c.data(), 3);
    EXPECT_EQ(c, b);
}

TEST(Vector, Reductions) {
    const std::vector<double> v{3.0, -1.0, 4.0, 1.5};
    EXPECT_EQ(dsp::Sum(v.data(), 4), 7.5);
    EXPECT_EQ(dsp::Mean(v.data(), 4), 1.875);
    EXPECT_EQ(dsp::Min(v.data(), 4), -1.0);
    EXPECT_EQ(dsp::Max(v.data(), 4), 4.0);
    double lo = 0, hi = 0;
    dsp::MinMax(v.data(), 4, &lo, &hi);
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, 4.0);
    // Empty and null inputs are defined, not undefined.
    EXPECT_EQ(dsp::Mean(v.data(), 0), 0.0);
    // A null pointer gives 0 even with a positive count.
    EXPECT_EQ(dsp::Min(nullptr, 3), 0.0);
    EXPECT_EQ(dsp::Max(v.data(), -2), 0.0);
}

TEST(Vector, IntegerSorts) {
    // The smallest int32_t catches comparisons made by subtraction, which would overflow.
    std::vector<int32_t> v{5, -3, 0x211FF, 0, -2147483647 - 1, 7};
    dsp::SortAscending(v.data(), 6);
    EXPECT_EQ(v, (std::vector<int32_t>{-2147483647 - 1, -3, 0, 5, 7, 0x211FF}));
    dsp::SortDescending(v.data(), 6);
    EXPECT_EQ(v, (std::vector<int32_t>{0x211FF, 7, 5, 0, -3, -2147483647 - 1}));
    dsp::SortAscending(v.data(), 3); // only the first three
    EXPECT_EQ(v, (std::vector<int32_t>{5, 7, 0x211FF, 0, -3, -2147483647 - 1}));
}

} // namespace
