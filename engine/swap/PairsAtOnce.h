#pragma once

#include "swap/PairPlan.h"
#include "swap/SwapPair.h"

#include <vector>

namespace quillbox {

// Swaps the pairs of plan, up to options.jobs at once, and tells them in list order (see SwapOptions::jobs).
// Returns the number of changed lines.
int swapPairsAtOnce(const std::vector<PlannedPair>& plan, const SwapOptions& options, const Lines& srcNames,
                    const Lines& dstNames, SwapProgress& progress);

} // namespace quillbox
