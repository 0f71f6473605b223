#include "analyzer/band_bank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace analyzer {

namespace {

constexpr int kLanes = BandFilterBank::kLanes;
constexpr int kMaxSweep = 8; // groups filtered together

// Four doubles handled as one value; without wider vector units the compiler splits it. Group
// rows are 32-byte aligned, so they are read and written in place as such values.
using V4 = double __attribute__((vector_size(kLanes * sizeof(double))));

V4& Lanes(double (&row)[kLanes]) {
    return *reinterpret_cast<V4*>(row);
}

// G groups at a time: each band's recursion is a chain of dependent operations, and several
// independent chains keep the arithmetic units busy while one waits for its last result. The
// expressions follow dsp::IirFilter term by term.
template <int G, typename Group>
[[gnu::always_inline]] inline void Sweep(Group* groups, const double* x, int n, double (*energy)[kLanes]) {
    V4 b[G][5], a[G][4], s[G][4], e[G];
    for (int k = 0; k < G; ++k) {
        for (int j = 0; j < 5; ++j)
            b[k][j] = Lanes(groups[k].b[j]);
        for (int j = 0; j < 4; ++j) {
            a[k][j] = Lanes(groups[k].a[j]);
            s[k][j] = Lanes(groups[k].s[j]);
        }
        e[k] = V4{};
    }
    for (int i = 0; i < n; ++i) {
        const V4 xi = V4{} + x[i];
        for (int k = 0; k < G; ++k) {
            const V4 y = b[k][0] * xi + s[k][0];
            s[k][0] = b[k][1] * xi - a[k][0] * y + s[k][1];
            s[k][1] = b[k][2] * xi - a[k][1] * y + s[k][2];
            s[k][2] = b[k][3] * xi - a[k][2] * y + s[k][3];
            s[k][3] = b[k][4] * xi - a[k][3] * y;
            e[k] += y * y;
        }
    }
    for (int k = 0; k < G; ++k) {
        for (int j = 0; j < 4; ++j)
            Lanes(groups[k].s[j]) = s[k][j];
        Lanes(energy[k]) = e[k];
    }
}

template <typename Group>
[[gnu::always_inline]] inline void SweepCount(Group* groups, const double* x, int n, double (*energy)[kLanes],
                                              int count) {
    switch (count) {
    case 8:
        Sweep<8>(groups, x, n, energy);
        break;
    case 4:
        Sweep<4>(groups, x, n, energy);
        break;
    case 2:
        Sweep<2>(groups, x, n, energy);
        break;
    default:
        Sweep<1>(groups, x, n, energy);
        break;
    }
}

// A second build for processors with AVX2, which hold a group in one register. Neither build
// contracts to fused multiply-adds, so both give the same values. (Chosen by hand rather than
// by target_clones, whose resolver would be exported from the plug-in.)
#if defined(__x86_64__) && defined(__GNUC__)
template <typename Group>
[[gnu::target("avx2")]] void SweepAvx2(Group* groups, const double* x, int n, double (*energy)[kLanes],
                                       int count) {
    SweepCount(groups, x, n, energy, count);
}

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

template <typename Group>
void SweepGroups(Group* groups, const double* x, int n, double (*energy)[kLanes], int count) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = HasAvx2();
    if (avx2) {
        SweepAvx2(groups, x, n, energy, count);
        return;
    }
#endif
    SweepCount(groups, x, n, energy, count);
}

} // namespace

void BandFilterBank::Resize(int count) {
    count_ = std::max(count, 0);
    groups_.assign(static_cast<size_t>((count_ + kLanes - 1) / kLanes), Group{});
    for (Group& g : groups_) {
        for (int lane = 0; lane < kLanes; ++lane)
            g.b[0][lane] = 1.0;
    }
}

bool BandFilterBank::SetTaps(int band, const double taps[kBandTapCount]) {
    if (band < 0 || band >= count_ || taps == nullptr)
        return false;
    const double a0 = taps[5];
    if (a0 == 0.0)
        return false;
    for (int i = 0; i < kBandTapCount; ++i) {
        if (!std::isfinite(taps[i]))
            return false;
    }
    Group& g = groups_[static_cast<size_t>(band / kLanes)];
    const int lane = band % kLanes;
    for (int k = 0; k < 5; ++k)
        g.b[k][lane] = taps[k] / a0;
    for (int k = 0; k < 4; ++k)
        g.a[k][lane] = taps[6 + k] / a0;
    return true;
}

void BandFilterBank::ResetState() {
    for (Group& g : groups_)
        std::memset(g.s, 0, sizeof g.s);
}

void BandFilterBank::ResetState(int band) {
    if (band < 0 || band >= count_)
        return;
    Group& g = groups_[static_cast<size_t>(band / kLanes)];
    for (auto& s : g.s)
        s[band % kLanes] = 0.0;
}

void BandFilterBank::Filter(const double* x, int n, int count, double* energy) {
    count = std::min(count, count_);
    if (x == nullptr || energy == nullptr || count <= 0 || n <= 0)
        return;
    const int used = (count + kLanes - 1) / kLanes;
    // Lanes past count in the last group run along; their delay lines are put back afterwards.
    Group& last = groups_[static_cast<size_t>(used - 1)];
    double kept[4][kLanes];
    std::memcpy(kept, last.s, sizeof kept);

    alignas(32) double groupEnergy[kMaxSweep][kLanes];
    for (int g = 0; g < used;) {
        const int left = used - g;
        const int step = left >= 8 ? 8 : left >= 4 ? 4 : left >= 2 ? 2 : 1;
        SweepGroups(&groups_[static_cast<size_t>(g)], x, n, groupEnergy, step);
        for (int k = 0; k < step; ++k) {
            for (int lane = 0; lane < kLanes; ++lane) {
                if (const int band = (g + k) * kLanes + lane; band < count)
                    energy[band] = groupEnergy[k][lane];
            }
        }
        g += step;
    }

    for (int lane = count - (used - 1) * kLanes; lane < kLanes; ++lane) {
        for (int j = 0; j < 4; ++j)
            last.s[j][lane] = kept[j][lane];
    }
}

} // namespace analyzer
