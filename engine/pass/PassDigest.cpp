/*
 * Turns blocks of whole units into a checksum state, and the final state into the report's result.
 * The constructor settles once whether units need their bytes reversed, Add acts on that before
 * feeding the engine, and Finish picks the report field. The running state stays with the caller,
 * so workers can share one digest.
 */
#include "pass/PassInternal.h"

#include <cstring>

namespace vellomar::detail {

namespace {

// Reverses the bytes of each unit of T's size in place: a little-endian
// unit's bytes, most significant first.
template <typename T>
void SwapUnits(std::byte* block, std::size_t bytes) {
    // A trailing partial unit stays as it is: 10 bytes in units of 4 swap at 0 and 4, leaving
    // bytes 8 and 9.
    for (std::size_t at = 0; at + sizeof(T) <= bytes; at += sizeof(T)) {
        T unit;
        std::memcpy(&unit, block + at, sizeof(T));
        if constexpr (sizeof(T) == 2) unit = __builtin_bswap16(unit);
        if constexpr (sizeof(T) == 4) unit = __builtin_bswap32(unit);
        if constexpr (sizeof(T) == 8) unit = __builtin_bswap64(unit);
        std::memcpy(block + at, &unit, sizeof(T));
    }
}

} // namespace

// reorder_ asks engine_, so engine_ must stay declared before it.
PassDigest::PassDigest(const PassSettings& settings)
    : width_(settings.Read), engine_(settings.Algo, UnitFeed{settings.Read, settings.Order}),
      additive_(IsAdditive(settings.Algo)),
      // A big-endian unit's bytes are already most significant first.
      reorder_(!engine_.UnitsAsStored() && settings.Order == ByteOrder::Little && settings.Read != UnitWidth::One),
      digits_(ValueDigits(settings.Algo)) {}

void PassDigest::Add(std::byte* block, std::size_t bytes, ChecksumState& state) const {
    // The swap is done in place, so adding the same block twice would undo it.
    if (reorder_) {
        switch (width_) {
        case UnitWidth::One: break;
        case UnitWidth::Two: SwapUnits<std::uint16_t>(block, bytes); break;
        case UnitWidth::Four: SwapUnits<std::uint32_t>(block, bytes); break;
        case UnitWidth::Eight: SwapUnits<std::uint64_t>(block, bytes); break;
        }
    }
    engine_.Update(state, {block, bytes});
}

void PassDigest::Finish(ChecksumReport& report, const ChecksumState& state) const {
    // The additive sum leaves Value and ValueDigits untouched.
    if (additive_) {
        report.Sum = engine_.Finish(state);
        return;
    }
    report.Value = engine_.Finish(state);
    report.ValueDigits = digits_;
}

} // namespace vellomar::detail
