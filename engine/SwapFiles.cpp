#include "SwapFiles.h"

#include "Error.h"
#include "FileIo.h"
#include "LinePass.h"
#include "SwapCheck.h"
#include "TextFormFile.h"
#include "UnitFile.h"
#include "UnitPath.h"

#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace quillbox {

namespace {

// ChangedLines stops at the largest int rather than wrapping round.
void addChanges(int& changedLines, std::size_t changed)
{
    const auto room = static_cast<std::size_t>(std::numeric_limits<int>::max() - changedLines);
    changedLines += static_cast<int>(changed < room ? changed : room);
}

// The files of one form file's pair.
struct PairPaths {
    std::string form;
    std::string unit;
    std::string formBackup;
    std::string unitBackup;
};

PairPaths pairPathsOf(const std::string& formPath)
{
    // A unit that differs from the derived name only in letter case is the one rewritten; a missing unit is
    // reported under the name it should have.
    return {formPath, findUnitFile(formPath).value_or(siblingPath(formPath, "pas")), siblingPath(formPath, "dbk"),
            siblingPath(formPath, "pbk")};
}

// The files a run has swapped, by identity, so that a file under a second name (./F.dfm, a link, a unit found
// through letter case) is not swapped a second time: the pairs would be applied twice, and its backup would
// keep the swapped text instead of the original.
class SwappedFiles {
public:
    // The path under which the form was swapped before, if it was.
    std::optional<std::string> formSwappedAs(const std::optional<FileStamp>& stamp) const
    {
        if (!stamp)
            return std::nullopt;
        const auto found = forms_.find(key(*stamp));
        return found == forms_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool unitSwapped(const std::optional<FileStamp>& stamp) const { return stamp && units_.count(key(*stamp)); }
    void addForm(const FileStamp& stamp, const std::string& path) { forms_.emplace(key(stamp), path); }
    void addUnit(const FileStamp& stamp, const std::string& path) { units_.emplace(key(stamp), path); }

private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;
    static Key key(const FileStamp& stamp) { return {stamp.device, stamp.inode}; }
    std::map<Key, std::string> forms_;
    std::map<Key, std::string> units_;
};

// Loads the file at path with load and gives the stamp it had: the same before and after the load, or the file
// changed while it was read.
template <typename Load>
FileStamp loadStamped(const std::string& path, Load&& load)
{
    const auto before = fileStamp(path);
    load();
    const auto after = fileStamp(path);
    if (!before || !after || !after->unchangedFrom(*before))
        fail(msg::fileChangedDuringSwap, path);
    return *after;
}

// Everything a pair will write, checked the way it will be written before anything of the pair is: a pair is
// never left half swapped because its unit (or a backup) turns out not to be writable after its form was
// replaced. In the order of the writes, so that the message names the file that would have failed first.
void checkPairWritable(const PairPaths& paths, const FileStamp& formStamp, const std::optional<FileStamp>& unitStamp,
                       bool makeBackups)
{
    if (makeBackups) {
        const WritingBackupOf formBackup(paths.form);
        checkReplaceable(paths.formBackup);
        if (unitStamp) {
            const WritingBackupOf unitBackup(paths.unit);
            checkReplaceable(paths.unitBackup);
        }
    }
    checkUnchanged(paths.form, formStamp);
    checkReplaceable(paths.form);
    if (unitStamp) {
        checkUnchanged(paths.unit, *unitStamp);
        checkReplaceable(paths.unit);
    }
}

// The text a diff shows of a form: a text form file's bytes, a binary form's text form.
std::string shownText(const FormFile& form)
{
    return form.text ? joinTextForm(form.layout) : joinLinesCrLf(form.layout.lines);
}

// Every form and unit read, and everything every pair will write checked, before anything is written; the
// first problem fails the run. Forms and units met a second time (under another name) are taken once, as
// the run takes them.
void checkWholeRun(const std::vector<std::string>& formFiles, bool makeBackups)
{
    SwappedFiles seen;
    for (const auto& formPath : formFiles) {
        if (seen.formSwappedAs(fileStamp(formPath)))
            continue;
        const PairPaths paths = pairPathsOf(formPath);
        const FileStamp formStamp = loadStamped(formPath, [&] { loadFormFile(formPath); });
        std::optional<FileStamp> unitStamp;
        if (!seen.unitSwapped(fileStamp(paths.unit)))
            unitStamp = loadStamped(paths.unit, [&] { loadUnitFile(paths.unit); });
        seen.addForm(formStamp, formPath);
        if (unitStamp)
            seen.addUnit(*unitStamp, paths.unit);
        checkPairWritable(paths, formStamp, unitStamp, makeBackups);
    }
}

int swapAll(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
            bool makeBackups, SwapProgress& progress, const SwapOptions& options)
{
    const bool write = !options.dryRun;
    if (options.checkFirst)
        checkWholeRun(formFiles, makeBackups);
    LinePass pass(srcNames, dstNames, options.match);
    const bool keepTexts = options.observer && options.observer->wantsTexts();
    SwapFileResult result;
    // Each file is flushed before it replaces the old one; the directories are flushed once per step
    // rather than once per file.
    DeferredDirectorySync durable;
    ReplaceOnlyUnchanged unchanged;
    SwappedFiles swapped;

    int changedLines = 0;
    FormFile form;
    LineBuffer unitLines;
    for (const auto& formPath : formFiles) {
        if (const auto first = swapped.formSwappedAs(fileStamp(formPath))) {
            progress.ShowSkipped(formPath, *first);
            continue;
        }
        progress.ShowFile(formPath);
        progress.ShowStatus("Reading files..");
        const PairPaths paths = pairPathsOf(formPath);
        const FileStamp formStamp = loadStamped(formPath, [&] { form = loadFormFile(formPath); });
        // A unit shared with a form swapped before was swapped with it: it is neither backed up nor written
        // again.
        std::optional<FileStamp> unitStamp;
        unitLines.clear();
        if (!swapped.unitSwapped(fileStamp(paths.unit)))
            unitStamp = loadStamped(paths.unit, [&] { unitLines = loadUnitLines(paths.unit); });
        swapped.addForm(formStamp, formPath);
        if (unitStamp)
            swapped.addUnit(*unitStamp, paths.unit);
        unchanged.expect(paths.form, formStamp);
        if (unitStamp)
            unchanged.expect(paths.unit, *unitStamp);
        checkPairWritable(paths, formStamp, unitStamp, makeBackups);
        result = SwapFileResult{};
        result.formPath = formPath;
        result.unitPath = paths.unit;
        result.textForm = form.text;
        result.unitSharedWithEarlierForm = !unitStamp;
        if (keepTexts) {
            result.formTextBefore = form.text ? form.bytesRead : shownText(form);
            result.unitTextBefore = joinLinesCrLf(unitLines);
        }

        if (makeBackups) {
            progress.ShowStatus("Backing Up..");
            result.formBackupPath = paths.formBackup;
            if (unitStamp)
                result.unitBackupPath = paths.unitBackup;
            if (write) {
                {
                    const WritingBackupOf backup(paths.form);
                    saveFormBackup(paths.formBackup, form);
                }
                if (unitStamp) {
                    const WritingBackupOf backup(paths.unit);
                    saveUnitFile(paths.unitBackup, unitLines);
                }
                // The backups are on the disk for good before the files they keep are replaced.
                durable.flush();
            } else if (!form.text) {
                checkFormFile(form);
            }
        }

        progress.ShowStatus("Parsing DFM..");
        result.formChangedLines = pass.run(form.layout.lines);
        addChanges(changedLines, result.formChangedLines);
        progress.ShowTotal(changedLines);
        progress.ShowStatus("Parsing PAS..");
        result.unitChangedLines = pass.run(unitLines);
        addChanges(changedLines, result.unitChangedLines);
        progress.ShowTotal(changedLines);

        progress.ShowStatus("Saving Files..");
        if (write) {
            saveFormFile(paths.form, form);
            if (unitStamp)
                saveUnitFile(paths.unit, unitLines);
            // The files that replaced them are new files: they are known under their own identity from now on.
            if (const auto stamp = fileStamp(paths.form))
                swapped.addForm(*stamp, formPath);
            if (const auto stamp = fileStamp(paths.unit); stamp && unitStamp)
                swapped.addUnit(*stamp, paths.unit);
        } else {
            // What the rewrite would refuse, the dry run refuses too.
            checkFormFile(form);
        }
        if (options.observer) {
            if (keepTexts) {
                result.formTextAfter = shownText(form);
                result.unitTextAfter = joinLinesCrLf(unitLines);
            }
            options.observer->fileSwapped(result);
        }
    }
    durable.flush();
    return changedLines;
}

} // namespace

int SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
              bool makeBackups, SwapProgress& progress, const SwapOptions& options)
{
    return withOutOfMemoryReported(
        [&] { return swapAll(formFiles, srcNames, dstNames, makeBackups, progress, options); });
}

} // namespace quillbox
