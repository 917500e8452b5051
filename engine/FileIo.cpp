#include "FileIo.h"

#include "Error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quillbox {
namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle openFile(const fs::path& path, const char* mode)
{
    return FileHandle(std::fopen(path.string().c_str(), mode));
}

bool isDirectory(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::string readAll(std::FILE* file)
{
    std::string content;
    char block[65536];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        content.append(block, got);
        if (got < sizeof block)
            break;
    }
    if (std::ferror(file))
        fail(msg::streamReadError);
    return content;
}

std::string readWith(const std::string& path, const char* mode)
{
    const fs::path file(path);
    if (isDirectory(file))
        fail(msg::cannotOpenFile, path);
    const auto handle = openFile(file, mode);
    if (!handle)
        fail(msg::cannotOpenFile, path);
    return readAll(handle.get());
}

bool syncToDisk(std::FILE* file)
{
    if (std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

// The replacement keeps the owner of the file it replaces where the system lets us (as root, or a group we
// are in); otherwise the new file is ours, as with any editor that saves by renaming.
void keepOwner([[maybe_unused]] std::FILE* file, [[maybe_unused]] const fs::path& target)
{
#ifndef _WIN32
    struct stat old{};
    if (::stat(target.string().c_str(), &old) != 0 || (old.st_uid == ::geteuid() && old.st_gid == ::getegid()))
        return;
    const int fd = ::fileno(file);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, ::geteuid(), old.st_gid) != 0) {
        // Neither owner nor group can be kept: the new file stays ours.
    }
#endif
}

void syncDirectory([[maybe_unused]] const fs::path& directory)
{
#ifndef _WIN32
    // Makes the rename itself durable; a failure here cannot be acted on and does not undo the rename.
    const int fd = ::open(directory.empty() ? "." : directory.string().c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#endif
}

fs::path temporaryPathBeside(const fs::path& target, unsigned attempt)
{
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string suffix = ".quillbox-" + std::to_string(ticks % 1000000007) + "-"
        + std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt);
    return target.parent_path() / ("." + target.filename().string() + suffix);
}

// Removes the unfinished new file unless the replacement went through.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!kept_) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
    }
    const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    fs::path path_;
    bool kept_ = false;
};

ReplaceStepHook replaceStepHook = nullptr;
thread_local DeferredDirectorySync* deferredSync = nullptr;

void reachStep(ReplaceStep step, const std::string& path)
{
    if (replaceStepHook)
        replaceStepHook(step, path);
}

fs::path resolveLink(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_symlink(path, ec))
        return path;
    const fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved;
}

} // namespace

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::path(path), ec);
}

std::string readFile(const std::string& path)
{
    return readWith(path, "rb");
}

std::string readFileForUpdate(const std::string& path)
{
    return readWith(path, "r+b");
}

void replaceFile(const std::string& path, std::string_view bytes)
{
    const fs::path target = resolveLink(fs::path(path));
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    const bool replacing = fs::exists(status);
    if (replacing) {
        // A file the user may not write is not replaced, even where the directory would allow it.
        if (fs::is_directory(status) || !openFile(target, "r+b"))
            fail(msg::cannotCreateFile, path);
    }

    reachStep(ReplaceStep::Create, path);
    FileHandle out;
    fs::path temporary;
    for (unsigned attempt = 0; !out && attempt < 16; ++attempt) {
        temporary = temporaryPathBeside(target, attempt);
        out = openFile(temporary, "wbx");
        if (!out && errno != EEXIST)
            break;
    }
    if (!out)
        fail(msg::cannotCreateFile, path);
    TemporaryFile guard(temporary);
    // Owner and permission bits go on before the content, so that the new file is never readable by more
    // users than the old one, not even after a crash.
    if (replacing) {
        keepOwner(out.get(), target);
        fs::permissions(temporary, status.permissions(), fs::perm_options::replace, ec);
    }

    reachStep(ReplaceStep::Write, path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    if (written)
        reachStep(ReplaceStep::Sync, path);
    const bool synced = written && syncToDisk(out.get());
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !synced || !closed)
        fail(msg::streamWriteError);

    reachStep(ReplaceStep::Rename, path);
    fs::rename(temporary, target, ec);
    if (ec)
        fail(msg::cannotCreateFile, path);
    guard.keep();
    if (deferredSync)
        deferredSync->add(target.parent_path().string());
    else
        syncDirectory(target.parent_path());
    reachStep(ReplaceStep::Done, path);
}

DeferredDirectorySync::DeferredDirectorySync() : outer_(deferredSync)
{
    deferredSync = this;
}

DeferredDirectorySync::~DeferredDirectorySync()
{
    flush();
    deferredSync = outer_;
}

void DeferredDirectorySync::add(const std::string& directory)
{
    if (std::find(directories_.begin(), directories_.end(), directory) == directories_.end())
        directories_.push_back(directory);
}

void DeferredDirectorySync::flush() noexcept
{
    for (const auto& directory : directories_)
        syncDirectory(fs::path(directory));
    directories_.clear();
}

void setReplaceStepHook(ReplaceStepHook hook)
{
    replaceStepHook = hook;
}

} // namespace quillbox
