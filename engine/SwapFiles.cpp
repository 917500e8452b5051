#include "SwapFiles.h"

#include "FileIo.h"
#include "LinePass.h"
#include "SwapCheck.h"
#include "TextFormFile.h"
#include "UnitFile.h"
#include "UnitPath.h"

#include <limits>

namespace quillbox {

namespace {

// ChangedLines stops at the largest int rather than wrapping round.
void addChanges(int& changedLines, std::size_t changed)
{
    const auto room = static_cast<std::size_t>(std::numeric_limits<int>::max() - changedLines);
    changedLines += static_cast<int>(changed < room ? changed : room);
}

// The text a diff shows of a form: a text form file's bytes, a binary form's text form.
std::string shownText(const FormFile& form)
{
    return form.text ? joinTextForm(form.layout) : joinLinesCrLf(form.layout.lines);
}

} // namespace

int SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
              bool makeBackups, SwapProgress& progress, const SwapOptions& options)
{
    if (options.checkFirst)
        checkSwapTargets(formFiles, makeBackups);
    LinePass pass(srcNames, dstNames, options.match);
    const bool write = !options.dryRun;
    const bool keepTexts = options.observer && options.observer->wantsTexts();
    SwapFileResult result;
    // Each file is flushed before it replaces the old one; the directories are flushed once per step
    // rather than once per file.
    DeferredDirectorySync durable;

    int changedLines = 0;
    FormFile form;
    Lines unitLines;
    for (const auto& formPath : formFiles) {
        progress.ShowFile(formPath);
        progress.ShowStatus("Reading files..");
        form = loadFormFile(formPath);
        // A unit that differs from the derived name only in letter case is the one rewritten; a missing unit
        // is reported under the name it should have.
        const std::string unitPath = findUnitFile(formPath).value_or(siblingPath(formPath, "pas"));
        unitLines = loadUnitFile(unitPath);
        result = SwapFileResult{};
        result.formPath = formPath;
        result.unitPath = unitPath;
        result.textForm = form.text;
        if (keepTexts) {
            result.formTextBefore = form.text ? form.bytesRead : shownText(form);
            result.unitTextBefore = joinLinesCrLf(unitLines);
        }

        if (makeBackups) {
            progress.ShowStatus("Backing Up..");
            result.formBackupPath = siblingPath(formPath, "dbk");
            result.unitBackupPath = siblingPath(formPath, "pbk");
            if (write) {
                saveFormBackup(result.formBackupPath, form);
                saveUnitFile(result.unitBackupPath, unitLines);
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
            saveFormFile(formPath, form);
            saveUnitFile(unitPath, unitLines);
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

} // namespace quillbox
