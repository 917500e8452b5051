// What the file layer does with what only Windows has: share modes, the read-only attribute, volume serial
// numbers and file indexes, long paths, UTF-16 names, reparse points; and the process affinity mask.

#include "TestSupport.h"

#include "base/Error.h"
#include "files/FileIo.h"
#include "files/SystemCalls.h"
#include "files/windows/WideText.h"
#include "swap/SwapFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <bit>

namespace quillbox {
namespace {

using namespace testsupport;
using files::wideText;

// Paths are kept as UTF-8 strings, while the W functions called directly by these tests take
// UTF-16. Nothing here is done for length, so paths past the usual limit go through
// files::systemPath instead.
std::wstring wide(const std::string& path)
{
    return wideText(path);
}

// A handle on path as another program holds it: for reading and writing, shared with nobody.
class HeldByAnotherProgram {
public:
    // A share mode of 0 makes every later open of the file fail, even from this same process,
    // until the handle is closed. OPEN_EXISTING creates nothing, so the file must be there first;
    // a failed open is kept as INVALID_HANDLE_VALUE for held() to tell.
    explicit HeldByAnotherProgram(const std::string& path)
        : handle_(::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldByAnotherProgram()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    // A copy would close the same handle a second time.
    HeldByAnotherProgram(const HeldByAnotherProgram&) = delete;
    HeldByAnotherProgram& operator=(const HeldByAnotherProgram&) = delete;
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST(WindowsFiles, AFileAnotherProgramHoldsWithoutSharingIsRefusedAndNothingIsWritten)
{
    TempDir dir;
    const auto path = dir.file("Main.dfm");
    writeBytes(path, "old");
    {
        // The inner scope ends the hold before the bytes are compared, since no read could open
        // the file while it lasts.
        const HeldByAnotherProgram ide(path);
        // Without the hold the calls below would succeed and the refusals would not be tested at
        // all.
        ASSERT_TRUE(ide.held());
        EXPECT_EQ(messageOf([&] { readFileForUpdate(path); }), "Cannot open file " + path);
        EXPECT_EQ(messageOf([&] { readFile(path); }), "Cannot open file " + path);
        EXPECT_EQ(messageOf([&] { replaceFile(path, "new"); }), "Cannot create file " + path);
    }
    EXPECT_EQ(readBytes(path), "old");
    // The one entry is Main.dfm itself.
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary is left behind";
    replaceFile(path, "new");
    EXPECT_EQ(readBytes(path), "new") << "once the other program lets go";
}

TEST(WindowsFiles, TheReadOnlyAttributeIsRefusedAsAMissingWriteBitIs)
{
    TempDir dir;
    const auto path = dir.file("Main.pas");
    writeBytes(path, "old");
    ASSERT_TRUE(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    // Reading for an update is refused already, although it writes nothing; plain readFile further
    // down is the call that accepts such a file.
    EXPECT_EQ(messageOf([&] { readFileForUpdate(path); }), "Cannot open file " + path);
    // The check gives the same message as the replacement, so a caller can learn of the refusal
    // before writing anything.
    EXPECT_EQ(messageOf([&] { checkReplaceable(path); }), "Cannot create file " + path);
    EXPECT_EQ(messageOf([&] { replaceFile(path, "new"); }), "Cannot create file " + path);
    EXPECT_EQ(readFile(path), "old") << "a read-only file is still read";
    ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(WindowsFiles, TheSameFileIsKnownByVolumeSerialAndFileIndexUnderEveryName)
{
    TempDir dir;
    const auto path = dir.file("Main.dfm");
    writeBytes(path, "form");
    // The same bytes and size as Main.dfm, so only the identity of the file can tell the two
    // apart.
    writeBytes(dir.file("Other.dfm"), "form");
    // A hard link is a second name of the same file, not a copy, hence the link count of 2 below.
    ASSERT_TRUE(::CreateHardLinkW(wide(dir.file("Again.dfm")).c_str(), wide(path).c_str(), nullptr));
    const auto stamp = fileStamp(path);
    ASSERT_TRUE(stamp);
    EXPECT_TRUE(stamp->sameFile(*fileStamp(dir.file("Again.dfm"))));
    // No file was made under this spelling; the system finds Main.dfm by it because it ignores
    // case in names by default.
    EXPECT_TRUE(stamp->sameFile(*fileStamp(dir.file("MAIN.DFM")))) << "names differ in case only";
    EXPECT_FALSE(stamp->sameFile(*fileStamp(dir.file("Other.dfm"))));
    EXPECT_EQ(stamp->links, 2u);
    EXPECT_EQ(stamp->size, 4u);
}

TEST(WindowsFiles, LongPathsAndNamesInAnyLanguageAreReadAndReplaced)
{
    TempDir dir;
    std::string folder = dir.path().string();
    for (int k = 0; k < 6; ++k) {
        // Six folders of 50 letters and a separator add 306 characters, past the usual limit of
        // 260 for a whole path, while each name stays under the 255 allowed for one component.
        folder += "\\" + std::string(50, static_cast<char>('a' + k));
        // CreateDirectoryW by default refuses long plain paths, so the folder goes through
        // systemPath here and not through wide.
        ASSERT_TRUE(::CreateDirectoryW(files::systemPath(folder).c_str(), nullptr));
    }
    // "Форма" and "日本": UTF-8 here, UTF-16 for the system.
    const std::string name = "\xD0\xA4\xD0\xBE\xD1\x80\xD0\xBC\xD0\xB0_\xE6\x97\xA5\xE6\x9C\xAC.dfm";
    const std::string path = folder + "\\" + name;
    ASSERT_GT(path.size(), 300u);
    // Nothing exists under this name yet, so this replacement creates the file; the one with
    // "second" takes the place of an existing file.
    replaceFile(path, "first");
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(readFileForUpdate(path), "first");
    replaceFile(path, "second");
    EXPECT_EQ(readFile(path), "second");

    // Directly in the temporary folder, so that the plain system call below can find the name
    // without systemPath.
    const std::string shortPath = dir.path().string() + "\\" + name;
    replaceFile(shortPath, "short");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(::GetFileAttributesExW((dir.path() / std::filesystem::path(wide(name))).wstring().c_str(),
                                       GetFileExInfoStandard, &data))
        << "the name on the disk is the UTF-16 of the UTF-8 given";
}

TEST(WindowsFiles, AReplacementKeepsWhatAnotherProgramMayReadMeanwhile)
{
    TempDir dir;
    const auto path = dir.file("Main.dfm");
    writeBytes(path, "old");
    // A reader that shares everything (an editor showing the file) does not stop the replacement.
    const HANDLE reader = ::CreateFileW(wide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(readFileForUpdate(path), "old");
    // The message is kept rather than checked at once, because both outcomes are accepted and the
    // reader must be closed before the bytes are compared.
    const std::string failure = messageOf([&] { replaceFile(path, "new"); });
    ::CloseHandle(reader);
    if (failure != "(no error)") {
        // Where the old file cannot be moved while it is open, the refusal leaves it whole.
        EXPECT_EQ(failure, "Cannot create file " + path);
        EXPECT_EQ(readBytes(path), "old");
    } else {
        EXPECT_EQ(readBytes(path), "new");
    }
    // Holds for both outcomes: neither a refusal nor a success may leave a second file.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(WindowsFiles, AReparsePointIsALink)
{
    TempDir dir;
    writeBytes(dir.file("real.pas"), "old");
    const bool made = ::CreateSymbolicLinkW(wide(dir.file("link.pas")).c_str(),
                                            wide(dir.file("real.pas")).c_str(),
                                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // The return value alone does not decide: the new name must also carry the reparse attribute.
    // GetFileAttributesW does not follow a link, so it reports on the link itself.
    const DWORD madeAttributes = ::GetFileAttributesW(wide(dir.file("link.pas")).c_str());
    if (!made || madeAttributes == INVALID_FILE_ATTRIBUTES
        || (madeAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "no symbolic links may be made here (Wine makes none, nor Windows without the privilege)";
    replaceFile(dir.file("link.pas"), "new");
    EXPECT_EQ(readBytes(dir.file("real.pas")), "new") << "the file the link names is replaced";
    // Asked again after the replacement, because a rename over link.pas would have turned the link
    // into an ordinary file.
    const DWORD attributes = ::GetFileAttributesW(wide(dir.file("link.pas")).c_str());
    EXPECT_NE(attributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link stays a link";
}

// The processors the process may run on are those of its affinity mask (start /affinity, a job object's limit),
// and the default number of jobs follows them: here one processor, then two where the process has them.
TEST(WindowsFiles, TheDefaultJobsFollowTheProcessAffinityMask)
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    // Each set bit of the mask is one processor, so a mask of 1100 in binary means two.
    EXPECT_EQ(files::systemCalls().processorsAvailable(), static_cast<unsigned>(std::popcount(process)));
    DWORD_PTR mask = 0;
    // The mask grows from one pass to the next: the second pass adds a processor to the one taken
    // by the first.
    for (const int count : {1, 2}) {
        if (std::popcount(process) < count)
            continue;
        // The lowest processor of the process's not yet taken.
        const DWORD_PTR rest = process & ~mask;
        // rest & (~rest + 1) leaves only the lowest set bit. With a process mask of 1100 in binary
        // the first pass takes 0100; the second has 1000 left and makes the mask 1100.
        mask |= rest & (~rest + 1);
        ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), mask));
        // Both values are read while the narrowed mask is in force, and compared only after the
        // full mask is back for the tests that follow.
        const unsigned available = files::systemCalls().processorsAvailable();
        const unsigned jobs = defaultSwapJobs();
        ::SetProcessAffinityMask(::GetCurrentProcess(), process);
        EXPECT_EQ(available, static_cast<unsigned>(count));
        EXPECT_EQ(jobs, static_cast<unsigned>(count));
    }
}

} // namespace
} // namespace quillbox
