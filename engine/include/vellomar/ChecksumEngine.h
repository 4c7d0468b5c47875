#pragma once

// One streaming interface for every algorithm other than the additive sum,
// so that a pass can run any of them without knowing which: start a state,
// update it with blocks of bytes, finish it into the value. Slices of a
// range read on several threads each start from StartZero() and are put
// together in order with Combine, which gives exactly the state a single
// run over the whole range would have.

#include "vellomar/Algorithm.h"
#include "vellomar/Kernels.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vellomar {

// What has been read so far: the CRC register (in the kernels' placement)
// or the running sums, and the number of bytes.
struct ChecksumState {
    std::uint64_t Register = 0;
    RunningSums Sums;
    std::uint64_t Length = 0;
    friend bool operator==(const ChecksumState&, const ChecksumState&) = default;
};

class ChecksumEngine {
public:
    // Builds what the algorithm needs once (a CRC's tables). The additive
    // sum is not run here: the pass computes it at its unit width and byte
    // order; asking for it throws std::invalid_argument, as does a CRC model
    // of a width outside 1 to 64.
    explicit ChecksumEngine(const Algorithm& algorithm);

    const Algorithm& Which() const { return algorithm_; }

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
    struct Crc;
    Algorithm algorithm_;
    std::shared_ptr<const Crc> crc_; // shared by copies: the tables are read-only
    const NamedRunningSumsKernels* sums_;
};

} // namespace vellomar
