#include "SwapFiles.h"

#include "FileIo.h"
#include "LinePass.h"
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

} // namespace

int SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
              bool makeBackups, SwapProgress& progress)
{
    LinePass pass(srcNames, dstNames);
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

        if (makeBackups) {
            progress.ShowStatus("Backing Up..");
            saveFormBackup(siblingPath(formPath, "dbk"), form);
            saveUnitFile(siblingPath(formPath, "pbk"), unitLines);
            // The backups are on the disk for good before the files they keep are replaced.
            durable.flush();
        }

        progress.ShowStatus("Parsing DFM..");
        addChanges(changedLines, pass.run(form.layout.lines));
        progress.ShowTotal(changedLines);
        progress.ShowStatus("Parsing PAS..");
        addChanges(changedLines, pass.run(unitLines));
        progress.ShowTotal(changedLines);

        progress.ShowStatus("Saving Files..");
        saveFormFile(formPath, form);
        saveUnitFile(unitPath, unitLines);
    }
    durable.flush();
    return changedLines;
}

} // namespace quillbox
