#pragma once

#include "swap/PairPlan.h"
#include "swap/SwapPair.h"

#include <vector>

namespace quillbox {

// Swaps the pairs of plan, up to jobs at once, and tells them in list order (see SwapOptions::jobs). Returns
// the number of changed lines.
int swapPairsAtOnce(const std::vector<PlannedPair>& plan, unsigned jobs, const RunSettings& run,
                    const Lines& srcNames, const Lines& dstNames, Match match, SwapProgress& progress,
                    SwapObserver* observer);

} // namespace quillbox
