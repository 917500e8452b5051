/*
 * Checks reading and replacing whole files on real files in temporary directories, and splitting
 * and joining lines on strings in memory. Failures are compared through messageOf, so the exact
 * wording and the path in it are part of what is tested. Tests that rest on permission bits skip
 * themselves where those bits do not bind the user.
 */
#include "base/Error.h"
#include "files/FileIo.h"
#include "base/TextLines.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::entriesIn;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::writeBytes;
using quillbox::testsupport::messageOf;

TEST(TextLines, SplitsAtEveryKindOfLineBreak)
{
    struct Case {
        std::string_view text;
        Lines lines;
    };
    // Only CR LF in that order counts as one break: "\n\r" is two, with an empty line between. A
    // final break closes its line and adds none, so "a\r\n" gives one line. The last case passes
    // its length, since a plain literal would end at the NUL.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\tx\x01\r\n", {"\tx\x01"}},
        {std::string_view("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitLines(c.text), c.lines) << "text: " << ::testing::PrintToString(std::string(c.text));
}

TEST(TextLines, CtrlZEndsTheTextAndJoinWritesCrLfAfterEveryLine)
{
    // The literal is in two parts because c and d are hex digits and would otherwise join the \x1A
    // escape.
    EXPECT_EQ(textBeforeCtrlZ("ab\x1A" "cd"), "ab");
    EXPECT_EQ(textBeforeCtrlZ("abcd"), "abcd");
    EXPECT_EQ(joinLinesCrLf({}), "");
    EXPECT_EQ(joinLinesCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(FileIo, ReplaceWritesNewFileAndReplacesOldOneWhole)
{
    TempDir dir;
    const auto path = dir.file("MAIN.DFM");
    replaceFile(path, "first");
    EXPECT_EQ(readBytes(path), "first");
    replaceFile(path, std::string(100000, 'x'));
    EXPECT_EQ(readBytes(path), std::string(100000, 'x'));
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left beside the target";
}

TEST(FileIo, ReplaceKeepsPermissionBits)
{
    QUILLBOX_SKIP_ON_WINDOWS("POSIX permission bits (ReplaceFileW keeps the old file's access control list)");
    TempDir dir;
    const auto path = dir.file("unit.pas");
    writeBytes(path, "old");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so bits that were not
    // carried over would show.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    replaceFile(path, "new");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
}

TEST(FileIo, ReplaceThroughALinkReplacesTheFileItNames)
{
    QUILLBOX_SKIP_ON_WINDOWS("symbolic links (WindowsFiles.AReparsePointIsALink)");
    TempDir dir;
    writeBytes(dir.file("real.pas"), "old");
    std::filesystem::create_symlink("real.pas", dir.path() / "link.pas");
    replaceFile(dir.file("link.pas"), "new");
    // A rename onto the link's own path would turn it into a regular file and leave real.pas old,
    // so both are checked.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.pas"));
    EXPECT_EQ(readBytes(dir.file("real.pas")), "new");
}

TEST(FileIo, ReadOnlyFileOrDirectoryIsNotReplaced)
{
    QUILLBOX_SKIP_ON_WINDOWS("read-only folders (WindowsFiles tests the read-only attribute of files)");
    if (quillbox::testsupport::permissionsIgnored())
        GTEST_SKIP() << "permission bits do not bind this user";
    TempDir dir;
    const auto path = dir.file("MAIN.DFM");
    writeBytes(path, "old");
    // The directory stays writable, and on POSIX a rename over a read-only file would succeed
    // there, so the refusal has to come from the file's own permissions.
    quillbox::testsupport::makeReadOnly(path);
    EXPECT_EQ(messageOf([&] { replaceFile(path, "new"); }), "Cannot create file " + path);
    EXPECT_EQ(readBytes(path), "old");

    TempDir locked;
    quillbox::testsupport::makeReadOnly(locked.path().string());
    const auto inLocked = locked.file("new.dfm");
    EXPECT_EQ(messageOf([&] { replaceFile(inLocked, "new"); }), "Cannot create file " + inLocked);
    EXPECT_FALSE(std::filesystem::exists(inLocked));
}

TEST(FileIo, ReadFailuresNameThePath)
{
    TempDir dir;
    const auto missing = dir.file("missing.dfm");
    EXPECT_EQ(messageOf([&] { readFile(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(messageOf([&] { readFileForUpdate(missing); }), "Cannot open file " + missing);
    // POSIX lets a directory be opened for reading and fails only at the read, yet the message
    // must be the same as for a missing file.
    EXPECT_EQ(messageOf([&] { readFile(dir.path().string()); }), "Cannot open file " + dir.path().string());
    writeBytes(dir.file("a"), std::string_view("x\0y", 3));
    EXPECT_EQ(readFile(dir.file("a")), std::string("x\0y", 3));
}

TEST(FileIo, ReadForUpdateRefusesReadOnlyFile)
{
    if (quillbox::testsupport::permissionsIgnored())
        GTEST_SKIP() << "permission bits do not bind this user";
    TempDir dir;
    const auto path = dir.file("MAIN.DFM");
    writeBytes(path, "data");
    quillbox::testsupport::makeReadOnly(path);
    // Plain reading still works, so the failure below comes from the write access that an update
    // needs.
    EXPECT_EQ(readFile(path), "data");
    EXPECT_EQ(messageOf([&] { readFileForUpdate(path); }), "Cannot open file " + path);
}

TEST(FileIo, DeferredDirectorySyncLeavesEveryFileReplacedAndNests)
{
    TempDir dir;
    {
        DeferredDirectorySync outer;
        replaceFile(dir.file("a.pas"), "a");
        {
            DeferredDirectorySync inner;
            replaceFile(dir.file("b.pas"), "b");
            inner.flush();
            // Written after the flush, so the inner scope has a new replacement to deal with when
            // it ends inside the outer one.
            replaceFile(dir.file("b.pas"), "b2");
        }
        replaceFile(dir.file("a.pas"), "a2");
        EXPECT_EQ(readBytes(dir.file("a.pas")), "a2");
        EXPECT_EQ(readBytes(dir.file("b.pas")), "b2");
    }
    replaceFile(dir.file("c.pas"), "c");
    EXPECT_EQ(readBytes(dir.file("c.pas")), "c");
    // Five replacements under three names leave three entries, so no temporary file remains.
    EXPECT_EQ(entriesIn(dir.path()), 3u);
}
