// Outputs and inputs of the commands that are not regular files, and what the swap command reports about
// files with several names.

#include "ChildProcess.h"
#include "Cli.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quillbox::cli {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::string text = "object fmMain: TfmMain\r\n  Left = 218\r\nend\r\n";

// A null device to write to: for root one made in dir, so that a fault under test can never replace the
// system's own; others cannot replace /dev/null, and use it.
std::string nullDeviceIn(const TempDir& dir)
{
    if (::geteuid() != 0)
        return "/dev/null";
    const auto path = dir.file("null");
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        std::abort();
    return path;
}

TEST(CliTargets, OutputsThatAreDevicesOrFifosAreWrittenIntoAndStayWhatTheyAre)
{
    TempDir dir;
    writeBytes(dir.file("MAIN.DFM"), textToForm(text));
    writeBytes(dir.file("in.txt"), text);
    const std::string device = nullDeviceIn(dir);
    fs::create_symlink(device, dir.path() / "link-to-null");
    for (const auto& out : {device, dir.file("link-to-null")}) {
        SCOPED_TRACE(out);
        EXPECT_EQ(toText({dir.file("MAIN.DFM"), out}), 0);
        EXPECT_EQ(toForm({dir.file("in.txt"), out}), 0);
        EXPECT_TRUE(fs::is_character_file(device));
    }

    const auto fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there first, so the writer neither waits nor fills more than the pipe holds.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(toText({dir.file("MAIN.DFM"), fifo}), 0);
    std::string got(4096, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(got, text);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(CliTargets, AnInputThatIsAFifoIsRefusedWithoutWaitingForAWriter)
{
    TempDir dir;
    const auto fifo = dir.file("in.dfm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto outcome = runInChild([&] {
        ::alarm(10);
        return messageOf([&] { toText({fifo}); });
    });
    EXPECT_EQ(outcome.output, "Cannot open file " + fifo);
}

TEST(CliTargets, SwapReportsFilesWithOtherNamesAndFormsListedTwice)
{
    TempDir dir;
    const auto form = writeFormPair(dir.file("A"),
                                    "object fmMain: TfmMain\r\n  object Button1: TButton\r\n  end\r\nend\r\n",
                                    "B: TButton;\r\n");
    fs::create_hard_link(dir.file("A.pas"), dir.path() / "elsewhere.pas");
    const auto again = (dir.path() / "." / "A.DFM").string();
    ::testing::internal::CaptureStdout();
    const int status = swap({"--pair", "TButton=TBitBtn", form, again});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("Hard links: " + dir.file("A.pas") + " has 2 names; the others keep the old content\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Skipped: " + again + " (the same file as " + form + ")\n"), std::string::npos) << out;
    // The repeat is not counted among the files rewritten.
    EXPECT_NE(out.find("Swapped 2 times in 2 file(s).\n"), std::string::npos) << out;
    EXPECT_EQ(readBytes(dir.file("A.pas")), "B: TBitBtn;\r\n");
    EXPECT_EQ(readBytes(dir.file("elsewhere.pas")), "B: TButton;\r\n");
}

} // namespace
} // namespace quillbox::cli
