/*
 * Maps between algorithm names and Algorithm values, and gives the digits a result is shown with.
 * The kinds without parameters come from one small table, while CRCs are looked up in the
 * catalogue and carry their whole model along.
 */
#include "vellomar/Algorithm.h"

#include "algorithms/SameName.h"

#include <array>

namespace vellomar {

namespace {

struct NamedKind {
    const char* Name;
    AlgorithmKind Kind;
};

constexpr std::array<NamedKind, 4> kPlainKinds = {{
    {"sum", AlgorithmKind::Sum},
    {"fletcher-16", AlgorithmKind::Fletcher16},
    {"fletcher-32", AlgorithmKind::Fletcher32},
    {"adler-32", AlgorithmKind::Adler32},
}};

} // namespace

std::optional<Algorithm> FindAlgorithm(std::string_view name) {
    for (const auto& [plainName, kind] : kPlainKinds)
        if (SameName(name, plainName)) return Algorithm{kind, {}};
    // The model is copied into the result, so the Algorithm does not depend on the catalogue
    // entry.
    if (const CrcModel* model = FindCrcModel(name)) return Algorithm{AlgorithmKind::Crc, *model};
    return std::nullopt;
}

std::string AlgorithmName(const Algorithm& algorithm) {
    // A CRC given by its parameters alone has no name, so its model line stands in.
    if (algorithm.Kind == AlgorithmKind::Crc)
        return algorithm.Crc.Name.empty() ? ModelLine(algorithm.Crc) : algorithm.Crc.Name;
    for (const auto& [name, kind] : kPlainKinds)
        if (kind == algorithm.Kind) return name;
    return {};
}

int ValueDigits(const Algorithm& algorithm) {
    switch (algorithm.Kind) {
    case AlgorithmKind::Sum: return 0;
    // Rounds up to whole hex digits: width 12 gives 15 / 4 = 3, width 5 gives 8 / 4 = 2.
    case AlgorithmKind::Crc: return static_cast<int>((algorithm.Crc.Width + 3) / 4);
    case AlgorithmKind::Fletcher16: return 4;
    case AlgorithmKind::Fletcher32:
    case AlgorithmKind::Adler32: break;
    }
    return 8;
}

std::vector<std::string> AlgorithmListing() {
    std::vector<std::string> lines{"sum"};
    for (const CrcModel& model : CrcCatalogue()) lines.push_back(ModelLine(model));
    for (const auto& [name, kind] : kPlainKinds)
        if (kind != AlgorithmKind::Sum) lines.emplace_back(name);
    return lines;
}

} // namespace vellomar
