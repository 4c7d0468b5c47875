#pragma once

// One streaming interface over every checksum family, so that a pass can
// run any of them without knowing which: start a state, update it with
// blocks of bytes, finish it into the value. Slices of a range read on
// several threads each start from StartZero() and are put together in
// order with Combine, which gives exactly the state a single run over the
// whole range would have. The engine is a std::variant of the families of
// the registry (Families.h), visited with std::visit, so every family is
// handled wherever the engine is.

#include "algorithms/Families.h"
#include "vellomar/Algorithm.h"
#include "vellomar/UnitWidth.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellomar {

// What has been read so far: the family's own state and the number of
// bytes.
struct ChecksumState {
    FamilyStates Of;
    std::uint64_t Length = 0;
    friend bool operator==(const ChecksumState&, const ChecksumState&) = default;
};

class ChecksumEngine {
public:
    // Builds what the algorithm needs once (a CRC's tables), its units fed
    // most significant byte first. The additive sum is not built this way,
    // since its value follows the pass's units: asking for it throws
    // std::invalid_argument, as does a CRC model of a width outside 1 to 64.
    explicit ChecksumEngine(const Algorithm& algorithm);

    // The same for the pass, which reads units of `feed`: the sum adds them
    // in their stored order (UnitsAsStored()); every other family takes each
    // unit most significant byte first.
    ChecksumEngine(const Algorithm& algorithm, UnitFeed feed);

    const Algorithm& Which() const { return algorithm_; }

    // Whether Update takes the units as they are stored rather than most
    // significant byte first.
    bool UnitsAsStored() const;

    // The state before the first byte of a range.
    ChecksumState Start() const;
    // The state before the first byte of a slice that will be combined
    // after the slices before it.
    ChecksumState StartZero() const;

    // Adds bytes; a stream may be split anywhere between calls.
    void Update(ChecksumState& state, std::span<const std::byte> bytes) const;

    // The state after the bytes of `before` followed by those of `after`,
    // where `after` started from StartZero(). Costs O(log after.Length).
    ChecksumState Combine(const ChecksumState& before, const ChecksumState& after) const;

    // The checksum's value.
    std::uint64_t Finish(const ChecksumState& state) const;

    // Start, Update and Finish over one buffer.
    std::uint64_t Compute(std::span<const std::byte> bytes) const;

private:
    Algorithm algorithm_;
    FamilyEngines family_;
};

} // namespace vellomar
