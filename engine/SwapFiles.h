#pragma once

#include "TextLines.h"

#include <string>
#include <vector>

namespace quillbox {

// Where a swap run reports what it is doing; each call shows its text before it returns.
class SwapProgress {
public:
    virtual ~SwapProgress() = default;
    virtual void ShowFile(const std::string& formPath) = 0;
    virtual void ShowStatus(const std::string& status) = 0;
    virtual void ShowTotal(int changedLines) = 0;
    // A listed form that is a file already swapped in this run, under another name (sameAs, as listed), is
    // skipped rather than swapped twice.
    virtual void ShowSkipped(const std::string& formPath, const std::string& sameAs)
    {
        static_cast<void>(formPath);
        static_cast<void>(sameAs);
    }
};

// Rewrites every form file of formFiles and its unit file so that srcNames[k] becomes dstNames[k], pair by
// pair in order, writing backups first when makeBackups is set. Returns the number of changed lines.
int SwapFiles(const std::vector<std::string>& formFiles, const Lines& srcNames, const Lines& dstNames,
              bool makeBackups, SwapProgress& progress);

} // namespace quillbox
