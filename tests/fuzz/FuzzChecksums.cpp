// Fuzzes the checksum algorithms beside the additive sum: any CRC model's
// kernels against the bit-at-a-time definition, slices combined against the
// whole, the Fletcher and Adler kernels against each other and their
// combine, and model lines read, written and read again. Any disagreement,
// and any sanitizer report, is a crash.
//
// Input layout: byte 0 bit 0 set: the rest is a model line. Otherwise bytes
// 1..26 give a CRC model (width 1 + byte 1 % 64, then poly, init and xorout
// as 8 little-endian bytes each, masked to the width; byte 26 bit 0 refin,
// bit 1 refout), bytes 27..28 a split point, and the rest is the message.

#include "algorithms/CrcRunner.h"
#include "kernels/CrcReference.h"
#include "algorithms/ChecksumEngine.h"
#include "vellomar/CrcModel.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <variant>

namespace {

using namespace vellomar;

void Fail(const char* what) {
    std::fprintf(stderr, "disagreement: %s\n", what);
    std::abort();
}

std::uint64_t Load64(const std::uint8_t* data) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | data[i];
    return value;
}

void CheckModelLine(std::string_view line) {
    const auto parsed = ParseCrcModel(line);
    if (!std::holds_alternative<CrcModel>(parsed)) return;
    const CrcModel& model = std::get<CrcModel>(parsed);
    const auto again = ParseCrcModel(ModelLine(model));
    if (!std::holds_alternative<CrcModel>(again) || std::get<CrcModel>(again) != model) Fail("model line round trip");
    static constexpr char kCheckText[] = "123456789";
    if (model.Check && *model.Check != CrcBitByBit(model.Width, model.Poly, model.Init, model.RefIn, model.RefOut,
                                                   model.XorOut, reinterpret_cast<const std::byte*>(kCheckText), 9))
        Fail("accepted check value");
}

// The state after `bytes` as two slices cut at `split`, combined.
ChecksumState Combined(const ChecksumEngine& engine, std::span<const std::byte> bytes, std::size_t split) {
    ChecksumState head = engine.Start();
    engine.Update(head, bytes.first(split));
    ChecksumState tail = engine.StartZero();
    engine.Update(tail, bytes.subspan(split));
    return engine.Combine(head, tail);
}

void CheckCrc(const std::uint8_t* data, std::size_t size) {
    CrcModel model;
    model.Width = 1 + data[1] % 64;
    const std::uint64_t mask = model.Width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << model.Width) - 1;
    model.Poly = Load64(data + 2) & mask;
    model.Init = Load64(data + 10) & mask;
    model.XorOut = Load64(data + 18) & mask;
    model.RefIn = (data[26] & 1) != 0;
    model.RefOut = (data[26] & 2) != 0;
    const std::span message(reinterpret_cast<const std::byte*>(data + 29), size - 29);
    const std::size_t split = message.empty() ? 0 : (data[27] | std::size_t{data[28]} << 8) % (message.size() + 1);

    const std::uint64_t expected = CrcBitByBit(model.Width, model.Poly, model.Init, model.RefIn, model.RefOut,
                                               model.XorOut, message.data(), message.size());
    for (const auto& [name, kernel] : AvailableKernels().Crc)
        if (CrcRunner(model, kernel).Compute(message.data(), message.size()) != expected) Fail(name);
    const ChecksumEngine engine(AlgorithmFromModel(model));
    if (engine.Finish(Combined(engine, message, split)) != expected) Fail("CRC combine");

    for (const Algorithm& family : {AlgorithmOf<Fletcher16>(), AlgorithmOf<Fletcher32>(), AlgorithmOf<Adler32>()}) {
        const ChecksumEngine sums(family);
        if (sums.Finish(Combined(sums, message, split)) != sums.Compute(message)) Fail("running sums combine");
    }
    const auto kernels = AvailableKernels().RunningSums;
    const std::size_t even = message.size() & ~std::size_t{1};
    for (const auto& other : kernels) {
        RunningSums a{1, 2, 3}, b{1, 2, 3};
        kernels[0].Fletcher16(a, message.data(), message.size());
        other.Fletcher16(b, message.data(), message.size());
        if (a != b) Fail(other.Name);
        a = b = RunningSums{4, 5, 6};
        kernels[0].Fletcher32(a, message.data(), even);
        other.Fletcher32(b, message.data(), even);
        if (a != b) Fail(other.Name);
        a = b = RunningSums{7, 8, 0};
        kernels[0].Adler32(a, message.data(), message.size());
        other.Adler32(b, message.data(), message.size());
        if (a != b) Fail(other.Name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        CheckModelLine({reinterpret_cast<const char*>(data + 1), size - 1});
    } else if (size >= 29) {
        CheckCrc(data, size);
    }
    return 0;
}
