#pragma once

#include "files/FileIo.h"
#include "replace/LinePass.h"
#include "replace/Utf8LinePass.h"
#include "swap/PairPlan.h"
#include "swap/PairReports.h"

#include <optional>

namespace quillbox {

// Whether the run has been asked to stop: read before a pair starts.
inline bool stopRequested(const SwapOptions& options)
{
    return options.stopRequested && options.stopRequested->load(std::memory_order_relaxed);
}

// The stamps a pair's files had when they were loaded (the unit's only when the pair swaps it).
struct LoadedStamps {
    FileStamp form;
    std::optional<FileStamp> unit;
};

// Swaps one form file and its unit (not a shared unit): load, backups, line passes, rewrite. planned: the
// files loaded must be those of the plan.
LoadedStamps swapPair(const PlannedPair& pair, bool planned, const SwapOptions& options, TextLinePass& pass,
                      DeferredDirectorySync& durable, ReplaceOnlyUnchanged& unchanged, PairReports& reports);

} // namespace quillbox
