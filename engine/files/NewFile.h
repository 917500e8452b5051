#pragma once

// The new content of a target: a file in the target's directory, unnamed until it is complete where the system
// allows, otherwise under a temporary name of ours. Whatever name it has is removed unless it took the
// target's, on every way out.

#include "files/Handle.h"
#include "files/Target.h"

#include <string>

namespace quillbox::files {

class NewFile {
public:
    // The new file for target, with the target's owner, permission bits and attributes taken before any
    // content; "Cannot create file %s" when none can be made.
    static NewFile createFor(const Target& target);

    NewFile() = default;
    NewFile(NewFile&&) = default;
    NewFile& operator=(NewFile&&) = default;
    ~NewFile() { discard(); }

    Handle handle() const { return handle_.get(); }
    SystemError close() { return handle_.close(); }

    // Gives the complete file a name of ours in its directory, if it has none yet.
    SystemError name();
    SystemError replace(const std::string& target);
    void discard();

private:
    static NewFile create(const std::string& directory, std::uint32_t mode, SystemError& error);

    OwnedHandle handle_;
    std::string directory_;
    std::string name_;
};

// Whether unnamed files are made where the system allows (setUnnamedFilesAllowed).
extern bool allowUnnamed;

} // namespace quillbox::files
