/*
 * Turns algorithm names into Algorithm values and back, lists the known algorithms, and suggests
 * near names for a mistyped one. The families are types, so work over all of them goes through
 * ForEachFamily with a templated lambda, while work on one Algorithm value starts from its Family
 * index. Nothing is cached here: the listings and the suggestions are built anew on each call, in
 * family order.
 */
#include "vellomar/Algorithm.h"

#include "algorithms/Families.h"

#include <algorithm>
#include <cctype>

namespace vellomar {

bool IsAdditive(const Algorithm& algorithm) { return algorithm.Family == kFamilyIndex<AdditiveSum>; }

// The pointer leads into the argument itself, so it is good only while that Algorithm lives; for
// any family but the CRC one it is null.
const CrcModel* ModelOf(const Algorithm& algorithm) {
    return algorithm.Family == kFamilyIndex<CrcFamily> ? &algorithm.Model : nullptr;
}

Algorithm AlgorithmFromModel(CrcModel model) { return {kFamilyIndex<CrcFamily>, std::move(model)}; }

std::optional<Algorithm> FindAlgorithm(std::string_view name) {
    std::optional<Algorithm> found;
    ForEachFamily([&]<typename F>(std::type_identity<F>) {
        // The first family that knows the name wins; the test keeps later families from replacing
        // its answer.
        if (!found) found = FindIn<F>(name);
    });
    return found;
}

std::string AlgorithmName(const Algorithm& algorithm) {
    return std::visit([&]<typename F>(std::type_identity<F>) { return NameIn<F>(algorithm); }, FamilyOf(algorithm));
}

// Four bits make a hex digit, rounded up: 32 bits give 8 digits, 5 bits give 2.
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

namespace {

// A name as compared for suggestions: lower case, without '-', '/', '_'
// and blanks.
std::string Folded(std::string_view name) {
    std::string folded;
    for (const char c : name)
        if (c != '-' && c != '/' && c != '_' && !std::isspace(static_cast<unsigned char>(c)))
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// Edit distance with a swap of two neighbours counting one (optimal string
// alignment).
std::size_t Distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 stand for an empty prefix.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // "crc23" against "crc32" ends here with d[3][3] + 1 = 1; as two replacements it would
            // cost 2, too far for a five-letter name.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::vector<std::string> ClosestAlgorithmNames(std::string_view name) {
    constexpr std::size_t kMost = 4;
    const std::string folded = Folded(name);
    if (folded.empty()) return {};
    // One letter for a short name, two from eight letters on: "crc99" is
    // near nothing, "crc32mpge2" is CRC-32/MPEG-2.
    const std::size_t allowed = folded.size() >= 8 ? 2 : 1;
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const AlgorithmEntry& entry : NamedAlgorithms()) {
        // Name and aliases compete separately, so one algorithm may fill several of the kMost
        // places.
        std::vector<std::string> names{entry.Name};
        names.insert(names.end(), entry.Aliases.begin(), entry.Aliases.end());
        for (const std::string& known : names) {
            const std::size_t distance = Distance(folded, Folded(known));
            if (distance <= allowed) near.emplace_back(distance, known);
        }
    }
    // Stable, so names at equal distance stay in listing order and the cut at kMost drops the
    // later ones.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the nearest: an exact match but for punctuation hides the rest.
    std::vector<std::string> names;
    for (const auto& [distance, known] : near) {
        if (distance > near.front().first || names.size() == kMost) break;
        names.push_back(known);
    }
    return names;
}

std::vector<std::string> CommonAlgorithms() {
    std::vector<std::string> common;
    ForEachFamily([&]<typename F>(std::type_identity<F>) {
        for (const std::string_view name : CommonOf<F>()) common.emplace_back(name);
    });
    return common;
}

} // namespace vellomar
