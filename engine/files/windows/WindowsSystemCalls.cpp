#include "files/SystemCalls.h"
#include "files/windows/WideText.h"

#include <windows.h>

#include <bit>

// The file layer's calls on Windows. Files are opened with share modes that let other readers in, so that a
// file another program holds without sharing (the IDE with the form open) is refused before anything is
// written. A new file is written beside the target under a temporary name (Windows has no unnamed files),
// flushed, closed and put in place with ReplaceFileW, which keeps the old file's attributes, access control
// list and alternate streams. MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) takes its place
// where ReplaceFileW cannot serve: no file stands at the target yet, the target is a reparse point (a backup
// replaces the link itself, as rename does on POSIX), or the file system does not implement the call
// (ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER: FAT volumes and some network
// redirectors); the new file then has the folder's default access control list. Reparse points (symbolic
// links, junctions) count as links. A file's identity is its volume serial number and file index.

namespace quillbox::files {

namespace {

Handle handleOf(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? noHandle : reinterpret_cast<Handle>(handle);
}

HANDLE native(Handle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

SystemError lastError()
{
    return static_cast<SystemError>(::GetLastError());
}

SystemError result(BOOL done)
{
    return done ? 0 : lastError();
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// File times count 100 ns from 1601; stamps count nanoseconds from 1970.
std::int64_t nanosecondsOf(FILETIME time)
{
    const auto ticks = (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - 116444736000000000LL) * 100;
}

Status statusOfOpen(HANDLE handle, bool linkItself)
{
    Status status;
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        status.kind = FileKind::Special;
        status.writeBit = true;
        return status;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
        status.error = lastError();
        return status;
    }
    if (linkItself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        status.kind = FileKind::Link;
    else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        status.kind = FileKind::Directory;
    else
        status.kind = FileKind::Regular;
    status.writeBit = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    status.stamp.device = info.dwVolumeSerialNumber;
    status.stamp.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    status.stamp.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    status.stamp.modifiedNs = nanosecondsOf(info.ftLastWriteTime);
    status.stamp.links = info.nNumberOfLinks;
    status.mode = info.dwFileAttributes;
    return status;
}

// A handle that only looks (no access to the content), for the file's identity and kind.
HANDLE openToLook(const std::string& path, bool followLinks)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING, flags,
                         nullptr);
}

bool isReparsePoint(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool cannotReplaceHere(SystemError error)
{
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER
           || error == ERROR_CALL_NOT_IMPLEMENTED;
}

class WindowsSystemCalls final : public SystemCalls {
public:
    Status status(const std::string& path, bool followLinks) override
    {
        const HANDLE handle = openToLook(path, followLinks);
        if (handle == INVALID_HANDLE_VALUE) {
            Status status;
            status.error = lastError();
            return status;
        }
        const Status status = statusOfOpen(handle, !followLinks);
        ::CloseHandle(handle);
        return status;
    }

    Status status(Handle handle) override { return statusOfOpen(native(handle), false); }

    std::string resolveLinks(const std::string& path) override
    {
        if (!isReparsePoint(systemPath(path)))
            return path;
        const HANDLE handle = openToLook(path, true);
        if (handle == INVALID_HANDLE_VALUE)
            return path;
        std::wstring resolved(MAX_PATH, L'\0');
        DWORD length = ::GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length >= resolved.size()) {
            resolved.resize(length + 1);
            length = ::GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }
        ::CloseHandle(handle);
        if (length == 0 || length >= resolved.size())
            return path;
        resolved.resize(length);
        return utf8Path(resolved);
    }

    Opened open(const std::string& path, OpenFor purpose) override
    {
        DWORD access = GENERIC_READ;
        DWORD share = FILE_SHARE_READ;
        DWORD flags = FILE_ATTRIBUTE_NORMAL;
        switch (purpose) {
        case OpenFor::Reading: break;
        case OpenFor::Update: access = GENERIC_READ | GENERIC_WRITE; break;
        case OpenFor::Probe: access = GENERIC_READ | GENERIC_WRITE; share = shareAll; break;
        case OpenFor::ProbeNoFollow:
            access = GENERIC_READ | GENERIC_WRITE;
            share = shareAll;
            flags |= FILE_FLAG_OPEN_REPARSE_POINT;
            break;
        case OpenFor::Output: access = GENERIC_WRITE; share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
        case OpenFor::OutputAppend: access = FILE_APPEND_DATA; share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
        }
        const HANDLE handle = ::CreateFileW(systemPath(path).c_str(), access, share, nullptr, OPEN_EXISTING, flags,
                                            nullptr);
        return handle == INVALID_HANDLE_VALUE ? Opened{noHandle, lastError()} : Opened{handleOf(handle), 0};
    }

    Opened createUnnamed(const std::string&, std::uint32_t) override { return {}; }

    Opened createExclusive(const std::string& path, std::uint32_t) override
    {
        // Shared with nobody while it is ours, and deletable by name on every way out.
        const HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle == INVALID_HANDLE_VALUE ? Opened{noHandle, lastError()} : Opened{handleOf(handle), 0};
    }

    SystemError linkUnnamed(Handle, const std::string&) override { return ERROR_NOT_SUPPORTED; }

    bool alreadyExists(SystemError error) override
    {
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    }

    Transfer read(Handle handle, char* into, std::size_t count) override
    {
        DWORD got = 0;
        const auto asked = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        if (::ReadFile(native(handle), into, asked, &got, nullptr))
            return {got, 0};
        const SystemError error = lastError();
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? Transfer{0, 0} : Transfer{0, error};
    }

    Transfer write(Handle handle, const char* from, std::size_t count) override
    {
        DWORD put = 0;
        const auto offered = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        if (::WriteFile(native(handle), from, offered, &put, nullptr))
            return {put, 0};
        return {0, lastError()};
    }

    // WriteFile at an offset moves the position of a handle opened for synchronous use: it is put back.
    Transfer writeAt(Handle handle, std::uint64_t offset, const char* from, std::size_t count) override
    {
        LARGE_INTEGER position{};
        if (!::SetFilePointerEx(native(handle), LARGE_INTEGER{}, &position, FILE_CURRENT))
            return {0, lastError()};
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD put = 0;
        const auto offered = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        const bool written = ::WriteFile(native(handle), from, offered, &put, &at);
        const SystemError error = written ? 0 : lastError();
        if (!::SetFilePointerEx(native(handle), position, nullptr, FILE_BEGIN) && error == 0)
            return {0, lastError()};
        return {written ? put : 0, error};
    }

    SystemError rewind(Handle handle) override
    {
        return result(::SetFilePointerEx(native(handle), LARGE_INTEGER{}, nullptr, FILE_BEGIN));
    }

    SystemError empty(Handle handle) override
    {
        if (!::SetFilePointerEx(native(handle), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
            return lastError();
        return result(::SetEndOfFile(native(handle)));
    }

    SystemError sync(Handle handle) override { return result(::FlushFileBuffers(native(handle))); }
    SystemError close(Handle handle) override { return result(::CloseHandle(native(handle))); }

    // The new file has the folder's default access control list until ReplaceFileW gives it the old file's.
    bool takeAttributes(Handle, const Status&, const std::string&) override { return true; }

    SystemError replace(const std::string& from, const std::string& to) override
    {
        // ReplaceFileW finds the folders of relative names wrongly in some versions (Wine's among them).
        const std::wstring source = fullSystemPath(from);
        const std::wstring target = fullSystemPath(to);
        const DWORD there = ::GetFileAttributesW(target.c_str());
        if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            if (::ReplaceFileW(target.c_str(), source.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                               nullptr))
                return 0;
            const SystemError error = lastError();
            if (!cannotReplaceHere(error))
                return error;
        }
        return result(
            ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    }

    SystemError remove(const std::string& path) override { return result(::DeleteFileW(systemPath(path).c_str())); }

    // A folder opened for writing can be flushed on NTFS; where it cannot, the renames were made with
    // MOVEFILE_WRITE_THROUGH or by ReplaceFileW, which the file system journals.
    SystemError syncDirectory(const std::string& directory) override
    {
        const HANDLE handle = ::CreateFileW(systemPath(directory).c_str(), GENERIC_READ | GENERIC_WRITE, shareAll,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            return 0;
        ::FlushFileBuffers(handle);
        ::CloseHandle(handle);
        return 0;
    }

    // Windows keeps no write bits on folders; whether new names can be made there shows when the run makes them.
    FolderChecks::Access folderAccess(const std::string& directory) override
    {
        const DWORD attributes = ::GetFileAttributesW(systemPath(directory).c_str());
        FolderChecks::Access access;
        access.usable = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return access;
    }

    std::vector<std::string> namesIn(const std::string& directory) override
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        std::wstring pattern = systemPath(directory);
        if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
            pattern += L'\\';
        pattern += L'*';
        const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(utf8Text(name));
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    }

    std::uint64_t processId() override { return ::GetCurrentProcessId(); }

    // Files are held as handles, of which a process may have millions: no limit a run could reach.
    std::size_t openFilesAllowed() override { return 0; }

    unsigned processorsAvailable() override
    {
        // The process affinity mask (start /affinity, a job object's limit). It covers one processor group;
        // a process whose threads run in several groups has none, and may then use every active processor.
        DWORD_PTR process = 0;
        DWORD_PTR system = 0;
        if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
            return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
        return static_cast<unsigned>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
    }

    bool ownedByUs(const Status&) override { return true; }

    bool processGone(std::uint64_t process) override
    {
        if (process > 0xFFFFFFFFu)
            return false;
        const HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
        if (!handle)
            return ::GetLastError() == ERROR_INVALID_PARAMETER;
        DWORD code = 0;
        const bool ended = ::GetExitCodeProcess(handle, &code) && code != STILL_ACTIVE;
        ::CloseHandle(handle);
        return ended;
    }

    std::string hostName() override
    {
        wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        return ::GetComputerNameW(name, &size) ? utf8Text(std::wstring(name, size)) : std::string();
    }

    std::string describe(SystemError error) override
    {
        wchar_t* text = nullptr;
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                                  | FORMAT_MESSAGE_IGNORE_INSERTS,
                                              nullptr, static_cast<DWORD>(error), 0,
                                              reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        std::wstring message = length ? std::wstring(text, length) : std::wstring();
        if (text)
            ::LocalFree(text);
        while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '
                                    || message.back() == L'.'))
            message.pop_back();
        return message.empty() ? "error " + std::to_string(static_cast<unsigned long>(error)) : utf8Text(message);
    }
};

} // namespace

SystemCalls& platformSystemCalls()
{
    static WindowsSystemCalls calls;
    return calls;
}

} // namespace quillbox::files
