#pragma once

#include "PairsFile.h"

#include "base/TextLines.h"
#include "swap/SwapFiles.h"
#include "uses/UsesClause.h"

#include <string>
#include <vector>

namespace quillbox::cli {

// What the swap command was asked to do, as read from its arguments.
struct SwapSettings {
    Lines srcNames;
    Lines dstNames;
    std::vector<PairExtras> extras;  // one for each pair
    // The units a run adds to uses clauses; swap.uses points here unless --no-uses.
    UsesSettings uses;
    // The run the window makes too (wholeRunOptions), as the options given change it.
    SwapOptions swap = wholeRunOptions();
    bool diff = false;
    bool quiet = false;
    bool skipMissingUnits = false;
    bool sources = false;
    std::string reportPath;
    std::vector<std::string> operands;
};

// One run of the swap command, from its settings to its report: the exit status (0, or 130 when Ctrl-C stopped
// it); a failure is raised as quillbox::Error named after its file, once the report is written.
int runSwap(const SwapSettings& settings);

} // namespace quillbox::cli
