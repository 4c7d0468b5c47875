#include "vellomar/Algorithm.h"

#include "algorithms/Families.h"

namespace vellomar {

bool IsAdditive(const Algorithm& algorithm) { return algorithm.Family == kFamilyIndex<AdditiveSum>; }

const CrcModel* ModelOf(const Algorithm& algorithm) {
    return algorithm.Family == kFamilyIndex<CrcFamily> ? &algorithm.Model : nullptr;
}

Algorithm AlgorithmFromModel(CrcModel model) { return {kFamilyIndex<CrcFamily>, std::move(model)}; }

std::optional<Algorithm> FindAlgorithm(std::string_view name) {
    std::optional<Algorithm> found;
    ForEachFamily([&]<typename F>(std::type_identity<F>) {
        if (!found) found = FindIn<F>(name);
    });
    return found;
}

std::string AlgorithmName(const Algorithm& algorithm) {
    return std::visit([&]<typename F>(std::type_identity<F>) { return NameIn<F>(algorithm); }, FamilyOf(algorithm));
}

int ValueDigits(const Algorithm& algorithm) { return static_cast<int>((AlgorithmBits(algorithm) + 3) / 4); }

std::vector<std::string> AlgorithmListing() {
    std::vector<std::string> lines;
    ForEachFamily([&]<typename F>(std::type_identity<F>) {
        for (const Algorithm& member : MembersOf<F>()) lines.push_back(ListingLineIn<F>(member));
    });
    return lines;
}

std::vector<AlgorithmEntry> NamedAlgorithms() {
    std::vector<AlgorithmEntry> entries;
    ForEachFamily([&]<typename F>(std::type_identity<F>) {
        for (const Algorithm& member : MembersOf<F>()) entries.push_back(EntryIn<F>(member));
    });
    return entries;
}

std::vector<std::string> CommonAlgorithms() {
    std::vector<std::string> common;
    ForEachFamily([&]<typename F>(std::type_identity<F>) {
        for (const std::string_view name : CommonOf<F>()) common.emplace_back(name);
    });
    return common;
}

} // namespace vellomar
