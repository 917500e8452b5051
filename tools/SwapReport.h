#pragma once

#include "swap/SwapFiles.h"
#include "base/TextLines.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::cli {

// A JSON string of 8-bit text: quotes, backslashes and control characters escaped, and every byte of 128 and
// above written as \u00XX, the character of the same number, so the exact bytes (of any code page, or UTF-8)
// come back by taking each character's number as a byte.
void appendJsonString(std::string_view text, std::string& out);

struct SkippedForm {
    std::string formPath;
    std::string reason;
};

// What --report writes: the run's settings, each file pair handled, each form skipped, the totals, and how it
// ended.
struct SwapReport {
    bool dryRun = false;
    bool backups = false;
    bool wholeWord = false;
    Lines srcNames;
    Lines dstNames;
    std::vector<std::string> warnings;  // told before the run: pairs that chain, pairs that match nothing
    std::size_t formsFound = 0;
    std::vector<SwapFileResult> files;
    // With --sources: each Pascal source swapped apart from the forms (counted in the totals with the forms and
    // their units).
    bool sourcesSwapped = false;
    std::vector<UnitFileResult> sources;
    // The property rules of the run, in the order of SwapFileResult::ruleCounts: the source class they are for
    // and the rule as written ("drop MaxLength"). Each file then lists what each rule did.
    std::vector<std::pair<std::string, std::string>> rules;
    std::vector<SkippedForm> skipped;
    std::int64_t changedLines = 0;
    std::optional<std::string> failure;  // the message of the failure that ended the run
    bool interrupted = false;            // stopped by Ctrl-C (or SIGTERM) once the pairs under way finished
    std::string failedForm;              // the form the run was at when it failed, if any

    std::string toJson() const;
};

} // namespace quillbox::cli
