#include "files/Target.h"
#include "files/Handle.h"
#include "files/Scopes.h"

#include "base/Error.h"

namespace quillbox::files {

namespace {

void checkExisting(const Target& target, const Status& st, bool backup)
{
    if (st.kind == FileKind::Directory)
        fail(msg::cannotCreateFile, target.given);
    if (st.kind != FileKind::Regular)
        fail(msg::cannotOpenFile, target.given);
    // A file without any write bit is one the user has marked as not to be changed, even where root could
    // write it; one we may not open for writing (read-only, append-only or immutable, or held by another
    // program that shares it with nobody) is not replaced either, even where the directory would allow it.
    if (!st.writeBit)
        failFileCall(msg::cannotCreateFile, target.given, 0);
    Opened probe = systemCalls().open(target.path, backup ? OpenFor::ProbeNoFollow : OpenFor::Probe);
    if (probe.handle == noHandle)
        failFileCall(msg::cannotCreateFile, target.given, probe.error);
    systemCalls().close(probe.handle);
}

} // namespace

Target inspectTarget(const std::string& path)
{
    Target target;
    target.given = path;
    if (const WritingBackupOf* backup = backupScope()) {
        target.path = path;
        const Status there = systemCalls().status(path, false);
        if (there.kind != FileKind::Missing && there.kind != FileKind::Link)
            checkExisting(target, there, true);
        const std::string& kept = backup->keptPath();
        const Status keptStatus = systemCalls().status(kept, true);
        if (keptStatus.kind != FileKind::Missing) {
            target.attributesKnown = true;
            target.attributes = keptStatus;
            target.attributesPath = kept;
        }
        return target;
    }
    target.path = systemCalls().resolveLinks(path);
    const Status there = systemCalls().status(target.path, true);
    if (there.kind != FileKind::Missing) {
        checkExisting(target, there, false);
        target.attributesKnown = true;
        target.attributes = there;
        target.attributesPath = target.path;
    }
    return target;
}

} // namespace quillbox::files
