#include "files/Target.h"
#include "files/Handle.h"
#include "files/Scopes.h"

#include "base/Error.h"

namespace quillbox::files {

namespace {

void checkExisting(const Target& target, const Status& st, bool backup, TargetUse use, const FileStamp* openedWith)
{
    const bool update = use == TargetUse::Update;
    if (st.kind == FileKind::Directory)
        fail(update ? msg::cannotOpenFile : msg::cannotCreateFile, target.given);
    if (st.kind != FileKind::Regular)
        fail(msg::cannotOpenFile, target.given);
    // A file without any write bit is one the user has marked as not to be changed, even where root could
    // write it; one we may not open for writing (read-only, append-only or immutable, or held by another
    // program that shares it with nobody) is not replaced either, even where the directory would allow it.
    if (!st.writeBit)
        failFileCall(update ? msg::cannotOpenFile : msg::cannotCreateFile, target.given, 0);
    // Seen to open with this very status before: nothing has changed it since (the status-change time moves
    // with every change of mode, flags, owner or attributes), so it opens as it did.
    if (openedWith && openedWith->statusChangedNs != 0 && st.stamp.untouchedSince(*openedWith))
        return;
    const OpenFor purpose = update ? OpenFor::Update : backup ? OpenFor::ProbeNoFollow : OpenFor::Probe;
    Opened probe = systemCalls().open(target.path, purpose);
    if (probe.handle == noHandle)
        failFileCall(update ? msg::cannotOpenFile : msg::cannotCreateFile, target.given, probe.error);
    systemCalls().close(probe.handle);
}

} // namespace

Target inspectTarget(const std::string& path, TargetUse use, const FileStamp* openedWith, bool attributesWanted)
{
    Target target;
    target.given = path;
    target.path = path;
    // What stands at the name itself: unless it is a link, it is also the file a link would lead to.
    const Status there = systemCalls().status(path, false);
    if (const WritingBackupOf* backup = backupScope()) {
        if (there.kind != FileKind::Missing && there.kind != FileKind::Link)
            checkExisting(target, there, true, use, openedWith);
        if (!attributesWanted)
            return target;
        const std::string& kept = backup->keptPath();
        const Status keptStatus = systemCalls().status(kept, true);
        if (keptStatus.kind != FileKind::Missing) {
            target.attributesKnown = true;
            target.attributes = keptStatus;
            target.attributesPath = kept;
        }
        return target;
    }
    Status file = there;
    if (there.kind == FileKind::Link) {
        target.path = systemCalls().resolveLinks(path);
        file = systemCalls().status(target.path, true);
    }
    if (file.kind == FileKind::Missing) {
        if (use == TargetUse::Update)
            failFileCall(msg::cannotOpenFile, path, file.error);
        return target;
    }
    checkExisting(target, file, false, use, openedWith);
    target.attributesKnown = true;
    target.attributes = file;
    target.attributesPath = target.path;
    return target;
}

} // namespace quillbox::files
