#include "files/FileIo.h"
#include "files/NewFile.h"
#include "files/Scopes.h"
#include "files/Target.h"
#include "files/TemporaryNames.h"

#include "base/Error.h"

#include <algorithm>

namespace quillbox {

using namespace files;

namespace {

ReplaceStepHook replaceStepHook = nullptr;
thread_local DeferredDirectorySync* deferredSync = nullptr;
thread_local WritingBackupOf* innermostBackup = nullptr;
thread_local ReplaceOnlyUnchanged* innermostUnchanged = nullptr;

} // namespace

namespace files {

void reachStep(ReplaceStep step, const std::string& path)
{
    if (replaceStepHook)
        replaceStepHook(step, path);
}

DeferredDirectorySync* deferredDirectorySync()
{
    return deferredSync;
}

WritingBackupOf* backupScope()
{
    return innermostBackup;
}

ReplaceOnlyUnchanged* unchangedScope()
{
    return innermostUnchanged;
}

} // namespace files

void checkUnchanged(const std::string& path, const FileStamp& stamp)
{
    const auto now = fileStamp(path);
    if (!now || !now->unchangedFrom(stamp))
        fail(msg::fileChangedDuringSwap, path);
}

void replaceFile(const std::string& path, std::string_view bytes)
{
    const Target target = inspectTarget(path);
    const std::string directory = directoryOf(target.path);
    removeStaleTemporaries(directory);

    reachStep(ReplaceStep::Create, path);
    NewFile file = NewFile::createFor(target);

    reachStep(ReplaceStep::Write, path);
    if (const SystemError error = writeAll(file.handle(), bytes))
        failFileCall(msg::streamWriteError, path, error);
    reachStep(ReplaceStep::Sync, path);
    if (const SystemError error = systemCalls().sync(file.handle()))
        failFileCall(msg::streamWriteError, path, error);

    if (const ReplaceOnlyUnchanged* unchanged = innermostUnchanged) {
        if (const FileStamp* stamp = unchanged->expected(path))
            checkUnchanged(path, *stamp);
    }
    if (const SystemError error = file.name())
        failFileCall(msg::cannotCreateFile, path, error);
    if (const SystemError error = file.close())
        failFileCall(msg::streamWriteError, path, error);
    reachStep(ReplaceStep::Rename, path);
    if (const SystemError error = file.replace(target.path))
        failFileCall(msg::cannotCreateFile, path, error);
    if (innermostUnchanged)
        innermostUnchanged->forget(path);
    if (deferredSync)
        deferredSync->add(directory);
    else
        syncDirectoryNow(directory);
    reachStep(ReplaceStep::Done, path);
}

void checkReplaceable(const std::string& path)
{
    const Target target = inspectTarget(path);
    // The new file is made in the directory and renamed over the target: the directory must let us add and
    // remove names (a read-only file system shows here too), and in a sticky directory the name of another
    // user's file cannot be taken over.
    if (!systemCalls().mayReplaceIn(directoryOf(target.path), target.path))
        fail(msg::cannotCreateFile, path);
}

WritingBackupOf::WritingBackupOf(std::string keptPath) : keptPath_(std::move(keptPath)), outer_(innermostBackup)
{
    innermostBackup = this;
}

WritingBackupOf::~WritingBackupOf()
{
    innermostBackup = outer_;
}

ReplaceOnlyUnchanged::ReplaceOnlyUnchanged() : outer_(innermostUnchanged)
{
    innermostUnchanged = this;
}

ReplaceOnlyUnchanged::~ReplaceOnlyUnchanged()
{
    innermostUnchanged = outer_;
}

void ReplaceOnlyUnchanged::expect(const std::string& path, const FileStamp& stamp)
{
    forget(path);
    expected_.emplace_back(path, stamp);
}

const FileStamp* ReplaceOnlyUnchanged::expected(const std::string& path) const
{
    for (const auto& [expectedPath, stamp] : expected_)
        if (expectedPath == path)
            return &stamp;
    return nullptr;
}

void ReplaceOnlyUnchanged::forget(const std::string& path)
{
    expected_.erase(std::remove_if(expected_.begin(), expected_.end(),
                                   [&](const auto& entry) { return entry.first == path; }),
                    expected_.end());
}

DeferredDirectorySync::DeferredDirectorySync(SharedDirectorySync* shared) : outer_(deferredSync), shared_(shared)
{
    deferredSync = this;
}

DeferredDirectorySync::~DeferredDirectorySync()
{
    if (!shared_)
        flush();
    deferredSync = outer_;
}

void setReplaceStepHook(ReplaceStepHook hook)
{
    replaceStepHook = hook;
}

} // namespace quillbox
