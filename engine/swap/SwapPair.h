#pragma once

#include "files/FileIo.h"
#include "replace/LinePass.h"
#include "swap/PairPlan.h"
#include "swap/PairReports.h"

#include <optional>

namespace quillbox {

// What one pair needs of the run.
struct RunSettings {
    bool makeBackups = false;
    bool write = true;
    bool keepTexts = false;
    bool observed = false;
};

// The stamps a pair's files had when they were loaded (the unit's only when the pair swaps it).
struct LoadedStamps {
    FileStamp form;
    std::optional<FileStamp> unit;
};

// Swaps one form file and its unit (not a shared unit): load, backups, line passes, rewrite. planned: the
// files loaded must be those of the plan.
LoadedStamps swapPair(const PlannedPair& pair, bool planned, const RunSettings& run, LinePass& pass,
                      DeferredDirectorySync& durable, ReplaceOnlyUnchanged& unchanged, PairReports& reports);

} // namespace quillbox
