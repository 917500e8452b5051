#pragma once

#include "swap/PairPlan.h"
#include "swap/RunCheck.h"
#include "swap/SwapPair.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace quillbox {

// Swaps the pairs of plan, up to options.jobs at once, and tells them in list order (see SwapOptions::jobs).
// Returns the number of changed lines.
// Every thread's line pass reads the same tables, built once for the run from the pairs srcNames[k] ->
// dstNames[k]. kept: the pairs' files as the run's check loaded them, where it kept them.
std::int64_t swapPairsAtOnce(const std::vector<PlannedPair>& plan, const SwapOptions& options,
                             std::shared_ptr<const PairTables> tables, const Lines& srcNames, const Lines& dstNames,
                             SwapProgress& progress, KeptLoads* kept = nullptr);

} // namespace quillbox
