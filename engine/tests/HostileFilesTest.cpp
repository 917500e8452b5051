// Paths that are not what they seem: links, devices and FIFOs where a form, unit or backup should be, the same
// file under two names, files changed by another program during the run, attributes that a replacement must
// keep, and names at the length limit. Each case was seen to damage files before; each must leave every file
// of the user as it was, or as the run meant to write it.

#include "ChildProcess.h"
#include "DurabilityLog.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "form/Conversions.h"
#include "swap/FormFileIo.h"
#include "swap/SwapFiles.h"
#include "TestSupport.h"
#include "units/UnitPath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

// Builds small temporary directories holding forms, units and backups in unusual states, runs the
// swap or a single file replacement on them, and compares contents, error messages and counts with
// what must be there afterwards. Runs that may block, be killed or run out of memory happen in
// child processes, whose output or exit status comes back to the test. Other tests act in the
// middle of a replacement through one process-wide step hook. A hook set in the test process has
// to be removed again before the next test, while one set in a child ends with that child. The
// globals that steer a hook must be filled before it is installed.
constexpr std::string_view form = labelFormText;
constexpr std::string_view unit = labelUnit;

// Keeps the skip reports in the order they arrive, as "skipped path = path already handled", so
// that a test can compare the whole list at once.
class SkipRecorder : public SilentProgress {
public:
    std::vector<std::string> skipped;
    void ShowSkipped(const std::string& formPath, const std::string& sameAs) override
    {
        skipped.push_back(formPath + " = " + sameAs);
    }
};

// Returns the count from SwapFiles, in which backups have no share: a form with its unit gives 2
// with backups on. The recorder is dropped here, so a test that wants the skip reports must call
// SwapFiles itself.
std::int64_t swapAll(const std::vector<std::string>& forms, bool backups, const Lines& src = {"TLabel"},
            const Lines& dst = {"TLabelX"})
{
    SkipRecorder progress;
    return SwapFiles(forms, src, dst, backups, progress);
}

std::string swapMessage(const std::vector<std::string>& forms, bool backups)
{
    return messageOf([&] { swapAll(forms, backups); });
}

using Snapshot = std::map<std::string, std::string>;

// Names and contents of the regular files in dir; a link shows as "-> target", anything else as its kind.
Snapshot snapshot(const fs::path& dir)
{
    // Not recursive: a subdirectory appears as "(special)". FIFOs and devices are never opened, so
    // taking a snapshot cannot block on them.
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        // The link test must come first, because is_regular_file follows links: a link to a
        // regular file would otherwise be recorded with its target's bytes, and a link replaced by
        // a copy would go unnoticed.
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = readBytes(entry.path().string());
        else
            files[name] = "(special)";
    }
    return files;
}

// The swap run in a child that dies after a few seconds, so that a run that blocks on a FIFO fails the test
// instead of hanging it.
std::string swapMessageInChild(const std::vector<std::string>& forms, bool backups)
{
    // The alarm is set inside the child, so it is the child that SIGALRM ends, and the test
    // process keeps running. An error raised by the swap is not a crash: its message travels back
    // as the child's output.
    const auto outcome = runInChild([&] {
        ::alarm(10);
        return swapMessage(forms, backups);
    });
    // The replacement text matches no message a test expects, so a child that hung or died shows
    // up as a plain mismatch.
    return outcome.exitStatus == 0 ? outcome.output : "(hung or crashed)";
}

// A character device to link to: for root one made in dir (the null device), so that a fault under test can never
// replace the system's own; others cannot replace /dev/null, and use it.
std::string deviceIn(const TempDir& dir)
{
    // Making a device node needs root's rights, so other users take the system's device.
    if (::geteuid() != 0)
        return "/dev/null";
    const auto path = dir.file("null");
    // The node is made on the first call and reused by later calls with the same directory. A
    // failure aborts, because the ASSERT macros cannot be used in a function that returns a value.
    if (!fs::exists(path) && ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        std::abort();
    return path;
}

} // namespace

TEST(HostileFiles, FormUnitOrBackupThatIsNoRegularFileIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        const char* name;  // the entry that is not a regular file
        bool fifo;         // a FIFO made there; otherwise a link to /dev/null
        bool backups;
    };
    const Case cases[] = {
        {"form linked to a device", "MAIN.DFM", false, false},
        {"unit linked to a device", "MAIN.pas", false, false},
        {"unit that is a FIFO", "MAIN.pas", true, false},
        {"form that is a FIFO", "MAIN.DFM", true, false},
        {"form backup that is a FIFO", "MAIN.DBK", true, true},
        {"unit backup that is a FIFO", "MAIN.pbk", true, true},
    };
    // The device lives outside the directory under test, so it does not appear in the snapshots,
    // and all cases can share it.
    TempDir devices;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto formPath = writeFormPair(dir.file("MAIN"), form, unit);
        const auto special = dir.file(c.name);
        // mkfifo and create_symlink both fail on a name that exists, so the regular form or unit
        // has to go first. For the backup cases nothing is there yet, and remove then does
        // nothing.
        fs::remove(special);
        const std::string device = deviceIn(devices);
        if (c.fifo)
            ASSERT_EQ(::mkfifo(special.c_str(), 0666), 0);
        else
            fs::create_symlink(device, special);
        // Taken after the special entry is in place, so equality later proves both that the entry
        // itself survived and that its partner was not written. With a FIFO as the unit, for
        // example, the form must still hold its old bytes.
        const Snapshot before = snapshot(dir.path());
        EXPECT_EQ(swapMessageInChild({formPath}, c.backups), "Cannot open file " + special);
        EXPECT_EQ(snapshot(dir.path()), before);
        // Follows up the link cases: a run that resolved the link and renamed a new file over the
        // target would leave the directory unchanged but turn the device into a regular file.
        EXPECT_TRUE(fs::is_character_file(device));
    }
}

// Reading this device never reaches an end, so a loader that reads until the end of the file would
// not return. The refusal has to come from the kind of the file, not from its contents.
TEST(HostileFiles, FormThatIsALinkToAnEndlessDeviceIsRefused)
{
    TempDir dir;
    fs::create_symlink("/dev/zero", dir.path() / "ZERO.DFM");
    writeBytes(dir.file("ZERO.pas"), unit);
    EXPECT_EQ(swapMessageInChild({dir.file("ZERO.DFM")}, false), "Cannot open file " + dir.file("ZERO.DFM"));
    // Filled beforehand to show that a failed load leaves the caller's lines alone instead of
    // clearing them.
    Lines lines{"kept"};
    EXPECT_EQ(messageOf([&] { LoadFormText(dir.file("ZERO.DFM"), lines); }), "Cannot open file " + dir.file("ZERO.DFM"));
    EXPECT_EQ(lines, Lines{"kept"});
}

TEST(HostileFiles, BackupReplacesALinkStandingInItsPlaceInsteadOfWritingThroughIt)
{
    TempDir dir;
    TempDir elsewhere;
    const auto formPath = writeFormPair(dir.file("MAIN"), form, unit);
    const auto formBefore = readBytes(formPath);
    writeBytes(elsewhere.file("victim.dfm"), "precious");
    writeBytes(elsewhere.file("victim.pas"), "precious too");
    // Both links point to existing files with known contents in another directory, so opening a
    // backup name for writing would overwrite those files.
    fs::create_symlink(elsewhere.path() / "victim.dfm", dir.path() / "MAIN.DBK");
    fs::create_symlink(elsewhere.path() / "victim.pas", dir.path() / "MAIN.pbk");
    EXPECT_EQ(swapAll({formPath}, true), 2);
    EXPECT_EQ(readBytes(elsewhere.file("victim.dfm")), "precious");
    EXPECT_EQ(readBytes(elsewhere.file("victim.pas")), "precious too");
    // Unchanged victims are not enough: the backup names must have become files of their own,
    // holding the bytes from before the swap.
    EXPECT_FALSE(fs::is_symlink(dir.path() / "MAIN.DBK"));
    EXPECT_FALSE(fs::is_symlink(dir.path() / "MAIN.pbk"));
    EXPECT_EQ(readBytes(dir.file("MAIN.DBK")), formBefore);
    EXPECT_EQ(readBytes(dir.file("MAIN.pbk")), unit);
}

TEST(HostileFiles, TheSameFormUnderAnotherNameIsSwappedOnceAndItsBackupsKeepTheOriginal)
{
    TempDir dir;
    const auto formPath = writeFormPair(dir.file("MAIN"), form, unit);
    const auto formBefore = readBytes(formPath);
    fs::create_symlink("MAIN.DFM", dir.path() / "LINK.DFM");  // no LINK.pas: it would fail if it were loaded
    // Joining paths does not normalise them, so the "." stays in the string and this name differs
    // from formPath as text while meaning the same file.
    const auto dotted = (dir.path() / "." / "MAIN.DFM").string();
    SkipRecorder progress;
    // TLabel -> TLabelX again turns TLabelX into TLabelXX: a second pass would show.
    EXPECT_EQ(SwapFiles({formPath, dotted, dir.file("LINK.DFM")}, {"TLabel"}, {"TLabelX"}, true, progress), 2);
    // The reports follow the order of the list, and both name the first path given, not the one
    // just before.
    EXPECT_EQ(progress.skipped, (std::vector<std::string>{dotted + " = " + formPath,
                                                           dir.file("LINK.DFM") + " = " + formPath}));
    EXPECT_NE(formTextOf(formPath).find("object Label1: TLabelX\r\n"), std::string::npos);
    EXPECT_EQ(readBytes(dir.file("MAIN.pas")), "unit Main;\r\n  Label1: TLabelX;\r\n");
    // A second pass would also have made a second backup, this time of the already swapped form,
    // and the original would be lost.
    EXPECT_EQ(readBytes(dir.file("MAIN.DBK")), formBefore);
    EXPECT_EQ(readBytes(dir.file("MAIN.pbk")), unit);
}

// The two form names differ in letter case alone, so this needs a directory where case matters;
// elsewhere both writes would go to one file.
TEST(HostileFiles, AUnitSharedByTwoFormsIsSwappedOnceAndItsBackupKeepsTheOriginal)
{
    TempDir dir;
    writeBytes(dir.file("MAIN.DFM"), textToForm(form));
    writeBytes(dir.file("main.dfm"), textToForm(form));
    writeBytes(dir.file("MAIN.PAS"), unit);  // the unit of both, found through letter case
    // The rest of the test means nothing unless the second form really finds the same unit, hence
    // an assertion that stops the test.
    ASSERT_EQ(findUnitFile(dir.file("main.dfm")), dir.file("MAIN.PAS"));
    // Three files: two forms, and the shared unit counted once.
    EXPECT_EQ(swapAll({dir.file("MAIN.DFM"), dir.file("main.dfm")}, true), 3);
    EXPECT_EQ(readBytes(dir.file("MAIN.PAS")), "unit Main;\r\n  Label1: TLabelX;\r\n");
    EXPECT_NE(formTextOf(dir.file("main.dfm")).find("object Label1: TLabelX\r\n"), std::string::npos);
    // The backup's extension follows the case of the unit's own: .PAS gives .PBK, where .pas gives
    // .pbk in the other tests.
    EXPECT_EQ(readBytes(dir.file("MAIN.PBK")), unit);
    // A backup under another spelling is tolerated, but if there is one it must hold the original
    // too, not the unit after its first swap.
    for (const auto name : {"MAIN.pbk", "main.pbk"}) {
        if (fs::exists(dir.file(name))) {
            EXPECT_EQ(readBytes(dir.file(name)), unit) << name;
        }
    }
}

namespace {

// What the hook does to a file of the run, just before the run replaces its first file.
struct Meddling {
    std::string path;
    std::string content;
    bool keepSize = false;  // then the modification time alone tells
    bool done = false;
};
// The hook receives just the step and a path, so its instructions reach it through this variable.
// Assigning a fresh value also clears done and arms the hook again.
Meddling meddling;

// Acts at the first Create step, when the run has already read its files but has not yet replaced
// one. Later Create steps do nothing, so the other program's change happens once.
void meddle(ReplaceStep step, const std::string&)
{
    if (step != ReplaceStep::Create || meddling.done)
        return;
    meddling.done = true;
    writeBytes(meddling.path, meddling.content);
    if (meddling.keepSize) {
        // The second element is the modification time. A fixed time far in the past differs from
        // the original even where the file system's clock is too coarse to tell two quick writes
        // apart.
        const timespec times[2] = {{1000, 0}, {1000, 0}};
        ::utimensat(AT_FDCWD, meddling.path.c_str(), times, 0);
    }
}

} // namespace

TEST(HostileFiles, AFileChangedDuringTheSwapIsLeftAsTheOtherProgramWroteIt)
{
    struct Case {
        const char* what;
        const char* name;
        bool keepSize;
    };
    const Case cases[] = {
        {"unit grows while the form is written", "MAIN.pas", false},
        {"form rewritten with its size kept", "MAIN.DFM", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto formPath = writeFormPair(dir.file("MAIN"), form, unit);
        const auto changed = dir.file(c.name);
        std::string theirs = readBytes(changed);
        // Flipping the lowest bit of the last byte but one changes the content and keeps the
        // length. The other case appends a line that itself contains TLabel, so a swap applied to
        // the changed unit would be visible as well.
        if (c.keepSize)
            theirs[theirs.size() - 2] ^= 1;
        else
            theirs += "  Added: TLabel;\r\n";
        meddling = Meddling{changed, theirs, c.keepSize};
        setReplaceStepHook(meddle);
        const std::string message = swapMessage({formPath}, false);
        // Removed before the checks, so that nothing written later in this process triggers it.
        setReplaceStepHook(nullptr);
        EXPECT_EQ(message, "File " + changed + " was changed during the swap");
        // The error alone is not enough: the other program's bytes must still be there, neither
        // swapped nor put back to the old content.
        EXPECT_EQ(readBytes(changed), theirs);
    }
}

TEST(HostileFiles, BackupsGetThePermissionBitsOfTheFileTheyKeep)
{
    TempDir dir;
    const auto formPath = writeFormPair(dir.file("MAIN"), form, unit);
    fs::permissions(formPath, fs::perms(0600));
    fs::permissions(dir.file("MAIN.pas"), fs::perms(0640));
    // An older backup with wider permissions stands in the way; its bits must not pass to the new
    // one, which would open a 0640 unit to all.
    writeBytes(dir.file("MAIN.pbk"), "an older backup, open to all");
    fs::permissions(dir.file("MAIN.pbk"), fs::perms(0666));
    // A fixed mask makes the result independent of the environment. A file newly made with 0666
    // under 022 gets 0644, which differs from both expected values, so a backup left with default
    // bits fails the test.
    const mode_t oldMask = ::umask(022);
    swapAll({formPath}, true);
    ::umask(oldMask);
    EXPECT_EQ(fs::status(dir.file("MAIN.DBK")).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(dir.file("MAIN.pbk")).permissions(), fs::perms(0640));
}

namespace {

// An access control list in the system's extended attribute layout: owner rw, named user 0 r, group none,
// mask r, others none.
std::string accessControlList()
{
    // The value is a 4-byte version followed by five 8-byte entries, 44 bytes in all. Numbers are
    // written lowest byte first by shifting, whatever the byte order of the machine.
    std::string acl;
    const auto add32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k)
            acl += static_cast<char>((v >> (8 * k)) & 0xFFu);
    };
    // Tag and permissions are two 16-bit fields packed into one 32-bit number, the tag in the low
    // half. The owner entry gives 0x00060001, written as the bytes 01 00 06 00. The kernel wants
    // the entries in ascending order of tag, so keep the calls below in that order.
    const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        add32(static_cast<std::uint32_t>(tag) | (static_cast<std::uint32_t>(perm) << 16));
        add32(id);
    };
    add32(2);                       // version
    entry(0x01, 6, 0xFFFFFFFFu);    // owner
    entry(0x02, 4, 0);              // named user
    entry(0x04, 0, 0xFFFFFFFFu);    // owning group
    entry(0x10, 4, 0xFFFFFFFFu);    // mask
    entry(0x20, 0, 0xFFFFFFFFu);    // others
    return acl;
}

// A missing attribute and one longer than the buffer both read as "(none)".
std::string attribute(const std::string& path, const char* name)
{
    char value[1024];
    const ssize_t got = ::getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(got));
}

} // namespace

TEST(HostileFiles, ReplacedFilesAndBackupsKeepExtendedAttributesAndTheAccessControlList)
{
    TempDir dir;
    const auto formPath = writeFormPair(dir.file("MAIN"), form, unit);
    const std::string acl = accessControlList();
    for (const auto& path : {formPath, dir.file("MAIN.pas")}) {
        // The temporary directory may lie on a file system without such attributes, which says
        // nothing about the swap, so the test is skipped instead of failed.
        if (::setxattr(path.c_str(), "user.quillbox.origin", "hand", 4, 0) != 0)
            GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
        if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "no access control lists here: " << std::strerror(errno);
    }
    // With an access control list, the group bits of the mode show the mask, not the owning
    // group's entry: here they read r although that group has no rights. A chmod changes the mask
    // in turn, so setting mode and list in the wrong order would show up here or in the list.
    const auto groupBits = fs::status(formPath).permissions() & fs::perms::group_all;
    swapAll({formPath}, true);
    for (const auto name : {"MAIN.DFM", "MAIN.pas", "MAIN.DBK", "MAIN.pbk"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(attribute(dir.file(name), "user.quillbox.origin"), "hand");
        EXPECT_EQ(attribute(dir.file(name), "system.posix_acl_access"), acl);
        EXPECT_EQ(fs::status(dir.file(name)).permissions() & fs::perms::group_all, groupBits);
    }
}

TEST(HostileFiles, HardLinkCountIsReported)
{
    TempDir dir;
    const auto formPath = writeFormPair(dir.file("MAIN"), form, unit);
    EXPECT_EQ(fileStamp(formPath)->links, 1u);
    fs::create_hard_link(formPath, dir.path() / "OTHER.DFM");
    EXPECT_EQ(fileStamp(formPath)->links, 2u);
    // A missing file gives an empty result, not an error; the two lines that dereference rely on
    // the file being there.
    EXPECT_FALSE(fileStamp(dir.file("none")));
}

TEST(HostileFiles, NamesOfTheLongestLengthAllowedAreSwappedWithBackups)
{
    TempDir dir;
    // A temporary named by adding something to the target's name would go over the limit here and
    // fail to be created.
    const std::string base = dir.file(std::string(251, 'N'));  // base + ".DFM": 255 bytes, the limit of a name
    const auto formPath = writeFormPair(base, form, unit);
    EXPECT_EQ(swapAll({formPath}, true), 2);
    EXPECT_EQ(readBytes(base + ".pas"), "unit Main;\r\n  Label1: TLabelX;\r\n");
    EXPECT_EQ(readBytes(base + ".pbk"), unit);
    // Form, unit and their two backups, with no temporary left over.
    EXPECT_EQ(entriesIn(dir.path()), 4u);
}

namespace {

// Works on its own copy and adds to the counter without resetting it, so the caller must start
// from zero. The match is on the start of the name: ".quillbox-notes" counts,
// ".a.pas.quillbox-1-2-3" does not.
Snapshot withoutTemporaries(Snapshot files, int& temporaries)
{
    for (auto it = files.begin(); it != files.end();) {
        if (it->first.rfind(".quillbox-", 0) == 0) {
            ++temporaries;
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    return files;
}

// _exit runs no destructors and no exit handlers, so the writer gets no chance to clean up, much
// as if it had been killed. The status 99 shows that the hook's step was really reached.
void dieAtRename(ReplaceStep step, const std::string&)
{
    if (step == ReplaceStep::Rename)
        ::_exit(99);
}

void dieAtWrite(ReplaceStep step, const std::string&)
{
    if (step == ReplaceStep::Write)
        ::_exit(99);
}

} // namespace

TEST(HostileFiles, AKilledWriterLeavesNoNameBehindWhereTheSystemAllowsAndStaleOnesAreRemovedLater)
{
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "new files unnamed where the system allows" : "new files named from the start");
        setUnnamedFilesAllowed(unnamed);
        TempDir dir;
        writeBytes(dir.file("a.pas"), "old");
        // The hook is installed in the child and disappears with it, so the replaceFile call in
        // the test process further down runs undisturbed.
        const auto killedWhileWriting = runInChild([&] {
            setReplaceStepHook(dieAtWrite);
            replaceFile(dir.file("a.pas"), "new");
            return std::string();
        });
        EXPECT_EQ(killedWhileWriting.exitStatus, 99);
        int temporaries = 0;
        EXPECT_EQ(withoutTemporaries(snapshot(dir.path()), temporaries), (Snapshot{{"a.pas", "old"}}));
        // Asking for unnamed files is not enough, as the directory's file system must support them
        // too. Where it does not, one named temporary is expected, as in the second round.
        const bool nameless = unnamed && unnamedFilesWork(dir.path());
        EXPECT_EQ(temporaries, nameless ? 0 : 1) << "a name for the new content before it was complete";

        // Killed at the rename, the writer leaves its complete temporary under a name of ours; the next writer
        // in that directory removes every such name whose writer is gone, and leaves names that are not ours
        // alone.
        const auto killedAtRename = runInChild([&] {
            setReplaceStepHook(dieAtRename);
            replaceFile(dir.file("a.pas"), "new");
            return std::string();
        });
        EXPECT_EQ(killedAtRename.exitStatus, 99);
        writeBytes(dir.file(".quillbox-notes"), "a user's file");
        writeBytes(dir.file(".a.pas.quillbox-1-2-3"), "an older program's file");
        temporaries = 0;
        withoutTemporaries(snapshot(dir.path()), temporaries);
        EXPECT_EQ(temporaries, 2) << "the one of the rename, and the user's (that of the write went with the rename)";
        // This writer lives and targets another file, which shows that the clean-up covers the
        // directory and not just leftovers of the same target.
        replaceFile(dir.file("b.pas"), "b");
        EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"a.pas", "old"},
                                                  {"b.pas", "b"},
                                                  {".quillbox-notes", "a user's file"},
                                                  {".a.pas.quillbox-1-2-3", "an older program's file"}}));
    }
    // The setting is shared by the whole process, so the tests that follow need it back.
    setUnnamedFilesAllowed(true);
}

TEST(HostileFiles, TheTemporaryOfAWriterThatStillRunsIsKept)
{
    TempDir dir;
    writeBytes(dir.file("a.pas"), "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Forked by hand because the writer has to stay alive, stopped just before its rename, while
    // the test process writes in the same directory.
    const pid_t writer = ::fork();
    if (writer == 0) {
        // Static, so that the lambda below can reach it without a capture.
        static int signalFd = -1;
        signalFd = ready[1];
        setReplaceStepHook([](ReplaceStep step, const std::string&) {
            if (step != ReplaceStep::Rename)
                return;
            // The byte tells the test process that the rename is next; pause then holds the writer
            // there until it is killed.
            [[maybe_unused]] const auto w = ::write(signalFd, "r", 1);
            ::pause();
        });
        replaceFile(dir.file("a.pas"), "new");
        ::_exit(0);
    }
    ::close(ready[1]);
    char got = 0;
    // The test process has closed its own write end, so if the writer dies early this read returns
    // 0 and the assertion fails, instead of waiting for ever.
    ASSERT_EQ(::read(ready[0], &got, 1), 1);
    ::close(ready[0]);
    int before = 0;
    withoutTemporaries(snapshot(dir.path()), before);
    replaceFile(dir.file("b.pas"), "b");
    int after = 0;
    withoutTemporaries(snapshot(dir.path()), after);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // Compared after the writer has been killed and reaped, so a failed check leaves no process
    // behind.
    EXPECT_EQ(after, before);
    EXPECT_EQ(readBytes(dir.file("a.pas")), "old");
}

TEST(HostileFiles, EveryFileIsFlushedBeforeItsRenameAndBackupsAndTheirDirectoryBeforeTheFilesTheyKeep)
{
    TempDir dir;
    TempDir other;
    const auto first = writeFormPair(dir.file("MAIN"), form, unit);
    const auto second = writeFormPair(other.file("NEXT"), form, unit);
    const std::string dirName = dir.path().filename().string();
    const std::string otherName = other.path().filename().string();
    std::vector<std::string> events;
    {
        // The log must live around the swap, and its events are copied out before it goes out of
        // scope.
        const DurabilityLog log;
        swapAll({first, second}, true);
        events = log.events();
    }
    SCOPED_TRACE(::testing::PrintToString(events));
    for (const auto name : {"MAIN.DBK", "MAIN.pbk", "MAIN.DFM", "MAIN.pas", "NEXT.DBK", "NEXT.pbk", "NEXT.DFM",
                            "NEXT.pas"}) {
        const auto flushed = indexOf(events, std::string("flush ") + name);
        const auto renamed = indexOf(events, std::string("rename ") + name);
        // indexOf gives the size of the list for an event that is not found. This check therefore
        // proves that the rename happened, and the next one that a flush came before it, since a
        // missing flush would give the larger index.
        EXPECT_LT(renamed, events.size()) << name;
        EXPECT_LT(flushed, renamed) << name;
    }
    for (const auto& [base, directory] : {std::pair{"MAIN", dirName}, std::pair{"NEXT", otherName}}) {
        const auto lastBackup = indexOf(events, "rename " + std::string(base) + ".pbk");
        // The search starts at the rename of the unit's backup, so an earlier flush of the
        // directory does not count. If that rename is event 3 and the flush event 4, the form's
        // rename must come at 5 or later.
        const auto dirFlushed = indexOf(events, "flush dir " + directory, lastBackup);
        EXPECT_LT(dirFlushed, indexOf(events, "rename " + std::string(base) + ".DFM")) << base;
    }
    // Each directory is flushed once more after the last file renamed into it.
    EXPECT_LT(indexOf(events, "flush dir " + dirName, indexOf(events, "rename MAIN.pas")), events.size());
    EXPECT_LT(indexOf(events, "flush dir " + otherName, indexOf(events, "rename NEXT.pas")), events.size());
}

namespace {

std::string blockedTarget;

// Runs when the new content is complete and only the rename is left. A file cannot be renamed onto
// a directory, and the file inside keeps the directory from being removed as empty. Other paths
// pass untouched.
void putDirectoryAtTarget(ReplaceStep step, const std::string& path)
{
    if (step != ReplaceStep::Rename || path != blockedTarget)
        return;
    fs::create_directory(path);
    writeBytes(path + "/inside", "x");
}

} // namespace

TEST(HostileFiles, AFailedRenameLeavesNoTemporaryBehind)
{
    TempDir dir;
    blockedTarget = dir.file("new.pas");
    setReplaceStepHook(putDirectoryAtTarget);
    const std::string message = messageOf([&] { replaceFile(blockedTarget, "content"); });
    setReplaceStepHook(nullptr);
    EXPECT_EQ(message, "Cannot create file " + blockedTarget);
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "only the directory that blocked the rename";
}

namespace {

// A file of that size whose blocks are never written: it takes no room on the disk.
void makeSparse(const std::string& path, std::string_view head, off_t size)
{
    // The head goes in first, as writing sets the length; truncate then extends the file, and the
    // added part reads as zeros. An empty head gives a file of zeros throughout.
    writeBytes(path, head);
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

// The message of LoadFormText in a child that may map 512 MiB more than it holds: far less than the files
// here, far more than their first bytes need.
std::string loadMessageCapped(const std::string& path)
{
    // The cap is 536,870,912 bytes, so even the smallest file here, of 2,147,483,648 bytes, cannot
    // be held in memory. An attempt must end in the expected message, not in a crash.
    const auto outcome = runInCappedChild(std::size_t{512} << 20, [&] {
        Lines lines;
        return messageOf([&] { LoadFormText(path, lines); });
    });
    return outcome.exitStatus == 0 ? outcome.output : "(crashed)";
}

} // namespace

TEST(HostileFiles, FormsAreJudgedByTheirFirstBytesAndTheirSizeBeforeTheyAreRead)
{
    if (!addressSpaceCapped)
        GTEST_SKIP() << "the sanitizer needs an address space that cannot be capped";
    TempDir dir;
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end.
    const std::string header("\xFF\x0A\x00TFORM1\x00\x30\x10\x00\x00\x00\x00TPF0", 20);
    struct Case {
        const char* what;
        std::string head;
        off_t size;
        std::string message;
    };
    // The first case fails on its first bytes. The second has the same header as the third and
    // differs in size alone, so its refusal comes from the size. The third passes both checks and
    // fails when memory for it is requested, which must be reported as such and not as a bad
    // format.
    const Case cases[] = {
        {"3 GB of zeros", "", off_t{3} << 30, "Invalid stream format"},
        {"a form header followed by 5 GB", header, off_t{5} << 30, "Invalid stream format"},
        {"a form of 2 GB, more than the memory there is", header, off_t{2} << 30,
         "Out of memory while expanding memory stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir.file("BIG.DFM");
        makeSparse(path, c.head, c.size);
        EXPECT_EQ(loadMessageCapped(path), c.message);
        fs::remove(path);
    }
}
