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
    BackupNaming backupNaming = BackupNaming::Simple;
    bool write = true;
    bool keepTexts = false;
    bool observed = false;
};

// What a pair loaded and what of it was written.
struct PairOutcome {
    LoadedStamps loaded;
    PairWrites writes;
};

// Swaps one form file and its unit files (not a shared one): load, line passes, then for the files in which a
// name was replaced, backups and rewrite. planned: the files loaded must be those of the plan.
PairOutcome swapPair(const PlannedPair& pair, bool planned, const RunSettings& run, LinePass& pass,
                      DeferredDirectorySync& durable, ReplaceOnlyUnchanged& unchanged, PairReports& reports);

} // namespace quillbox
