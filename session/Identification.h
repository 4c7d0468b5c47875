#pragma once

// What both front ends do around the engine's search: read each file into
// memory as its input format says, and turn each match into the recipe that
// gives it, from which the command line prints its command, the window
// takes its options, and the matches are ranked simplest first.

#include "Recipe.h"

#include "vellomar/Identify.h"
#include "vellomar/SourceFile.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar {

// The most one file may bring into memory: the search reads it whole.
inline constexpr std::uint64_t kMostIdentifyBytes = std::uint64_t{1} << 30;

// Reads `file` (taken over) whole as `input` says (a Recipe's Input): a
// binary as it is, an image from its lowest to its highest address, once
// with the gaps as 00 and once, opened again by its path, as FF; a stream
// (a pipe, a pseudo-file of /proc or /sys) as its bytes, read to its end.
// Throws
// the engine's file and image errors, and std::invalid_argument for more
// than 1 GiB: "NAME: more than 1 GiB to search; " and `why` (what reads it
// whole, in the front end's words).
IdentifyInput LoadIdentifyInput(std::unique_ptr<SourceFile> file, std::string_view input, std::string_view why);

// The request the search runs under: the field and range of `resolved`
// (the recipe as ResolveSymbols set it for the first file, `first`), and
// where `given` (the same before resolving) counts the field from the end
// (END-M+N), the field and the range's end (--to END-K, or no --to and no
// --length: each file's end) counted from each file's own end.
IdentifyRequest IdentifyRequestOf(const Recipe& given, const Recipe& resolved, const IdentifyInput& first);

// Whether two files' resolved recipes search one field and range, as one
// search over both must: their field, start and last byte the same, but
// for the field and last byte that `given` counts from each file's end
// (the last byte only beside a field so counted).
bool SearchesAlike(const Recipe& given, const Recipe& one, const Recipe& other);

// The recipe that gives `match`: the input and the range fields of `asked`
// (the recipe the search ran under) where the match is over the range
// asked for, else the range its kind names (up to the field: --to; after
// it: --start; the whole data: neither); its algorithm, feed, sum and
// exclusion; the byte order of the units, or with one-byte units that of
// the stored value. A match with a DataEnd (files of different lengths,
// the field counted from each one's end) gives every address that differs
// between the files from the end: --to END-5, --start END-4,
// --exclude END-4+4.
Recipe MatchToRecipe(const IdentifyMatch& match, const IdentifyRequest& request, const Recipe& asked);

// How many options the recipe of `match` sets: the fewer, the simpler.
std::size_t OptionCount(const IdentifyMatch& match, const IdentifyRequest& request, const Recipe& asked);

// How many of the combinations tried for a value as wide as `match`'s
// would give the stored value in every input by chance: those tried (the
// ranges of every start or end besides, for a Ranged match) times 2 to the
// minus its bits for each input that can rule it out (all but the first for
// a model fitted to the first; for a model fitted by the search for any
// width, 2 to the minus the values' bits not spent in fitting it).
double ChanceMatches(const IdentifyOutcome& outcome, const IdentifyMatch& match, std::size_t inputs);

// The fewest files that rule chance out for `match`, `inputs` at least:
// with that many, ChanceMatches falls below 0.01.
std::size_t FilesRulingOutChance(const IdentifyOutcome& outcome, const IdentifyMatch& match, std::size_t inputs);

// Takes out of `outcome.Matches` the Ranged matches that chance alone
// would explain (one or more expected), in their order: with too few files
// they are candidates, not matches.
std::vector<IdentifyMatch> TakeChanceRanges(IdentifyOutcome& outcome, std::size_t inputs);

// Sorts the matches simplest first (by OptionCount), keeping the order
// tried among equals.
void SortSimplestFirst(std::vector<IdentifyMatch>& matches, const IdentifyRequest& request, const Recipe& asked);

// Drops each match that computes what a simpler one before it computes
// (matches sorted simplest first): an algorithm other than the sum over
// units of 2, 4 or 8 bytes big-endian feeds the bytes in the order --read 1
// feeds them, and a fill changes nothing where no byte of the range is a
// gap in any input and no field is read as fill. Keeps the order.
void DropEquivalentMatches(std::vector<IdentifyMatch>& matches, const std::vector<IdentifyInput>& inputs);

// What the command line writes after a match's command, from "# ": the
// combinations tried for a value as wide as the match's (for a Ranged
// match, the ranges of every start or end besides), how many ranges of its
// kind match, and where ChanceMatches is 0.01 or more, how many would
// match by chance; with one input that can rule chance out, followed by
// `moreFiles` (how the front end rules it out) after ": ". One count for
// the command line and the window.
std::string MatchOddsText(const IdentifyOutcome& outcome, const IdentifyMatch& match, std::size_t inputs,
                          std::string_view moreFiles = "give more files to rule them out");

// What no match means: the combinations tried and the ranges they were
// tried over (up to the field, after it, the whole data with the field as
// fill, and a range asked for), as "no match among 3368 combinations tried
// over 00000000-0000011B (up to the field), ...". `input` is the first.
std::string NoMatchText(const IdentifyOutcome& outcome, const IdentifyRequest& request, const IdentifyInput& input);

} // namespace vellomar
