// Throughput of the block sum kernels on a block already in cache, and of
// the engine's pass over a file (the code path both the window and
// vellomar-sum run). Run through bench/run-bench, or directly:
//   vellomar_bench --benchmark_filter=SumUnits
//   VELLOMAR_BENCH_FILE=bench/data/test-1GiB.bin vellomar_bench --benchmark_filter=Pass

#include "BlockSum.h"
#include "ChecksumPass.h"
#include "SourceFile.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace vellomar {
namespace {

const std::vector<std::byte>& RandomBlock() {
    // One pass block plus slack for the misaligned runs.
    static const std::vector<std::byte> bytes = [] {
        std::vector<std::byte> b(kPassBlockBytes + 64);
        std::mt19937 random(7);
        for (auto& x : b) x = static_cast<std::byte>(random());
        return b;
    }();
    return bytes;
}

void SumBlock(benchmark::State& state, BlockSumKernel kernel, UnitWidth width, std::size_t misalign) {
    const std::byte* data = RandomBlock().data() + misalign;
    const std::size_t units = kPassBlockBytes / UnitBytes(width);
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(kernel(data, units, width));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(units * UnitBytes(width)));
}

void PassOverFile(benchmark::State& state, const std::string& path, UnitWidth width, bool withProgress) {
    const auto file = OpenSourceFile(path);
    const std::uint64_t size = file->Size();
    // As the window runs it: after every block the callback publishes the
    // progress in atomics for the progress dialog and checks for a cancel.
    std::atomic<std::uint64_t> bytesDone{0}, bytesTotal{0};
    std::atomic<bool> cancelled{false};
    PassProgress progress;
    if (withProgress) {
        progress = [&](std::uint64_t done, std::uint64_t total) {
            bytesDone = done;
            bytesTotal = total;
            return !cancelled;
        };
    }
    for (auto _ : state) benchmark::DoNotOptimize(RunChecksumPass(*file, {0, size}, width, progress).Sum32);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

const char* WidthName(UnitWidth width) {
    switch (width) {
    case UnitWidth::One: return "1";
    case UnitWidth::Two: return "2";
    case UnitWidth::Four: break;
    }
    return "4";
}

int Register() {
    for (const auto& [name, kernel] : AvailableBlockSumKernels()) {
        for (UnitWidth width : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four}) {
            for (std::size_t misalign : {0, 1}) {
                const std::string label = std::string("SumUnits/") + name + "/width:" + WidthName(width) +
                                          (misalign ? "/unaligned" : "/aligned");
                benchmark::RegisterBenchmark(label.c_str(), SumBlock, kernel, width, misalign);
            }
        }
    }
    if (const char* path = std::getenv("VELLOMAR_BENCH_FILE"); path && *path) {
        for (UnitWidth width : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four}) {
            for (bool withProgress : {false, true}) {
                const std::string label = std::string("Pass/width:") + WidthName(width) +
                                          (withProgress ? "/progress" : "/plain");
                benchmark::RegisterBenchmark(label.c_str(), PassOverFile, std::string(path), width, withProgress)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5)
                    ->UseRealTime();
            }
        }
    }
    return 0;
}

const int kRegistered = Register();

} // namespace
} // namespace vellomar

BENCHMARK_MAIN();
