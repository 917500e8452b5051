// quillbox-cli swap run under strace: the system calls themselves, not the file layer's calls on its own
// interface. The order that makes a replacement durable (the new file flushed before its rename, the folder
// flushed after it, a backup and its folder on the disk before the file it keeps is replaced), and failures
// that only the system reports, made by strace's fault injection: a full disk at a write, an error at fsync,
// an error reported only at close (quotas, network file systems). Skipped where strace cannot run.

#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

constexpr const char* strace = "/usr/bin/strace";

const std::string buttonForm = "object Main: TMain\r\n  object B: TButton\r\n  end\r\nend\r\n";
const std::string buttonUnit = "unit Main;\r\n  B: TButton;\r\n";

void writeProject(const TempDir& dir, int forms)
{
    fs::create_directories(dir.path() / "proj");
    for (int k = 0; k < forms; ++k) {
        writeBytes(dir.file("proj/F" + std::to_string(k) + ".dfm"), buttonForm);
        writeBytes(dir.file("proj/F" + std::to_string(k) + ".pas"), buttonUnit);
    }
}

std::vector<std::string> swapArguments(std::vector<std::string> more)
{
    std::vector<std::string> args{"swap", "--quiet", "--no-uses", "--pair", "TButton=TBitBtn"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("proj");
    return args;
}

// The program under strace with the given strace options; strace's lines go to strace.log.PID, a file for each
// thread.
ProgramRun underStrace(const TempDir& dir, std::vector<std::string> straceOptions, const std::vector<std::string>& args)
{
    // LeakSanitizer cannot work under a tracer: a sanitizer build of the program runs without it here.
    std::vector<std::string> all{"-ff", "-ttt", "-qq", "-o", dir.file("strace.log"), "-E", "ASAN_OPTIONS=detect_leaks=0"};
    all.insert(all.end(), straceOptions.begin(), straceOptions.end());
    all.push_back(QUILLBOX_CLI_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(strace, all, dir.path().string());
}

bool straceWorks()
{
    TempDir dir;
    return fs::exists(strace) && underStrace(dir, {"-e", "trace=none"}, {"--help"}).status == 0;
}

// strace's lines of every thread (one file each, -ff), each call whole, merged in the order the calls started
// (-ttt: seconds and microseconds at the start of each line).
std::vector<std::string> logLines(const TempDir& dir)
{
    std::vector<std::pair<std::string, std::string>> timed;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("strace.log", 0) != 0)
            continue;
        std::istringstream log(readBytes(entry.path().string()));
        for (std::string line; std::getline(log, line);) {
            const auto blank = line.find(' ');
            if (blank != std::string::npos)
                timed.emplace_back(line.substr(0, blank), line.substr(blank + 1));
        }
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (auto& [time, line] : timed)
        lines.push_back(std::move(line));
    return lines;
}

// The parts of a line of strace -y: the descriptor and its path of the first argument ("5</p/#123>(deleted)"),
// the quoted strings, whether the call succeeded.
struct Call {
    std::string name;
    std::string fd;
    std::string fdPath;
    bool unnamedFile = false;  // an O_TMPFILE file (the path is shown "(deleted)")
    std::vector<std::string> quoted;
    bool succeeded = false;
};

Call callOf(const std::string& line)
{
    Call call;
    const auto open = line.find('(');
    if (open == std::string::npos)
        return call;
    call.name = line.substr(0, open);
    const auto fdEnd = line.find('<', open);
    const auto pathEnd = fdEnd == std::string::npos ? fdEnd : line.find('>', fdEnd);
    if (pathEnd != std::string::npos && line.find_first_not_of("0123456789", open + 1) == fdEnd && fdEnd > open + 1) {
        call.fd = line.substr(open + 1, fdEnd - open - 1);
        call.fdPath = line.substr(fdEnd + 1, pathEnd - fdEnd - 1);
        call.unnamedFile = line.compare(pathEnd + 1, 9, "(deleted)") == 0;
    }
    for (auto quote = line.find('"'); quote != std::string::npos;) {
        const auto end = line.find('"', quote + 1);
        if (end == std::string::npos)
            break;
        call.quoted.push_back(line.substr(quote + 1, end - quote - 1));
        quote = line.find('"', end + 1);
    }
    const std::string ok = "= 0";
    call.succeeded = line.size() >= ok.size() && line.compare(line.size() - ok.size(), ok.size(), ok) == 0;
    return call;
}

// What the durability rules look at, in the order the system saw it: "sync NAME" (a flush of a new file that
// became NAME, a temporary), "dirsync" (a flush of the project folder), "syncfs" (a flush of the whole file
// system), "rename TEMPORARY NAME" (a temporary renamed to NAME, a file of the project).
std::vector<std::string> durabilityEvents(const TempDir& dir)
{
    const std::string folder = fs::canonical(dir.path() / "proj").string();
    const std::string byDescriptor = "/proc/self/fd/";
    std::set<std::string> syncedFds;
    // Written since the last flush of the whole file system: unnamed new files by descriptor, named ones by path.
    std::set<std::string> writtenFds;
    std::set<std::string> writtenNames;
    bool fileSystemSynced = false;
    std::vector<std::string> events;
    const auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
    for (const auto& line : logLines(dir)) {
        const Call call = callOf(line);
        if ((call.name == "write" || call.name == "pwrite64") && !call.fd.empty()
            && line.find("= -1") == std::string::npos) {
            if (call.unnamedFile)
                writtenFds.insert(call.fd);
            else if (name(call.fdPath).rfind(".quillbox-", 0) == 0)
                writtenNames.insert(name(call.fdPath));
        } else if (call.name == "syncfs" && call.succeeded) {
            // Everything written so far is on the disk, the old files a backup names among it.
            syncedFds.insert(writtenFds.begin(), writtenFds.end());
            writtenFds.clear();
            for (const auto& written : writtenNames)
                events.push_back("sync " + written);
            writtenNames.clear();
            fileSystemSynced = true;
            events.push_back("syncfs");
        } else if (call.name == "linkat" && call.succeeded && call.quoted.size() == 2
                   && call.quoted[0].rfind(byDescriptor, 0) != 0 && fileSystemSynced) {
            events.push_back("sync " + name(call.quoted[1]));  // a second name of an old file, flushed before
        } else if (call.name == "fsync" && call.succeeded) {
            if (call.fdPath == folder)
                events.push_back("dirsync");
            else if (!call.unnamedFile)
                events.push_back("sync " + name(call.fdPath));  // a named new file
            else
                syncedFds.insert(call.fd);
        } else if (call.name == "linkat" && call.succeeded && call.quoted.size() == 2
                   && call.quoted[0].rfind(byDescriptor, 0) == 0) {
            if (syncedFds.erase(call.quoted[0].substr(byDescriptor.size())))
                events.push_back("sync " + name(call.quoted[1]));  // an unnamed new file, flushed, then named
        } else if (call.name == "close") {
            syncedFds.erase(call.fd);
        } else if (call.name.rfind("rename", 0) == 0 && call.succeeded && call.quoted.size() == 2) {
            events.push_back("rename " + name(call.quoted[0]) + " " + name(call.quoted[1]));
        }
    }
    return events;
}

std::optional<std::size_t> indexOf(const std::vector<std::string>& events, const std::string& event,
                                   std::size_t from = 0)
{
    for (std::size_t k = from; k < events.size(); ++k) {
        if (events[k] == event)
            return k;
    }
    return std::nullopt;
}

// The rename that made target, as "rename TEMPORARY TARGET", and where it stands.
std::optional<std::size_t> renameTo(const std::vector<std::string>& events, const std::string& target,
                                    std::string& temporary)
{
    for (std::size_t k = 0; k < events.size(); ++k) {
        const std::string suffix = " " + target;
        if (events[k].rfind("rename ", 0) == 0 && events[k].size() > suffix.size()
            && events[k].compare(events[k].size() - suffix.size(), suffix.size(), suffix) == 0) {
            temporary = events[k].substr(7, events[k].size() - 7 - suffix.size());
            return k;
        }
    }
    return std::nullopt;
}

class UnderStrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!straceWorks())
            GTEST_SKIP() << "strace is not installed or may not trace here";
    }
};

} // namespace

TEST_F(UnderStrace, EveryNewFileIsFlushedBeforeItsRenameAndTheFolderAfterItBackupsFirst)
{
    // Enough forms for one job to flush a batch while it swaps the next one.
    const std::pair<const char*, int> runs[] = {{"1", 3}, {"3", 3}, {"1", 70}};
    for (const auto& [jobs, forms] : runs) {
        for (const bool backups : {false, true}) {
            SCOPED_TRACE(std::string("jobs ") + jobs + ", " + std::to_string(forms) + " forms"
                         + (backups ? ", backups" : ""));
            TempDir dir;
            writeProject(dir, forms);
            std::vector<std::string> more{"--jobs", jobs};
            if (backups)
                more.push_back("--backup");
            const auto run = underStrace(dir, {"-y", "-e", "trace=fsync,syncfs,write,pwrite64,linkat,close,rename,renameat,renameat2"},
                                         swapArguments(more));
            ASSERT_EQ(run.status, 0) << run.err;
            const auto events = durabilityEvents(dir);
            SCOPED_TRACE(::testing::PrintToString(events));
            for (int k = 0; k < forms; ++k) {
                for (const std::string ext : {".dfm", ".pas"}) {
                    const std::string file = "F" + std::to_string(k) + ext;
                    SCOPED_TRACE(file);
                    std::string temporary;
                    const auto renamed = renameTo(events, file, temporary);
                    ASSERT_TRUE(renamed);
                    const auto synced = indexOf(events, "sync " + temporary);
                    ASSERT_TRUE(synced) << "the new file of " << file << " is never flushed";
                    EXPECT_LT(*synced, *renamed);
                    EXPECT_TRUE(indexOf(events, "dirsync", *renamed + 1)) << "the folder is not flushed after";
                    if (!backups)
                        continue;
                    const std::string backupName = "F" + std::to_string(k) + (ext == ".dfm" ? ".dbk" : ".pbk");
                    std::string backupTemporary;
                    const auto backupRenamed = renameTo(events, backupName, backupTemporary);
                    ASSERT_TRUE(backupRenamed);
                    // The backup is on the disk, name and content, before the file it keeps is replaced: the
                    // whole file system flushed after its rename, or the backup flushed before its rename and
                    // the folder after.
                    const auto wholeFlush = indexOf(events, "syncfs", *backupRenamed + 1);
                    if (wholeFlush && *wholeFlush < *renamed)
                        continue;
                    const auto backupSynced = indexOf(events, "sync " + backupTemporary);
                    ASSERT_TRUE(backupSynced) << "the backup " << backupName << " is never flushed";
                    EXPECT_LT(*backupSynced, *backupRenamed);
                    const auto folderSynced = indexOf(events, "dirsync", *backupRenamed + 1);
                    ASSERT_TRUE(folderSynced);
                    EXPECT_LT(*folderSynced, *renamed) << "the backup's folder is flushed only after the file";
                }
            }
        }
    }
}

// The number of calls of syscall the program makes up to its first on a new file (a temporary, named or not),
// in a run of one pair at a time: a run that injects an error at that count fails that call and no other.
std::optional<std::size_t> callsUpToTheFirstOnANewFile(const TempDir& dir, const std::string& syscall)
{
    const auto run = underStrace(dir, {"-y", "-e", "trace=" + syscall}, swapArguments({"--jobs", "1"}));
    if (run.status != 0)
        return std::nullopt;
    std::size_t calls = 0;
    for (const auto& line : logLines(dir)) {
        const Call call = callOf(line);
        if (call.name != syscall)
            continue;
        ++calls;
        if (call.unnamedFile || call.fdPath.find("/.quillbox-") != std::string::npos)
            return calls;
    }
    return std::nullopt;
}

// A write, flush or close of the new file that the system fails: the run fails naming the file and the
// system's reason, the pair is as it was and no temporary is left.
TEST_F(UnderStrace, AFullDiskAnErrorAtFlushOrOnlyAtCloseNamesTheFileAndTheReasonAndChangesNothing)
{
    struct Case {
        std::string syscall;
        std::string error;
        std::string message;
    };
    const Case cases[] = {
        {"write", "ENOSPC", "proj/F0.dfm: Stream write error (No space left on device)"},
        {"fsync", "EIO", "proj/F0.dfm: Stream write error (Input/output error)"},
        {"close", "EDQUOT", "proj/F0.dfm: Stream write error (Disk quota exceeded)"},
        {"close", "EIO", "proj/F0.dfm: Stream write error (Input/output error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syscall + " " + c.error);
        std::optional<std::size_t> at;
        {
            TempDir probe;
            writeProject(probe, 1);
            at = callsUpToTheFirstOnANewFile(probe, c.syscall);
        }
        ASSERT_TRUE(at) << "no " << c.syscall << " of a new file in the run";
        TempDir dir;
        writeProject(dir, 1);
        const std::string injection = c.syscall + ":error=" + c.error + ":when=" + std::to_string(*at);
        const auto run = underStrace(dir, {"-e", "inject=" + injection}, swapArguments({"--jobs", "1"}));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_EQ(readBytes(dir.file("proj/F0.dfm")), buttonForm);
        EXPECT_EQ(readBytes(dir.file("proj/F0.pas")), buttonUnit);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path() / "proj"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"F0.dfm", "F0.pas"}));
    }
}
