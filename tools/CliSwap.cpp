/*
 * Turns the command line of the swap command into one SwapSettings and hands it to runSwap.
 * parseArguments splits the arguments by the option table below, and settingsFrom then fills the
 * settings in steps: the pairs, the class units for uses clauses, matching and backups, and last
 * the plain flags. The order matters in one place: readUses copies the destinations and units that
 * readPairs has gathered. A value refused here ends as a UsageError before runSwap is called.
 */
#include "Cli.h"
#include "Options.h"
#include "PairsFile.h"
#include "SwapRun.h"

#include "base/Error.h"
#include "files/PathText.h"
#include "units/BackupNames.h"
#include "uses/ClassUnits.h"

#include <charconv>
#include <string>

namespace quillbox::cli {

namespace {

// An entry with an empty value name is a flag, and the trailing true on --backup makes its value
// optional. parseArguments keeps views of these names in its result, so the table must outlive
// every ParsedArguments; as a constant at namespace scope it does.
constexpr Option swapOptions[] = {
    {"--pair", "SRC=DST", "replace SRC by DST (after the pairs of --pairs files; repeatable)"},
    {"--pairs", "FILE", "read pairs from FILE, one SRC=DST a line, # comments (repeatable)"},
    {"--backup", "numbered",
     "write a backup of each file before changing it (X.dbk, X.pbk; numbered: X.dbk.~N~, every one kept)", true},
    {"--match", "whole-word|substring",
     "whole-word (the default): a source only where it stands as a whole identifier; substring: everywhere"},
    {"--whole-word", {}, "the same as --match whole-word"},
    {"--dry-run", {}, "do everything but write: no file, backup or temporary is made"},
    {"--diff", {}, "print a unified diff of each changed form (as text) and unit"},
    {"--report", "FILE.json", "write a JSON report of the run to FILE.json (also when it fails)"},
    {"--skip-missing-units", {}, "skip a form without its unit (reported) instead of refusing the run"},
    {"--quiet", {}, "print nothing but errors (and the diff when asked for)"},
    {"--class-units", "FILE",
     "classes and their units (CLASS UNIT [SCOPE.UNIT] a line), over the shipped table and the user's (repeatable)"},
    {"--no-uses", {}, "add no units to uses clauses"},
    {"--sources", {}, "also swap the Pascal sources below each FOLDER that are no form's unit (.pas .dpr .dpk .inc .lpr .pp)"},
    {"--jobs", "N", "swap N form pairs at once (default: the processors this process may run on, at most 8; 1: one by one)"},
};

constexpr unsigned jobsLimit = 256;

// The number must take up the whole text: "8x" leaves end short of the last character and is
// refused, as are "", "-1" and " 8", since from_chars skips no blanks and reads no minus into an
// unsigned type. 0 and 257 fail the range check.
unsigned jobsFrom(const std::string& text)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > jobsLimit)
        throw UsageError{"--jobs wants a number of 1 to " + std::to_string(jobsLimit) + ", not '" + text + "'"};
    return jobs;
}

// The pairs of --pairs files and --pair options, in order, and the property rules they carry.
void readPairs(const ParsedArguments& parsed, SwapSettings& settings)
{
    for (const auto& path : parsed.values("--pairs"))
        readPairsFile(path, settings.srcNames, settings.dstNames, settings.extras);
    for (const auto& pair : parsed.values("--pair"))
        addPair(pair, settings.srcNames, settings.dstNames, settings.extras);
    // Gives each pair an entry in extras, so that index k means the same pair in srcNames,
    // dstNames and extras here and in readUses.
    settings.extras.resize(settings.srcNames.size());
    for (std::size_t k = 0; k < settings.extras.size(); ++k) {
        if (!settings.extras[k].rules.empty())
            settings.swap.propertyRules.push_back({settings.srcNames[k], settings.extras[k].rules});
    }
}

// Where the uses clauses find the unit of each class, unless --no-uses leaves them alone.
void readUses(const ParsedArguments& parsed, SwapSettings& settings)
{
    if (parsed.has("--no-uses"))
        return;
    // The default table goes in first and the files of --class-units follow in the order given,
    // since they are to be laid over it.
    settings.uses.table = defaultClassUnits(runningProgramFolder());
    for (const auto& path : parsed.values("--class-units")) {
        try {
            addClassUnitsFile(settings.uses.table, path);
        } catch (const Error& e) {
            throw UsageError{"--class-units " + path + ": " + e.message()};
        }
    }
    // Needs the finished pair lists, so readPairs must have run. destinationUnits gets one entry
    // for each pair, an empty one where the pair names no unit, which keeps it in step with
    // destinations.
    settings.uses.destinations = settings.dstNames;
    for (const auto& extra : settings.extras)
        settings.uses.destinationUnits.push_back(extra.unit);
}

// How names match and how backups are named: the last of the options given holds.
void readMatchAndBackups(const ParsedArguments& parsed, SwapOptions& swap)
{
    swap.makeBackups = parsed.has("--backup");
    // Walks the options in the order given, because two spellings set the same thing: "--match
    // substring --whole-word" ends as WholeWord, the reverse as Anywhere. Asking for each name
    // apart would lose that order. With neither given, swap.match keeps its default.
    for (const auto& [name, value] : parsed.options) {
        if (name == "--whole-word" || (name == "--match" && value == "whole-word"))
            swap.match = Match::WholeWord;
        else if (name == "--match" && value == "substring")
            swap.match = Match::Anywhere;
        else if (name == "--match")
            throw UsageError{"--match wants whole-word or substring, not '" + value + "'"};
    }
    swap.dryRun = parsed.has("--dry-run");
    // A bare --backup arrives as an empty value and means simple naming. A wrong value is refused
    // even when a later --backup would have replaced it.
    for (const auto& naming : parsed.values("--backup")) {
        if (naming == "numbered")
            swap.backupNaming = BackupNaming::Numbered;
        else if (naming.empty() || naming == "simple")
            swap.backupNaming = BackupNaming::Simple;
        else
            throw UsageError{"--backup takes simple or numbered, not '" + naming + "'"};
    }
}

SwapSettings settingsFrom(const Arguments& args)
{
    const ParsedArguments parsed = parseArguments(args, swapOptions);
    SwapSettings settings;
    readPairs(parsed, settings);
    readUses(parsed, settings);
    readMatchAndBackups(parsed, settings.swap);
    settings.diff = parsed.has("--diff");
    settings.quiet = parsed.has("--quiet");
    settings.skipMissingUnits = parsed.has("--skip-missing-units");
    settings.sources = parsed.has("--sources");
    // Only the last --jobs is converted and checked; without the option, the default in the
    // settings stays.
    const auto jobs = parsed.values("--jobs");
    if (!jobs.empty())
        settings.swap.jobs = jobsFrom(jobs.back());
    const auto reports = parsed.values("--report");
    if (reports.size() > 1)
        throw UsageError{"--report given more than once"};
    if (!reports.empty())
        settings.reportPath = reports.front();
    settings.operands = parsed.operands;
    // Checked on the names gathered, not on the options given, so a --pairs file that holds
    // nothing but comments is refused too.
    if (settings.srcNames.empty())
        throw UsageError{"no pairs given (--pair SRC=DST or --pairs FILE)"};
    if (settings.operands.empty())
        throw UsageError{"no form files or folders given"};
    return settings;
}

} // namespace

int swap(const Arguments& args)
{
    return runSwap(settingsFrom(args));
}

const Command swapCommand{"swap", "FORM|FOLDER...",
                          "rewrites forms (all below a FOLDER) and units: each SRC becomes DST",
                          swapOptions, swap};

} // namespace quillbox::cli
