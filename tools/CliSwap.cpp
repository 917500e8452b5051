#include "Cli.h"
#include "FormFolders.h"
#include "Options.h"
#include "PairsFile.h"
#include "SwapProgressOutput.h"
#include "SwapReport.h"
#include "UnifiedDiff.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "swap/SwapFiles.h"
#include "units/UnitKinds.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace quillbox::cli {

namespace {

constexpr Option swapOptions[] = {
    {"--pair", "SRC=DST", "replace SRC by DST (after the pairs of --pairs files; repeatable)"},
    {"--pairs", "FILE", "read pairs from FILE, one SRC=DST a line, # comments (repeatable)"},
    {"--backup", "numbered",
     "write a backup of each file before changing it (X.dbk, X.pbk; numbered: X.dbk.~N~, every one kept)", true},
    {"--whole-word", {}, "replace a source only where it stands as a whole identifier"},
    {"--dry-run", {}, "do everything but write: no file, backup or temporary is made"},
    {"--diff", {}, "print a unified diff of each changed form (as text) and unit"},
    {"--report", "FILE.json", "write a JSON report of the run to FILE.json (also when it fails)"},
    {"--skip-missing-units", {}, "skip a form without its unit (reported) instead of refusing the run"},
    {"--quiet", {}, "print nothing but errors (and the diff when asked for)"},
    {"--jobs", "N", "swap N form pairs at once (default: the number of processors, at most 8; 1: one by one)"},
};

constexpr unsigned jobsLimit = 256;

unsigned jobsFrom(const std::string& text)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > jobsLimit)
        throw UsageError{"--jobs wants a number of 1 to " + std::to_string(jobsLimit) + ", not '" + text + "'"};
    return jobs;
}

struct SwapSettings {
    Lines srcNames;
    Lines dstNames;
    // The run the window makes too (wholeRunOptions), as the options given change it.
    SwapOptions swap = wholeRunOptions();
    bool diff = false;
    bool quiet = false;
    bool skipMissingUnits = false;
    std::string reportPath;
    std::vector<std::string> operands;
};

SwapSettings settingsFrom(const Arguments& args)
{
    const ParsedArguments parsed = parseArguments(args, swapOptions);
    SwapSettings settings;
    for (const auto& path : parsed.values("--pairs"))
        readPairsFile(path, settings.srcNames, settings.dstNames);
    for (const auto& pair : parsed.values("--pair")) {
        if (!addPair(pair, settings.srcNames, settings.dstNames))
            throw UsageError{"'" + pair + "' is not SRC=DST"};
    }
    settings.swap.makeBackups = parsed.has("--backup");
    settings.swap.match = parsed.has("--whole-word") ? Match::WholeWord : Match::Anywhere;
    settings.swap.dryRun = parsed.has("--dry-run");
    for (const auto& naming : parsed.values("--backup")) {
        if (naming == "numbered")
            settings.swap.backupNaming = BackupNaming::Numbered;
        else if (naming.empty() || naming == "simple")
            settings.swap.backupNaming = BackupNaming::Simple;
        else
            throw UsageError{"--backup takes simple or numbered, not '" + naming + "'"};
    }
    settings.diff = parsed.has("--diff");
    settings.quiet = parsed.has("--quiet");
    settings.skipMissingUnits = parsed.has("--skip-missing-units");
    const auto jobs = parsed.values("--jobs");
    if (!jobs.empty())
        settings.swap.jobs = jobsFrom(jobs.back());
    const auto reports = parsed.values("--report");
    if (reports.size() > 1)
        throw UsageError{"--report given more than once"};
    if (!reports.empty())
        settings.reportPath = reports.front();
    settings.operands = parsed.operands;
    if (settings.srcNames.empty())
        throw UsageError{"no pairs given (--pair SRC=DST or --pairs FILE)"};
    if (settings.operands.empty())
        throw UsageError{"no form files or folders given"};
    return settings;
}

// Keeps what the report needs of each file pair and prints its diff.
class SwapRecorder : public SwapObserver {
public:
    SwapRecorder(SwapReport& report, Output* diffOutput, SwapProgressOutput& progress)
        : report_(report), diffOutput_(diffOutput), progress_(progress)
    {
    }
    bool wantsTexts() const override { return diffOutput_ != nullptr; }
    void fileSwapped(const SwapFileResult& result) override
    {
        if (diffOutput_) {
            std::string diff;
            appendUnifiedDiff(result.formPath, result.formPath, result.formTextBefore, result.formTextAfter, diff);
            for (const auto& unit : result.units)
                appendUnifiedDiff(unit.path, unit.path, unit.textBefore, unit.textAfter, diff);
            if (!diff.empty()) {
                progress_.finish(true);
                diffOutput_->write(diff);
                diffOutput_->flush();
            }
        }
        SwapFileResult kept = result;
        kept.formTextBefore.clear();
        kept.formTextAfter.clear();
        for (auto& unit : kept.units) {
            unit.textBefore.clear();
            unit.textAfter.clear();
        }
        report_.files.push_back(std::move(kept));
    }
    void fileWritten(const std::string& path) override { written_.push_back(path); }
    // Every backup, form and unit put in place, pair by pair in list order.
    const std::vector<std::string>& written() const { return written_; }

private:
    SwapReport& report_;
    Output* diffOutput_;
    SwapProgressOutput& progress_;
    std::vector<std::string> written_;
};

// After a failure: the files the run did rewrite, so that nobody has to guess (with pairs swapped at once, also
// those of pairs that were under way and finished after the failure).
void tellWrittenFiles(const std::vector<std::string>& written)
{
    for (const auto& path : written) {
        const std::string line = "Written: " + path + "\n";
        std::fputs(line.c_str(), stderr);
    }
}

// The forms whose unit exists; the others are refused (the first one, with the unit's path) or, with
// skipMissingUnits, told on standard error and left out.
std::vector<std::string> formsWithUnits(const std::vector<std::string>& forms, const SwapSettings& settings,
                                        SwapReport& report)
{
    std::vector<std::string> kept;
    for (const auto& form : forms) {
        if (findFormUnits(form)) {
            kept.push_back(form);
            continue;
        }
        const std::string message = formatMessage(msg::cannotOpenFile, missingUnitPath(form));
        if (!settings.skipMissingUnits)
            throw Error(message);
        report.skipped.push_back({form, message});
        if (!settings.quiet) {
            const std::string line = "Skipped " + form + ": " + message + "\n";
            std::fputs(line.c_str(), stderr);
        }
    }
    return kept;
}

// A file with other names (hard links) is replaced under the name given only: the others keep the old content.
void reportHardLinks(const std::vector<std::string>& forms, SwapProgressOutput& progress)
{
    for (const auto& formPath : forms) {
        std::vector<std::string> paths{formPath};
        if (auto units = findFormUnits(formPath))
            paths.insert(paths.end(), units->paths.begin(), units->paths.end());
        for (const auto& path : paths) {
            const auto stamp = fileStamp(path);
            if (stamp && stamp->links > 1)
                progress.note("Hard links: ", path + " has " + std::to_string(stamp->links)
                                                  + " names; the others keep the old content");
        }
    }
}

void keepSkipped(const SwapProgressOutput& progress, SwapReport& report)
{
    for (const auto& [form, sameAs] : progress.skippedAsSame())
        report.skipped.push_back({form, "the same file as " + sameAs});
}

void writeReport(const SwapSettings& settings, const SwapReport& report)
{
    if (!settings.reportPath.empty())
        replaceFile(settings.reportPath, report.toJson());
}

} // namespace

int swap(const Arguments& args)
{
    const SwapSettings settings = settingsFrom(args);
    SwapReport report;
    report.dryRun = settings.swap.dryRun;
    report.backups = settings.swap.makeBackups;
    report.wholeWord = settings.swap.match == Match::WholeWord;
    report.srcNames = settings.srcNames;
    report.dstNames = settings.dstNames;

    // With --diff, standard output holds the diff alone, so it can be saved as a patch; the reports go to
    // standard error then.
    Output standardOutput(stdout);
    Output errorOutput(stderr);
    Output& reports = settings.diff ? errorOutput : standardOutput;
    std::size_t width = 80;
    const ProgressStyle style = settings.quiet ? ProgressStyle::Quiet : progressStyleFor(reports.stream(), width);

    // A report that could not be written is found out before any form is touched.
    if (!settings.reportPath.empty())
        checkReplaceable(settings.reportPath);

    std::vector<std::string> forms;
    std::optional<SwapProgressOutput> progress;
    std::optional<SwapRecorder> recorder;
    int changed = 0;
    try {
        const auto found = collectFormFiles(settings.operands);
        report.formsFound = found.size();
        forms = formsWithUnits(found, settings, report);
        progress.emplace(reports, style, forms.size(), width);
        reportHardLinks(forms, *progress);
        recorder.emplace(report, settings.diff ? &standardOutput : nullptr, *progress);
        SwapOptions options = settings.swap;
        options.observer = &*recorder;
        changed = SwapFiles(forms, settings.srcNames, settings.dstNames, *progress, options);
        progress->finish(true);
        keepSkipped(*progress, report);
    } catch (const Error& e) {
        if (progress) {
            progress->finish(false);
            keepSkipped(*progress, report);
        }
        if (recorder) {
            standardOutput.flush();
            errorOutput.flush();
            tellWrittenFiles(recorder->written());
        }
        report.failure = e.what();
        report.failedForm = progress ? progress->currentForm() : std::string();
        // The run did not return its total: the lines of the pairs it finished are the ones changed.
        std::size_t finished = 0;
        for (const auto& file : report.files)
            finished += file.formChangedLines + file.unitChangedLines();
        report.changedLines = static_cast<int>(std::min<std::size_t>(finished, std::numeric_limits<int>::max()));
        try {
            writeReport(settings, report);
        } catch (const Error& reportError) {
            std::fprintf(stderr, "%s\n", reportError.what());
        }
        throw;
    }
    report.changedLines = changed;
    writeReport(settings, report);

    if (style != ProgressStyle::Quiet) {
        // The files the run rewrote: a repeated form is skipped, a unit shared with an earlier form counts once,
        // a file in which nothing was replaced is not written, and backups are not counted.
        std::int64_t files = 0;
        for (const auto& file : report.files)
            files += static_cast<std::int64_t>(file.filesWritten());
        reports.write(completionMessage(changed, files) + "\n");
    }
    reports.flush();
    standardOutput.flush();
    if (standardOutput.failed() || errorOutput.failed())
        fail(msg::streamWriteError);
    return 0;
}

const Command swapCommand{"swap", "FORM|FOLDER...",
                          "rewrites forms (all below a FOLDER) and units: each SRC becomes DST",
                          swapOptions, swap};

} // namespace quillbox::cli
