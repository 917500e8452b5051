#include "SwapFiles.h"

#include "FileIo.h"
#include "FormText.h"
#include "LinePass.h"
#include "SwapCheck.h"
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
    Lines formLines;
    Lines unitLines;
    for (const auto& formPath : formFiles) {
        progress.ShowFile(formPath);
        progress.ShowStatus("Reading files..");
        LoadFormText(formPath, formLines);
        // A unit that differs from the derived name only in letter case is the one rewritten; a missing unit
        // is reported under the name it should have.
        const std::string unitPath = findUnitFile(formPath).value_or(siblingPath(formPath, "pas"));
        unitLines = loadUnitFile(unitPath);
        result = SwapFileResult{};
        result.formPath = formPath;
        result.unitPath = unitPath;
        if (keepTexts) {
            result.formTextBefore = joinLinesCrLf(formLines);
            result.unitTextBefore = joinLinesCrLf(unitLines);
        }

        if (makeBackups) {
            progress.ShowStatus("Backing Up..");
            result.formBackupPath = siblingPath(formPath, "dbk");
            result.unitBackupPath = siblingPath(formPath, "pbk");
            if (write) {
                SaveFormText(result.formBackupPath, formLines);
                saveUnitFile(result.unitBackupPath, unitLines);
                // The backups are on the disk for good before the files they keep are replaced.
                durable.flush();
            } else {
                checkFormText(formLines);
            }
        }

        progress.ShowStatus("Parsing DFM..");
        result.formChangedLines = pass.run(formLines);
        addChanges(changedLines, result.formChangedLines);
        progress.ShowTotal(changedLines);
        progress.ShowStatus("Parsing PAS..");
        result.unitChangedLines = pass.run(unitLines);
        addChanges(changedLines, result.unitChangedLines);
        progress.ShowTotal(changedLines);

        progress.ShowStatus("Saving Files..");
        if (write) {
            SaveFormText(formPath, formLines);
            saveUnitFile(unitPath, unitLines);
        } else {
            // What the rewrite would refuse, the dry run refuses too.
            checkFormText(formLines);
        }
        if (options.observer) {
            if (keepTexts) {
                result.formTextAfter = joinLinesCrLf(formLines);
                result.unitTextAfter = joinLinesCrLf(unitLines);
            }
            options.observer->fileSwapped(result);
        }
    }
    durable.flush();
    return changedLines;
}

} // namespace quillbox
