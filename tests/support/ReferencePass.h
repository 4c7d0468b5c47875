#pragma once

#include "ChecksumPass.h"
#include "FormatHex.h"

#include <span>

namespace vellomar::testing {

// The pass written the slow, obvious way: one unit at a time straight from
// the bytes, clipped to their end. Every fast path must agree with it.
inline ChecksumReport ReferencePass(std::span<const std::byte> bytes, ChecksumRange range, UnitWidth width) {
    const std::uint64_t w = UnitBytes(width);
    const std::uint64_t available = range.Start < bytes.size() ? bytes.size() - range.Start : 0;
    const std::uint64_t count = std::min(range.Length, available) / w;
    ChecksumReport report;
    report.RangeLine = "Start from [" + FormatHex(range.Start, 8) + "]=";
    std::uint32_t sum32 = 0;
    std::uint16_t sum16 = 0;
    std::uint8_t sum8 = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t offset = range.Start + k * w;
        std::uint32_t value = 0;
        for (std::uint64_t b = 0; b < w; ++b) value |= std::uint32_t(bytes[offset + b]) << (8 * b);
        sum32 += value;
        sum16 = static_cast<std::uint16_t>(sum16 + value);
        sum8 = static_cast<std::uint8_t>(sum8 + value);
        if (k == 0) report.RangeLine += FormatHex(value, UnitDigits(width));
        if (k + 1 == count) report.RangeLine += " to [" + FormatHex(offset, 8) + "]=" + FormatHex(value, 2);
    }
    report.Sum8 = sum8;
    report.Sum16 = sum16;
    report.Sum32 = sum32;
    return report;
}

} // namespace vellomar::testing
