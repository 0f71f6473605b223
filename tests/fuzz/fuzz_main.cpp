// Our own driver of a fuzz target, for builds without libFuzzer: random mutations of the
// target's seeds and of inputs it made before, bounded by a count or a time.
//   fuzz_<reader> [--runs=N] [--seconds=S] [--seed=K] [files...]
// Files are further seeds. Progress goes to stderr every 10 s. When a sanitizer ends the run,
// the input it was given is written to fuzz-crash-<pid>.bin in the working folder first.

#include "tests/fuzz/fuzz_driver.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using fuzz::Input;
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxPool = 2000;
constexpr size_t kMaxInput = size_t{1} << 20;

const Input* g_current = nullptr;

#if defined(__SANITIZE_ADDRESS__)
void SaveCurrent() {
    if (!g_current)
        return;
    const std::string name = "fuzz-crash-" + std::to_string(getpid()) + ".bin";
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(g_current->data(), 1, g_current->size(), f);
        std::fclose(f);
        std::fprintf(stderr, "fuzz: the input is in %s\n", name.c_str());
    }
}
#endif

// Values at the edges of what readers check: zero, signs, the limits of the integer and
// floating types, and what is no number.
std::vector<Input> EdgeValues() {
    std::vector<Input> out;
    for (int32_t v : {0, 1, -1, 2, 12, 13, 14, 255, 256, 65535, 100000, std::numeric_limits<int32_t>::max(),
                      std::numeric_limits<int32_t>::min()}) {
        Input b;
        fuzz::Put(b, v);
        out.push_back(b);
    }
    for (float v : {0.0f, -1.0f, 1e30f, -1e30f, std::numeric_limits<float>::max(), std::nanf(""), HUGE_VALF,
                    -HUGE_VALF, std::numeric_limits<float>::denorm_min()}) {
        Input b;
        fuzz::Put(b, v);
        out.push_back(b);
    }
    for (double v : {0.0, -1.0, 1e300, -1e300, 3.5e38, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e-320}) {
        Input b;
        fuzz::Put(b, v);
        out.push_back(b);
    }
    return out;
}

class Mutator {
public:
    Mutator(uint64_t seed, std::vector<std::string> words) : random_(seed), edges_(EdgeValues()) {
        for (const std::string& w : words)
            words_.push_back(fuzz::Bytes(w));
    }

    void Mutate(Input& in, const std::vector<Input>& pool) {
        const int steps = 1 + static_cast<int>(Below(4));
        for (int s = 0; s < steps; ++s)
            Step(in, pool);
        if (in.size() > kMaxInput)
            in.resize(kMaxInput);
    }
    size_t Below(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random_) : 0; }

private:
    void Step(Input& in, const std::vector<Input>& pool) {
        const size_t at = Below(in.size() + 1);
        switch (Below(9)) {
        case 0: // flip a bit
            if (!in.empty())
                in[Below(in.size())] ^= static_cast<uint8_t>(1u << Below(8));
            break;
        case 1: // a random byte
            if (!in.empty())
                in[Below(in.size())] = static_cast<uint8_t>(Below(256));
            break;
        case 2: { // cut a range out
            const size_t n = std::min(in.size() - std::min(at, in.size()), 1 + Below(64));
            in.erase(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
            break;
        }
        case 3: { // repeat a range
            if (in.empty())
                break;
            const size_t from = Below(in.size());
            const size_t n = std::min(in.size() - from, 1 + Below(256));
            const Input piece(in.begin() + static_cast<long>(from), in.begin() + static_cast<long>(from + n));
            for (size_t r = 1 + Below(Below(8) == 0 ? 4000 : 3); r > 0; --r)
                in.insert(in.begin() + static_cast<long>(at), piece.begin(), piece.end());
            break;
        }
        case 4: // write an edge value over
        case 5: {
            const Input& v = edges_[Below(edges_.size())];
            if (in.size() >= v.size()) {
                // Mostly aligned, as the fields of files and replies are.
                size_t to = Below(in.size() - v.size() + 1);
                if (Below(4) != 0)
                    to -= to % v.size();
                std::copy(v.begin(), v.end(), in.begin() + static_cast<long>(to));
            }
            break;
        }
        case 6: // insert a word
            if (!words_.empty()) {
                const Input& w = words_[Below(words_.size())];
                in.insert(in.begin() + static_cast<long>(at), w.begin(), w.end());
            }
            break;
        case 7: // write a word over
            if (!words_.empty()) {
                const Input& w = words_[Below(words_.size())];
                if (in.size() >= w.size())
                    std::copy(w.begin(), w.end(),
                              in.begin() + static_cast<long>(Below(in.size() - w.size() + 1)));
            }
            break;
        case 8: { // splice with another input
            const Input& other = pool[Below(pool.size())];
            const size_t from = Below(other.size() + 1);
            in.resize(std::min(at, in.size()));
            in.insert(in.end(), other.begin() + static_cast<long>(from), other.end());
            break;
        }
        }
    }

    std::mt19937_64 random_;
    std::vector<Input> edges_;
    std::vector<Input> words_;
};

Input ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Input(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    long long runs = -1;
    double seconds = 10.0;
    uint64_t seed = static_cast<uint64_t>(Clock::now().time_since_epoch().count());
    std::vector<Input> pool = fuzz::Seeds();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0)
            runs = std::stoll(a.substr(7)), seconds = 0;
        else if (a.rfind("--seconds=", 0) == 0)
            seconds = std::stod(a.substr(10));
        else if (a.rfind("--seed=", 0) == 0)
            seed = std::stoull(a.substr(7));
        else
            pool.push_back(ReadFile(argv[i]));
    }
    if (pool.empty())
        pool.push_back({});
#if defined(__SANITIZE_ADDRESS__)
    // Without a sanitizer nothing outlives the crash to save its input; the printed seed replays it.
    __sanitizer_set_death_callback(SaveCurrent);
#endif
    std::fprintf(stderr, "fuzz: seed %llu, %zu seeds\n", static_cast<unsigned long long>(seed), pool.size());
    Mutator mutator(seed, fuzz::Words());
    // The seeds themselves first: a reader must take its own well-formed input.
    for (const Input& in : pool) {
        g_current = &in;
        LLVMFuzzerTestOneInput(in.data(), in.size());
    }
    const auto start = Clock::now();
    auto report = start;
    long long done = 0;
    for (;; ++done) {
        const auto now = Clock::now();
        if (runs >= 0 ? done >= runs : std::chrono::duration<double>(now - start).count() >= seconds)
            break;
        if (now - report >= std::chrono::seconds(10)) {
            report = now;
            std::fprintf(stderr, "fuzz: %lld runs, %zu kept\n", done, pool.size());
        }
        Input in = pool[mutator.Below(pool.size())];
        mutator.Mutate(in, pool);
        g_current = &in;
        LLVMFuzzerTestOneInput(in.data(), in.size());
        g_current = nullptr;
        // Without coverage to go by, a few mutants join the pool to reach further.
        if (mutator.Below(16) == 0) {
            if (pool.size() < kMaxPool)
                pool.push_back(std::move(in));
            else
                pool[mutator.Below(pool.size())] = std::move(in);
        }
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "fuzz: done, %lld runs in %.1f s, no finding\n", done, took);
    return 0;
}
