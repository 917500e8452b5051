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

// Looks at what stands at path and refuses what no replacement may write over (a directory, a device or
// FIFO, a file without any write bit or one that cannot be opened for writing): the same checks for
// replaceFile and checkReplaceable. Within a WritingBackupOf the name itself is the target and the kept file
// gives the attributes; otherwise a link is followed to the file it names.
Target inspectTarget(const std::string& path);

} // namespace quillbox::files
