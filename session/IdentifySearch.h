#pragma once

// The whole identification both front ends run over files already read:
// the catalogue and every range start first, then, where nothing matched
// and there are several files, the CRCs outside the catalogue (8 and 16
// bits by their polynomial, then any width by the binary-polynomial
// search), and what chance alone would explain set apart from the matches.
// The command line prints what it gives; the window lists it.

#include "Recipe.h"

#include "vellomar/Identify.h"

#include <cstddef>
#include <stop_token>
#include <vector>

namespace vellomar {

struct IdentifyFindings {
    // The counts of every search made (the polynomial searches' included),
    // and the matches: simplest first by the recipes they give, each
    // computation once. Models left to chance are not among them.
    IdentifyOutcome Outcome;
    // Ranges found by their start or end that chance alone would explain in
    // this many files (TakeChanceRanges): candidates, simplest first, each
    // computation once.
    std::vector<IdentifyMatch> ChanceRanges;
    // Models the polynomial searches fitted in fewer files than rule chance
    // out, simplest first.
    std::vector<IdentifyMatch> ChanceModels;
    // How many files of the same layout rule chance out for every one of
    // ChanceModels (0 when there are none).
    std::size_t FilesRulingOutModels = 0;
    // The search for CRCs of other widths would have run, but this build
    // has none (WideCrcSearchAvailable() false).
    bool WideSearchUnavailable = false;
};

// Runs the whole identification over `inputs` (all of one layout) for the
// field `request` names, on `threads` workers (0: one per usable core);
// matches are ranked by the recipes they give on `asked`. Throws what
// Identify throws (std::invalid_argument for a field outside a file's data);
// a stop requested through `stop` ends whichever search runs and throws
// PassCancelled.
IdentifyFindings FindChecksums(const std::vector<IdentifyInput>& inputs, const IdentifyRequest& request,
                               const Recipe& asked, unsigned threads = 0, std::stop_token stop = {});

} // namespace vellomar
