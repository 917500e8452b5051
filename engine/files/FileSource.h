#pragma once

// A regular file read in chunks (through a ChunkedInput, base/ByteSource.h) rather than whole, so that a large
// input costs a buffer of a MiB, not its size.
//
//     FileSource file(path, checkFormFileHead);
//     ChunkedInput input(file);
//     ... input.need(n), input.held(), input.release(n) ...
//     file.checkUnchanged();   // before the result is kept
//
// It is opened as readFile opens (regular files only, "Cannot open file %s"), and the head check sees the same
// first bytes and size. Because the file is read over the whole time its bytes are used, another program may
// write it meanwhile: a file that ends before the size it had when opened, or is found at its end (or by
// checkUnchanged) with another size or modification time, fails with "File %s was changed during the
// conversion", so that no output is ever made of old and new bytes mixed.

#include "base/ByteSource.h"
#include "files/FileIo.h"
#include "files/Handle.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillbox {

class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path, HeadCheck checkHead = nullptr);
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t read(char* into, std::size_t size) override;
    void rewind() override;
    // The size it had when opened, unless the system gave none (files of /proc).
    std::optional<std::uint64_t> size() const override;

    // The file as it was when opened.
    const FileStamp& stamp() const { return stamp_; }
    const std::string& path() const { return path_; }

    // Fails with "File %s was changed during the conversion" unless the open file still has the size and
    // modification time it had when opened.
    void checkUnchanged() const;

private:
    std::string path_;
    files::OwnedHandle handle_;
    FileStamp stamp_;
    std::uint64_t position_ = 0;
    std::string head_;  // read for the head check, given out first
    std::size_t headGiven_ = 0;
};

} // namespace quillbox
