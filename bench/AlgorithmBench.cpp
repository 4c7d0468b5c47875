// Throughput of each checksum kernel beside the additive sum that this CPU
// runs, on one pass block already in cache: the CRCs of a few common models
// (each width class, reflected and not) and the Fletcher and Adler sums.
// Run directly: vellomar_algorithm_bench

#include "vellomar/Kernels.h"
#include "vellomar/CrcModel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vellomar {
namespace {

// The size of the pass's blocks: what one kernel call runs over in a pass.
constexpr std::size_t kPassBlockBytes = 256 * 1024;

const std::vector<std::byte>& RandomBlock() {
    static const std::vector<std::byte> bytes = [] {
        std::vector<std::byte> b(kPassBlockBytes);
        std::mt19937 random(7);
        for (auto& x : b) x = static_cast<std::byte>(random());
        return b;
    }();
    return bytes;
}

void RunCrc(benchmark::State& state, std::shared_ptr<const CrcTables> tables, CrcKernel kernel) {
    const std::byte* data = RandomBlock().data();
    std::uint64_t reg = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        reg = kernel(*tables, reg, data, kPassBlockBytes);
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBlockBytes));
}

void RunSums(benchmark::State& state, RunningSumsKernel kernel) {
    const std::byte* data = RandomBlock().data();
    RunningSums sums;
    for (auto _ : state) {
        benchmark::DoNotOptimize(data);
        kernel(sums, data, kPassBlockBytes);
        benchmark::DoNotOptimize(sums);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPassBlockBytes));
}

int Register() {
    for (const char* name : {"CRC-32/ISO-HDLC", "CRC-32/MPEG-2", "CRC-16/MODBUS", "CRC-8/SMBUS", "CRC-64/XZ"}) {
        const CrcModel& model = *FindCrcModel(name);
        const auto tables = std::make_shared<const CrcTables>(model.Width, model.Poly, model.RefIn);
        for (const auto& [kernelName, kernel] : AvailableKernels().Crc)
            benchmark::RegisterBenchmark((std::string(name) + "/" + kernelName).c_str(), RunCrc, tables, kernel);
    }
    for (const auto& kernels : AvailableKernels().RunningSums) {
        const std::string suffix = std::string("/") + kernels.Name;
        benchmark::RegisterBenchmark(("fletcher-16" + suffix).c_str(), RunSums, kernels.Fletcher16);
        benchmark::RegisterBenchmark(("fletcher-32" + suffix).c_str(), RunSums, kernels.Fletcher32);
        benchmark::RegisterBenchmark(("adler-32" + suffix).c_str(), RunSums, kernels.Adler32);
    }
    return 0;
}

const int kRegistered = Register();

} // namespace
} // namespace vellomar

BENCHMARK_MAIN();
