#include "Cli.h"
#include "CliMessages.h"
#include "FolderLocks.h"
#include "FormFolders.h"
#include "PairsFile.h"
#include "StopOnSignals.h"
#include "SwapProgressOutput.h"
#include "SwapReport.h"
#include "SwapRun.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "files/PathText.h"
#include "form/Conversions.h"
#include "form/FormFile.h"
#include "replace/Utf8LinePass.h"
#include "swap/FormFileIo.h"
#include "swap/OnThreads.h"
#include "swap/PairReports.h"
#include "swap/RunWarnings.h"
#include "swap/SwapFiles.h"
#include "swap/SwapSources.h"
#include "units/BackupNames.h"
#include "units/UnitKinds.h"
#include "units/UnitPath.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <limits>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace quillbox::cli {

namespace {

// The exit status of a run stopped by Ctrl-C, as a shell gives a command that SIGINT ended.
constexpr int interruptedStatus = 130;

// A warning on standard error and in the report.
void warnOf(SwapReport& report, std::string text)
{
    printShown(stderr, "Warning: " + text);
    report.warnings.push_back(std::move(text));
}

// Keeps what the report needs of each file pair and prints its diff.
class SwapRecorder : public SwapObserver {
public:
    SwapRecorder(SwapReport& report, Output* diffOutput, SwapProgressOutput& progress)
        : report_(report), diffOutput_(diffOutput), progress_(progress)
    {
    }
    // The diffs are made by the run, as each pair is told, from the lines it swapped.
    bool wantsDiff() const override { return diffOutput_ != nullptr; }
    // The pairs that match nothing are warned about from the run's check, which reads every file before
    // anything is written.
    void warnOfPairsMatchingNothing(const SwapSettings& settings, const PairTables& tables)
    {
        unmatchedOf_ = &settings;
        tables_ = &tables;
    }
    bool wantsSourcesFound() const override { return unmatchedOf_ != nullptr; }
    // In one write: a run of many pairs may warn of thousands.
    void sourcesFound(const std::vector<bool>& found) override
    {
        std::string lines;
        for (auto& warning : unmatchedWarnings(*tables_, unmatchedOf_->srcNames, unmatchedOf_->dstNames, found)) {
            lines += shownBytes("Warning: " + warning);
            lines += '\n';
            report_.warnings.push_back(std::move(warning));
        }
        if (!lines.empty()) {
            std::fwrite(lines.data(), 1, lines.size(), stderr);
            std::fflush(stderr);
        }
    }
    void fileSwapped(const SwapFileResult& result) override
    {
        for (const auto& unit : result.units)
            tellUses(unit);
        tellMissingResources(result);
        tellRules(result);
        report_.files.push_back(result);
    }
    void fileDiff(const std::string& diff) override
    {
        progress_.finish(true);
        diffOutput_->write(diff);
        diffOutput_->flush();
    }
    void fileWritten(const std::string& path) override { written_.push_back(path); }
    // A source swapped apart from any form: its uses (its diff follows as a unit's).
    void sourceSwapped(const UnitFileResult& source) override
    {
        tellUses(source);
        report_.sources.push_back(source);
    }
    // What the property rules did to a form; the totals over the run are kept for the rules that did nothing.
    void tellRules(const SwapFileResult& result)
    {
        std::string told;
        for (std::size_t r = 0; r < result.ruleCounts.size() && r < report_.rules.size(); ++r) {
            if (result.ruleCounts[r] == 0)
                continue;
            ruleTotals_.resize(report_.rules.size());
            ruleTotals_[r] += result.ruleCounts[r];
            told += (told.empty() ? "" : ", ") + report_.rules[r].second + " (" + std::to_string(result.ruleCounts[r]) + ")";
        }
        if (!told.empty())
            progress_.note("Rules: ", result.formPath + ": " + told);
    }
    // Every rule that did nothing in the whole run, as "TSpinEdit: drop MaxLength".
    std::vector<std::string> idleRules() const
    {
        std::vector<std::string> idle;
        for (std::size_t r = 0; r < report_.rules.size(); ++r) {
            if (r >= ruleTotals_.size() || ruleTotals_[r] == 0)
                idle.push_back(report_.rules[r].first + ": " + report_.rules[r].second);
        }
        return idle;
    }
    // The resource files the form's unit includes that are not there.
    void tellMissingResources(const SwapFileResult& result)
    {
        for (auto& text : missingResourceWarningsOf(result))
            warn(std::move(text));
    }
    // The units put into a unit's uses clause, and those to add by hand.
    void tellUses(const UnitFileResult& unit)
    {
        if (!unit.unitsAdded.empty()) {
            std::string names;
            for (const auto& name : unit.unitsAdded)
                names += (names.empty() ? "" : ", ") + name;
            progress_.note("Uses: ", unit.path + ": added " + names);
        }
        for (auto& text : usesWarningsOf(unit))
            warn(std::move(text));
    }
    void warn(std::string text)
    {
        progress_.finish(true);
        warnOf(report_, std::move(text));
    }
    // Every backup, form and unit put in place, pair by pair in list order.
    const std::vector<std::string>& written() const { return written_; }

private:
    const SwapSettings* unmatchedOf_ = nullptr;
    const PairTables* tables_ = nullptr;
    SwapReport& report_;
    Output* diffOutput_;
    SwapProgressOutput& progress_;
    std::vector<std::string> written_;
    std::vector<std::size_t> ruleTotals_;
};

// After a failure: the files the run did rewrite, so that nobody has to guess (with pairs swapped at once, also
// those of pairs that were under way and finished after the failure).
void tellWrittenFiles(const std::vector<std::string>& written)
{
    for (const auto& path : written)
        printShown(stderr, "Written: " + path);
}

// Each listed form's unit as found on the disk, looked for once a run (a Lazarus unit is read to find the
// resource files it includes).
using FoundUnits = std::map<std::string, std::optional<FormUnits>>;

FoundUnits unitsOf(const std::vector<std::string>& forms, Workers* workers)
{
    std::vector<std::optional<FormUnits>> found(forms.size());
    forEachOnThreads(workers, forms.size(), [&](std::size_t k) { found[k] = findFormUnits(forms[k]); });
    FoundUnits units;
    for (std::size_t k = 0; k < forms.size(); ++k)
        units.emplace(forms[k], std::move(found[k]));
    return units;
}

// The forms whose unit exists; the others are refused (the first one, with the unit's path) or, with
// skipMissingUnits, told on standard error and left out.
std::vector<std::string> formsWithUnits(const std::vector<std::string>& forms, const FoundUnits& units,
                                        const SwapSettings& settings, SwapReport& report)
{
    std::vector<std::string> kept;
    for (const auto& form : forms) {
        if (units.at(form)) {
            kept.push_back(form);
            continue;
        }
        const std::string unit = missingUnitPath(form);
        const std::string message = formatMessage(msg::cannotOpenFile, unit);
        if (!settings.skipMissingUnits)
            throw Error(Error(message), unit);
        report.skipped.push_back({form, message});
        if (!settings.quiet)
            printShown(stderr, "Skipped " + form + ": " + message);
    }
    return kept;
}

// A file with other names (hard links), a form's or a source's, is replaced under the name given only: the others
// keep the old content.
void reportHardLinks(const std::vector<std::string>& forms, const FoundUnits& units,
                     const std::vector<std::string>& sources, SwapProgressOutput& progress, Workers* workers)
{
    std::vector<std::string> paths;
    for (const auto& formPath : forms) {
        paths.push_back(formPath);
        if (const auto& found = units.at(formPath))
            paths.insert(paths.end(), found->paths.begin(), found->paths.end());
    }
    paths.insert(paths.end(), sources.begin(), sources.end());
    std::vector<std::uint64_t> links(paths.size(), 0);
    forEachOnThreads(workers, paths.size(), [&](std::size_t k) {
        if (const auto stamp = fileStamp(paths[k]))
            links[k] = stamp->links;
    });
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (links[k] > 1)
            progress.note("Hard links: ", paths[k] + " has " + std::to_string(links[k])
                                              + " names; the others keep the old content");
    }
}

// The name a path stands for, links in the folders above it (and the path itself) resolved, so that two
// spellings of one place compare equal.
std::string wholePlaceOf(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path full = fs::absolute(fs::path(path.empty() ? "." : path), ec);
    const fs::path place = ec ? fs::path(path) : fs::weakly_canonical(full, ec);
    return ec ? path : place.string();
}

// The places of a run's files, as wholePlaceOf gives them: each folder is resolved once, link by link, and a
// file's place is its folder's with its name, unless the name is a link (which stands for the file it names).
// Asked from several threads at once, each folder is still resolved once.
class Places {
public:
    std::string of(const std::string& path)
    {
        namespace fs = std::filesystem;
        const fs::path given(path);
        const fs::path name = given.filename();
        std::error_code ec;
        if (name.empty() || name == "." || name == ".." || fs::is_symlink(fs::symlink_status(given, ec)))
            return wholePlaceOf(path);
        const std::string folder = given.parent_path().string();
        std::optional<std::string> place;
        {
            const std::lock_guard lock(mutex_);
            auto [known, added] = folders_.try_emplace(folder);
            if (added) {
                // A folder that could not be resolved leaves its files to be resolved one by one.
                const std::string resolved = wholePlaceOf(folder.empty() ? "." : folder);
                if (fs::path(resolved).is_absolute())
                    known->second = resolved;
            }
            place = known->second;
        }
        return place ? (fs::path(*place) / name).string() : wholePlaceOf(path);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::optional<std::string>> folders_;
};

// Each file the run may write or read as a pair's (form, unit, and their backups when they are made), with the
// form it belongs to.
std::map<std::string, std::pair<std::string, std::string>> filesOfRun(const std::vector<std::string>& forms,
                                                                       const FoundUnits& found, bool backups,
                                                                       Places& places, Workers* workers)
{
    std::vector<std::pair<std::string, std::string>> listed;  // (path, form), in the order of the forms
    for (const auto& form : forms) {
        std::vector<std::string> paths = {form};
        if (backups)
            paths.push_back(formBackupPath(form));
        if (const auto& units = found.at(form)) {
            for (std::size_t k = 0; k < units->paths.size(); ++k) {
                paths.push_back(units->paths[k]);
                if (backups)
                    paths.push_back(unitBackupPath(units->paths[k], units->kind->files[k]));
            }
        } else {
            paths.push_back(missingUnitPath(form));
        }
        for (auto& path : paths)
            listed.emplace_back(std::move(path), form);
    }
    std::vector<std::string> placesListed(listed.size());
    forEachOnThreads(workers, listed.size(), [&](std::size_t k) { placesListed[k] = places.of(listed[k].first); });
    std::map<std::string, std::pair<std::string, std::string>> files;  // place -> (path, form): the first listed
    for (std::size_t k = 0; k < listed.size(); ++k)
        files.emplace(std::move(placesListed[k]), std::move(listed[k]));
    return files;
}

// The report replaces whatever its path names: a form, unit or backup of the run would be lost to the JSON.
void refuseReportOverRunFile(const std::string& reportPath,
                             const std::map<std::string, std::pair<std::string, std::string>>& files, Places& places)
{
    const auto refuse = [&](const std::string& path) {
        throw UsageError{"--report " + reportPath + ": " + path + " is a file of the run; the report would replace it"};
    };
    if (const auto found = files.find(places.of(reportPath)); found != files.end())
        refuse(found->second.first);
    // The same file under another name (a hard link).
    if (const auto report = fileStamp(reportPath)) {
        for (const auto& [place, file] : files) {
            if (const auto stamp = fileStamp(file.first); stamp && stamp->sameFile(*report))
                refuse(file.first);
        }
    }
}

// The folders whose files the run reads and writes, each once as written.
std::vector<std::string> foldersOfRun(const std::map<std::string, std::pair<std::string, std::string>>& files)
{
    std::set<std::string> folders;
    for (const auto& [place, file] : files)
        folders.insert(pathText(fileSystemPath(file.first).parent_path()));
    return {folders.begin(), folders.end()};
}

// The pairs that match nothing in the forms (as their text) and units of the run. A file that cannot be read
// or converted is left to the run, which names it.
std::vector<std::string> pairsMatchingNothing(const std::vector<std::string>& forms, const SwapSettings& settings)
{
    std::size_t next = 0;
    std::vector<std::string> pending;
    const auto texts = [&](std::string& text) {
        while (pending.empty() && next < forms.size()) {
            const std::string& form = forms[next++];
            try {
                std::string bytes = readFile(form);
                if (isTextForm(bytes)) {
                    pending.push_back(std::move(bytes));
                } else {
                    std::string converted;
                    ConvertFormToText(bytes, converted);
                    pending.push_back(std::move(converted));
                }
            } catch (const Error&) {
            }
            if (const auto units = findFormUnits(form)) {
                for (const auto& unit : units->paths) {
                    try {
                        pending.push_back(readFile(unit));
                    } catch (const Error&) {
                    }
                }
            }
        }
        if (pending.empty())
            return false;
        text = std::move(pending.back());
        pending.pop_back();
        return true;
    };
    return unmatchedWarnings(settings.srcNames, settings.dstNames, texts);
}

// The pair that made a form fail, where a pair did: the form as read converts, and with the pairs up to this
// one applied it no longer does. Empty otherwise (and for runs of very many pairs, where looking costs too
// much).
std::string pairThatMadeItFail(const std::string& formPath, const SwapSettings& settings)
{
    constexpr std::size_t mostPairsLookedAt = 200;
    const std::size_t count = std::min(settings.srcNames.size(), settings.dstNames.size());
    if (count > mostPairsLookedAt)
        return {};
    try {
        const FormFile form = loadFormFile(formPath);
        checkFormFile(form);
        const bool utf8 = isUtf8Text(form.bytesRead());
        for (std::size_t k = 0; k < count; ++k) {
            const Lines src(settings.srcNames.begin(), settings.srcNames.begin() + static_cast<std::ptrdiff_t>(k + 1));
            const Lines dst(settings.dstNames.begin(), settings.dstNames.begin() + static_cast<std::ptrdiff_t>(k + 1));
            FormFile swapped = form;
            TextLinePass(src, dst, settings.swap.match).run(swapped.lines, utf8);
            try {
                checkFormFile(swapped);
            } catch (const Error&) {
                return settings.srcNames[k] + "=" + settings.dstNames[k];
            }
        }
    } catch (const Error&) {
    }
    return {};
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

SwapReport reportOfSettings(const SwapSettings& settings)
{
    SwapReport report;
    report.dryRun = settings.swap.dryRun;
    report.backups = settings.swap.makeBackups;
    report.wholeWord = settings.swap.match == Match::WholeWord;
    report.srcNames = settings.srcNames;
    report.dstNames = settings.dstNames;
    for (const auto& classRules : settings.swap.propertyRules) {
        for (const auto& rule : classRules.rules)
            report.rules.emplace_back(classRules.className, rule.text());
    }
    return report;
}

// Each thread's stack takes its share of the address space the process may use: under a limit, no more threads
// are started than leave half of it to the work (the pairs' loads), as the system refusing the others would.
unsigned threadsTheAddressSpaceAllows(unsigned count)
{
#ifndef _WIN32
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY)
        return count;
    // Without a limit on the stack glibc gives each thread 32 MB of it; a MB more for its guard and its state.
    rlimit stack{};
    const rlim_t stackSize = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                                 ? stack.rlim_cur
                                 : rlim_t{32} << 20;
    const rlim_t allowed = space.rlim_cur / 2 / (stackSize + (rlim_t{1} << 20));
    return static_cast<unsigned>(std::min<rlim_t>(count, allowed));
#else
    return count;
#endif
}

// The threads a run checks and swaps its pairs on, started once for the process's runs and left to the system
// at its exit, which would otherwise wait for each to wake and end. A run while another holds them has its own.
std::shared_ptr<Workers> workersOfProcess(unsigned count)
{
    static std::mutex mutex;
    static auto* kept = new std::shared_ptr<Workers>();
    const std::lock_guard lock(mutex);
    if (*kept && kept->use_count() > 1)
        return std::make_shared<Workers>(count);
    if (!*kept || (*kept)->threads() < count)
        *kept = std::make_shared<Workers>(count);
    return *kept;
}

// One run of the swap command, from its settings to its report. The members are destroyed in the reverse of
// their order here: the locks and the progress before the signals are given back, the outputs last.
class SwapRun {
public:
    explicit SwapRun(const SwapSettings& settings)
        : settings_(settings),
          report_(reportOfSettings(settings)),
          reports_(settings.diff ? errorOutput_ : standardOutput_),
          style_(settings.quiet ? ProgressStyle::Quiet : progressStyleFor(reports_.stream(), width_))
    {
    }

    int run()
    {
        // Warnings come before anything is read or written, on standard error and in the report.
        warningTables_.emplace(settings_.srcNames, settings_.dstNames);
        report_.warnings = chainWarnings(*warningTables_, settings_.srcNames, settings_.dstNames, settings_.swap.match);
        for (const auto& warning : report_.warnings)
            printShown(stderr, "Warning: " + warning);

        // Ctrl-C from here on lets the pairs under way finish and tells what the run wrote.
        stop_.emplace();

        // A report that could not be written is found out before any form is touched.
        if (!settings_.reportPath.empty())
            checkReplaceable(settings_.reportPath);
        try {
            swapAll();
        } catch (const Error& e) {
            return failed(e);
        }
        return finished();
    }

private:
    // The sources of the folders that are no file of a form of the run, each file once.
    std::vector<std::string> sourcesApart()
    {
        std::vector<std::string> sources;
        if (!settings_.sources)
            return sources;
        for (auto& source : sourcesApartFromForms(collectSourceFiles(settings_.operands), forms_)) {
            std::string place = places_.of(source);
            if (runFiles_.count(place))
                continue;
            runFiles_.emplace(std::move(place), std::pair{source, std::string()});
            sources.push_back(std::move(source));
        }
        report_.sourcesSwapped = true;
        return sources;
    }

    void swapAll()
    {
        // The threads of the check and of the swap are started first, so that they wait, ready, by the time
        // the files are listed and looked at.
        if (settings_.swap.jobs > 1)
            workers_ = workersOfProcess(threadsTheAddressSpaceAllows(settings_.swap.jobs - 1));
        const auto found = collectFormFiles(settings_.operands, workers_.get());
        report_.formsFound = found.size();
        const FoundUnits units = unitsOf(found, workers_.get());
        forms_ = formsWithUnits(found, units, settings_, report_);
        runFiles_ = filesOfRun(forms_, units, settings_.swap.makeBackups, places_, workers_.get());
        const std::vector<std::string> sources = sourcesApart();
        if (!settings_.reportPath.empty())
            refuseReportOverRunFile(settings_.reportPath, runFiles_, places_);
        // Another run over these folders finishes first: its changes are read, never lost.
        const StopOnSignals& stop = *stop_;
        locks_.emplace(
            foldersOfRun(runFiles_), !settings_.swap.dryRun,
            [](const std::string& folder) { printShown(stderr, "Waiting: another run is swapping in " + folder); },
            [&stop] { return stop.requested(); });
        // Read as the run will find them, once the other runs are done: by the run's own check where it makes
        // one (it reads every file before anything is written), else here.
        if (!settings_.swap.checkFirst) {
            for (auto& warning : pairsMatchingNothing(forms_, settings_))
                warnOf(report_, std::move(warning));
        }
        progress_.emplace(reports_, style_, forms_.size() + sources.size(), width_);
        reportHardLinks(forms_, units, sources, *progress_, workers_.get());
        recorder_.emplace(report_, settings_.diff ? &standardOutput_ : nullptr, *progress_);
        if (settings_.swap.checkFirst)
            recorder_->warnOfPairsMatchingNothing(settings_, *warningTables_);
        swapFormsAndSources(sources);
        progress_->finish(true);
        keepSkipped(*progress_, report_);
    }

    void swapFormsAndSources(const std::vector<std::string>& sources)
    {
        SwapOptions options = settings_.swap;
        options.observer = &*recorder_;
        if (!settings_.uses.destinations.empty())
            options.uses = &settings_.uses;
        options.stopRequested = stop_->flag();
        options.workers = workers_;
        changed_ = SwapFormsAndSources(forms_, sources, settings_.srcNames, settings_.dstNames, *progress_, options);
    }

    // The file a failure concerns: a file of the run its message names (a unit, a backup), else the one the
    // engine tells, else the form in progress.
    std::string pathOfFailure(const Error& e) const
    {
        std::string named;
        for (const auto& [place, file] : runFiles_) {
            if (file.first.size() > named.size() && e.message().find(file.first) != std::string::npos)
                named = file.first;
        }
        if (!named.empty())
            return named;
        if (!e.path().empty())
            return e.path();
        return progress_ ? progress_->currentForm() : std::string();
    }

    std::string formOfFailure(const std::string& path)
    {
        if (const auto found = runFiles_.find(places_.of(path)); !path.empty() && found != runFiles_.end())
            return found->second.second;
        return progress_ ? progress_->currentForm() : std::string();
    }

    // The failure as told: named after its file, and after the pair that made the form fail where it did.
    Error namedFailure(const Error& e)
    {
        Error named(e, pathOfFailure(e));
        report_.failedForm = formOfFailure(named.path());
        if (named.path() == report_.failedForm && !report_.failedForm.empty()) {
            if (const std::string pair = pairThatMadeItFail(report_.failedForm, settings_); !pair.empty())
                named = Error(Error(named.message() + " (after the pair " + pair + ")", named.path(), named.reason()),
                              named.path());
        }
        report_.failure = failureText(named);
        return named;
    }

    int failed(const Error& e)
    {
        if (progress_) {
            progress_->finish(false);
            keepSkipped(*progress_, report_);
        }
        if (recorder_) {
            standardOutput_.flush();
            errorOutput_.flush();
            tellWrittenFiles(recorder_->written());
        }
        const bool interrupted = dynamic_cast<const SwapInterrupted*>(&e) != nullptr;
        Error named = interrupted ? Error(e, std::string()) : namedFailure(e);
        if (interrupted)
            report_.interrupted = true;
        // The run did not return its total: the lines of the pairs it finished are the ones changed.
        std::int64_t finished = 0;
        for (const auto& file : report_.files)
            addChanges(finished, file.formChangedLines + file.unitChangedLines());
        for (const auto& source : report_.sources)
            addChanges(finished, source.changedLines);
        report_.changedLines = finished;
        try {
            writeReport(settings_, report_);
        } catch (const Error& reportError) {
            printShown(stderr, failureText(reportError, settings_.reportPath));
        }
        if (interrupted) {
            printShown(stderr, named.message());
            return interruptedStatus;
        }
        throw named;
    }

    int finished()
    {
        report_.changedLines = changed_;
        for (const auto& idle : recorder_->idleRules())
            warnOf(report_, "the rule " + idle + " matched nothing");
        try {
            writeReport(settings_, report_);
        } catch (const Error& e) {
            // The files are written all the same: the run says so before it tells what failed.
            tellCompletion();
            errorOutput_.flush();
            tellWrittenFiles(recorder_->written());
            throw Error(e, settings_.reportPath);
        }
        tellCompletion();
        if (standardOutput_.failed() || errorOutput_.failed())
            fail(msg::streamWriteError);
        return 0;
    }

    // The files the run rewrote: a repeated form is skipped, a unit shared with an earlier form counts once,
    // a file in which nothing was replaced is not written, and backups are not counted.
    void tellCompletion()
    {
        std::int64_t files = 0;
        for (const auto& file : report_.files)
            files += static_cast<std::int64_t>(file.filesWritten());
        for (const auto& source : report_.sources)
            files += source.written ? 1 : 0;
        if (style_ != ProgressStyle::Quiet)
            reports_.write(completionMessage(changed_, files) + "\n");
        reports_.flush();
        standardOutput_.flush();
    }

    const SwapSettings& settings_;
    SwapReport report_;
    // With --diff, standard output holds the diff alone, so it can be saved as a patch; the reports go to
    // standard error then.
    Output standardOutput_{stdout};
    Output errorOutput_{stderr};
    Output& reports_;
    std::size_t width_ = 80;
    ProgressStyle style_;
    std::optional<StopOnSignals> stop_;
    std::optional<PairTables> warningTables_;  // for the warnings of chained pairs and of those matching nothing
    std::vector<std::string> forms_;
    Places places_;
    std::map<std::string, std::pair<std::string, std::string>> runFiles_;
    std::optional<FolderLocks> locks_;
    std::optional<SwapProgressOutput> progress_;
    std::optional<SwapRecorder> recorder_;
    std::shared_ptr<Workers> workers_;
    std::int64_t changed_ = 0;
};

} // namespace

int runSwap(const SwapSettings& settings)
{
    return SwapRun(settings).run();
}

} // namespace quillbox::cli
