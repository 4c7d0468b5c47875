/*
 * Forwards each checksum operation to the one family held in a variant, which is chosen when the
 * engine is built. The caller owns the state: Start or StartZero makes it, Update advances it,
 * Combine joins two and Finish reads the value without changing it. These calls leave the engine
 * unmodified, so one engine can serve several states.
 */
#include "algorithms/ChecksumEngine.h"

#include <stdexcept>

namespace vellomar {

namespace {

FamilyEngines MakeFamily(const Algorithm& algorithm, UnitFeed feed) {
    return std::visit(
        [&]<typename F>(std::type_identity<F>) {
            return FamilyEngines(std::in_place_index<kFamilyIndex<F>>, algorithm, feed);
        },
        FamilyOf(algorithm));
}

// Called in the delegating constructor's argument, so the sum is refused before any family is
// built.
const Algorithm& NotTheSum(const Algorithm& algorithm) {
    if (IsAdditive(algorithm))
        throw std::invalid_argument("the additive sum is computed by the pass at its unit width and byte order");
    return algorithm;
}

// The state must come from an engine of the same family; otherwise std::get throws
// std::bad_variant_access.
template <typename F>
typename F::State& StateOf(ChecksumState& state) {
    return std::get<kFamilyIndex<F>>(state.Of);
}

template <typename F>
const typename F::State& StateOf(const ChecksumState& state) {
    return std::get<kFamilyIndex<F>>(state.Of);
}

} // namespace

ChecksumEngine::ChecksumEngine(const Algorithm& algorithm) : ChecksumEngine(NotTheSum(algorithm), UnitFeed{}) {}

ChecksumEngine::ChecksumEngine(const Algorithm& algorithm, UnitFeed feed)
    : algorithm_(algorithm), family_(MakeFamily(algorithm, feed)) {}

bool ChecksumEngine::UnitsAsStored() const {
    return std::visit([]<typename F>(const F&) { return F::kUnitsAsStored; }, family_);
}

ChecksumState ChecksumEngine::Start() const {
    return std::visit(
        []<typename F>(const F& family) {
            // Built by index, not by type, because Fletcher16 and Fletcher32 share RunningSums as
            // their state.
            return ChecksumState{FamilyStates(std::in_place_index<kFamilyIndex<F>>, family.Start()), 0};
        },
        family_);
}

// For a CRC this is register 0 instead of the placed Init, so Init is not counted again when
// Combine joins the slices.
ChecksumState ChecksumEngine::StartZero() const {
    return std::visit(
        []<typename F>(const F&) {
            return ChecksumState{FamilyStates(std::in_place_index<kFamilyIndex<F>>, typename F::State{}), 0};
        },
        family_);
}

void ChecksumEngine::Update(ChecksumState& state, std::span<const std::byte> bytes) const {
    std::visit([&]<typename F>(const F& family) { family.Update(StateOf<F>(state), state.Length, bytes); }, family_);
    // Grows only after the family has run, since Fletcher32 and Internet16 use the parity of the
    // earlier length to complete a split word.
    state.Length += bytes.size();
}

ChecksumState ChecksumEngine::Combine(const ChecksumState& before, const ChecksumState& after) const {
    return std::visit(
        [&]<typename F>(const F& family) {
            return ChecksumState{FamilyStates(std::in_place_index<kFamilyIndex<F>>,
                                              family.Combine(StateOf<F>(before), before.Length, StateOf<F>(after),
                                                             after.Length)),
                                 before.Length + after.Length};
        },
        family_);
}

std::uint64_t ChecksumEngine::Finish(const ChecksumState& state) const {
    return std::visit([&]<typename F>(const F& family) { return family.Finish(StateOf<F>(state)); }, family_);
}

std::uint64_t ChecksumEngine::Compute(std::span<const std::byte> bytes) const {
    ChecksumState state = Start();
    Update(state, bytes);
    return Finish(state);
}

} // namespace vellomar
