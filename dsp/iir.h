#pragma once
// IIR filtering with kept state: a cascade of second-order sections and a single
// filter of arbitrary order. Taps are given un-normalised (b..., a...) and divided by a0
// when loaded. Filtering allocates nothing.

#include <vector>

namespace dsp {

class BiquadCascade {
public:
    explicit BiquadCascade(int sectionCount = 1);

    int SectionCount() const { return static_cast<int>(sections_.size()); }
    // Loads taps b0, b1, b2, a0, a1, a2 into section index (the delay line is kept).
    // Refused (false, section unchanged) for an index out of range, a0 == 0 or a
    // non-finite tap. New sections pass the signal unchanged.
    bool SetSection(int index, const double taps[6]);
    bool SetSection(int index, double b0, double b1, double b2, double a0, double a1, double a2);
    void ResetState();
    // Filters n samples through every section in order; data may be in == out.
    void Filter(const double* in, double* out, int n);
    void Filter(double* data, int n) { Filter(data, data, n); }

private:
    struct Section {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0; // transposed direct form II state
    };
    std::vector<Section> sections_;
};

class IirFilter {
public:
    // order >= 1; taps b0..b(order), a0..a(order). Starts as a pass-through.
    explicit IirFilter(int order);

    int Order() const { return order_; }
    // Refused (false, taps unchanged) for a0 == 0 or a non-finite tap.
    bool SetTaps(const double* taps);
    void ResetState();
    void Filter(const double* in, double* out, int n);
    void Filter(double* data, int n) { Filter(data, data, n); }

private:
    int order_;
    std::vector<double> b_, a_, state_;
};

} // namespace dsp
