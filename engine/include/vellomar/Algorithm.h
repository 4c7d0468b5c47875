#pragma once

// The checksum algorithms a pass can compute, by name.

#include "vellomar/CrcModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellomar {

enum class AlgorithmKind {
    Sum,        // the additive sum of units, at the pass's unit width and byte order
    Crc,        // a CRC by the parameter model
    Fletcher16, // bytes; two sums modulo 255; sum2 << 8 | sum1
    Fletcher32, // little-endian 16-bit words, an odd last byte padded with zero;
                // two sums modulo 65535; sum2 << 16 | sum1
    Adler32,    // bytes; s1 from 1 and s2 from 0, modulo 65521; s2 << 16 | s1
};

struct Algorithm {
    AlgorithmKind Kind = AlgorithmKind::Sum;
    CrcModel Crc; // the model, when Kind is Crc
    friend bool operator==(const Algorithm&, const Algorithm&) = default;
};

// Whether the algorithm is the additive sum, whose value follows the pass's
// unit width, add width and form rather than an algorithm's own width.
inline bool IsAdditive(const Algorithm& algorithm) { return algorithm.Kind == AlgorithmKind::Sum; }

// The CRC model, or null for an algorithm that is not a CRC.
inline const CrcModel* ModelOf(const Algorithm& algorithm) {
    return algorithm.Kind == AlgorithmKind::Crc ? &algorithm.Crc : nullptr;
}

// The CRC of `model`.
inline Algorithm AlgorithmFromModel(CrcModel model) { return {AlgorithmKind::Crc, std::move(model)}; }

// "sum", "fletcher-16", "fletcher-32", "adler-32", or a catalogue model's
// name or alias; in either case.
std::optional<Algorithm> FindAlgorithm(std::string_view name);

// The canonical name: "sum", "fletcher-16", "fletcher-32", "adler-32", the
// model's name, or for a model with no name its model line.
std::string AlgorithmName(const Algorithm& algorithm);

// Hexadecimal digits of a result: one per 4 bits of a CRC's width (rounded
// up), 4 for Fletcher-16, 8 for Fletcher-32 and Adler-32; 0 for the sum,
// whose digits follow the pass's unit width (UnitDigits).
int ValueDigits(const Algorithm& algorithm);

// One line per algorithm, for a listing: "sum", each catalogue model as its
// model line (with check, residue and name), then "fletcher-16",
// "fletcher-32" and "adler-32".
std::vector<std::string> AlgorithmListing();

} // namespace vellomar
