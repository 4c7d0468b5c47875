#include "Recipe.h"

#include "vellomar/PaddedSource.h"
#include "vellomar/RangeEntry.h"

#include <variant>

namespace vellomar {

ChecksumRange RequestedRange(const Recipe& recipe) {
    const std::uint64_t start = recipe.Start.value_or(0);
    if (recipe.Length) return {start, *recipe.Length};
    if (recipe.To) return std::get<ChecksumRange>(RangeFromFields(start, *recipe.To, RangeMode::To));
    return {start, UINT64_MAX};
}

std::optional<ChecksumRange> RangeOverData(const Recipe& recipe, std::uint64_t lowest, std::uint64_t end) {
    const std::uint64_t start = recipe.Start.value_or(lowest);
    if (recipe.Length) return ChecksumRange{start, *recipe.Length};
    // A start past the end is an empty range there, as a start past the end
    // of a binary is.
    if (!recipe.To && start >= end) return ChecksumRange{start, 0};
    const auto range = RangeFromFields(start, recipe.To.value_or(end - 1), RangeMode::To);
    if (std::holds_alternative<InvertedRange>(range)) return std::nullopt;
    return std::get<ChecksumRange>(range);
}

ByteOrder StoredOrder(const Recipe& recipe) { return recipe.StoreOrder.value_or(recipe.Settings.Order); }

std::optional<std::uint64_t> PadEnd(const Recipe& recipe, const ChecksumRange& range) {
    if (!recipe.Pad || range.Length == UINT64_MAX || range.Length > UINT64_MAX - range.Start) return std::nullopt;
    return range.Start + range.Length;
}

std::unique_ptr<SourceFile> PassSource(SourceFile& data, const Recipe& recipe, const ChecksumRange& range) {
    return std::make_unique<PaddedSource>(data, PadEnd(recipe, range).value_or(0), recipe.Settings.Fill);
}

std::uint64_t ShownValue(const ChecksumReport& report, const Recipe& recipe) {
    return ShownValue(report, recipe.Add, recipe.Form);
}

std::string ValueLine(const ChecksumReport& report, const Recipe& recipe) {
    return ValueLine(report, recipe.Add, recipe.Form);
}

std::string ResultText(const ChecksumReport& report, const Recipe& recipe) {
    return ResultText(report, recipe.Add, recipe.Form);
}

} // namespace vellomar
