#pragma once

// The checksum families, each listed once. Every list of algorithms (the
// listing, lookup, names, digits, identify's candidates, the window's menu
// and chooser, the help text) and ChecksumEngine are made from this list;
// adding a family is its file and one line here. The additive sum comes
// first, so that Algorithm{} (family 0) is the sum.

#include "algorithms/AdditiveSum.h"
#include "algorithms/Adler32.h"
#include "algorithms/CrcFamily.h"
#include "algorithms/Fletcher16.h"
#include "algorithms/Fletcher32.h"
#include "algorithms/Internet16.h"

#include "algorithms/SameName.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vellomar {

template <typename... F>
struct FamilyList {
    using Engines = std::variant<F...>;                 // one family put to work
    using States = std::variant<typename F::State...>;  // its state, at the same index
    using Tags = std::variant<std::type_identity<F>...>; // which family, to visit
};

using Families = FamilyList<
    AdditiveSum,
    CrcFamily,
    Fletcher16,
    Fletcher32,
    Adler32,
    Internet16>;

using FamilyEngines = Families::Engines;
using FamilyStates = Families::States;
using FamilyTags = Families::Tags;

inline constexpr std::size_t kFamilyCount = std::variant_size_v<FamilyEngines>;

// The family's place in the list.
template <typename F, typename... G>
constexpr unsigned FamilyIndexIn(std::type_identity<std::variant<G...>>) {
    constexpr bool same[] = {std::is_same_v<F, G>...};
    for (unsigned i = 0; i < sizeof...(G); ++i)
        if (same[i]) return i;
    return sizeof...(G);
}

template <typename F>
inline constexpr unsigned kFamilyIndex = FamilyIndexIn<F>(std::type_identity<FamilyEngines>{});

static_assert(kFamilyIndex<AdditiveSum> == 0, "Algorithm{} is the additive sum");

// The family of `algorithm`, as a tag to visit with std::visit: the visitor
// takes std::type_identity<F> and must handle every family.
inline FamilyTags FamilyOf(const Algorithm& algorithm) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        using Make = FamilyTags (*)();
        static constexpr Make makers[] = {[] { return FamilyTags(std::in_place_index<I>); }...};
        if (algorithm.Family >= kFamilyCount) throw std::invalid_argument("no such checksum family");
        return makers[algorithm.Family]();
    }(std::make_index_sequence<kFamilyCount>{});
}

// Calls fn(std::type_identity<F>{}) for each family in order.
template <typename Fn>
void ForEachFamily(Fn&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (fn(std::type_identity<std::variant_alternative_t<I, FamilyEngines>>{}), ...);
    }(std::make_index_sequence<kFamilyCount>{});
}

// What each family gives, whether it is one algorithm (kName) or has a
// parameter (see Family.h).
template <typename F>
concept OneAlgorithm = requires { F::kName; };

template <typename F>
Algorithm AlgorithmOf() {
    return Algorithm{kFamilyIndex<F>, {}};
}

template <typename F>
std::vector<Algorithm> MembersOf() {
    if constexpr (OneAlgorithm<F>) return {AlgorithmOf<F>()};
    else return F::Members();
}

template <typename F>
std::vector<std::string_view> CommonOf() {
    if constexpr (OneAlgorithm<F>) return F::kCommon ? std::vector<std::string_view>{F::kName} : std::vector<std::string_view>{};
    else return F::Common();
}

template <typename F>
std::optional<Algorithm> FindIn(std::string_view name) {
    if constexpr (OneAlgorithm<F>) {
        if (SameName(name, F::kName)) return AlgorithmOf<F>();
        for (const std::string_view alias : F::kAliases)
            if (SameName(name, alias)) return AlgorithmOf<F>();
        return std::nullopt;
    } else {
        return F::Find(name);
    }
}

template <typename F>
std::string NameIn(const Algorithm& algorithm) {
    if constexpr (OneAlgorithm<F>) return std::string(F::kName);
    else return F::Name(algorithm);
}

template <typename F>
std::string ListingLineIn(const Algorithm& algorithm) {
    if constexpr (OneAlgorithm<F>) return std::string(F::kName);
    else return F::ListingLine(algorithm);
}

template <typename F>
AlgorithmEntry EntryIn(const Algorithm& algorithm) {
    if constexpr (OneAlgorithm<F>) {
        AlgorithmEntry entry{algorithm, std::string(F::kName), {}, std::string(F::kDescription)};
        for (const std::string_view alias : F::kAliases) entry.Aliases.emplace_back(alias);
        return entry;
    } else {
        return F::Entry(algorithm);
    }
}

// Bits of the value; 0 for the sum, whose width is the pass's add width.
template <typename F>
unsigned BitsIn(const Algorithm& algorithm) {
    if constexpr (OneAlgorithm<F>) return F::kBits;
    else return F::Bits(algorithm);
}

// Whether the value can be stored in a field of `fieldBytes` bytes: its
// bytes are at most the field's (a 16-bit CRC fits in 4 bytes), unless the
// family says otherwise.
template <typename F>
bool FitsIn(const Algorithm& algorithm, unsigned fieldBytes) {
    if constexpr (requires { F::Fits(algorithm, fieldBytes); }) return F::Fits(algorithm, fieldBytes);
    else return (BitsIn<F>(algorithm) + 7) / 8 <= fieldBytes;
}

// The same, for whichever family `algorithm` belongs to.
inline unsigned AlgorithmBits(const Algorithm& algorithm) {
    return std::visit([&]<typename F>(std::type_identity<F>) { return BitsIn<F>(algorithm); }, FamilyOf(algorithm));
}

inline bool FitsField(const Algorithm& algorithm, unsigned fieldBytes) {
    return std::visit([&]<typename F>(std::type_identity<F>) { return FitsIn<F>(algorithm, fieldBytes); },
                      FamilyOf(algorithm));
}

} // namespace vellomar
