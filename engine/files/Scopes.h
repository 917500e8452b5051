#pragma once

// The state the parts of the replacement share: the test's step hook and the scopes open on this thread.

#include "files/FileIo.h"
#include "files/NewFile.h"

#include <optional>

namespace quillbox::files {

void reachStep(ReplaceStep step, const std::string& path);

// The innermost scope of each kind open on the calling thread, or nullptr.
DeferredDirectorySync* deferredDirectorySync();
WritingBackupOf* backupScope();
ReplaceOnlyUnchanged* unchangedScope();
// Makes batch the innermost on this thread (nullptr: none); the one that was.
ReplaceBatch* exchangeReplaceBatch(ReplaceBatch* batch);

// Puts the complete new file in the place of targetPath (given: as the caller named it), checked unchanged
// against expected just before, its directory flushed now or left to the DeferredDirectorySync of the thread.
// With release, the old file is held across the rename and let go there.
void putInPlace(const std::string& given, const std::string& targetPath, NewFile& file, const FileStamp* expected,
                OldFileRelease* release = nullptr);

// Makes given (the name targetPath) a second name of source's file, as loaded (stamp), its content flushed first
// unless inBatch (the batch's flush came before); false, with nothing made, where the system makes no such name
// (the caller copies then).
bool linkBackup(const std::string& given, const std::string& targetPath, const std::string& source,
                const FileStamp& stamp, bool inBatch);

// Flushes the file at path, opened for reading, to the disk.
SystemError syncByName(const std::string& path);

// Whether backUpFile may link (setBackupLinksAllowed).
extern bool allowBackupLinks;

// Flushes directory now (a failure cannot be acted on and does not undo a rename).
SystemError syncDirectoryNow(const std::string& directory);

} // namespace quillbox::files

namespace quillbox {

struct ReplaceBatch::Pending {
    std::string given;       // as the caller named it
    std::string targetPath;  // the name the new file takes
    files::NewFile file;     // none for a backup made as a second name of linkOf
    std::optional<FileStamp> expected;
    bool backup = false;
    std::string linkOf;
    FileStamp linkStamp;
    bool named = false;        // the second name given ahead of the batch's flush
    bool copyInstead = false;  // the old file's content could not be flushed where it is: a copy is made
    std::uint64_t device = 0;
    std::size_t group = 0;
    std::function<void()> placed;
};

} // namespace quillbox
