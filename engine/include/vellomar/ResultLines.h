#pragma once

#include "vellomar/ChecksumReport.h"
#include "vellomar/UnitWidth.h"

#include <cstdint>
#include <string>

namespace vellomar {

// What the sum line shows: the sum itself, or the value to store beside the
// data so that a device's check comes out right: the two's complement makes
// data plus value sum to zero at the shown width, the ones' complement to
// all ones.
enum class SumForm { Sum, TwosComplement, OnesComplement };

// "sum", "twos" or "ones", as the command line and JSON spell them.
const char* SumFormName(SumForm form);

// "Start from [" start "]=" when no unit was read, else
// "Start from [" start "]=" first " to [" last offset "]=" last value: the
// offsets with at least 8 digits, the first value with all the digits of its
// unit, the last with at least 2.
std::string RangeLine(const ChecksumReport& report);

// The value the second line shows, whatever the algorithm: the additive sum
// in the chosen form, masked to `addWidth`; another algorithm's value as it
// is (the width and form do not apply to it).
std::uint64_t ShownValue(const ChecksumReport& report, UnitWidth addWidth, SumForm form = SumForm::Sum);

// The second line: ShownValue in hexadecimal, the additive sum with exactly
// two digits per byte of `addWidth`, another algorithm's value with its own
// digits.
std::string ValueLine(const ChecksumReport& report, UnitWidth addWidth, SumForm form = SumForm::Sum);

// The range line and the sum line, each ended by a line break: what the
// window's result box and vellomar-sum show.
std::string ResultText(const ChecksumReport& report, UnitWidth addWidth, SumForm form = SumForm::Sum);

} // namespace vellomar
