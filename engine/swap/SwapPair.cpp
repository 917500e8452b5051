#include "swap/SwapPair.h"

#include "swap/FormFileIo.h"
#include "swap/ResourceSwap.h"
#include "swap/RunCheck.h"
#include "base/AnsiCase.h"
#include "base/UnifiedDiff.h"
#include "units/UnitFile.h"
#include "uses/IncludeLines.h"

namespace quillbox {

bool isPascalUnit(std::string_view path)
{
    return (path.size() >= 4 && occursFoldedAt(".pas", path, path.size() - 4))
        || (path.size() >= 3 && occursFoldedAt(".pp", path, path.size() - 3));
}

namespace {


// The first line break of text (CR LF where it has none).
std::string_view firstLineBreak(std::string_view text)
{
    const auto at = text.find_first_of("\r\n");
    if (at == std::string_view::npos)
        return "\r\n";
    if (text[at] == '\n')
        return "\n";
    return at + 1 < text.size() && text[at + 1] == '\n' ? std::string_view("\r\n") : std::string_view("\r");
}

std::vector<std::string_view> linesOf(const LineBuffer& buffer)
{
    std::vector<std::string_view> lines(buffer.size());
    for (std::size_t k = 0; k < lines.size(); ++k)
        lines[k] = buffer[k];
    return lines;
}

void takeUpdate(UsesUpdate update, LineBuffer& unitLines, UnitFileResult& result)
{
    for (const auto& [index, text] : update.changedLines)
        unitLines.replace(index, text);
    result.unitsAdded = std::move(update.added);
    result.usesWarnings = std::move(update.warnings);
}

// The #include lines of the units the classes the run brought into a C++ header need, where neither the header
// nor its source (empty for a header alone) includes them; a line put there ends as the header's lines do.
void addNeededIncludes(ClassLibrary library, LineBuffer& headerLines, const LineBuffer& sourceLines,
                       const UsesSettings& uses, UnitFileResult& result)
{
    const std::vector<UsesNeed> needs = usesNeeds(uses, library);
    takeUpdate(updateIncludes(linesOf(headerLines), linesOf(sourceLines), needs,
                              firstLineBreak(headerLines.textAsRead())),
               headerLines, result);
}

} // namespace

void addNeededUnits(ClassLibrary library, LineBuffer& unitLines, const UsesSettings& uses, UnitFileResult& result)
{
    const std::vector<UsesNeed> needs = usesNeeds(uses, library);
    takeUpdate(updateUsesClause(linesOf(unitLines), needs, firstLineBreak(unitLines.textAsRead())), unitLines,
               result);
}

namespace {

// Tells reports that the file at path was written once it is in place (in a batch, when the batch is placed).
void tellWhenPlaced(PairReports& reports, const std::string& path)
{
    if (replacingInBatch())
        whenPlaced(reports.writtenLater(path));
    else
        reports.written(path);
}

// The text a diff shows of a form: a text form file's bytes, a binary form's text form.
std::string shownText(const FormFile& form)
{
    return form.text ? form.lines.textWithReplacedLines() : joinLinesCrLf(form.lines);
}

// The file at path as it was loaded (stamp) kept under its backup's name: the old file itself where it can be,
// a byte copy made by the file system otherwise.
std::string writeBackup(const std::string& path, const FileStamp& stamp, const std::string& backup,
                        const SwapOptions& options)
{
    const WritingBackupOf scope(path);
    const std::string name = backupName(backup, options);
    backUpFile(name, path, stamp);
    backupWritten(name, options);
    return name;
}

} // namespace

bool applyRulesToForm(FormFile& form, const std::vector<ClassRules>& rules, const std::string& formPath,
                      std::vector<std::size_t>& counts)
{
    if (rules.empty())
        return false;
    RulesOutcome outcome = applyPropertyRules(form.text ? form.bytesRead() : joinLinesCrLf(form.lines), rules, formPath);
    counts = std::move(outcome.counts);
    if (!outcome.changed)
        return false;
    if (form.text)
        form = formFileFromBytes(std::move(outcome.text));
    else
        form.lines = LineBuffer(std::move(outcome.text));
    return true;
}

namespace {

// What one pair's steps share.
struct PairRun {
    const PlannedPair& pair;
    const SwapOptions& options;
    PairReports& reports;
    bool write;
    bool keepTexts;
    bool makeDiff;
};

// The form and the units the pair swaps in, as read; a unit shared with an earlier form has no lines here.
struct PairTexts {
    FormFile form;
    std::vector<LineBuffer> unitLines;
    // For a diff, the form's text as read where its lines do not keep it: the property rules make the lines
    // again, and a binary form's text not joined with CR LF throughout is not the text its lines were read from.
    std::optional<std::string> formAsRead;
    // The same for a unit whose lines are made again (a Lazarus resource file), by its place among the units.
    std::vector<std::optional<std::string>> unitsAsRead;
};

void loadPair(const PairRun& run, bool planned, PairTexts& texts, LoadedStamps& stamps)
{
    const UnitKind& unitKind = *run.pair.paths.unitKind;
    loadPairFiles(run.pair, planned, texts.form, texts.unitLines, stamps,
                  [&](const PairUnit& unit) { return loadUnitLines(unit.path, unitKind); });
}

// openedWith: the files were found writable, untouched since they had these stamps (checkPairWritable), so that
// replacing them does not open them again while they keep them.
void expectUnchanged(const PairPaths& paths, const LoadedStamps& stamps, ReplaceOnlyUnchanged& unchanged,
                     bool openedWith)
{
    unchanged.expect(paths.form, stamps.form, openedWith);
    for (std::size_t k = 0; k < paths.units.size(); ++k) {
        if (stamps.units[k])
            unchanged.expect(paths.units[k].path, *stamps.units[k], openedWith);
    }
}

// The pairs (and the uses clauses, when withUses) applied to the units in memory; a shared unit has no lines
// here: its step shows nothing changed, as the pair before showed its changes.
void swapInUnits(const PairRun& run, bool withUses, TextLinePass& pass, PairTexts& texts, const LoadedStamps& stamps,
                 PairWrites& writes, SwapFileResult& result)
{
    const PairPaths& paths = run.pair.paths;
    for (std::size_t k = 0; k < paths.units.size(); ++k) {
        LineBuffer& lines = texts.unitLines[k];
        UnitFileResult unit;
        unit.path = paths.units[k].path;
        unit.sharedWithEarlierForm = !stamps.units[k];
        if (run.keepTexts)
            unit.textBefore = lines.textAsRead();
        if (isLazarusResource(*paths.units[k].kind)) {
            if (run.makeDiff) {
                texts.unitsAsRead.resize(paths.units.size());
                texts.unitsAsRead[k] = lines.textAsRead();
            }
            const ResourceSwapped swapped = swapLazarusResources(lines, pass, run.options.propertyRules, unit.path);
            unit.changedLines = swapped.changedLines;
            unit.written = swapped.changed;
            writes.units.push_back(unit.written);
            result.units.push_back(std::move(unit));
            continue;
        }
        unit.changedLines = pass.run(lines, isUtf8Text(lines.textAsRead()));
        if (withUses && run.options.uses && stamps.units[k] && unit.changedLines > 0) {
            const ClassLibrary library = classLibraryOfForm(run.pair.formPath);
            if (isCppUnit(*paths.unitKind)) {
                const LineBuffer none;
                if (k == 0)
                    addNeededIncludes(library, lines, texts.unitLines.size() > 1 ? texts.unitLines[1] : none,
                                      *run.options.uses, unit);
            } else if (isPascalUnit(unit.path)) {
                addNeededUnits(library, lines, *run.options.uses, unit);
            }
        }
        unit.written = unit.changedLines > 0;
        writes.units.push_back(unit.written);
        result.units.push_back(std::move(unit));
    }
}

// The rules and the pairs applied to the loaded pair in memory: what each file's lines become and which files
// change. Nothing is told or written.
PairWrites swapInMemory(const PairRun& run, bool withUses, TextLinePass& pass, PairTexts& texts,
                        const LoadedStamps& stamps, SwapFileResult& result)
{
    FormFile& form = texts.form;
    result.formPath = run.pair.formPath;
    result.textForm = form.text;
    result.missingResources = run.pair.paths.missingResources;
    if (run.keepTexts)
        result.formTextBefore = form.text ? form.bytesRead() : shownText(form);
    if (run.makeDiff && (!run.options.propertyRules.empty() || !(form.text || form.lines.isCrLfJoinedAsRead())))
        texts.formAsRead = form.text ? form.bytesRead() : shownText(form);
    const bool rulesChanged = applyRulesToForm(form, run.options.propertyRules, run.pair.formPath, result.ruleCounts);
    result.formChangedLines = pass.run(form.lines, isUtf8Text(form.bytesRead()));
    PairWrites writes;
    writes.form = result.formChangedLines > 0 || rulesChanged;
    result.formWritten = writes.form;
    swapInUnits(run, withUses, pass, texts, stamps, writes, result);
    return writes;
}

// The steps of the swap as the progress shows them, with the lines each changed: a unit's resource files are
// forms.
void reportChanges(PairReports& reports, const PairPaths& paths, const SwapFileResult& result)
{
    reports.showStatus("Parsing DFM..");
    reports.addChanges(result.formChangedLines);
    for (std::size_t k = 0; k < result.units.size(); ++k) {
        reports.showStatus(isLazarusResource(*paths.units[k].kind) ? "Parsing DFM.." : "Parsing PAS..");
        reports.addChanges(result.units[k].changedLines);
    }
}

void backUpPair(const PairRun& run, const LoadedStamps& stamps, const PairWrites& writes,
                DeferredDirectorySync& durable, SwapFileResult& result)
{
    const PairPaths& paths = run.pair.paths;
    const SwapOptions& options = run.options;
    run.reports.showStatus("Backing Up..");
    if (writes.form) {
        result.formBackupPath = run.write ? writeBackup(paths.form, stamps.form, paths.formBackup, options)
                                          : backupName(paths.formBackup, options);
        if (run.write)
            tellWhenPlaced(run.reports, result.formBackupPath);
    }
    for (std::size_t k = 0; k < paths.units.size(); ++k) {
        if (!writes.units[k])
            continue;
        const PairUnit& unit = paths.units[k];
        result.units[k].backupPath = run.write ? writeBackup(unit.path, *stamps.units[k], unit.backup, options)
                                               : backupName(unit.backup, options);
        if (run.write)
            tellWhenPlaced(run.reports, result.units[k].backupPath);
    }
    // The backups are on the disk for good before the files they keep are replaced (in a batch, when it is
    // placed).
    if (run.write && !replacingInBatch())
        durable.flush();
}

void savePair(const PairRun& run, const PairTexts& texts, const PairWrites& writes, const std::string& newForm)
{
    const PairPaths& paths = run.pair.paths;
    if (writes.form) {
        replaceFile(paths.form, newForm);
        tellWhenPlaced(run.reports, paths.form);
    }
    for (std::size_t k = 0; k < paths.units.size(); ++k) {
        if (writes.units[k]) {
            saveUnitFile(paths.units[k].path, texts.unitLines[k]);
            tellWhenPlaced(run.reports, paths.units[k].path);
        }
    }
}

// The diff of the form's text (shownText) as read and as it is now.
void appendFormDiff(const std::string& path, const PairTexts& texts, std::string& out, const DiffSpill& spill)
{
    const FormFile& form = texts.form;
    const bool linesShowIt = form.text || form.lines.isCrLfJoinedAsRead();
    if (!texts.formAsRead && linesShowIt) {
        appendLineBufferDiff(path, form.lines, out, spill);
        return;
    }
    const std::string_view asRead = texts.formAsRead ? std::string_view(*texts.formAsRead) : form.lines.textAsRead();
    if (linesShowIt) {
        appendUnifiedDiff(path, path, std::vector<std::string_view>{asRead}, form.lines.piecesWithReplacedLines(), out,
                          spill);
        return;
    }
    appendUnifiedDiff(path, path, std::vector<std::string_view>{asRead}, std::vector<std::string_view>{shownText(form)},
                      out, spill);
}

// The pair's diff, made from its lines when it is told and handed on in parts: the lines are kept until then, as
// the pair held them, and no whole diff is.
DiffTeller diffTeller(PairTexts texts, const PairWrites& writes, const SwapFileResult& result)
{
    std::vector<std::string> unitPaths;
    for (const UnitFileResult& unit : result.units)
        unitPaths.push_back(unit.path);
    return [texts = std::move(texts), writes, formPath = result.formPath,
            unitPaths = std::move(unitPaths)](SwapObserver& observer) {
        std::string part;
        const DiffSpill spill = [&](std::string& out) {
            observer.fileDiff(out);
            out.clear();
        };
        if (writes.form)
            appendFormDiff(formPath, texts, part, spill);
        for (std::size_t k = 0; k < unitPaths.size(); ++k) {
            if (!writes.units[k])
                continue;
            const LineBuffer& lines = texts.unitLines[k];
            if (k < texts.unitsAsRead.size() && texts.unitsAsRead[k])
                appendUnifiedDiff(unitPaths[k], unitPaths[k], std::vector<std::string_view>{*texts.unitsAsRead[k]},
                                  lines.piecesWithReplacedLines(), part, spill);
            else
                appendLineBufferDiff(unitPaths[k], lines, part, spill);
        }
        if (!part.empty())
            observer.fileDiff(part);
    };
}

void tellObserver(const PairRun& run, PairTexts&& texts, const PairWrites& writes, SwapFileResult result)
{
    if (run.keepTexts) {
        result.formTextAfter = writes.form ? shownText(texts.form) : result.formTextBefore;
        for (std::size_t k = 0; k < result.units.size(); ++k)
            result.units[k].textAfter =
                writes.units[k] ? unitFileBytes(texts.unitLines[k]) : result.units[k].textBefore;
    }
    DiffTeller diff;
    if (run.makeDiff && result.filesWritten() > 0)
        diff = diffTeller(std::move(texts), writes, result);
    run.reports.swapped(std::move(result));
    if (diff)
        run.reports.diff(std::move(diff));
}

// Whether the files of a pair are as the run's check loaded them, so that the run may swap what it read; a file
// another program wrote since, even keeping its size and putting its time back, is read again.
bool untouchedSinceLoaded(const PairPaths& paths, const LoadedStamps& stamps)
{
    const std::optional<FileStamp> form = fileStamp(paths.form);
    if (!form || !form->untouchedSince(stamps.form))
        return false;
    for (std::size_t k = 0; k < paths.units.size() && k < stamps.units.size(); ++k) {
        if (!stamps.units[k])
            continue;
        const std::optional<FileStamp> unit = fileStamp(paths.units[k].path);
        if (!unit || !unit->untouchedSince(*stamps.units[k]))
            return false;
    }
    return true;
}

} // namespace

void readPairFiles(const PlannedPair& pair, bool planned, LoadedStamps& stamps, const std::function<void()>& readForm,
                   const std::function<void(std::size_t, const PairUnit&)>& readUnit)
{
    const PairPaths& paths = pair.paths;
    stamps.form = loadStamped(paths.form, readForm);
    if (planned)
        checkPlanned(paths.form, pair.formSeen, stamps.form);
    for (std::size_t k = 0; k < paths.units.size(); ++k) {
        const PairUnit& unit = paths.units[k];
        std::optional<FileStamp> stamp;
        if (!unit.shared) {
            stamp = loadStamped(unit.path, [&] { readUnit(k, unit); });
            if (planned)
                checkPlanned(unit.path, unit.seen, *stamp);
        }
        stamps.units.push_back(stamp);
    }
}

void loadPairFiles(const PlannedPair& pair, bool planned, FormFile& form, std::vector<LineBuffer>& units,
                   LoadedStamps& stamps, const std::function<LineBuffer(const PairUnit&)>& readUnit)
{
    units.resize(pair.paths.units.size());
    readPairFiles(
        pair, planned, stamps, [&] { form = loadFormFile(pair.paths.form); },
        [&](std::size_t k, const PairUnit& unit) { units[k] = readUnit(unit); });
}

PairOutcome swapPair(const PlannedPair& pair, bool planned, const SwapOptions& options, TextLinePass& pass,
                     DeferredDirectorySync& durable, ReplaceOnlyUnchanged& unchanged, PairReports& reports,
                     std::optional<LoadedPair> asChecked)
{
    const PairRun run{pair, options, reports, !options.dryRun, options.observer && options.observer->wantsTexts(),
                      options.observer && options.observer->wantsDiff()};
    const PairPaths& paths = pair.paths;
    reports.showFile(pair.formPath);
    reports.showStatus("Reading files..");
    PairTexts texts;
    PairOutcome outcome;
    LoadedStamps& stamps = outcome.loaded;
    if (asChecked && untouchedSinceLoaded(paths, asChecked->stamps)) {
        texts.form = std::move(asChecked->form);
        texts.unitLines = std::move(asChecked->unitLines);
        stamps = std::move(asChecked->stamps);
    } else {
        loadPair(run, planned, texts, stamps);
    }

    SwapFileResult result;
    PairWrites& writes = outcome.writes;
    writes = swapInMemory(run, true, pass, texts, stamps, result);
    // Everything the pair writes is checked before its changes are counted; a file in which nothing changes is
    // neither written nor checked (a read-only one is left alone). Its folders are asked afresh: one made
    // read-only (or sticky, or given to another owner) since the check, or since an earlier pair, refuses the
    // pair here, before any of its files is written.
    FolderChecks folders;
    checkPairWritable(paths, stamps, writes, options, folders);
    // The pair's files were just seen to open for writing: replacing them opens them again only where their
    // status has changed since.
    expectUnchanged(paths, stamps, unchanged, true);
    reportChanges(reports, paths, result);

    const bool anyWritten = result.filesWritten() > 0;
    // The new form is made (a text form checked) before any backup, so that a form the pairs make unreadable
    // leaves the pair as it was, backups included; what the rewrite would refuse, the dry run refuses too.
    std::string newForm;
    if (writes.form) {
        if (run.write)
            newForm = formFileBytes(texts.form);
        else
            checkFormFile(texts.form);
    }
    if (options.makeBackups && anyWritten)
        backUpPair(run, stamps, writes, durable, result);
    reports.showStatus(anyWritten ? "Saving Files.." : "Nothing to save..");
    if (run.write)
        savePair(run, texts, writes, newForm);
    if (options.observer)
        tellObserver(run, std::move(texts), writes, std::move(result));
    return outcome;
}

namespace {

// Reports that go nowhere: a check tells nothing.
class NoReports : public PairReports {
public:
    void showFile(const std::string&) override {}
    void showStatus(const char*) override {}
    void addChanges(std::size_t) override {}
    void written(const std::string&) override {}
    void swapped(SwapFileResult) override {}
    void diff(DiffTeller) override {}
};

} // namespace

PairOutcome swapPairInMemory(const PlannedPair& pair, bool planned, const SwapOptions& options, TextLinePass& pass)
{
    NoReports none;
    const PairRun run{pair, options, none, false, false, false};
    PairTexts texts;
    PairOutcome outcome;
    loadPair(run, planned, texts, outcome.loaded);
    SwapFileResult result;
    outcome.writes = swapInMemory(run, false, pass, texts, outcome.loaded, result);
    return outcome;
}

} // namespace quillbox
