#pragma once

// The state the parts of the replacement share: the test's step hook and the scopes open on this thread.

#include "files/FileIo.h"

namespace quillbox::files {

void reachStep(ReplaceStep step, const std::string& path);

// The innermost scope of each kind open on the calling thread, or nullptr.
DeferredDirectorySync* deferredDirectorySync();
WritingBackupOf* backupScope();
ReplaceOnlyUnchanged* unchangedScope();

// Flushes directory now (a failure cannot be acted on and does not undo a rename).
void syncDirectoryNow(const std::string& directory);

} // namespace quillbox::files
