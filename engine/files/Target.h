#pragma once

// What stands where a replacement writes: the name the new file takes, and the file whose owner, permission
// bits and attributes it gets.

#include "files/SystemCalls.h"

#include <string>

namespace quillbox::files {

struct Target {
    std::string given;  // as the caller wrote it, for messages and the change check
    std::string path;   // the name the new file takes
    bool attributesKnown = false;
    Status attributes;
    std::string attributesPath;  // the file whose extended attributes the new one gets
};

// How an existing file at the target is judged.
enum class TargetUse {
    Replace,  // replaced, or created where nothing stands
    Update,   // an existing file rewritten as readFileForUpdate would open it: its refusals, "Cannot open file %s"
};

// Looks at what stands at path and refuses what no replacement may write over (a directory, a device or
// FIFO, a file without any write bit or one that cannot be opened for writing): the same checks for
// replaceFile and checkReplaceable. Within a WritingBackupOf the name itself is the target and the kept file
// gives the attributes; otherwise a link is followed to the file it names. openedWith: a stamp the file was
// seen to open for writing with; where the file still has it, untouched since, it is not opened again.
// attributesWanted: false where no new file is made from what is found (a check, a backup made as a second name),
// so that a backup's kept file is not looked at for them.
Target inspectTarget(const std::string& path, TargetUse use = TargetUse::Replace,
                     const FileStamp* openedWith = nullptr, bool attributesWanted = true);

} // namespace quillbox::files
