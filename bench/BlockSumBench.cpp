// Throughput of each block sum kernel this CPU runs, for every unit width,
// on one pass block already in cache, at an aligned and a misaligned start.
// Run through bench/run-bench, or directly: vellomar_bench

#include "vellomar/Kernels.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace vellomar {
namespace {

// The size of the pass's blocks: what one kernel call sums in a pass.
constexpr std::size_t kPassBlockBytes = 256 * 1024;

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

void SumBlock(benchmark::State& state, BlockSumKernel kernel, UnitWidth width, ByteOrder order, std::size_t misalign) {
    const std::byte* data = RandomBlock().data() + misalign;
    const std::size_t units = kPassBlockBytes / UnitBytes(width);
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        benchmark::DoNotOptimize(kernel(data, units, width, order));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(units * UnitBytes(width)));
}

int Register() {
    for (const auto& [name, kernel] : AvailableKernels().BlockSum) {
        for (UnitWidth width : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four, UnitWidth::Eight}) {
            for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
                if (width == UnitWidth::One && order == ByteOrder::Big) continue; // the same as little
                for (std::size_t misalign : {0, 1}) {
                    const std::string label = std::string("SumUnits/") + name + "/width:" +
                                              std::to_string(UnitBytes(width)) + "/" + ByteOrderName(order) +
                                              (misalign ? "/unaligned" : "/aligned");
                    benchmark::RegisterBenchmark(label.c_str(), SumBlock, kernel, width, order, misalign);
                }
            }
        }
    }
    return 0;
}

const int kRegistered = Register();

} // namespace
} // namespace vellomar

BENCHMARK_MAIN();
