#pragma once

#include "files/FileIo.h"
#include "form/FormFile.h"
#include "replace/LinePass.h"
#include "replace/Utf8LinePass.h"
#include "swap/PairPlan.h"
#include "swap/PairReports.h"

#include <functional>
#include <optional>

namespace quillbox {

// Whether the run has been asked to stop: read before a pair starts.
inline bool stopRequested(const SwapOptions& options)
{
    return options.stopRequested && options.stopRequested->load(std::memory_order_relaxed);
}

// What a pair loaded and what of it was written.
struct PairOutcome {
    LoadedStamps loaded;
    PairWrites writes;
};

// A pair's files as the run's check loaded them, handed to the run so that it reads none of them again: the form,
// the lines of each unit file (none for a shared one) and the stamps they had. A file the pair writes must still
// have its stamp then (checkPairWritable, and again just before it is replaced).
struct LoadedPair {
    FormFile form;
    std::vector<LineBuffer> unitLines;
    LoadedStamps stamps;
};

// Reads the form and the units of a pair with their stamps, each checked to be the file planned when planned;
// each unit not shared with an earlier pair is read by readUnit. The run's check and the run read a pair alike,
// so that the run may swap what the check read.
void loadPairFiles(const PlannedPair& pair, bool planned, FormFile& form, std::vector<LineBuffer>& units,
                   LoadedStamps& stamps, const std::function<LineBuffer(const PairUnit&)>& readUnit);

// The same reading of a pair's files, with their stamps, each file handed to its reader: readForm for the form,
// readUnit(k, unit) for each unit not shared with an earlier pair.
void readPairFiles(const PlannedPair& pair, bool planned, LoadedStamps& stamps, const std::function<void()>& readForm,
                   const std::function<void(std::size_t, const PairUnit&)>& readUnit);

// Pascal units (.pas, .pp) take uses clauses; other files do not.
bool isPascalUnit(std::string_view path);

// The units the classes the run brought into a unit need (for forms of library), put into its uses clause; a
// line put there ends as the unit's lines do.
void addNeededUnits(ClassLibrary library, LineBuffer& unitLines, const UsesSettings& uses, UnitFileResult& result);

// Applies the run's property rules to a loaded form (its lines made again from the new text); whether anything
// changed. counts gets what each rule did. A rename that cannot be made fails with its message.
bool applyRulesToForm(FormFile& form, const std::vector<ClassRules>& rules, const std::string& formPath,
                      std::vector<std::size_t>& counts);

// Swaps one form file and its unit files (not a shared one): load, line passes, then for the files in which a
// name was replaced, a check that they (and their backups) can be written, backups and rewrite. planned: the
// files loaded must be those of the plan. asChecked: the pair's files as the check loaded them, used instead of
// loading them again. What the pair writes is checked writable by the pair itself, whatever a check before the
// run found: the folders and the files may have changed since.
PairOutcome swapPair(const PlannedPair& pair, bool planned, const SwapOptions& options, TextLinePass& pass,
                     DeferredDirectorySync& durable, ReplaceOnlyUnchanged& unchanged, PairReports& reports,
                     std::optional<LoadedPair> asChecked = std::nullopt);

// What swapPair would load and which files it would write, found the way it finds them (its files loaded,
// rules and pairs applied in memory), with nothing told or written; uses clauses are left as they are (they
// change only units that change anyway).
PairOutcome swapPairInMemory(const PlannedPair& pair, bool planned, const SwapOptions& options, TextLinePass& pass);

} // namespace quillbox
