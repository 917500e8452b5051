#include "files/NewFile.h"
#include "files/TemporaryNames.h"

#include "base/Error.h"

namespace quillbox::files {

bool allowUnnamed = true;

NewFile NewFile::create(const std::string& directory, std::uint32_t mode, SystemError& error)
{
    SystemCalls& calls = systemCalls();
    NewFile file;
    file.directory_ = directory;
    if (allowUnnamed) {
        const Opened unnamed = calls.createUnnamed(directory, mode);
        file.handle_ = OwnedHandle(unnamed.handle);
        error = unnamed.error;
        if (file.handle_ || error != 0)
            return file;  // made, or the directory refuses new files: a named one would fail too
    }
    for (int attempt = 0; attempt < 16 && !file.handle_; ++attempt) {
        const std::string name = temporaryName();
        const Opened named = calls.createExclusive(pathIn(directory, name), mode);
        error = named.error;
        file.handle_ = OwnedHandle(named.handle);
        if (file.handle_)
            file.name_ = name;
        else if (!calls.alreadyExists(named.error))
            break;
    }
    return file;
}

NewFile NewFile::createFor(const Target& target)
{
    // Made private when it gets the attributes of another file, so that it is never open to more users than
    // that file, not even for a moment; a file with none to take gets the usual bits under the umask.
    SystemError error = 0;
    NewFile file = create(directoryOf(target.path), target.attributesKnown ? 0600 : 0666, error);
    if (!file.handle_)
        failFileCall(msg::cannotCreateFile, target.given, error);
    if (target.attributesKnown
        && !systemCalls().takeAttributes(file.handle(), target.attributes, target.attributesPath))
        fail(msg::cannotKeepAccessControlList, target.given);
    return file;
}

SystemError NewFile::name()
{
    if (!name_.empty())
        return 0;
    SystemError error = -1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = temporaryName();
        error = systemCalls().linkUnnamed(handle_.get(), pathIn(directory_, name));
        if (error == 0) {
            name_ = name;
            return 0;
        }
        if (!systemCalls().alreadyExists(error))
            break;
    }
    return error;
}

SystemError NewFile::replace(const std::string& target)
{
    const SystemError error = systemCalls().replace(pathIn(directory_, name_), target);
    if (error == 0)
        name_.clear();
    return error;
}

void NewFile::discard()
{
    if (name_.empty())
        return;
    // A handle still open would keep the name from going on Windows.
    handle_.close();
    systemCalls().remove(pathIn(directory_, std::exchange(name_, {})));
}

} // namespace quillbox::files

namespace quillbox {

void setUnnamedFilesAllowed(bool allowed)
{
    files::allowUnnamed = allowed;
}

} // namespace quillbox
