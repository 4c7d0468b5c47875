#pragma once

// Every range that ends at the field (every start from the data's first
// byte on) and every range that starts just after it (every end up to the
// data's last byte), for one algorithm and feed, in one walk over the data:
// the search stays linear in the data however many ranges it tries.
//
// A CRC's register after data[s..e) started from init I is
//   I * x^(8(e-s)) + C(data[s..e))   (mod P, over GF(2)),
// and the register D_s that reaches the target T at e from position s runs
// forward like any register: D_s = D_0 * x^(8s) + C(data[0..s)). So D_0 is
// found once, (T + C(data[0..e))) * x^(-8e), and one ordinary CRC walk from
// D_0 visits every D_s: a start s gives T exactly when D_s is the init.
// The sum's value over [s, e) is a suffix sum, and the running sums of
// Fletcher and Adler are suffix states put together with the family's own
// Combine, one unit at a time from the end.

#include "identify/Candidates.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vellomar::identify {

// One walk: an algorithm fed one way over one fill, for the ranges of one
// kind (RangeKind::UpToField: every start; RangeKind::AfterField: every end).
struct ScanTask {
    Algorithm Algo;
    UnitWidth Read = UnitWidth::One;
    ByteOrder Order = ByteOrder::Little;
    int Fill = 0;
    RangeKind Kind = RangeKind::UpToField;
};

// A value to look for: as the field holds it in `order`, shown in `form`
// (the sum's forms; SumForm::Sum for another algorithm).
struct ScanTarget {
    std::uint64_t Value = 0;
    SumForm Form = SumForm::Sum;
    ByteOrder Order = ByteOrder::Little;
};

// The field's address in this input and its size: the ranges are taken
// around it.
struct ScanField {
    std::uint64_t Address = 0;
    unsigned Size = 0;
};

// Whether the walk can be made for this algorithm (a CRC whose polynomial
// has no x^0 term cannot be run backwards) and whether the input leaves
// any range of the kind besides the one the fixed candidates try.
bool CanScan(const ScanTask& task, const IdentifyInput& input, const ScanField& field);

// For each target, the ranges of the task's kind that give it, each named
// by the address where it varies (the start for UpToField, the address just
// past its end for AfterField), ascending. The range that the fixed
// candidates try (from the data's first byte; to the data's end) is left
// out, as are ranges whose length is not a whole number of units.
std::vector<std::vector<std::uint64_t>> ScanRanges(const ScanTask& task, const IdentifyInput& input,
                                                   const ScanField& field, std::span<const ScanTarget> targets);

// How many ranges ScanRanges looks at for one target.
std::uint64_t RangesScanned(const ScanTask& task, const IdentifyInput& input, const ScanField& field);

} // namespace vellomar::identify
