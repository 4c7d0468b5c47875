#pragma once

// The checksum algorithms a pass can compute, by name. Each algorithm
// belongs to one family (the additive sum, the CRC, Fletcher-16, ...); the
// families are listed once, in the engine's family registry, and every
// list below is made from it.

#include "vellomar/CrcModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

struct Algorithm {
    // The family's place in the registry. The additive sum is the first, so
    // that Algorithm{} is the sum. Ask the functions below rather than this.
    unsigned Family = 0;
    CrcModel Model; // the parameter of a CRC; empty for every other family
    friend bool operator==(const Algorithm&, const Algorithm&) = default;
};

// Whether the algorithm is the additive sum, whose value follows the pass's
// unit width, add width and form rather than an algorithm's own width.
bool IsAdditive(const Algorithm& algorithm);

// The CRC model, or null for an algorithm that is not a CRC.
const CrcModel* ModelOf(const Algorithm& algorithm);

// The CRC of `model`.
Algorithm AlgorithmFromModel(CrcModel model);

// Any name AlgorithmListing() shows ("sum", a catalogue model's name or
// alias, "fletcher-16", ...) or a family's alias; in either case.
std::optional<Algorithm> FindAlgorithm(std::string_view name);

// The canonical name: "sum", the model's name (or for a model with no name
// its model line), or the family's name ("fletcher-16", "internet-16", ...).
std::string AlgorithmName(const Algorithm& algorithm);

// Hexadecimal digits of a result: one per 4 bits of the algorithm's value
// (a CRC's width rounded up, 4 for Fletcher-16, ...); 0 for the sum, whose
// digits follow the pass's unit width (UnitDigits).
int ValueDigits(const Algorithm& algorithm);

// One line per algorithm, family by family in the registry's order: "sum",
// each catalogue model as its model line (with check, residue and name),
// then the name of each other family ("fletcher-16", ...).
std::vector<std::string> AlgorithmListing();

// An algorithm as a chooser shows it: its name, what else it is called,
// and a line that says what it computes (a CRC's model line).
struct AlgorithmEntry {
    Algorithm Algo;
    std::string Name;
    std::vector<std::string> Aliases;
    std::string Description;
};

// Every algorithm known by name, in the order of AlgorithmListing().
std::vector<AlgorithmEntry> NamedAlgorithms();

// The known names (models', aliases, families') nearest to a name that
// FindAlgorithm does not know, nearest first, at most a few: those that are
// the same but for case, '-', '/', '_' and blanks ("CRC32" gives CRC-32),
// else those a letter or two away by edit distance (a swap of two letters
// counting one), the allowance growing with the name's length. Empty where
// nothing is near.
std::vector<std::string> ClosestAlgorithmNames(std::string_view name);

// The names of the few of each family that firmware carries most often,
// the sum first, each one FindAlgorithm finds: what a short menu offers.
std::vector<std::string> CommonAlgorithms();

} // namespace vellomar
