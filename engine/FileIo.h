#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// Whole-file reads and safe replacement. Paths are 8-bit strings, passed to the system as they are.

// Whether a regular file (or a link to one) exists at path.
bool fileExists(const std::string& path);

// The whole content of the file; "Cannot open file %s" when it cannot be opened for reading.
std::string readFile(const std::string& path);

// The whole content of an existing file that must also be writable; "Cannot open file %s" when it is missing
// or cannot be opened for reading and writing. Nothing is written to it.
std::string readFileForUpdate(const std::string& path);

// Replaces (or creates) the file at path with exactly these bytes. The bytes go to a new file beside the
// target, which is flushed to the disk and then renamed over it, so the old file stays whole until the new one
// is complete. A replaced file keeps its permission bits; a link keeps pointing at the replaced file.
// "Cannot create file %s" when the target is read-only or the new file cannot be made; "Stream write error"
// when writing it fails part way. On failure the target is unchanged and no new file is left behind.
void replaceFile(const std::string& path, std::string_view bytes);

// While one exists on the calling thread, replaceFile leaves the flush of the directory it renamed a file into
// to it, and it flushes each such directory once: in flush() and when it ends (also by an error). Every file is
// still flushed to the disk before it is renamed over the old one, so each file is whole, old or new, at every
// moment; what is deferred is only the point from which a rename survives a power cut. A run over many files
// then pays one directory flush per directory instead of one per file.
class DeferredDirectorySync {
public:
    DeferredDirectorySync();
    ~DeferredDirectorySync();
    DeferredDirectorySync(const DeferredDirectorySync&) = delete;
    DeferredDirectorySync& operator=(const DeferredDirectorySync&) = delete;

    // Makes every rename so far durable.
    void flush() noexcept;
    void add(const std::string& directory);

private:
    DeferredDirectorySync* outer_;
    std::vector<std::string> directories_;
};

// Test seam, unused by the program: when set, replaceFile calls the hook before each of its steps and once
// more after the rename, with the path it was given, so that a test can stop the process at every point where
// a crash or power cut could strike between writes.
enum class ReplaceStep { Create, Write, Sync, Rename, Done };
using ReplaceStepHook = void (*)(ReplaceStep step, const std::string& path);
void setReplaceStepHook(ReplaceStepHook hook);

} // namespace quillbox
