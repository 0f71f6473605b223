#pragma once
// Real FFT with the packed spectrum layout R0, R1, I1, R2, I2, ..., R(N/2-1), I(N/2-1),
// R(N/2): forward unscaled, inverse scaled by 1/N. Built on FFTW; the plans of each
// order are made once per process and shared by every RealFft of that order.
// A RealFft may be used from several threads at once (each thread has its own scratch).

#include <string>
#include <string_view>

namespace dsp {

// FFTW's planning choices (its wisdom) as text, kept between runs: planning from them skips the
// planner's search and gives the same plans. LoadFftWisdom is false for text that is not wisdom
// of this FFTW (damaged, another version), and transforms then plan as without it. Neither may
// run while another copy of this library in the process plans (the plan lock is per copy).
bool LoadFftWisdom(std::string_view text);
std::string FftWisdom();

class RealFft {
public:
    static constexpr int kMinOrder = 1;
    static constexpr int kMaxOrder = 17;

    RealFft() = default;
    // An order outside kMinOrder..kMaxOrder gives an invalid transform whose calls do
    // nothing.
    explicit RealFft(int order);

    // Length 2^k with kMinOrder <= k <= kMaxOrder gives k, anything else -1.
    static int OrderOfLength(int length);

    bool IsValid() const { return order_ > 0; }
    int Order() const { return order_; }
    int Size() const { return order_ > 0 ? 1 << order_ : 0; }

    // in and out hold Size() values each and may be the same array.
    void Forward(const double* in, double* out) const;
    void Inverse(const double* in, double* out) const;

private:
    int order_ = 0;
};

// dst := dst * src, bin by bin, for two packed spectra of length n.
void MultiplyPacked(const double* src, double* dst, int n);

} // namespace dsp
