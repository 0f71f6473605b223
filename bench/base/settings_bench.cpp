// Reads and writes of the settings store with a 2 MB settings file (40 000 values under the
// program's key), against the same calls with a small file of 10 values, in one run. The
// files exist before the program starts, as at a start. Counters: first_read_ms (the one
// parse of the file), read_us and write_us per call for the large file, ref_read_us and
// ref_write_us for the small one, read_ratio and write_ratio = large / small (1.0: the
// file's size costs nothing).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "base/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kReads = 2000;
constexpr int kWrites = 20;

void WriteSettings(const fs::path& home, int values) {
    fs::create_directories(home / "Corvane/QuentaHD");
    std::ofstream out(home / "Corvane/QuentaHD/settings.ini", std::ios::binary | std::ios::trunc);
    out << "[SOFTWARE\\\\Corvane\\\\QuentaHD]\n";
    for (int i = 0; i < values; ++i)
        out << "Value" << i << "=sz:" << std::string(36, 'x') << "\n";
    out << "Language=dword:3\n";
}

struct Timing {
    double firstReadMs = 0, readUs = 0, writeUs = 0;
};

Timing Measure(const fs::path& home, int values) {
    WriteSettings(home, values);
    // Older than the file clock's tick, so the store can trust its parse of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    Timing t;
    auto start = Clock::now();
    int32_t sum = GetRegistryInt(u"Language", -1);
    t.firstReadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    start = Clock::now();
    for (int i = 0; i < kReads; ++i)
        sum += GetRegistryInt(u"Language", -1);
    benchmark::DoNotOptimize(sum);
    t.readUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kReads;
    start = Clock::now();
    for (int i = 0; i < kWrites; ++i)
        SetRegistryInt(u"Counter", i);
    t.writeUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kWrites;
    return t;
}

void BM_SettingsLargeFile(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("qhd-settings-bench-" + std::to_string(getpid()));
    Timing large, small;
    for (auto _ : state) {
        large = Measure(root / "large", 40000);
        small = Measure(root / "small", 10);
    }
    fs::remove_all(root);
    unsetenv("XDG_CONFIG_HOME");
    state.counters["file_kB"] = 40000.0 * 51 / 1024;
    state.counters["first_read_ms"] = large.firstReadMs;
    state.counters["read_us"] = large.readUs;
    state.counters["ref_read_us"] = small.readUs;
    state.counters["read_ratio"] = large.readUs / small.readUs;
    state.counters["write_us"] = large.writeUs;
    state.counters["ref_write_us"] = small.writeUs;
    state.counters["write_ratio"] = large.writeUs / small.writeUs;
}

} // namespace

BENCHMARK(BM_SettingsLargeFile)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
