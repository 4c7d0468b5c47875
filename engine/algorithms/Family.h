#pragma once

// What a checksum family is to the engine. Each family is one type in a
// file of its own under algorithms/, listed once in Families.h; the lists,
// the lookups and ChecksumEngine are made from that list, so a family that
// lacks one of the members below fails to compile rather than giving a
// wrong answer somewhere.
//
// A family of one algorithm (Fletcher-16, the sum, ...) gives
//   static constexpr std::string_view kName;        as --algorithm takes it
//   static constexpr std::array<std::string_view, N> kAliases;
//   static constexpr std::string_view kDescription; one line for a chooser
//   static constexpr unsigned kBits;                bits of its value (0: the
//                                                   pass's add width)
//   static constexpr bool kCommon;                  whether a short menu
//                                                   offers it
// and may give static bool Fits(const Algorithm&, unsigned fieldBytes) where
// "its value's bytes are at most the field's" is not the rule. A family with
// a parameter (the CRC, whose model is in Algorithm::Model) gives instead
//   static std::vector<Algorithm> Members();   every one known by name
//   static std::vector<std::string_view> Common();  names of the few a short
//                                              menu offers
//   static std::optional<Algorithm> Find(std::string_view name);
//   static std::string Name(const Algorithm&);
//   static std::string ListingLine(const Algorithm&);
//   static AlgorithmEntry Entry(const Algorithm&);
//   static unsigned Bits(const Algorithm&);
//
// Every family computes over a state of its own:
//   static constexpr bool kUnitsAsStored;  true: Update takes the pass's
//       units in their stored byte order (the sum adds them as they are);
//       false: each unit is fed most significant byte first
//   using State = ...;                     State{} is the state before the
//                                          first byte of a slice combined later
//   F(const Algorithm&, UnitFeed);          builds what it needs (tables)
//   State Start() const;
//   void Update(State&, std::uint64_t before, std::span<const std::byte>) const;
//       `before`: the bytes fed to the state so far
//   State Combine(const State& a, std::uint64_t aLength,
//                 const State& b, std::uint64_t bLength) const;
//       the bytes of a then those of b, b started from State{}
//   std::uint64_t Finish(const State&) const;
// and names the kernel of the kernel table it runs.

#include "vellomar/Algorithm.h"
#include "vellomar/UnitWidth.h"

namespace vellomar {

// The units the pass reads, which only the sum's arithmetic needs.
struct UnitFeed {
    UnitWidth Read = UnitWidth::One;
    ByteOrder Order = ByteOrder::Big;
};

} // namespace vellomar
