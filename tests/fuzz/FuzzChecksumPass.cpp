// Fuzzes the checksum pass against the byte-by-byte reference reading, over
// sources that deliver short reads, shrink mid-pass or fail, with every unit
// width, both byte orders, excluded ranges and a fill byte, and every block
// sum kernel against the portable loop. Any disagreement is a crash.
//
// Input layout (missing header bytes read as zero):
//   0      bits 0-1 read width (with bit 0 of byte 23: 1, 2, 4, 4, 8, 8, 2,
//          1); bits 2-3 contents (random, all FF,
//          all 00, the payload repeated); bits 4-5 fault (none, shrink, fail,
//          none); bit 6 cancel through the progress callback; bit 7 large
//          contents (up to two pass blocks and a bit, so three blocks are
//          read; the fuzz build's blocks are 4 KiB) instead of small ones
//   1-3    contents size (little-endian)
//   4-7    start: taken as is from F0000000 up, else modulo size + 17
//   8-11   length: FFFFFFFF means 2^32 (the whole 32-bit space), from
//          F0000000 up as is, else modulo size + 17
//   12-14  largest read the source delivers at once (0: no limit)
//   15     shrink: before which read (counted from 1) the contents shrink
//   16-17  shrink: the new size, as a fraction of the old one in 1/65536
//   18-21  fail: reads that reach this offset (modulo size + 17) fail
//   22     cancel: the progress call that returns false (counted from 1)
//   23     bit 0 see byte 0; bit 1 big-endian; bits 2-3 excluded ranges (0-3)
//   24     fill byte
//   25-39  three excluded ranges: start (3 bytes, modulo size + 17) and
//          length (2 bytes)
//   40     parallel pass: bits 0-1 workers (0: none, else 1 + value), bits
//          2-4 slice size 8 << (2 * value) bytes, bits 5-7 all set to run it
//          (its threads cost many times what the rest of an input does, so
//          it runs for about one input in ten and the target still tries
//          thousands a second)
//   41-    payload: seeds the random contents and overwrites them from the
//          start offset on; also the bytes the kernels sum

#include "kernels/BlockSum.h"
#include "vellomar/ChecksumPass.h"
#include "vellomar/FileErrors.h"
#include "vellomar/FormatHex.h"
#include "MemorySource.h"
#include "vellomar/ParallelPass.h"
#include "pass/PassInternal.h"
#include "ReferencePass.h"
#include "vellomar/ResultLines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vellomar;
using vellomar::testing::MemorySource;
using vellomar::testing::ReferencePass;

constexpr std::size_t kHeader = 41;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

std::uint64_t Little(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t(p[i]) << (8 * i);
    return value;
}

std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Contents of one kind: random, all FF, all 00, or the payload repeated.
void Fill(std::vector<std::byte>& bytes, unsigned kind, std::uint64_t state, const std::uint8_t* payload,
          std::size_t payloadSize) {
    switch (kind) {
    case 0:
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = SplitMix(state);
            std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, bytes.size() - i));
        }
        break;
    case 1: std::fill(bytes.begin(), bytes.end(), std::byte{0xFF}); break;
    case 2: break;
    default:
        if (payloadSize == 0) {
            std::fill(bytes.begin(), bytes.end(), std::byte{0x5A});
            break;
        }
        for (std::size_t i = 0; i < bytes.size(); i += payloadSize)
            std::memcpy(bytes.data() + i, payload, std::min(payloadSize, bytes.size() - i));
        break;
    }
}

std::string Describe(const ChecksumReport& r) {
    return "\"" + RangeLine(r) + "\" length " + FormatHex(r.Length, 8) + " units " + FormatHex(r.Units, 1) + " sum " +
           FormatHex(r.Sum, 16);
}

// Every kernel must give the portable loop's sum, at every alignment, reading
// nothing past the last unit: the units sit at the very end of a heap block
// of exactly their size, so an overread is a heap-buffer-overflow.
void CheckKernels(const std::uint8_t* payload, std::size_t payloadSize, unsigned misalign) {
    for (UnitWidth width : {UnitWidth::One, UnitWidth::Two, UnitWidth::Four, UnitWidth::Eight}) {
        for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
            const std::size_t units = payloadSize / UnitBytes(width);
            const std::size_t bytes = units * UnitBytes(width);
            std::vector<std::byte> block(misalign + bytes);
            if (bytes) std::memcpy(block.data() + misalign, payload, bytes);
            const std::byte* data = block.data() + misalign;
            const std::uint64_t want = SumUnitsPortable(data, units, width, order);
            for (const auto& kernel : AvailableKernels().BlockSum)
                if (kernel.Kernel(data, units, width, order) != want)
                    Fail(std::string("kernel ") + kernel.Name + " disagrees, width " +
                         std::to_string(UnitBytes(width)) + ", order " + ByteOrderName(order) + ", units " +
                         std::to_string(units) + ", misalign " + std::to_string(misalign));
            if (Kernels().BlockSum.Kernel(data, units, width, order) != want) Fail("the chosen block sum disagrees");
        }
    }
}

// The same pass cut into slices for several workers, over a fresh source
// with the same contents and faults (shrinking aside: which read comes
// fifth depends on the workers' timing, so it is left to the single pass).
// It must give the single pass's report when that gave one and nothing got
// in the way, and fail or stop otherwise; a read error names an offset in
// the range no higher than the failing one.
void CheckParallel(const std::uint8_t* h, const std::vector<std::byte>& bytes, const ChecksumRange& range,
                   const PassSettings& settings, const std::function<const ChecksumReport&()>& reference,
                   const std::string& single, std::uint64_t end) {
    const unsigned fault = (h[0] >> 4) & 3;
    if (fault == 1) return;
    const unsigned workers = 1 + (h[40] & 3);
    const std::uint64_t sliceBytes = std::uint64_t{8} << (2 * ((h[40] >> 2) & 7));
    MemorySource source(bytes);
    const std::uint64_t cap = Little(h + 12, 3);
    if (cap) source.CapReadsAt(std::max<std::uint64_t>(cap, bytes.size() / 4096 + 1));
    const std::uint64_t failAt = Little(h + 18, 4) % (bytes.size() + 17);
    if (fault == 2) source.FailReadsReaching(failAt);
    const bool cancel = h[0] & 0x40;
    const unsigned cancelAt = h[22];
    unsigned calls = 0;
    std::uint64_t lastDone = 0;
    const PassProgress progress = [&](std::uint64_t done, std::uint64_t total) {
        if (total != end - range.Start || done <= lastDone || done > total) Fail("parallel progress out of order");
        lastDone = done;
        return !(cancel && ++calls == cancelAt);
    };
    try {
        const ChecksumReport report =
            detail::RunSlicedChecksumPass(source, range, settings, workers, sliceBytes, progress);
        if (single != "report" && single != "cancelled") Fail("parallel pass gave a report, single pass: " + single);
        if (report != reference()) Fail("parallel " + Describe(report) + " but reference " + Describe(reference()));
    } catch (const PassCancelled&) {
        if (!cancel) Fail("parallel pass cancelled unasked");
    } catch (const FileReadError& e) {
        if (fault != 2 || e.Offset() < range.Start || e.Offset() > std::max(failAt, range.Start))
            Fail(std::string("parallel pass failed: ") + e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t h[kHeader] = {};
    std::memcpy(h, data, std::min(size, kHeader));
    const std::uint8_t* payload = data + std::min(size, kHeader);
    const std::size_t payloadSize = size - std::min(size, kHeader);

    constexpr UnitWidth kWidths[] = {UnitWidth::One,   UnitWidth::Two,   UnitWidth::Four, UnitWidth::Four,
                                     UnitWidth::Eight, UnitWidth::Eight, UnitWidth::Two,  UnitWidth::One};
    const UnitWidth width = kWidths[(h[0] & 3) | (h[23] & 1) << 2];
    const unsigned fill = (h[0] >> 2) & 3;
    const unsigned fault = (h[0] >> 4) & 3;
    const bool cancel = h[0] & 0x40;
    const std::uint64_t sizeLimit = (h[0] & 0x80) ? 2 * kPassBlockBytes + 4096 : 4096;
    const std::uint64_t fileSize = Little(h + 1, 3) % sizeLimit;

    const auto pick = [&](std::uint64_t raw) { return raw >= 0xF0000000u ? raw : raw % (fileSize + 17); };
    const std::uint64_t startRaw = Little(h + 4, 4), lengthRaw = Little(h + 8, 4);
    const ChecksumRange range{pick(startRaw), lengthRaw == 0xFFFFFFFFu ? 0x100000000ull : pick(lengthRaw)};

    // Contents.
    std::vector<std::byte> bytes(fileSize);
    std::uint64_t state = 0;
    std::memcpy(&state, payload, std::min<std::size_t>(payloadSize, sizeof state));
    Fill(bytes, fill, state, payload, payloadSize);
    if (range.Start < fileSize && payloadSize)
        std::memcpy(bytes.data() + range.Start, payload,
                    static_cast<std::size_t>(std::min<std::uint64_t>(payloadSize, fileSize - range.Start)));
    // The bytes a correct pass must read: the range clipped to the contents,
    // in whole units.
    const std::uint64_t available = range.Start < fileSize ? fileSize - range.Start : 0;
    const std::uint64_t end = range.Start + std::min(range.Length, available) / UnitBytes(width) * UnitBytes(width);

    PassSettings settings;
    settings.Read = width;
    settings.Order = (h[23] & 2) ? ByteOrder::Big : ByteOrder::Little;
    settings.Fill = static_cast<std::byte>(h[24]);
    for (unsigned k = 0; k < ((h[23] >> 2) & 3u); ++k)
        settings.Excluded.push_back({Little(h + 25 + 5 * k, 3) % (fileSize + 17), Little(h + 28 + 5 * k, 2)});

    const std::vector<std::byte> bytesBefore = bytes;
    MemorySource source(std::move(bytes));
    // A cap of one byte over the large contents would take minutes per input.
    const std::uint64_t cap = Little(h + 12, 3);
    if (cap) source.CapReadsAt(std::max<std::uint64_t>(cap, fileSize / 4096 + 1));

    const unsigned shrinkBefore = h[15];
    const std::uint64_t shrinkTo = fileSize * Little(h + 16, 2) / 65536;
    std::size_t reads = 0;
    std::uint64_t lastReadAt = 0;
    bool shrunk = false;
    std::uint64_t shrunkAt = 0;
    source.BeforeEachRead([&](MemorySource& self) {
        ++reads;
        lastReadAt = self.Position();
        if (fault == 1 && !shrunk && reads == shrinkBefore) {
            shrunk = true;
            shrunkAt = self.Position();
            self.Bytes().resize(shrinkTo);
        }
    });
    const std::uint64_t failAt = Little(h + 18, 4) % (fileSize + 17);
    if (fault == 2) source.FailReadsReaching(failAt);

    const unsigned cancelAt = h[22];
    unsigned progressCalls = 0;
    std::uint64_t lastDone = 0;
    bool cancelled = false;
    const PassProgress progress = [&](std::uint64_t done, std::uint64_t total) {
        ++progressCalls;
        if (total != end - range.Start || done <= lastDone || done > total)
            Fail("progress " + std::to_string(done) + " of " + std::to_string(total) + " after " +
                 std::to_string(lastDone) + ", expected total " + std::to_string(end - range.Start));
        lastDone = done;
        cancelled = cancel && progressCalls == cancelAt;
        return !cancelled;
    };

    std::string outcome;
    ChecksumReport report;
    try {
        report = RunChecksumPass(source, range, settings, progress);
        outcome = "report";
    } catch (const PassCancelled&) {
        outcome = "cancelled";
    } catch (const FileReadError& e) {
        outcome = e.what();
    }

    // What must have happened, in the order the pass meets it.
    std::string want = "report";
    if (cancelled) {
        want = "cancelled";
    } else if (fault == 1 && shrunk && shrunkAt < end && shrinkTo < end) {
        // Named by the first byte the pass needed and could not get; the
        // reason is the engine's own text.
        want = "Cannot read file \"" + source.Path() + "\" at offset " + FormatHex(std::max(shrunkAt, shrinkTo), 8) +
               ". ";
        if (outcome.rfind(want, 0) == 0) want = outcome;
    } else if (fault == 2 && range.Start < end && failAt < end) {
        // The request that reached the failing offset began in the range.
        if (lastReadAt < range.Start || lastReadAt > std::max(failAt, range.Start))
            Fail("the failing read was at " + FormatHex(lastReadAt, 8) + ", outside " + FormatHex(range.Start, 8) +
                 ".." + FormatHex(failAt, 8));
        want = FileReadError(source.Path(), lastReadAt, EIO).what();
    }
    if (outcome != want) Fail("got \"" + outcome + "\", expected \"" + want + "\"");
    // The slow reading, once for both passes, over the contents the passes
    // started from: a pass that gave a report read every byte below `end`
    // as it was, and clipped its range to the size the contents had at its
    // start (a shrink that spares the whole units leaves the report as it
    // was, trailing bytes that fill no unit still counted in its length).
    std::optional<ChecksumReport> slow;
    const auto reference = [&]() -> const ChecksumReport& {
        if (!slow) slow = ReferencePass(bytesBefore, range, settings);
        return *slow;
    };
    if (outcome == "report") {
        if (end > range.Start && lastDone != end - range.Start) Fail("progress never reached the total");
        if (report != reference()) Fail("pass " + Describe(report) + " but reference " + Describe(reference()));
    }

    if ((h[40] & 3) && (h[40] & 0xE0) == 0xE0) CheckParallel(h, bytesBefore, range, settings, reference, outcome, end);
    CheckKernels(payload, payloadSize, h[22] % 64);
    return 0;
}
