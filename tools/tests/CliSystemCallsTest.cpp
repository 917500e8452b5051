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
#include <regex>
#include <set>
#include <sstream>
#include <string>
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
    std::vector<std::string> all{"-ff", "-ttt", "-qq", "-o", dir.file("strace.log")};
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

// What the durability rules look at, in the order the system saw it: "sync NAME" (a flush of a new file that
// became NAME, a temporary), "dirsync" (a flush of the project folder), "rename NAME" (a temporary renamed to
// NAME, a file of the project).
std::vector<std::string> durabilityEvents(const TempDir& dir)
{
    const std::string folder = fs::canonical(dir.path() / "proj").string();
    static const std::regex fsyncCall(R"re(fsync\((\d+)<([^>]*)>)re");
    static const std::regex linkCall(R"re(linkat\(.*"/proc/self/fd/(\d+)", [^,]*, "([^"]*)")re");
    static const std::regex renameCall(R"re(rename(?:at2?)?\(.*"([^"]*)", (?:[^,]*, )?"([^"]*)"(?:, \d+)?\) = 0)re");
    std::set<std::string> syncedFds;
    std::vector<std::string> events;
    const auto name = [](const std::string& path) { return fs::path(path).filename().string(); };
    for (const auto& line : logLines(dir)) {
        std::smatch m;
        if (std::regex_search(line, m, fsyncCall) && line.find(" = 0") != std::string::npos) {
            if (m[2] == folder)
                events.push_back("dirsync");
            else if (line.find(">(deleted)") == std::string::npos)
                events.push_back("sync " + name(m[2]));  // a named new file
            else
                syncedFds.insert(m[1]);
        } else if (std::regex_search(line, m, linkCall) && line.find(" = 0") != std::string::npos) {
            if (syncedFds.erase(m[1]))
                events.push_back("sync " + name(m[2]));  // an unnamed new file, flushed, then named
        } else if (line.find("close(") != std::string::npos) {
            static const std::regex closeCall(R"re(close\((\d+)<)re");
            if (std::regex_search(line, m, closeCall))
                syncedFds.erase(m[1]);
        } else if (std::regex_search(line, m, renameCall)) {
            events.push_back("rename " + name(m[1]) + " " + name(m[2]));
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
    for (const auto& jobs : {"1", "3"}) {
        for (const bool backups : {false, true}) {
            SCOPED_TRACE(std::string("jobs ") + jobs + (backups ? ", backups" : ""));
            TempDir dir;
            writeProject(dir, 3);
            std::vector<std::string> more{"--jobs", jobs};
            if (backups)
                more.push_back("--backup");
            const auto run = underStrace(dir, {"-y", "-e", "trace=fsync,linkat,close,rename,renameat,renameat2"},
                                         swapArguments(more));
            ASSERT_EQ(run.status, 0) << run.err;
            const auto events = durabilityEvents(dir);
            SCOPED_TRACE(::testing::PrintToString(events));
            for (int k = 0; k < 3; ++k) {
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

// The number of close calls the program makes before it closes its first new file, in a run of one pair at a
// time: a run that injects an error there fails that close and no other.
std::optional<std::size_t> closesBeforeTheFirstNewFile(const TempDir& dir)
{
    const auto run = underStrace(dir, {"-y", "-e", "trace=close,linkat"}, swapArguments({"--jobs", "1"}));
    if (run.status != 0)
        return std::nullopt;
    std::size_t closes = 0;
    bool named = false;
    for (const auto& line : logLines(dir)) {
        if (line.find("linkat(") != std::string::npos)
            named = true;
        if (line.find("close(") == std::string::npos)
            continue;
        ++closes;
        if (named)
            return closes;
    }
    return std::nullopt;
}

// A write, flush or close of the new file that the system fails: the run fails naming the file and the
// system's reason, the pair is as it was and no temporary is left.
TEST_F(UnderStrace, AFullDiskAnErrorAtFlushOrOnlyAtCloseNamesTheFileAndTheReasonAndChangesNothing)
{
    std::optional<std::size_t> closeAt;
    {
        TempDir probe;
        writeProject(probe, 1);
        closeAt = closesBeforeTheFirstNewFile(probe);
        ASSERT_TRUE(closeAt) << "no new file was closed in the run";
    }
    struct Case {
        std::string injection;
        std::string message;
    };
    const Case cases[] = {
        {"write:error=ENOSPC:when=1", "proj/F0.dfm: Stream write error (No space left on device)"},
        {"fsync:error=EIO:when=1", "proj/F0.dfm: Stream write error (Input/output error)"},
        {"close:error=EDQUOT:when=" + std::to_string(*closeAt), "proj/F0.dfm: Stream write error (Disk quota exceeded)"},
        {"close:error=EIO:when=" + std::to_string(*closeAt), "proj/F0.dfm: Stream write error (Input/output error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.injection);
        TempDir dir;
        writeProject(dir, 1);
        const auto run = underStrace(dir, {"-e", "inject=" + c.injection}, swapArguments({"--jobs", "1"}));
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
