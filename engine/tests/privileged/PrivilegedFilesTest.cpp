// The cases of hostile files that only root can set up, run as the user that started the tests: device nodes
// where a form, unit, backup or output should be, read-only files that root could write, append-only units,
// files owned by another user. Each test skips, saying why, when it is not run by root.

#include "ChildProcess.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "swap/SwapFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view form = labelFormText;
constexpr std::string_view unit = labelUnit;

std::string swapMessage(const std::string& formPath, bool backups)
{
    SilentProgress progress;
    return messageOf([&] { SwapFiles({formPath}, {"TLabel"}, {"TLabelX"}, backups, progress); });
}

std::map<std::string, std::string> contents(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? readBytes(entry.path().string()) : std::string("(not a regular file)");
    return files;
}

class AsRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: device nodes, other owners and append-only files cannot be made otherwise";
    }
    TempDir dir;
    std::string formPath = writeFormPair(dir.file("MAIN"), form, unit);
};

void makeNullDevice(const std::string& path)
{
    fs::remove(path);
    ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
}

} // namespace

TEST_F(AsRoot, DeviceNodeAsFormUnitOrBackupIsRefusedAndStaysADevice)
{
    for (const auto name : {"MAIN.DFM", "MAIN.pas", "MAIN.DBK", "MAIN.pbk"}) {
        SCOPED_TRACE(name);
        TempDir here;
        const auto path = writeFormPair(here.file("MAIN"), form, unit);
        makeNullDevice(here.file(name));
        const auto before = contents(here.path());
        EXPECT_EQ(swapMessage(path, true), "Cannot open file " + here.file(name));
        EXPECT_EQ(contents(here.path()), before);
        EXPECT_TRUE(fs::is_character_file(here.file(name)));
    }
}

TEST_F(AsRoot, DeviceNodeAsOutputIsWrittenIntoAndReplaceFileRefusesIt)
{
    const auto device = dir.file("null");
    makeNullDevice(device);
    writeOutputFile(device, "into the device");
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(messageOf([&] { replaceFile(device, "x"); }), "Cannot open file " + device);
    EXPECT_TRUE(fs::is_character_file(device));
}

TEST_F(AsRoot, FilesWithoutAnyWriteBitAreRefusedWithTheirMessages)
{
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"MAIN.DFM", "Cannot open file "},
        {"MAIN.pas", "Cannot create file "},
        {"MAIN.DBK", "Cannot create file "},
        {"MAIN.pbk", "Cannot create file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        const auto path = writeFormPair(here.file("MAIN"), form, unit);
        if (!fs::exists(here.file(c.name)))
            writeBytes(here.file(c.name), "an older backup");
        fs::permissions(here.file(c.name), fs::perms(0444));
        const auto before = contents(here.path());
        EXPECT_EQ(swapMessage(path, true), c.message + here.file(c.name));
        EXPECT_EQ(contents(here.path()), before);
    }
}

TEST_F(AsRoot, AnAppendOnlyUnitFailsBeforeItsFormIsReplaced)
{
    const auto unitPath = dir.file("MAIN.pas");
    const int fd = ::open(unitPath.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                     && (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!set) {
        ::close(fd);
        GTEST_SKIP() << "this file system has no append-only flag";
    }
    const auto before = contents(dir.path());
    const std::string message = swapMessage(formPath, true);
    flags &= ~FS_APPEND_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(message, "Cannot create file " + unitPath);
    EXPECT_EQ(contents(dir.path()), before);
}

TEST_F(AsRoot, BackupsAndReplacedFilesKeepTheOwnerAndBitsOfTheFileTheyKeep)
{
    for (const auto& path : {formPath, dir.file("MAIN.pas")}) {
        ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
        fs::permissions(path, fs::perms(0640));
    }
    EXPECT_EQ(swapMessage(formPath, true), "(no error)");
    for (const auto name : {"MAIN.DFM", "MAIN.pas", "MAIN.DBK", "MAIN.pbk"}) {
        SCOPED_TRACE(name);
        struct stat st{};
        ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

TEST_F(AsRoot, AttributesAUserMayNotSetAreLeftOutAndTheOthersKept)
{
    // Root gives the pair an attribute only root may set, then the swap runs as the pair's owner, nobody.
    const std::string unitPath = dir.file("MAIN.pas");
    for (const auto& path : {dir.path().string(), formPath, unitPath})
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    for (const auto& path : {formPath, unitPath}) {
        if (::setxattr(path.c_str(), "trusted.quillbox", "root's", 6, 0) != 0
            || ::setxattr(path.c_str(), "user.quillbox", "theirs", 6, 0) != 0)
            GTEST_SKIP() << "no trusted or user extended attributes here";
    }
    const auto outcome = runInChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("cannot become nobody");
        // Backups copied, as where no second name of a file can be made: a linked backup is the old file
        // itself, with all of its attributes.
        setBackupLinksAllowed(false);
        return swapMessage(formPath, true);
    });
    EXPECT_EQ(outcome.output, "(no error)");
    for (const auto name : {"MAIN.DFM", "MAIN.pas", "MAIN.DBK", "MAIN.pbk"}) {
        SCOPED_TRACE(name);
        char value[64];
        const ssize_t user = ::getxattr(dir.file(name).c_str(), "user.quillbox", value, sizeof value);
        EXPECT_EQ(user > 0 ? std::string(value, static_cast<std::size_t>(user)) : "(none)", "theirs");
        EXPECT_LT(::getxattr(dir.file(name).c_str(), "trusted.quillbox", value, sizeof value), 0);
    }
    EXPECT_NE(formTextOf(formPath).find("TLabelX"), std::string::npos);
}

// In a folder that all may write with the sticky bit (as /tmp), a name that another user owns cannot be renamed
// over: the pair is refused before anything of it is written, not left with its form swapped and its unit not.
TEST_F(AsRoot, InAStickyFolderAFileOfAnotherOwnerRefusesThePairBeforeAnythingIsWritten)
{
    for (const auto name : {"MAIN.pas", "MAIN.pbk"}) {
        SCOPED_TRACE(name);
        TempDir here;
        const auto path = writeFormPair(here.file("MAIN"), form, unit);
        if (!fs::exists(here.file(name)))
            writeBytes(here.file(name), "an older backup");
        ASSERT_EQ(::chmod(here.path().c_str(), 01777), 0);
        for (const auto& entry : fs::directory_iterator(here.path())) {
            const bool others = entry.path().filename() == name;
            ASSERT_EQ(::chown(entry.path().c_str(), others ? 1234 : 65534, others ? 1234 : 65534), 0);
            fs::permissions(entry.path(), fs::perms(0666));
        }
        const auto before = contents(here.path());
        const auto outcome = runInChild([&] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                return std::string("cannot become nobody");
            return swapMessage(path, true);
        });
        EXPECT_EQ(outcome.output, "Cannot create file " + here.file(name));
        EXPECT_EQ(contents(here.path()), before);
    }
}

// A file that its owner may not write but its group may is not read-only to a member of the group: the pair is
// swapped and keeps its bits (a folder of a project shared by a group).
TEST_F(AsRoot, AFileTheGroupMayWriteIsSwappedByAMemberOfTheGroup)
{
    for (const auto mode : {fs::perms(0464), fs::perms(0060)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir here;
        const auto path = writeFormPair(here.file("MAIN"), form, unit);
        ASSERT_EQ(::chown(here.path().c_str(), 65534, 65534), 0);
        for (const auto& file : {path, here.file("MAIN.pas")}) {
            ASSERT_EQ(::chown(file.c_str(), 1234, 65534), 0);
            fs::permissions(file, mode);
        }
        const auto outcome = runInChild([&] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return std::string("cannot become nobody");
            return swapMessage(path, false);
        });
        EXPECT_EQ(outcome.output, "(no error)");
        EXPECT_NE(formTextOf(path).find("TLabelX"), std::string::npos);
        EXPECT_NE(readBytes(here.file("MAIN.pas")).find("TLabelX"), std::string::npos);
        EXPECT_EQ(fs::status(here.file("MAIN.pas")).permissions(), mode);
    }
}
