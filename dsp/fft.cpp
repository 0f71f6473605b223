#include "dsp/fft.h"

#include "base/system_library.h"

#include <fftw3.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace dsp {
namespace {

// FFTW is opened when the first transform is planned (at the start, by the planning thread beside
// the frames), not by the loader before main.
struct FftwApi {
    decltype(&fftw_make_planner_thread_safe) makePlannerThreadSafe;
    decltype(&fftw_alloc_real) allocReal;
    decltype(&fftw_alloc_complex) allocComplex;
    decltype(&fftw_free) free;
    decltype(&fftw_plan_dft_r2c_1d) planR2c;
    decltype(&fftw_plan_dft_c2r_1d) planC2r;
    decltype(&fftw_alignment_of) alignmentOf;
    decltype(&fftw_execute_dft_r2c) executeR2c;
    decltype(&fftw_execute_dft_c2r) executeC2r;
    decltype(&fftw_import_wisdom) importWisdom;
    decltype(&fftw_export_wisdom) exportWisdom;
};

const FftwApi& Fftw() {
    static const FftwApi api = [] {
        // The threads library brings FFTW itself as its dependency.
        SystemLibrary lib(QHD_FFTW3_THREADS_SONAME);
        FftwApi a{lib.Get<decltype(fftw_make_planner_thread_safe)>("fftw_make_planner_thread_safe"),
                  lib.Get<decltype(fftw_alloc_real)>("fftw_alloc_real"),
                  lib.Get<decltype(fftw_alloc_complex)>("fftw_alloc_complex"),
                  lib.Get<decltype(fftw_free)>("fftw_free"),
                  lib.Get<decltype(fftw_plan_dft_r2c_1d)>("fftw_plan_dft_r2c_1d"),
                  lib.Get<decltype(fftw_plan_dft_c2r_1d)>("fftw_plan_dft_c2r_1d"),
                  lib.Get<decltype(fftw_alignment_of)>("fftw_alignment_of"),
                  lib.Get<decltype(fftw_execute_dft_r2c)>("fftw_execute_dft_r2c"),
                  lib.Get<decltype(fftw_execute_dft_c2r)>("fftw_execute_dft_c2r"),
                  lib.Get<decltype(fftw_import_wisdom)>("fftw_import_wisdom"),
                  lib.Get<decltype(fftw_export_wisdom)>("fftw_export_wisdom")};
        // As when the loader could not find it: nothing here works without it.
        if (!lib.Complete()) {
            std::fprintf(stderr, "FFTW is missing or incomplete\n");
            std::abort();
        }
        return a;
    }();
    return api;
}

struct Plans {
    fftw_plan forward = nullptr; // r2c, out of place
    int alignment = 0;           // fftw_alignment_of the forward plan's planning arrays
    // c2r, out of place: planned on the first inverse transform of the size (most sizes only
    // ever go forward, and planning is most of a start's transform work).
    std::atomic<fftw_plan> inverse{nullptr};
    int inverseAlignment = 0;
};

std::mutex& PlanMutex() {
    static std::mutex m;
    return m;
}

// Plans live for the whole process: callers on other threads may hold them at any time.
std::array<std::atomic<Plans*>, RealFft::kMaxOrder + 1>& PlanTable() {
    static std::array<std::atomic<Plans*>, RealFft::kMaxOrder + 1> table{};
    return table;
}

// FFTW's planner is made thread-safe once, under the plan mutex: another copy of this library in
// the same process (plug-ins link their own) shares FFTW's planner but not our mutex.
const FftwApi& PlanningFftw() {
    const FftwApi& fftw = Fftw();
    static const bool threadSafe = (fftw.makePlannerThreadSafe(), true);
    (void)threadSafe;
    return fftw;
}

// A plan of size 2^order made on arrays of its own, freed after; alignment gets theirs. Under the
// plan mutex.
fftw_plan MakePlan(int order, bool inverse, int* alignment) {
    const FftwApi& fftw = PlanningFftw();
    const int n = 1 << order;
    double* real = fftw.allocReal(static_cast<size_t>(n));
    fftw_complex* spectrum = fftw.allocComplex(static_cast<size_t>(n / 2 + 1));
    const fftw_plan plan = inverse ? fftw.planC2r(n, spectrum, real, FFTW_ESTIMATE)
                                   : fftw.planR2c(n, real, spectrum, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
    *alignment = fftw.alignmentOf(real);
    fftw.free(real);
    fftw.free(spectrum);
    return plan;
}

Plans* GetPlans(int order) {
    auto& slot = PlanTable()[order];
    if (Plans* p = slot.load(std::memory_order_acquire))
        return p;
    std::lock_guard<std::mutex> lock(PlanMutex());
    if (Plans* p = slot.load(std::memory_order_relaxed))
        return p;
    auto* plans = new Plans;
    plans->forward = MakePlan(order, false, &plans->alignment);
    slot.store(plans, std::memory_order_release);
    return plans;
}

fftw_plan GetInversePlan(Plans* plans, int order) {
    if (fftw_plan p = plans->inverse.load(std::memory_order_acquire))
        return p;
    std::lock_guard<std::mutex> lock(PlanMutex());
    if (fftw_plan p = plans->inverse.load(std::memory_order_relaxed))
        return p;
    const fftw_plan plan = MakePlan(order, true, &plans->inverseAlignment);
    plans->inverse.store(plan, std::memory_order_release);
    return plan;
}

// Per-thread buffers, grown to the largest size used on the thread.
class Scratch {
public:
    // Made only by a transform, which has opened FFTW.
    ~Scratch() {
        Fftw().free(real_);
        Fftw().free(spectrum_);
    }
    void Reserve(int n) {
        if (n <= capacity_)
            return;
        const FftwApi& fftw = Fftw();
        fftw.free(real_);
        fftw.free(spectrum_);
        real_ = fftw.allocReal(static_cast<size_t>(n));
        spectrum_ = fftw.allocReal(static_cast<size_t>(n + 2));
        capacity_ = n;
    }
    double* Real() { return real_; }
    double* Spectrum() { return spectrum_; }

private:
    double* real_ = nullptr;
    double* spectrum_ = nullptr;
    int capacity_ = 0;
};

Scratch& ThreadScratch(int n) {
    thread_local Scratch scratch;
    scratch.Reserve(n);
    return scratch;
}

} // namespace

bool LoadFftWisdom(std::string_view text) {
    struct Reader {
        std::string_view text;
        size_t at = 0;
    } reader{text};
    std::lock_guard<std::mutex> lock(PlanMutex());
    return PlanningFftw().importWisdom(
               [](void* data) -> int {
                   auto* r = static_cast<Reader*>(data);
                   return r->at < r->text.size() ? static_cast<unsigned char>(r->text[r->at++]) : EOF;
               },
               &reader) != 0;
}

std::string FftWisdom() {
    std::string text;
    std::lock_guard<std::mutex> lock(PlanMutex());
    PlanningFftw().exportWisdom([](char c, void* data) { static_cast<std::string*>(data)->push_back(c); },
                                &text);
    return text;
}

RealFft::RealFft(int order) {
    if (order >= kMinOrder && order <= kMaxOrder) {
        order_ = order;
        GetPlans(order);
    }
}

int RealFft::OrderOfLength(int length) {
    for (int k = kMinOrder; k <= kMaxOrder; ++k) {
        if (length == (1 << k))
            return k;
    }
    return -1;
}

void RealFft::Forward(const double* in, double* out) const {
    if (order_ <= 0 || in == nullptr || out == nullptr)
        return;
    const int n = Size();
    const Plans* plans = GetPlans(order_);
    Scratch& scratch = ThreadScratch(n);
    double* source = const_cast<double*>(in); // r2c out of place leaves its input alone
    if (Fftw().alignmentOf(source) != plans->alignment) {
        std::memcpy(scratch.Real(), in, sizeof(double) * static_cast<size_t>(n));
        source = scratch.Real();
    }
    double* spectrum = scratch.Spectrum();
    Fftw().executeR2c(plans->forward, source, reinterpret_cast<fftw_complex*>(spectrum));
    // Complex bins re0, im0 (= 0), re1, im1, ..., re(n/2), im(n/2) (= 0) drop their two
    // zero imaginary parts to become the packed layout.
    out[0] = spectrum[0];
    std::memcpy(out + 1, spectrum + 2, sizeof(double) * static_cast<size_t>(n - 2));
    out[n - 1] = spectrum[n];
}

void RealFft::Inverse(const double* in, double* out) const {
    if (order_ <= 0 || in == nullptr || out == nullptr)
        return;
    const int n = Size();
    Plans* plans = GetPlans(order_);
    const fftw_plan inverse = GetInversePlan(plans, order_);
    Scratch& scratch = ThreadScratch(n);
    double* spectrum = scratch.Spectrum();
    spectrum[0] = in[0];
    spectrum[1] = 0.0;
    std::memcpy(spectrum + 2, in + 1, sizeof(double) * static_cast<size_t>(n - 2));
    spectrum[n] = in[n - 1];
    spectrum[n + 1] = 0.0;
    const bool direct = Fftw().alignmentOf(out) == plans->inverseAlignment;
    double* target = direct ? out : scratch.Real();
    Fftw().executeC2r(inverse, reinterpret_cast<fftw_complex*>(spectrum), target);
    const double scale = 1.0 / n;
    for (int i = 0; i < n; ++i)
        out[i] = target[i] * scale;
}

void MultiplyPacked(const double* src, double* dst, int n) {
    if (src == nullptr || dst == nullptr || n < 1)
        return;
    dst[0] *= src[0];
    // Even n ends with the real Nyquist bin; odd n ends with a complete pair.
    const int pairsEnd = (n % 2 == 0) ? n - 1 : n;
    for (int i = 1; i + 1 < pairsEnd; i += 2) {
        const double re = dst[i] * src[i] - dst[i + 1] * src[i + 1];
        const double im = dst[i] * src[i + 1] + dst[i + 1] * src[i];
        dst[i] = re;
        dst[i + 1] = im;
    }
    if (n % 2 == 0 && n > 1)
        dst[n - 1] *= src[n - 1];
}

} // namespace dsp
