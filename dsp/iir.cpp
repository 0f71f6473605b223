/*
 * Filters a sample stream recursively with state kept between calls, either through a chain of
 * second-order sections or through one filter of any order. Both store their taps divided by a0
 * and run the transposed direct form II, where a state cell holds the part of a later output
 * already known from past samples. Loading taps leaves that state alone, so a fresh start needs
 * ResetState.
 */
#include "dsp/iir.h"

#include <algorithm>
#include <cmath>

namespace dsp {

BiquadCascade::BiquadCascade(int sectionCount) : sections_(static_cast<size_t>(std::max(sectionCount, 1))) {}

bool BiquadCascade::SetSection(int index, const double taps[6]) {
    if (taps == nullptr)
        return false;
    return SetSection(index, taps[0], taps[1], taps[2], taps[3], taps[4], taps[5]);
}

bool BiquadCascade::SetSection(int index, double b0, double b1, double b2, double a0, double a1, double a2) {
    if (index < 0 || index >= SectionCount() || a0 == 0.0)
        return false;
    // All six taps are tested before the first write, so a refusal cannot leave the section half
    // loaded.
    for (double t : {b0, b1, b2, a0, a1, a2}) {
        if (!std::isfinite(t))
            return false;
    }
    Section& s = sections_[static_cast<size_t>(index)];
    s.b0 = b0 / a0;
    s.b1 = b1 / a0;
    s.b2 = b2 / a0;
    s.a1 = a1 / a0;
    s.a2 = a2 / a0;
    return true;
}

void BiquadCascade::ResetState() {
    for (Section& s : sections_)
        s.s1 = s.s2 = 0.0;
}

void BiquadCascade::Filter(const double* in, double* out, int n) {
    if (in == nullptr || out == nullptr || n < 1)
        return;
    const double* src = in;
    for (Section& s : sections_) {
        double s1 = s.s1, s2 = s.s2;
        for (int i = 0; i < n; ++i) {
            const double x = src[i];
            const double y = s.b0 * x + s1;
            s1 = s.b1 * x - s.a1 * y + s2;
            s2 = s.b2 * x - s.a2 * y;
            out[i] = y;
        }
        s.s1 = s1;
        s.s2 = s2;
        // The first section reads in; later ones read what the previous one left in out.
        src = out;
    }
}

IirFilter::IirFilter(int order)
    : order_(std::max(order, 1)), b_(static_cast<size_t>(order_ + 1), 0.0),
      a_(static_cast<size_t>(order_ + 1), 0.0), state_(static_cast<size_t>(order_), 0.0) {
    b_[0] = 1.0;
    a_[0] = 1.0;
}

bool IirFilter::SetTaps(const double* taps) {
    if (taps == nullptr)
        return false;
    const int count = 2 * (order_ + 1);
    // a0 follows the order + 1 feed-forward taps: for order 2 it is taps[3] of six.
    const double a0 = taps[order_ + 1];
    if (a0 == 0.0)
        return false;
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(taps[i]))
            return false;
    }
    for (int i = 0; i <= order_; ++i) {
        b_[static_cast<size_t>(i)] = taps[i] / a0;
        a_[static_cast<size_t>(i)] = taps[order_ + 1 + i] / a0;
    }
    return true;
}

void IirFilter::ResetState() {
    std::fill(state_.begin(), state_.end(), 0.0);
}

void IirFilter::Filter(const double* in, double* out, int n) {
    if (in == nullptr || out == nullptr || n < 1)
        return;
    const size_t m = static_cast<size_t>(order_);
    for (int i = 0; i < n; ++i) {
        const double x = in[i];
        const double y = b_[0] * x + state_[0];
        for (size_t k = 0; k + 1 < m; ++k) {
            // Ascending k reads state_[k + 1] before this sample overwrites it.
            state_[k] = b_[k + 1] * x - a_[k + 1] * y + state_[k + 1];
        }
        // The last cell has no successor to add; for order 1 it is the only cell and the loop
        // above does not run.
        state_[m - 1] = b_[m] * x - a_[m] * y;
        out[i] = y;
    }
}

} // namespace dsp
