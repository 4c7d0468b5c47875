#include "Identification.h"

#include "OpenInput.h"
#include "Options.h"

#include "vellomar/FileErrors.h"
#include "vellomar/MessageName.h"

#include "vellomar/FormatHex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <span>
#include <stdexcept>

namespace vellomar {

namespace {

std::shared_ptr<const std::vector<std::byte>> ReadAll(SourceFile& source, std::uint64_t from, std::uint64_t to,
                                                      std::string_view why) {
    if (to - from > kMostIdentifyBytes)
        throw std::invalid_argument(MessageName(source.Path()) + ": more than 1 GiB to search; " + std::string(why));
    auto bytes = std::make_shared<std::vector<std::byte>>(static_cast<std::size_t>(to - from));
    source.SetPosition(from);
    std::size_t have = 0;
    while (have < bytes->size()) {
        const std::size_t got = source.Read(std::span(*bytes).subspan(have));
        if (got == 0) throw FileReadError::Shrank(source.Path(), from + have);
        have += got;
    }
    return bytes;
}

// A stream (a pipe, a file of the kernel's pseudo-file systems) has no size
// to read up to: it is read to its end, into memory as a file is, and
// refused once it holds more than the same limit.
std::shared_ptr<const std::vector<std::byte>> ReadStream(SourceFile& source, std::string_view why) {
    auto bytes = std::make_shared<std::vector<std::byte>>();
    std::vector<std::byte> chunk(64 * 1024);
    for (;;) {
        const std::size_t got = source.Read(chunk);
        if (got == 0) return bytes;
        if (bytes->size() + got > kMostIdentifyBytes)
            throw std::invalid_argument(MessageName(source.Path()) + ": more than 1 GiB to search; " +
                                        std::string(why));
        bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

} // namespace

IdentifyInput LoadIdentifyInput(std::unique_ptr<SourceFile> file, std::string_view input, std::string_view why) {
    IdentifyInput loaded;
    loaded.Name = file->Path();
    const OpenedInput zeros = OpenInput(std::move(file), input, std::byte{0x00});
    if (!zeros.Image) {
        loaded.Bytes[0] = zeros.Source->IsStream() ? ReadStream(*zeros.Source, why)
                                                   : ReadAll(*zeros.Source, 0, zeros.Source->Size(), why);
        loaded.Bytes[1] = loaded.Bytes[0];
        return loaded;
    }
    loaded.Image = true;
    loaded.Lowest = zeros.Image->LowestAddress();
    const std::uint64_t end = zeros.Image->HighestAddress() + 1;
    loaded.Bytes[0] = ReadAll(*zeros.Image, loaded.Lowest, end, why);
    const OpenedInput ones = OpenInput(loaded.Name, zeros.Format, std::byte{0xFF});
    loaded.Bytes[1] = ReadAll(*ones.Source, loaded.Lowest, end, why);
    return loaded;
}

IdentifyRequest IdentifyRequestOf(const Recipe& given, const Recipe& resolved, const IdentifyInput& first) {
    IdentifyRequest request;
    request.Address = resolved.Identify->Start;
    request.Size = static_cast<unsigned>(resolved.Identify->Length);
    request.BeforeEnd = IdentifyBeforeEnd(given);
    if (resolved.Start || resolved.Length || resolved.To) {
        const std::uint64_t start = resolved.Start.value_or(first.Lowest);
        if (resolved.Length) request.Range = ChecksumRange{start, *resolved.Length};
        else request.Range = ChecksumRange{start, resolved.To ? *resolved.To + 1 - start : first.End() - start};
        // A range to the end runs to each file's own.
        if (!resolved.Length && !resolved.To) request.RangeBeforeEnd = 0;
        else if (request.BeforeEnd && !resolved.Length) request.RangeBeforeEnd = ToBeforeEnd(given);
        // A start counted from the end, with the range's end counted so too
        // (or its length given): alike before every file's end.
        if (request.BeforeEnd && (resolved.Length || request.RangeBeforeEnd))
            request.RangeStartBeforeEnd = StartBeforeEnd(given);
    }
    return request;
}

bool SearchesAlike(const Recipe& given, const Recipe& one, const Recipe& other) {
    const bool fromEnd = IdentifyBeforeEnd(given).has_value();
    const bool endAlike = (fromEnd && ToBeforeEnd(given)) || one.To == other.To;
    const bool startAlike =
        (fromEnd && StartBeforeEnd(given) && (given.Length || ToBeforeEnd(given))) || one.Start == other.Start;
    return (fromEnd || one.Identify == other.Identify) && startAlike && endAlike;
}

namespace {

// An option's value counted from the end, set as the option would read it.
void FromEnd(Recipe& recipe, AddressField field, std::string_view option, std::uint64_t back) {
    ReadAddressOption(recipe, field, option, "END-" + FormatHex(back, 1));
}

} // namespace

Recipe MatchToRecipe(const IdentifyMatch& match, const IdentifyRequest& request, const Recipe& asked) {
    Recipe recipe;
    recipe.Input = asked.Input;
    recipe.Settings.Algo = match.Algo;
    recipe.Settings.Read = match.Read;
    // --endian names the units' order; for bytes, the stored value's.
    recipe.Settings.Order = match.Read == UnitWidth::One ? match.ValueOrder : match.Order;
    if (IsAdditive(match.Algo)) {
        recipe.Add = match.Add;
        recipe.Form = match.Form;
    }
    // Files of different lengths: what lies at the end is counted from it.
    const bool relative = match.DataEnd && request.BeforeEnd;
    const std::uint64_t back = relative ? *request.BeforeEnd : 0; // the field's start, before the end
    switch (match.Kind) {
    case RangeKind::UpToField:
        // A range found by its start begins where it was found: at one
        // address, or alike before every file's end.
        if (match.Ranged && relative && match.StartFromEnd)
            FromEnd(recipe, AddressField::Start, "--start", *match.DataEnd - match.Range.Start);
        else if (match.Ranged)
            recipe.Start = match.Range.Start;
        if (relative) FromEnd(recipe, AddressField::To, "--to", back + 1);
        else recipe.To = request.Address - 1;
        break;
    case RangeKind::AfterField:
        if (relative) FromEnd(recipe, AddressField::Start, "--start", back - request.Size);
        else recipe.Start = request.Address + request.Size;
        if (match.Ranged) {
            const std::uint64_t end = match.Range.Start + match.Range.Length;
            if (relative) FromEnd(recipe, AddressField::To, "--to", *match.DataEnd - end + 1);
            else recipe.To = end - 1;
        }
        break;
    case RangeKind::Given:
    case RangeKind::GivenWithoutField:
        recipe.Start = asked.Start;
        recipe.Length = asked.Length;
        recipe.To = asked.To;
        if (relative && request.RangeStartBeforeEnd)
            FromEnd(recipe, AddressField::Start, "--start", *request.RangeStartBeforeEnd);
        if (relative && asked.To && request.RangeBeforeEnd)
            FromEnd(recipe, AddressField::To, "--to", *request.RangeBeforeEnd + 1);
        break;
    case RangeKind::Whole: break;
    }
    if (match.Excluded && relative)
        ReadSymbolicRange(recipe, AddressField::Exclude, "--exclude",
                          "END-" + FormatHex(back, 1) + "+" + FormatHex(request.Size, 1));
    else if (match.Excluded)
        recipe.Settings.Excluded.push_back(*match.Excluded);
    recipe.Settings.Fill = match.Fill;
    // Words fed in one order may hold a value stored in the other (an
    // STM32's CRC unit over little-endian words, stored big-endian).
    if (match.ValueOrder != recipe.Settings.Order) recipe.StoreOrder = match.ValueOrder;
    return recipe;
}

std::size_t OptionCount(const IdentifyMatch& match, const IdentifyRequest& request, const Recipe& asked) {
    return CommandOptions(MatchToRecipe(match, request, asked)).size();
}

double ChanceMatches(const IdentifyOutcome& outcome, const IdentifyMatch& match, std::size_t inputs) {
    const auto count = [&](const std::map<unsigned, std::uint64_t>& tried) {
        const auto it = tried.find(match.ValueBits);
        return it == tried.end() ? 0.0 : static_cast<double>(it->second);
    };
    const double tried = count(outcome.TriedByBits) + (match.Ranged ? count(outcome.RangedTriedByBits) : 0.0);
    if (match.Fitted) // the values' bits not spent in fitting tell it from chance
        return tried * std::pow(2.0, static_cast<double>(match.Fitted) - static_cast<double>(match.ValueBits * inputs));
    const std::size_t telling = inputs - (match.Searched && inputs > 0 ? 1 : 0);
    return tried * std::pow(2.0, -static_cast<double>(match.ValueBits * telling));
}

std::size_t FilesRulingOutChance(const IdentifyOutcome& outcome, const IdentifyMatch& match, std::size_t inputs) {
    while (ChanceMatches(outcome, match, inputs) >= 0.01) ++inputs;
    return inputs;
}

std::vector<IdentifyMatch> TakeChanceRanges(IdentifyOutcome& outcome, std::size_t inputs) {
    std::vector<IdentifyMatch> kept, chance;
    for (IdentifyMatch& match : outcome.Matches)
        (match.Ranged && ChanceMatches(outcome, match, inputs) >= 1.0 ? chance : kept).push_back(std::move(match));
    outcome.Matches = std::move(kept);
    return chance;
}

void SortSimplestFirst(std::vector<IdentifyMatch>& matches, const IdentifyRequest& request, const Recipe& asked) {
    std::vector<std::pair<std::size_t, IdentifyMatch>> ranked;
    ranked.reserve(matches.size());
    for (IdentifyMatch& match : matches) ranked.emplace_back(OptionCount(match, request, asked), std::move(match));
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    matches.clear();
    for (auto& [count, match] : ranked) matches.push_back(std::move(match));
}

namespace {

// Whether any input reads a byte of `range` differently with gaps as 00
// and as FF.
bool RangeHasGaps(const std::vector<IdentifyInput>& inputs, const ChecksumRange& range) {
    for (const IdentifyInput& input : inputs) {
        if (!input.Image || input.Bytes[0] == input.Bytes[1]) continue;
        const std::uint64_t end = input.End();
        const std::uint64_t from = std::clamp(range.Start, input.Lowest, end);
        const std::uint64_t to = range.Length > end - from ? end : from + range.Length;
        const auto offset = static_cast<std::size_t>(from - input.Lowest);
        const auto count = static_cast<std::size_t>(to - from);
        if (count && std::memcmp(input.Bytes[0]->data() + offset, input.Bytes[1]->data() + offset, count) != 0)
            return true;
    }
    return false;
}

// The match with what does not change its value set to the plainest.
IdentifyMatch Plainest(IdentifyMatch match, const std::vector<IdentifyInput>& inputs) {
    if (!IsAdditive(match.Algo) && match.Read != UnitWidth::One && match.Order == ByteOrder::Big)
        match.Read = UnitWidth::One;
    if (match.Read == UnitWidth::One) match.Order = ByteOrder::Little; // a byte has no order
    if (!match.Excluded && !RangeHasGaps(inputs, match.Range)) match.Fill = std::byte{0};
    return match;
}

auto Fields(const IdentifyMatch& m) {
    return std::tie(m.Algo, m.Read, m.Order, m.Add, m.Form, m.Kind, m.Range.Start, m.Range.Length, m.Excluded,
                    m.Fill, m.ValueOrder, m.ValueBits, m.Searched, m.Ranged);
}

} // namespace

void DropEquivalentMatches(std::vector<IdentifyMatch>& matches, const std::vector<IdentifyInput>& inputs) {
    std::vector<IdentifyMatch> kept, plainest;
    for (IdentifyMatch& match : matches) {
        IdentifyMatch plain = Plainest(match, inputs);
        const bool seen = std::any_of(plainest.begin(), plainest.end(),
                                      [&](const IdentifyMatch& other) { return Fields(other) == Fields(plain); });
        if (seen) continue;
        plainest.push_back(std::move(plain));
        kept.push_back(std::move(match));
    }
    matches = std::move(kept);
}

std::string MatchOddsText(const IdentifyOutcome& outcome, const IdentifyMatch& match, std::size_t inputs,
                          std::string_view moreFiles) {
    const unsigned bits = match.ValueBits;
    const auto count = [&](const std::map<unsigned, std::uint64_t>& tried) {
        const auto it = tried.find(bits);
        return it == tried.end() ? std::uint64_t{0} : it->second;
    };
    const std::uint64_t tried = count(outcome.TriedByBits) + (match.Ranged ? count(outcome.RangedTriedByBits) : 0);
    const std::size_t files = inputs - (match.Searched && inputs > 0 ? 1 : 0); // those that tell it from chance
    std::string text = std::to_string(tried) + " combinations of " + std::to_string(bits) + " bits tried";
    if (match.Ranged && match.Ranges > 1)
        text += "; " + std::to_string(match.Ranges) + " ranges of this kind match, the longest shown";
    if (const double chance = ChanceMatches(outcome, match, inputs); chance >= 0.01) {
        char figure[64];
        std::snprintf(figure, sizeof figure, "; about %.2g would match by chance", chance);
        text += figure;
        if (files == 1) text += ": " + std::string(moreFiles);
    }
    return text;
}

std::string NoMatchText(const IdentifyOutcome& outcome, const IdentifyRequest& asked, const IdentifyInput& input) {
    const IdentifyRequest request = FieldIn(asked, input);
    const auto span = [](std::uint64_t first, std::uint64_t last) {
        return FormatHex(first, 8) + "-" + FormatHex(last, 8);
    };
    std::vector<std::string> ranges;
    const std::uint64_t end = input.End();
    if (request.Address > input.Lowest) ranges.push_back(span(input.Lowest, request.Address - 1) + " (up to the field)");
    if (request.Address + request.Size < end)
        ranges.push_back(span(request.Address + request.Size, end - 1) + " (after the field)");
    if (end > input.Lowest) ranges.push_back(span(input.Lowest, end - 1) + " (the whole data, the field as fill)");
    if (request.Range && request.Range->Length > 0)
        ranges.push_back(span(request.Range->Start, request.Range->Start + request.Range->Length - 1) + " (as asked)");
    std::string text = "no match among " + std::to_string(outcome.Tried) + " combinations tried over ";
    for (std::size_t i = 0; i < ranges.size(); ++i)
        text += (i == 0 ? "" : i + 1 == ranges.size() ? " and " : ", ") + ranges[i];
    return text;
}

} // namespace vellomar
