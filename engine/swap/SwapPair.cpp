#include "swap/SwapPair.h"

#include "swap/FormFileIo.h"
#include "swap/RunCheck.h"
#include "units/UnitFile.h"

namespace quillbox {

namespace {

// The text a diff shows of a form: a text form file's bytes, a binary form's text form.
std::string shownText(const FormFile& form)
{
    return form.text ? form.lines.textWithReplacedLines() : joinLinesCrLf(form.lines);
}

} // namespace

LoadedStamps swapPair(const PlannedPair& pair, bool planned, const SwapOptions& options, TextLinePass& pass,
                      DeferredDirectorySync& durable, ReplaceOnlyUnchanged& unchanged, PairReports& reports)
{
    const std::string& formPath = pair.formPath;
    const PairPaths& paths = pair.paths;
    const bool write = !options.dryRun;
    const bool keepTexts = options.observer && options.observer->wantsTexts();
    reports.showFile(formPath);
    reports.showStatus("Reading files..");
    FormFile form;
    const FileStamp formStamp = loadStamped(formPath, [&] { form = loadFormFile(formPath); });
    if (planned)
        checkPlanned(formPath, pair.formSeen, formStamp);
    LineBuffer unitLines;
    std::optional<FileStamp> unitStamp;
    if (!pair.unitShared) {
        unitStamp = loadStamped(paths.unit, [&] { unitLines = loadUnitLines(paths.unit); });
        if (planned)
            checkPlanned(paths.unit, pair.unitSeen, *unitStamp);
    }
    unchanged.expect(paths.form, formStamp);
    if (unitStamp)
        unchanged.expect(paths.unit, *unitStamp);
    checkPairWritable(paths, formStamp, unitStamp, options.makeBackups);
    SwapFileResult result;
    result.formPath = formPath;
    result.unitPath = paths.unit;
    result.textForm = form.text;
    result.unitSharedWithEarlierForm = !unitStamp;
    if (keepTexts) {
        result.formTextBefore = form.text ? form.bytesRead() : shownText(form);
        result.unitTextBefore = joinLinesCrLf(unitLines);
    }

    if (options.makeBackups) {
        reports.showStatus("Backing Up..");
        result.formBackupPath = paths.formBackup;
        if (unitStamp)
            result.unitBackupPath = paths.unitBackup;
        if (write) {
            {
                const WritingBackupOf backup(paths.form);
                saveFormBackup(paths.formBackup, form);
            }
            reports.written(paths.formBackup);
            if (unitStamp) {
                const WritingBackupOf backup(paths.unit);
                saveUnitFile(paths.unitBackup, unitLines);
                reports.written(paths.unitBackup);
            }
            // The backups are on the disk for good before the files they keep are replaced.
            durable.flush();
        } else if (!form.text) {
            checkFormFile(form);
        }
    }

    reports.showStatus("Parsing DFM..");
    result.formChangedLines = pass.run(form.lines, isUtf8Text(form.bytesRead()));
    reports.addChanges(result.formChangedLines);
    reports.showStatus("Parsing PAS..");
    result.unitChangedLines = pass.run(unitLines, isUtf8Text(unitLines.textAsRead()));
    reports.addChanges(result.unitChangedLines);

    reports.showStatus("Saving Files..");
    if (write) {
        saveFormFile(paths.form, form);
        reports.written(paths.form);
        if (unitStamp) {
            saveUnitFile(paths.unit, unitLines);
            reports.written(paths.unit);
        }
    } else {
        // What the rewrite would refuse, the dry run refuses too.
        checkFormFile(form);
    }
    if (options.observer) {
        if (keepTexts) {
            result.formTextAfter = shownText(form);
            result.unitTextAfter = joinLinesCrLf(unitLines);
        }
        reports.swapped(result);
    }
    return {formStamp, unitStamp};
}

} // namespace quillbox
