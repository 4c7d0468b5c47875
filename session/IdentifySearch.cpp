#include "IdentifySearch.h"

#include "Identification.h"
#include "Options.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

namespace vellomar {

IdentifyFindings FindChecksums(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request,
                               const Recipe& asked, unsigned threads, std::stop_token stop) {
    IdentifyFindings findings;
    IdentifyOutcome& outcome = findings.Outcome;
    outcome = Identify(inputs, request, threads, stop);
    // Nothing known matched: with two files or more, a CRC of 8 or 16 bits
    // may still be found by its polynomial.
    if (outcome.Matches.empty() && inputs.size() >= 2) {
        std::map<unsigned, std::uint64_t> tried;
        outcome.Matches = SearchCrcModels(inputs, request, tried, threads, stop);
        // Then a CRC of any width, from three files of different lengths or
        // two of one.
        if (outcome.Matches.empty()) {
            if (WideCrcSearchAvailable())
                outcome.Matches = SearchWideCrcModels(inputs, request, tried, threads, stop);
            else
                findings.WideSearchUnavailable = true;
        }
        for (const auto& [bits, count] : tried) {
            outcome.TriedByBits[bits] += count;
            outcome.Tried += count;
        }
    }

    // Ranges found by their start or end in too few files to rule chance
    // out are candidates, not matches.
    findings.ChanceRanges = TakeChanceRanges(outcome, inputs.size());
    // So is a model the polynomial searches fitted in fewer files than rule
    // chance out: one of the few that the files give by chance is as likely
    // as the real one.
    std::erase_if(outcome.Matches, [&](const IdentifyMatch& match) {
        if (!match.Searched || ChanceMatches(outcome, match, inputs.size()) < 0.01) return false;
        findings.FilesRulingOutModels =
            std::max(findings.FilesRulingOutModels, FilesRulingOutChance(outcome, match, inputs.size()));
        findings.ChanceModels.push_back(match);
        return true;
    });
    SortSimplestFirst(findings.ChanceModels, request, asked);
    SortSimplestFirst(outcome.Matches, request, asked);
    SortSimplestFirst(findings.ChanceRanges, request, asked);
    // Each computation once, by its simplest recipe.
    DropEquivalentMatches(outcome.Matches, inputs);
    DropEquivalentMatches(findings.ChanceRanges, inputs);
    // And each recipe once: the range asked for and the same range found
    // by its start are one command, kept as the first (fewer combinations).
    const auto once = [&](std::vector<IdentifyMatch>& matches) {
        std::vector<std::vector<std::pair<std::string, std::string>>> seen;
        std::erase_if(matches, [&](const IdentifyMatch& match) {
            auto options = CommandOptions(MatchToRecipe(match, request, asked));
            if (std::find(seen.begin(), seen.end(), options) != seen.end()) return true;
            seen.push_back(std::move(options));
            return false;
        });
    };
    once(outcome.Matches);
    once(findings.ChanceRanges);
    return findings;
}

} // namespace vellomar
