#include "Cli.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::writeBytes;

namespace {

constexpr std::string_view form = "object Form1: TForm1\n  object Button1: TButton\n  end\nend\n";
constexpr std::string_view unit = "unit Main;\n\ninterface\n\nuses\n  Forms, StdCtrls, LResources;\n\ntype\n"
                                  "  TForm1 = class(TForm)\n    Button1: TButton;\n  end;\n\nimplementation\n\n"
                                  "initialization\n  {$I main.lrs}\n\nend.\n";

} // namespace

// The resource file of the form is a file of the run: backed up with --backup, listed in the diff and the
// report.
TEST(CliLazarusResources, TheResourceFileIsBackedUpAndListed)
{
    TempDir second;
    writeBytes(second.file("main.lfm"), std::string(form));
    writeBytes(second.file("main.pas"), std::string(unit));
    const std::string lrs = "LazarusResources.Add('TForm1','FORMDATA',[\n  'TPF0'#6'TForm1'#5'Form1'#0#7'TButton'#7"
                            "'Button1'#0#0#0\n]);\n";
    writeBytes(second.file("main.lrs"), lrs);
    testing::internal::CaptureStdout();
    // The form named itself, so that its files are named as it is (a folder's would be told with \ on Windows).
    EXPECT_EQ(cli::swap({"--quiet", "--backup", "--dry-run", "--diff", "--pair", "TButton=TBitBtn",
                         second.file("main.lfm")}),
              0);
    const std::string diff = testing::internal::GetCapturedStdout();
    EXPECT_NE(diff.find("+++ " + second.file("main.lrs")), std::string::npos) << diff;
    EXPECT_NE(diff.find("+  'TPF0'#6'TForm1'#5'Form1'#0#7'TBitBtn'#7'Button1'#0#0#0"), std::string::npos) << diff;
    EXPECT_EQ(readBytes(second.file("main.lrs")), lrs);
    EXPECT_EQ(cli::swap({"--quiet", "--backup", "--pair", "TButton=TBitBtn", "--report",
                         second.file("r.json"), second.file("main.lfm")}),
              0);
    EXPECT_EQ(readBytes(second.file("main.rbk")), lrs);
    EXPECT_NE(readBytes(second.file("r.json")).find(second.file("main.lrs")), std::string::npos);
}

// A resource file the unit includes that is not there is told, and the rest swapped.
TEST(CliLazarusResources, AMissingResourceFileIsTold)
{
    TempDir dir;
    writeBytes(dir.file("main.lfm"), std::string(form));
    writeBytes(dir.file("main.pas"), std::string(unit));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(cli::swap({"--quiet", "--backup", "--pair", "TButton=TBitBtn", dir.file("main.lfm")}), 0);
    testing::internal::GetCapturedStdout();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Warning: " + dir.file("main.pas") + ": the resource file " + dir.file("main.lrs")
                        + " it includes does not exist"),
              std::string::npos)
        << told;
    EXPECT_NE(readBytes(dir.file("main.lfm")), form);
}
