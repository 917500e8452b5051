// The calls the file layer makes on the system, seen through the seam below its step hook: the order the
// durability rules ask for, and failures that only the system reports (a full disk, an error at close).

#include "TestSupport.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "files/SystemCalls.h"
#include "swap/SwapFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace quillbox {
namespace {

using namespace testsupport;
using files::Handle;
using files::Opened;
using files::OpenFor;
using files::Status;
using files::SystemError;
using files::Transfer;

// Drops the folder, so an event can be compared with a fixed string such as "replace MAIN.DFM"
// whatever folder the test runs in. Files of the same name in different folders share one entry,
// so a recorder should watch one folder at a time.
std::string lastPart(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// Passes every call on to the system and records those that make a replacement durable, by the last part of
// their path ("sync new" is a flush of a new file); one call may be made to fail with a given error.
class RecordedCalls final : public files::SystemCalls {
public:
    // Copy: the system has neither clone nor copy; Link: no second name of a file can be made; FileSystemSync: the
    // flush of a whole file system fails; AllSyncs: that and the flush of every file.
    enum class Failing { None, Write, Sync, Close, Copy, Link, FileSystemSync, AllSyncs };

    // Writes fail only to the new files made after the first unharmed ones.
    explicit RecordedCalls(Failing failing = Failing::None, SystemError error = 0, std::size_t unharmed = 0)
        : failing_(failing), error_(error), unharmed_(unharmed)
    {
        // From here on the file layer's calls arrive at this object. The members are initialised
        // by then, so a call can come in at once.
        files::setSystemCallsForTesting(this);
    }
    // Hands the seam back by passing nullptr, not whatever was set before, so two recorders must
    // not overlap: the end of the inner one would take the seam from the outer one as well. Tests
    // keep the recorder in a block of its own and check the results after it.
    ~RecordedCalls() override { files::setSystemCallsForTesting(nullptr); }
    // The seam holds the address of one object. A copy would not be installed, yet its destructor
    // would reset the seam while the original is still in use.
    RecordedCalls(const RecordedCalls&) = delete;
    RecordedCalls& operator=(const RecordedCalls&) = delete;

    // Returns a copy taken under the lock, because a run with several jobs may record from several
    // threads. The copy also outlives the recorder, which is how the tests use it.
    std::vector<std::string> events() const
    {
        const std::lock_guard lock(mutex_);
        return events_;
    }

    Status status(const std::string& path, bool followLinks) override { return real.status(path, followLinks); }
    Status status(Handle handle) override { return real.status(handle); }
    std::string resolveLinks(const std::string& path) override { return real.resolveLinks(path); }
    unsigned processorsAvailable() override { return real.processorsAvailable(); }
    Opened open(const std::string& path, OpenFor purpose) override
    {
        // The system call is made before the lock is taken, so threads that open files do not wait
        // for one another here.
        const Opened opened = real.open(path, purpose);
        const std::lock_guard lock(mutex_);
        if (purpose == OpenFor::Reading) {
            // Counts the attempt whether or not it succeeded, under the last part of the path
            // alone.
            ++readOpens_[lastPart(path)];
            // Arms the planned change for this handle, and the next read() through it carries the
            // change out. A failed open arms nothing. The whole path is compared, not its last
            // part, so it has to be spelt as the file layer spells it. Opening the path for
            // reading again would arm the change again.
            if (path == growingPath_ && opened.handle != files::noHandle)
                growing_ = opened.handle;
        } else if (purpose == OpenFor::Update || purpose == OpenFor::Probe || purpose == OpenFor::ProbeNoFollow) {
            // Probes count together with real updates, so a test sees how often a file was opened
            // with writing in view, not how often it was written.
            ++writeOpens_[lastPart(path)];
        }
        return opened;
    }
    // How often each file (by the last part of its path) was opened for reading, and for writing (to update it,
    // or to see that it could be).
    std::map<std::string, std::size_t> readOpens() const
    {
        const std::lock_guard lock(mutex_);
        return readOpens_;
    }
    std::map<std::string, std::size_t> writeOpens() const
    {
        const std::lock_guard lock(mutex_);
        return writeOpens_;
    }
    // The first read of the file at path finds bytes that another program appended to it after it was opened.
    void growWhenRead(std::string path, std::string bytes)
    {
        // Stored without the lock, so call this before a run starts threads that use the recorder.
        growingPath_ = std::move(path);
        growth_ = std::move(bytes);
    }
    // At the first read of path, another program saves it: bytes are written beside it and renamed over it.
    void saveOverWhenRead(std::string path, std::string bytes)
    {
        // Shares growingPath_ and growth_ with growWhenRead; savesOver_ tells read() which of the
        // two changes to make. One recorder can therefore plan one change to one file.
        growingPath_ = std::move(path);
        growth_ = std::move(bytes);
        savesOver_ = true;
    }
    Opened createUnnamed(const std::string& directory, std::uint32_t mode) override
    {
        // A refused attempt comes back without a handle, and made() then records nothing, so
        // "create new" stands for a file that exists.
        return made(real.createUnnamed(directory, mode));
    }
    Opened createExclusive(const std::string& path, std::uint32_t mode) override
    {
        return made(real.createExclusive(path, mode));
    }
    SystemError linkUnnamed(Handle handle, const std::string& path) override
    {
        // Passed on without an event. Giving an unnamed file its name would otherwise show up as
        // an extra entry, and the sequence would differ between unnamed and named new files.
        return real.linkUnnamed(handle, path);
    }
    bool alreadyExists(SystemError error) override { return real.alreadyExists(error); }
    Transfer read(Handle handle, char* into, std::size_t count) override
    {
        bool grow = false;
        {
            // Testing and clearing growing_ under one lock makes the change happen once per
            // arming, even if several threads read. The lock is released before the files are
            // touched, because open() and record() take the same mutex and it is not recursive.
            const std::lock_guard lock(mutex_);
            grow = handle == growing_;
            if (grow)
                growing_ = files::noHandle;
        }
        // The change comes after the open and before the first byte is read. That is the moment a
        // check made before opening cannot cover.
        if (grow && savesOver_) {
            // Written under a neighbouring name and then renamed, so the path changes to the new
            // file in one step while the open handle still refers to the old one. Reading through
            // the handle shows nothing of the change; only the name does.
            writeBytes(growingPath_ + ".new", growth_);
            std::filesystem::rename(growingPath_ + ".new", growingPath_);
        } else if (grow) {
            writeBytes(growingPath_, readBytes(growingPath_) + growth_);
        }
        return real.read(handle, into, count);
    }
    Transfer write(Handle handle, const char* from, std::size_t count) override
    {
        // Returns before the real write and before record(), so a refused write puts no bytes in
        // the file and leaves no "write new" event. Files that existed before are unaffected,
        // because isNew() is false for them.
        if (isNew(handle) && failing_ == Failing::Write && harmed(handle))
            return {0, error_};
        const Transfer put = real.write(handle, from, count);
        record(isNew(handle) ? "write new" : "write");
        return put;
    }
    Transfer writeAt(Handle handle, std::uint64_t offset, const char* from, std::size_t count) override
    {
        if (isNew(handle) && failing_ == Failing::Write)
            return {0, error_};
        const Transfer put = real.writeAt(handle, offset, from, count);
        record(isNew(handle) ? "write new" : "write");
        return put;
    }
    SystemError empty(Handle handle) override { return real.empty(handle); }
    SystemError rewind(Handle handle) override { return real.rewind(handle); }
    bool clone(Handle from, Handle to) override
    {
        // Failing::Copy turns off both clone() and copy(), so reading and writing is the only way
        // left to fill a backup.
        if (failing_ == Failing::Copy)
            return false;
        // Recorded after the call and only on success. A clone that the system declines must not
        // look like the way the content was made.
        const bool cloned = real.clone(from, to);
        if (cloned)
            record("clone new");
        return cloned;
    }
    Transfer copy(Handle from, Handle to, std::size_t count) override
    {
        if (failing_ == Failing::Copy)
            return {0, error_};
        const Transfer copied = real.copy(from, to, count);
        // An attempt that ends in an error leaves no event, so a backup that was finished by
        // writing shows "write new" without a "copy new" beside it.
        if (copied.error == 0)
            record("copy new");
        return copied;
    }
    SystemError sync(Handle handle) override
    {
        // Recorded before the flush and whatever its result, so the event marks where in the order
        // the flush was asked for.
        record(isNew(handle) ? "sync new" : "sync");
        const SystemError error = real.sync(handle);
        // The conditional operator binds last, so the whole "or" chooses between the two errors.
        // With Sync, a new file gets error_ and an existing one gets the system's own result; with
        // AllSyncs both get error_. The real flush has run in either case.
        return (isNew(handle) && failing_ == Failing::Sync) || failing_ == Failing::AllSyncs ? error_ : error;
    }
    SystemError syncFileSystem(Handle handle) override
    {
        record("sync file system");
        const SystemError error = real.syncFileSystem(handle);
        return failing_ == Failing::FileSystemSync || failing_ == Failing::AllSyncs ? error_ : error;
    }
    SystemError linkFile(const std::string& from, const std::string& to) override
    {
        // A refusal comes before the record, so a "link" event means that the system was really
        // asked. The name recorded is that of the existing file, not of its second name.
        if (failing_ == Failing::Link)
            return error_;
        record("link " + lastPart(from));
        return real.linkFile(from, to);
    }
    SystemError close(Handle handle) override
    {
        // Has to be asked before the handle is erased below, since the result is needed again
        // after the close.
        const bool wasNew = isNew(handle);
        if (wasNew) {
            record("close new");
            const std::lock_guard lock(mutex_);
            // Forgotten before the real close. Once closed, the system may give the same handle
            // value to a file another thread opens, and erasing afterwards could remove that
            // file's entry or treat an old file as new.
            newFiles_.erase(handle);
            madeOrder_.erase(handle);
        }
        // The handle is closed even when a failure is to be reported, as with a system that
        // reports a lost write at close. No handle leaks, and error_ replaces the system's result
        // only for new files.
        const SystemError error = real.close(handle);
        return wasNew && failing_ == Failing::Close ? error_ : error;
    }
    bool takeAttributes(Handle handle, const Status& from, const std::string& fromPath) override
    {
        return real.takeAttributes(handle, from, fromPath);
    }
    SystemError replace(const std::string& from, const std::string& to) override
    {
        // Named by the target, because the source is a temporary whose name a test cannot know
        // beforehand. The event is recorded before the rename and so also stands for one that
        // fails.
        record("replace " + lastPart(to));
        return real.replace(from, to);
    }
    SystemError remove(const std::string& path) override { return real.remove(path); }
    SystemError syncDirectory(const std::string& directory) override
    {
        record("sync dir " + lastPart(directory));
        return real.syncDirectory(directory);
    }
    FolderChecks::Access folderAccess(const std::string& directory) override
    {
        return real.folderAccess(directory);
    }
    std::vector<std::string> namesIn(const std::string& directory) override { return real.namesIn(directory); }
    std::uint64_t processId() override { return real.processId(); }
    bool processGone(std::uint64_t process) override { return real.processGone(process); }
    bool ownedByUs(const Status& status) override { return real.ownedByUs(status); }
    std::string hostName() override { return real.hostName(); }
    std::string describe(SystemError error) override { return real.describe(error); }

private:
    // The common end of both ways to create a file. It registers the handle as new and gives it
    // the next number, counted from 0. record() comes before the lock because it locks the same
    // mutex itself.
    Opened made(Opened file)
    {
        if (file.handle != files::noHandle) {
            record("create new");
            const std::lock_guard lock(mutex_);
            newFiles_.insert(file.handle);
            madeOrder_[file.handle] = made_++;
        }
        return file;
    }
    bool isNew(Handle handle) const
    {
        // Takes the lock itself, as harmed() and record() do, so none of the three may be called
        // while mutex_ is held.
        const std::lock_guard lock(mutex_);
        return newFiles_.count(handle) != 0;
    }
    bool harmed(Handle handle) const
    {
        const std::lock_guard lock(mutex_);
        const auto found = madeOrder_.find(handle);
        // With unharmed_ at 5, the files numbered 0 to 4 can be written and the sixth, number 5,
        // is the first to fail. With the default of 0 every new file fails. Numbers follow
        // creation, not the order of writing, so with several jobs it varies which file of a run
        // is hit.
        return found == madeOrder_.end() || found->second >= unharmed_;
    }
    void record(std::string event)
    {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    // Taken from the platform directly and not through the seam, so that passing a call on cannot
    // lead back into this object.
    files::SystemCalls& real = files::platformSystemCalls();
    Failing failing_;
    SystemError error_;
    std::size_t unharmed_;
    // Mutable because const members such as events() and isNew() lock it too. It guards the
    // containers, made_ and growing_; the failure settings are fixed at construction.
    mutable std::mutex mutex_;
    // Handles of new files that are still open. close() removes them, so a handle value the system
    // uses again for an existing file does not count as new.
    std::set<Handle> newFiles_;
    // Holds the same handles as newFiles_, each with its place in the order of creation; harmed()
    // compares that place with unharmed_.
    std::map<Handle, std::size_t> madeOrder_;
    std::size_t made_ = 0;
    std::vector<std::string> events_;
    std::map<std::string, std::size_t> readOpens_;
    std::map<std::string, std::size_t> writeOpens_;
    std::string growingPath_;
    std::string growth_;
    // The handle whose next read makes the planned change; noHandle while none is armed.
    Handle growing_ = files::noHandle;
    bool savesOver_ = false;
};

// Every file in dir, by name, with its bytes.
std::map<std::string, std::string> filesIn(const std::string& dir)
{
    // Reads every entry as a file, so dir must hold no folders. Comparing two such maps does not
    // depend on the order of the directory listing, and it also shows a file that was left behind
    // or lost.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = readBytes(entry.path().string());
    return files;
}

// Where event stands in events, from index from on; events.size() when it does not.
std::size_t at(const std::vector<std::string>& events, const std::string& event, std::size_t from = 0)
{
    // A missing event counts as later than every event present. "at(a) < at(b)" therefore also
    // holds when b never happened, which is why the tests first assert that b's position is below
    // events.size().
    for (std::size_t k = from; k < events.size(); ++k)
        if (events[k] == event)
            return k;
    return events.size();
}

// Both ways a new file is made: unnamed until complete, and named from the start.
class SystemCallOrder : public ::testing::TestWithParam<bool> {
protected:
    // Backups as copies, new files of their own (BackupLinks below has those made as second names).
    SystemCallOrder()
    {
        // Both settings outlast the test that makes them, so the destructor puts them back for the
        // tests that follow.
        setUnnamedFilesAllowed(GetParam());
        setBackupLinksAllowed(false);
    }
    ~SystemCallOrder() override
    {
        setUnnamedFilesAllowed(true);
        setBackupLinksAllowed(true);
    }
};

TEST_P(SystemCallOrder, TheNewFileIsFlushedAndClosedBeforeItTakesTheNameAndTheDirectoryIsFlushedAfter)
{
    TempDir dir;
    const auto path = dir.file("MAIN.DFM");
    writeBytes(path, "old");
    std::vector<std::string> events;
    {
        // The old file was written before the recorder exists, so the events hold nothing but the
        // replacement.
        const RecordedCalls calls;
        replaceFile(path, std::string(200000, 'n'));
        events = calls.events();
    }
    const std::string folder = "sync dir " + dir.path().filename().string();
    const std::vector<std::string> expected = {"create new", "write new", "sync new",
                                               "close new",  "replace MAIN.DFM", folder};
    // The content may take several writes, and how many is not the point here. Neighbouring equal
    // events are folded into one: "write new", "write new", "sync new" becomes "write new", "sync
    // new". A write after the flush would still appear as an entry of its own and fail the
    // comparison.
    std::vector<std::string> got;
    for (const auto& event : events)
        if (got.empty() || got.back() != event)
            got.push_back(event);  // the writes of one file as one
    EXPECT_EQ(got, expected);
    EXPECT_EQ(readBytes(path), std::string(200000, 'n'));
}

TEST_P(SystemCallOrder, ASwapFlushesEachBackupAndItsDirectoryBeforeTheFileItKeepsIsReplaced)
{
    TempDir dir;
    const auto form = writeFormPair(dir.file("MAIN"), labelFormText, labelUnit);
    std::vector<std::string> events;
    {
        const RecordedCalls calls;
        SilentProgress progress;
        EXPECT_EQ(SwapFiles({form}, {"TLabel"}, {"TStaticText"}, true, progress), 2);
        events = calls.events();
    }
    const std::string folder = "sync dir " + dir.path().filename().string();
    for (const std::string kept : {"MAIN.DFM", "MAIN.pas"}) {
        SCOPED_TRACE(kept);
        // The backup's extension follows the case of the original's: .DFM gives .DBK and .pas
        // gives .pbk.
        const std::string backup = kept == "MAIN.DFM" ? "MAIN.DBK" : "MAIN.pbk";
        const std::size_t backupPlaced = at(events, "replace " + backup);
        const std::size_t replaced = at(events, "replace " + kept);
        // Has to come first: at() gives events.size() for a missing rename, and the checks below
        // use the position as an index.
        ASSERT_LT(replaced, events.size());
        ASSERT_LT(backupPlaced, replaced);
        EXPECT_EQ(events[backupPlaced - 1], "close new");
        // The search starts at the backup's rename, so a folder flush made earlier for another
        // file does not count. The flush has to lie between the two renames: otherwise, after a
        // power cut, the new file could be there without the backup's name.
        EXPECT_LT(at(events, folder, backupPlaced), replaced) << "the backup's name is durable first";
        EXPECT_EQ(events[replaced - 1], "close new");
        // Checks the direct neighbours, not only the order: flush, close and rename must follow
        // one another, so nothing can be written to the file between its flush and its rename.
        EXPECT_EQ(events[replaced - 2], "sync new");
    }
    // One folder flush after the later of the two renames covers both, since both files are in the
    // same folder.
    const std::size_t lastReplace = std::max(at(events, "replace MAIN.DFM"), at(events, "replace MAIN.pas"));
    EXPECT_LT(at(events, folder, lastReplace), events.size()) << "the last renames are made durable too";
}

TEST_P(SystemCallOrder, ABackupIsMadeByTheFileSystemsCopyAndByReadingAndWritingWhereItHasNone)
{
    for (const auto failing : {RecordedCalls::Failing::None, RecordedCalls::Failing::Copy}) {
        TempDir dir;
        const std::string text = "object fmMain: TfmMain\n  object Label1: TLabel\n  end\nend\n";
        const std::string form = dir.file("MAIN.dfm");
        writeBytes(form, text);
        writeBytes(dir.file("MAIN.pas"), labelUnit);
        std::vector<std::string> events;
        {
            // EXDEV is what Linux reports when a copy between two handles would cross file
            // systems. It is used only in the round with Failing::Copy; with None the error is
            // ignored.
            const RecordedCalls calls(failing, EXDEV);
            SilentProgress progress;
            // Two replacements: one object in the form and one mention in the unit.
            EXPECT_EQ(SwapFiles({form}, {"TLabel"}, {"TStaticText"}, true, progress), 2);
            events = calls.events();
        }
        SCOPED_TRACE(::testing::PrintToString(events));
        EXPECT_EQ(readBytes(dir.file("MAIN.dbk")), text);
        EXPECT_EQ(readBytes(dir.file("MAIN.pbk")), labelUnit);
        for (const std::string backup : {"MAIN.dbk", "MAIN.pbk"}) {
            // The backup's content between its creation and its name: the system's copy, or bytes written.
            const std::size_t placed = at(events, "replace " + backup);
            ASSERT_LT(placed, events.size()) << backup;
            // Walks back from the backup's rename to the nearest creation. With "create new",
            // "copy new", "sync new", "close new", "replace MAIN.dbk", placed is 4 and created
            // becomes 0, so between holds the three events from 1 to 3. Events of files made
            // earlier stay out.
            std::size_t created = placed;
            while (created > 0 && events[created] != "create new")
                --created;
            const std::vector<std::string> between(events.begin() + static_cast<std::ptrdiff_t>(created) + 1,
                                                   events.begin() + static_cast<std::ptrdiff_t>(placed));
            const bool copied = at(between, "copy new") < between.size() || at(between, "clone new") < between.size();
#ifdef _WIN32
            // Windows copies files by name (CopyFileW), not between open handles: the backup's bytes are written.
            constexpr bool systemCopies = false;
#else
            constexpr bool systemCopies = true;
#endif
            // Exactly one of the two ways is expected. Where the system copies, the None round
            // must show a copy and no write, and the Copy round a write and no copy. On Windows
            // both rounds show writes only.
            EXPECT_EQ(copied, systemCopies && failing == RecordedCalls::Failing::None) << backup;
            EXPECT_EQ(at(between, "write new") < between.size(),
                      !systemCopies || failing == RecordedCalls::Failing::Copy)
                << backup;
        }
    }
}

// Runs each test of the suite twice, and the generator names the runs "Named" for false and
// "Unnamed" for true.
INSTANTIATE_TEST_SUITE_P(NewFiles, SystemCallOrder, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Unnamed" : "Named"; });

TEST(SystemCallFailure, AWriteFlushOrCloseThatFailsLeavesTheOldFileAndNamesTheFileAndTheReason)
{
    struct Case {
        const char* what;
        RecordedCalls::Failing failing;
        SystemError error;
    };
    // The error can come at three points: at the write, at the flush, or only at the close, as
    // quotas and network file systems may do. Ignoring the result of any one of them would let a
    // damaged file take the name.
    const Case cases[] = {
        {"full disk at a write", RecordedCalls::Failing::Write, ENOSPC},
        {"an error the flush reports", RecordedCalls::Failing::Sync, EIO},
#ifdef EDQUOT
        {"a quota reported only at close", RecordedCalls::Failing::Close, EDQUOT},
#endif
        {"a network file system's error at close", RecordedCalls::Failing::Close, EIO},
    };
    for (const bool unnamed : {true, false}) {
        setUnnamedFilesAllowed(unnamed);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed new file" : ", named new file"));
            TempDir dir;
            const auto path = dir.file("Main.pas");
            writeBytes(path, "old content");
            // Declared outside the recorder's block, so the error is examined after the system's
            // own calls are back in place.
            std::optional<Error> failure;
            {
                const RecordedCalls calls(c.failing, c.error);
                try {
                    replaceFile(path, "new content");
                } catch (const Error& e) {
                    failure = e;
                }
            }
            ASSERT_TRUE(failure);
            EXPECT_STREQ(failure->what(), "Stream write error") << "the window's text stays";
            EXPECT_EQ(failure->path(), path);
            // The expected reason is asked of the system, because its wording depends on the
            // platform.
            const std::string reason = files::platformSystemCalls().describe(c.error);
            EXPECT_EQ(failure->reason(), reason);
            // The message has no path of its own here, so the path is put in front and the reason
            // added in parentheses.
            EXPECT_EQ(messageWithPathAndReason(*failure), path + ": Stream write error (" + reason + ")");
            EXPECT_EQ(readBytes(path), "old content");
            // The one entry is the old file. A temporary that was named from the start has to be
            // removed after the failure.
            EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary is left behind";
        }
    }
    setUnnamedFilesAllowed(true);
}

#ifdef __linux__
TEST(SystemCallFailure, AFullDiskIsToldInTheSystemsWords)
{
    // The text is fixed here and not asked of describe(), so the test also covers describe()
    // itself. Those are Linux's words, hence the condition around the test. No file of this name
    // exists before, so replaceFile is tried as the creation of a file.
    const RecordedCalls calls(RecordedCalls::Failing::Write, ENOSPC);
    TempDir dir;
    const auto path = dir.file("MAIN.dbk");
    try {
        replaceFile(path, "x");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(messageWithPathAndReason(e), path + ": Stream write error (No space left on device)");
    }
}
#endif

// The files a run told as written, in the order told, and the forms of the pairs it told as swapped.
class WrittenKept : public SwapObserver {
public:
    void fileSwapped(const SwapFileResult& result) override { swapped.push_back(result.formPath); }
    void fileWritten(const std::string& path) override { written.push_back(path); }
    std::vector<std::string> written;
    std::vector<std::string> swapped;
};

std::size_t temporariesIn(const TempDir& dir)
{
    std::size_t found = 0;
    // rfind with position 0 can match only at the start of the name, so this counts names that
    // begin with ".quillbox-".
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        found += entry.path().filename().string().rfind(".quillbox-", 0) == 0 ? 1u : 0u;
    return found;
}

TEST(BackupLinks, ABackupIsTheOldFileUnderASecondNameWhereItHasNoOtherAndACopyOtherwise)
{
    struct Case {
        const char* what;
        RecordedCalls::Failing failing;
        bool otherName;  // the form has a hard link of the user's elsewhere
        unsigned jobs;
        bool linked;
    };
    const Case cases[] = {
        {"one pair after another", RecordedCalls::Failing::None, false, 1, true},
        {"pairs at once", RecordedCalls::Failing::None, false, 3, true},
        {"links refused", RecordedCalls::Failing::Link, false, 3, false},
        {"the form has another name", RecordedCalls::Failing::None, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::vector<std::string> forms;
        for (const char* name : {"MAIN", "NEXT"})
            forms.push_back(writeFormPair(dir.file(name), labelFormText, labelUnit));
        const std::string oldForm = readBytes(forms[0]);
        if (c.otherName)
            std::filesystem::create_hard_link(forms[0], dir.file("elsewhere.dfm"));
        // Taken before the run, while the path still leads to the old file. Afterwards the same
        // path names the new one.
        const auto before = fileStamp(forms[0]);
        ASSERT_TRUE(before);
        std::vector<std::string> events;
        {
            // EPERM is what a file system without hard links reports on Linux. It takes effect
            // only in the case with Failing::Link.
            const RecordedCalls calls(c.failing, EPERM);
            SilentProgress progress;
            SwapOptions options;
            options.makeBackups = true;
            options.jobs = c.jobs;
            EXPECT_EQ(SwapFiles(forms, {"TLabel"}, {"TStaticText"}, progress, options), 4);
            events = calls.events();
        }
        SCOPED_TRACE(::testing::PrintToString(events));
        const auto backup = fileStamp(dir.file("MAIN.DBK"));
        ASSERT_TRUE(backup);
        EXPECT_EQ(readBytes(dir.file("MAIN.DBK")), oldForm);
        EXPECT_EQ(readBytes(dir.file("MAIN.pbk")), labelUnit);
#ifndef _WIN32
        // Where linked is true, the backup must be the very file the form's name led to before the
        // run. Where it is false it must be a different file with the same bytes.
        EXPECT_EQ(backup->sameFile(*before), c.linked);
        if (c.linked) {
            EXPECT_EQ(backup->modifiedNs, before->modifiedNs) << "the old file's own time";
        }
#endif
        // A linked old file has two names for a moment, MAIN.DFM and MAIN.DBK; when the new file
        // takes MAIN.DFM, one is left. A copied backup has one name from the start.
        EXPECT_EQ(backup->links, 1u) << "the backup is the old file's only name";
        EXPECT_NE(readBytes(forms[0]), oldForm);
        if (c.otherName) {
            EXPECT_EQ(readBytes(dir.file("elsewhere.dfm")), oldForm) << "the user's other name keeps the old file";
            // The user's file had two names before the run and loses the form's name to the new
            // file, leaving 1. If the backup had been linked to it, the count would be 2, and an
            // edit through one name would alter the backup too.
            EXPECT_EQ(fileStamp(dir.file("elsewhere.dfm"))->links, 1u);
        }
        EXPECT_EQ(temporariesIn(dir), 0u);
    }
}

TEST(ReplaceBatches, TheNewFilesAreWrittenBesideFlushedTogetherAndOnlyThenPutInPlace)
{
    TempDir dir;
    const std::vector<std::string> paths = {dir.file("A.pas"), dir.file("B.pas"), dir.file("C.pas")};
    for (const auto& path : paths)
        writeBytes(path, "old " + path);
    std::vector<std::string> events;
    std::vector<std::string> placed;
    {
        const RecordedCalls calls;
        // While the batch is alive, replaceFile prepares the new content but leaves the old file
        // in place until place() is called.
        ReplaceBatch batch;
        for (const auto& path : paths) {
            batch.beginGroup();
            replaceFile(path, "new " + path);
            // The path is captured by value because the callback runs in place(), after the loop
            // variable is gone. The list is captured by reference and is declared outside the
            // block, so it outlives the batch.
            whenPlaced([&placed, path] { placed.push_back(path); });
        }
        EXPECT_EQ(batch.files(), 3u);
        for (const auto& path : paths)
            EXPECT_EQ(readBytes(path), "old " + path) << "nothing is in place before the batch is";
#ifndef _WIN32
        EXPECT_EQ(temporariesIn(dir), 0u) << "the new files have no name yet";
#endif
        const ReplaceBatch::Placed outcome = batch.place();
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(outcome.groups, 3u);
        events = calls.events();
    }
    SCOPED_TRACE(::testing::PrintToString(events));
    // The callbacks must run once per file and in the order in which the files were added.
    EXPECT_EQ(placed, paths);
    for (const auto& path : paths)
        EXPECT_EQ(readBytes(path), "new " + path);
    const std::size_t firstReplace = at(events, "replace A.pas");
    ASSERT_LT(firstReplace, events.size());
#ifdef __linux__
    // On Linux one flush of the file system stands in for a flush of each of the three files, and
    // it must come before the first rename. Elsewhere each new file is flushed on its own.
    EXPECT_EQ(std::count(events.begin(), events.end(), "sync file system"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "sync new"), 0);
    EXPECT_LT(at(events, "sync file system"), firstReplace);
#else
    EXPECT_EQ(std::count(events.begin(), events.end(), "sync new"), 3);
    EXPECT_LT(at(events, "sync new", 0), firstReplace);
#endif
    EXPECT_EQ(temporariesIn(dir), 0u);
}

TEST(ReplaceBatches, AFlushThatFailsPutsNothingInPlaceAndLeavesNoNewFile)
{
    for (const auto failing : {RecordedCalls::Failing::FileSystemSync, RecordedCalls::Failing::AllSyncs}) {
        // With FileSystemSync the flush of single files still works, and the batch is expected to
        // go through with both groups. Only when that fails too must nothing be put in place.
        const bool fails = failing == RecordedCalls::Failing::AllSyncs;
        SCOPED_TRACE(fails ? "every flush fails" : "the file system's flush fails");
        TempDir dir;
        const std::vector<std::string> paths = {dir.file("A.pas"), dir.file("B.pas")};
        for (const auto& path : paths)
            writeBytes(path, "old");
        // place() reports a failure in its result instead of throwing it. The result is declared
        // out here so that it outlives the batch and the recorder.
        ReplaceBatch::Placed outcome;
        {
            const RecordedCalls calls(failing, EIO);
            ReplaceBatch batch;
            for (const auto& path : paths) {
                batch.beginGroup();
                replaceFile(path, "new");
            }
            outcome = batch.place();
        }
        EXPECT_EQ(outcome.groups, fails ? 0u : 2u);
        EXPECT_EQ(bool(outcome.failure), fails);
        if (fails) {
            // The failure is kept as an exception pointer; throwing it again is the way to get at
            // its message.
            EXPECT_EQ(messageOf([&] { std::rethrow_exception(outcome.failure); }), "Stream write error");
        }
        for (const auto& path : paths)
            EXPECT_EQ(readBytes(path), fails ? "old" : "new");
        EXPECT_EQ(temporariesIn(dir), 0u);
    }
}

TEST(ReplaceBatches, AFileChangedMeanwhileStopsTheBatchThereWithTheFilesBeforeItInPlace)
{
    TempDir dir;
    const std::vector<std::string> paths = {dir.file("A.pas"), dir.file("B.pas"), dir.file("C.pas")};
    for (const auto& path : paths)
        writeBytes(path, "old");
    ReplaceOnlyUnchanged unchanged;
    // The stamp of each file as it is now is what the file must still match when its replacement
    // is put in place.
    for (const auto& path : paths)
        unchanged.expect(path, *fileStamp(path));
    ReplaceBatch batch;
    for (const auto& path : paths) {
        batch.beginGroup();
        replaceFile(path, "new");
    }
    // Happens after B's new content is prepared and before place(), so a check made in replaceFile
    // alone would miss it.
    writeBytes(paths[1], "another program's");
    const ReplaceBatch::Placed outcome = batch.place();
    // A is in place when B is found changed. The batch stops there, so groups is 1 and C keeps its
    // old content although nothing touched it.
    EXPECT_EQ(outcome.groups, 1u);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(messageOf([&] { std::rethrow_exception(outcome.failure); }),
              "File " + paths[1] + " was changed during the swap");
    EXPECT_EQ(readBytes(paths[0]), "new");
    EXPECT_EQ(readBytes(paths[1]), "another program's");
    EXPECT_EQ(readBytes(paths[2]), "old");
    EXPECT_EQ(temporariesIn(dir), 0u);
}

TEST(ReplaceBatches, AFullDiskInTheMiddleOfARunLeavesEveryPairWholeOldOrNewAndNamesWhatWasWritten)
{
    // Writes failing after some new files, or the flushes of the first batch failing once its pairs are swapped.
    struct Failure {
        RecordedCalls::Failing failing;
        SystemError error;
        std::size_t unharmed;
    };
    // Twelve pairs need 24 new files without backups, so 0, 5 and 13 make the disk fill at the
    // first new file, early in the run and past its middle. The last case lets the writes succeed
    // and fails the flushes.
    const Failure failures[] = {{RecordedCalls::Failing::Write, ENOSPC, 0},
                                {RecordedCalls::Failing::Write, ENOSPC, 5},
                                {RecordedCalls::Failing::Write, ENOSPC, 13},
                                {RecordedCalls::Failing::AllSyncs, EIO, 0}};
    for (const bool backups : {false, true}) {
        for (const auto& failure : failures) {
            const std::size_t unharmed = failure.unharmed;
            SCOPED_TRACE(std::string(backups ? "backups, " : "")
                         + (failure.failing == RecordedCalls::Failing::AllSyncs
                                ? std::string("every flush fails")
                                : "writes fail after new file " + std::to_string(unharmed)));
            TempDir dir;
            std::vector<std::string> forms;
            for (int k = 0; k < 12; ++k)
                forms.push_back(writeFormPair(dir.file("F" + std::to_string(k)), labelFormText, labelUnit));
            const std::string oldForm = readBytes(forms[0]);
            WrittenKept observer;
            std::string message;
            {
                // A linked backup writes nothing: the copies are what fill the disk here.
                setBackupLinksAllowed(false);
                const RecordedCalls calls(failure.failing, failure.error, unharmed);
                SilentProgress progress;
                SwapOptions options;
                options.makeBackups = backups;
                options.jobs = 3;
                options.observer = &observer;
                message = messageOf([&] { SwapFiles(forms, {"TLabel"}, {"TStaticText"}, progress, options); });
                setBackupLinksAllowed(true);
            }
            EXPECT_EQ(message, "Stream write error");
            // With three jobs it varies from run to run which pairs get done, so the test compares
            // the files with what the observer was told and expects no fixed set.
            std::set<std::string> told(observer.written.begin(), observer.written.end());
            const std::set<std::string> swapped(observer.swapped.begin(), observer.swapped.end());
            for (const auto& form : forms) {
                // The form's extension is three letters long, so F0.DFM becomes F0.pas.
                const std::string unit = form.substr(0, form.size() - 3) + "pas";
                const bool formNew = readBytes(form) != oldForm;
                const bool unitNew = readBytes(unit) != labelUnit;
                // Checked in both directions: a file told as written must be new, and a new file
                // must have been told. Otherwise a user could not tell from the report which files
                // to look at.
                EXPECT_EQ(formNew, told.count(form) == 1) << form;
                EXPECT_EQ(unitNew, told.count(unit) == 1) << unit;
                // The form is put in place before its unit, so a stop between the two can leave a
                // new form beside an old unit. A new unit beside an old form would mean that the
                // order was not kept.
                if (unitNew) {
                    EXPECT_TRUE(formNew) << "the form goes first";
                }
                if (formNew) {
                    EXPECT_NE(readBytes(form).find("TStaticText"), std::string::npos);
                }
                // A pair told as swapped (its counts and warnings go to the window) is one whose files are new.
                if (swapped.count(form) == 1) {
                    EXPECT_TRUE(formNew && unitNew) << form << " told as swapped";
                }
            }
            EXPECT_EQ(temporariesIn(dir), 0u);
        }
    }
}

// A whole run reads each form and unit once: its check loads them and the run swaps what the check loaded, one
// job or several, as the command line and the window run it.
TEST(ReadingOnce, AWholeRunOpensEachFormAndUnitForReadingOnce)
{
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        std::vector<std::string> forms;
        for (const char* name : {"A", "B", "C", "D", "E"})
            forms.push_back(writeFormPair(dir.file(name), labelFormText, labelUnit));
        // Filled before the recorder goes, so the reads that the checks below make themselves are
        // not counted.
        std::map<std::string, std::size_t> opens;
        {
            const RecordedCalls calls;
            SwapOptions options = wholeRunOptions();
            options.jobs = jobs;
            SilentProgress progress;
            EXPECT_EQ(SwapFiles(forms, {"TLabel"}, {"TStaticText"}, progress, options), 10);
            opens = calls.readOpens();
        }
        SCOPED_TRACE(::testing::PrintToString(opens));
        for (const char* name : {"A", "B", "C", "D", "E"}) {
            // A file that was not opened at all would give 0 here, because the map creates the
            // missing entry. The test therefore fails on no opening as well as on a second one.
            EXPECT_EQ(opens[std::string(name) + ".DFM"], 1u);
            EXPECT_EQ(opens[std::string(name) + ".pas"], 1u);
            EXPECT_NE(formTextOf(dir.file(std::string(name) + ".DFM")).find("TStaticText"), std::string::npos);
            EXPECT_EQ(readBytes(dir.file(std::string(name) + ".pas")), "unit Main;\r\n  Label1: TStaticText;\r\n");
        }
    }
}

// A whole run opens each form and unit for writing once in its check and once in the run, to see that it may be
// replaced: the run does not rely on what the check saw (a file's status may be told from a cache, on a network
// file system), but its replacement relies on what the run saw just before, while the file's status is untouched.
// Windows tells no time of the last change of status, so an untouched file cannot be told from one changed and
// put back: the file is opened again when it is replaced.
TEST(ReadingOnce, AWholeRunOpensEachFormAndUnitForWritingOnceInItsCheckAndOnceInTheRun)
{
#ifdef _WIN32
    constexpr std::size_t opensEach = 3;
#else
    constexpr std::size_t opensEach = 2;
#endif
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        std::vector<std::string> forms;
        for (const char* name : {"A", "B", "C"})
            forms.push_back(writeFormPair(dir.file(name), labelFormText, labelUnit));
        std::map<std::string, std::size_t> opens;
        {
            const RecordedCalls calls;
            SwapOptions options = wholeRunOptions();
            options.jobs = jobs;
            SilentProgress progress;
            EXPECT_EQ(SwapFiles(forms, {"TLabel"}, {"TStaticText"}, progress, options), 6);
            opens = calls.writeOpens();
        }
        SCOPED_TRACE(::testing::PrintToString(opens));
        for (const char* name : {"A", "B", "C"}) {
            // Each opening in the check, in the run and, on Windows, at the replacement counts
            // once, so any further probe added to a run shows up here.
            EXPECT_EQ(opens[std::string(name) + ".DFM"], opensEach);
            EXPECT_EQ(opens[std::string(name) + ".pas"], opensEach);
            EXPECT_EQ(readBytes(dir.file(std::string(name) + ".pas")), "unit Main;\r\n  Label1: TStaticText;\r\n");
        }
    }
}

// A form or unit that another program writes while it is read is not swapped from what was read of it: the run
// fails before anything is written, and the file is as the other program left it.
TEST(ReadingOnce, AFileThatGrowsWhileItIsReadFailsTheRunWithNothingWritten)
{
    QUILLBOX_SKIP_ON_WINDOWS("a file open for reading there is shared for reading only: no other program writes it");
    for (const char* grown : {"A.DFM", "A.pas"}) {
        for (const unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE(std::string(grown) + ", jobs " + std::to_string(jobs));
            TempDir dir;
            std::vector<std::string> forms;
            for (const char* name : {"A", "B"})
                forms.push_back(writeFormPair(dir.file(name), labelFormText, labelUnit));
            const std::string path = dir.file(grown);
            // Built before the run from the file as it stands, which is what appending the bytes
            // will leave on disk.
            const std::string theirs = readBytes(path) + "  { theirs }\r\n";
            const auto before = filesIn(dir.path().string());
            std::string message;
            {
                RecordedCalls calls;
                // The change is made only when this exact path is opened and read. If the run did
                // not read it, the file would lack the added line and the comparison below would
                // fail.
                calls.growWhenRead(path, "  { theirs }\r\n");
                SwapOptions options = wholeRunOptions();
                options.jobs = jobs;
                SilentProgress progress;
                message = messageOf([&] { SwapFiles(forms, {"TLabel"}, {"TStaticText"}, progress, options); });
            }
            EXPECT_EQ(message, "File " + path + " was changed during the swap");
            EXPECT_EQ(readBytes(path), theirs);
            auto expected = before;
            expected[grown] = theirs;
            // The whole folder is compared, so pair B must be untouched too, although nobody
            // changed it, and no backup or temporary may be left.
            EXPECT_EQ(filesIn(dir.path().string()), expected);
        }
    }
}

// Another program's save that puts a new file over the name of a form or unit while it is read (written beside,
// renamed over it) leaves the file that is read as it was: only the name shows the change. The pair is refused
// before any of its files is written, whether the run reads it (one pair after another, or pairs at once) or its
// check does (then nothing of the run is written), and the file is as the other program saved it.
TEST(ReadingOnce, AFileSavedOverItsNameWhileItIsReadRefusesItsPairWithNothingOfItWritten)
{
    QUILLBOX_SKIP_ON_WINDOWS("a file open for reading there cannot be renamed over");
    struct Run {
        const char* name;
        SwapOptions options;
    };
    SwapOptions atOnce;
    atOnce.jobs = 3;
    SwapOptions checkedOneJob = wholeRunOptions();
    checkedOneJob.jobs = 1;
    SwapOptions checkedThreeJobs = wholeRunOptions();
    checkedThreeJobs.jobs = 3;
    const Run runs[] = {
        {"one pair after another", SwapOptions{}},
        {"pairs at once", atOnce},
        {"checked first, one job", checkedOneJob},
        {"checked first, three jobs", checkedThreeJobs},
    };
    for (const char* saved : {"A.DFM", "A.pas"}) {
        for (const Run& run : runs) {
            SCOPED_TRACE(std::string(saved) + ", " + run.name);
            TempDir dir;
            std::vector<std::string> forms;
            for (const char* name : {"A", "B"})
                forms.push_back(writeFormPair(dir.file(name), labelFormText, labelUnit));
            const std::string path = dir.file(saved);
            // For the form, the saved content is its plain text, which differs from the bytes the
            // pair was written with; for the unit it is the old text and one line more. The
            // assertion below makes sure that the save really changes something.
            const std::string theirs = std::string(saved) == "A.pas" ? std::string(labelUnit) + "// theirs\r\n"
                                                                    : std::string(labelFormText);
            ASSERT_NE(readBytes(path), theirs);
            const auto before = filesIn(dir.path().string());
            std::string message;
            {
                RecordedCalls calls;
                calls.saveOverWhenRead(path, theirs);
                SilentProgress progress;
                message = messageOf([&] { SwapFiles(forms, {"TLabel"}, {"TStaticText"}, progress, run.options); });
            }
            EXPECT_EQ(message, "File " + path + " was changed during the swap");
            auto expected = before;
            expected[saved] = theirs;
            auto after = filesIn(dir.path().string());
            // Without a check first, the other pair is swapped on its own.
            if (!run.options.checkFirst) {
                // Sets B's files to their expected content, which takes them out of the comparison
                // whether or not they were swapped. Pair A and any file left behind are still
                // compared.
                for (const char* other : {"B.DFM", "B.pas"})
                    after[other] = expected[other];
            }
            EXPECT_EQ(after, expected);
        }
    }
}

TEST(SystemCallFailure, AFileThatCannotBeOpenedKeepsTheReasonBesideTheMessage)
{
    TempDir dir;
    // The file is not created, so opening it fails with ENOENT.
    const auto path = dir.file("None.pas");
    try {
        readFile(path);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
        EXPECT_EQ(e.reason(), files::platformSystemCalls().describe(ENOENT));
        // The message already holds the path, so only the reason is added. For "Stream write
        // error", which lacks it, the path is put in front as well.
        EXPECT_EQ(messageWithPathAndReason(e), "Cannot open file " + path + " (" + e.reason() + ")");
    }
}

} // namespace
} // namespace quillbox
