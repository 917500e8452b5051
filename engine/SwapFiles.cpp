#include "SwapFiles.h"

#include "AnsiCase.h"
#include "Error.h"
#include "FormText.h"
#include "PairReplacer.h"
#include "UnitFile.h"
#include "UnitPath.h"

#include <limits>

namespace quillbox {

namespace {

// Applies every pair in order to every line; pairs chain within a line. A line counts once, and only when it
// ends up different from what was loaded, so a pair undone by a later one leaves the line alone.
void replaceInLines(Lines& lines, std::vector<PairReplacer>& pairs, bool halfMadePair, int& changedLines)
{
    // The destination of the last source is looked up, and found missing, at the first line.
    if (halfMadePair && !lines.empty())
        fail(msg::listIndexOutOfBounds);
    std::string line;
    std::string lowered;
    for (auto& stored : lines) {
        line = stored;
        ansiLowerInto(line, lowered);
        bool replaced = false;
        for (auto& pair : pairs)
            replaced = pair.replaceIn(line, lowered) || replaced;
        if (replaced && line != stored) {
            stored = line;
            if (changedLines < std::numeric_limits<int>::max())
                ++changedLines;
        }
    }
}

} // namespace

int SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
              bool makeBackups, SwapProgress& progress)
{
    const bool halfMadePair = srcNames.size() > dstNames.size();
    std::vector<PairReplacer> pairs;
    for (std::size_t k = 0; k < srcNames.size() && k < dstNames.size(); ++k)
        pairs.emplace_back(srcNames[k], dstNames[k]);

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

        if (makeBackups) {
            progress.ShowStatus("Backing Up..");
            SaveFormText(siblingPath(formPath, "dbk"), formLines);
            saveUnitFile(siblingPath(formPath, "pbk"), unitLines);
        }

        progress.ShowStatus("Parsing DFM..");
        replaceInLines(formLines, pairs, halfMadePair, changedLines);
        progress.ShowTotal(changedLines);
        progress.ShowStatus("Parsing PAS..");
        replaceInLines(unitLines, pairs, halfMadePair, changedLines);
        progress.ShowTotal(changedLines);

        progress.ShowStatus("Saving Files..");
        SaveFormText(formPath, formLines);
        saveUnitFile(unitPath, unitLines);
    }
    return changedLines;
}

} // namespace quillbox
