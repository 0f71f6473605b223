// Reading the program's own GUI description: the pack entry, then the parse into records.
// Both run on the GUI thread before the first window is painted.

#include "toolkit/description/description_reader.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

toolkit::DescriptionOptions ProgramOptions() {
    toolkit::DescriptionOptions options;
    const std::string folder = QHD_BIN_DIR;
    options.programFolder.assign(folder.begin(), folder.end());
    options.imagePack = true;
    return options;
}

void BM_ReadDescriptionBytes(benchmark::State& state) {
    const toolkit::DescriptionOptions options = ProgramOptions();
    size_t size = 0;
    for (auto _ : state) {
        // Fresh memory each time, as at the start.
        std::vector<uint8_t> bytes;
        toolkit::DescriptionReport report;
        if (toolkit::ReadDescriptionBytes(options, &bytes, &report) != toolkit::kDescriptionOk) {
            state.SkipWithError("no description in the program folder");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
        size = bytes.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Argument: the threads that read the frames (0: as the program chooses).
void BM_ParseDescription(benchmark::State& state) {
    toolkit::DescriptionOptions options = ProgramOptions();
    options.readThreads = static_cast<int>(state.range(0));
    std::vector<uint8_t> bytes;
    toolkit::DescriptionReport report;
    if (toolkit::ReadDescriptionBytes(options, &bytes, &report) != toolkit::kDescriptionOk) {
        state.SkipWithError("no description in the program folder");
        return;
    }
    for (auto _ : state) {
        toolkit::GuiDescription description;
        if (toolkit::ParseDescription(bytes.data(), bytes.size(), options, &description, &report) !=
            toolkit::kDescriptionOk) {
            state.SkipWithError("the description does not parse");
            return;
        }
        benchmark::DoNotOptimize(description.frames.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_ReadDescriptionBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDescription)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
