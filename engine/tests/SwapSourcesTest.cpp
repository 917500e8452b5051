/*
 * Checks how loose source files join a run that swaps class names in forms. A list of paths is
 * first reduced to the files on disk that are neither repeats nor part of a form, then the run
 * swaps what is left and tells an observer. The tests build small form and unit pairs in a
 * temporary directory, run the swap and compare bytes, backups and reports. Others check which
 * class library a source belongs to, since that decides the unit added to its uses clause.
 */
#include "TestSupport.h"

#include "swap/SwapFiles.h"
#include "swap/SwapSources.h"
#include "uses/ClassUnits.h"
#include "uses/UsesClause.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

// Keeps what the run tells, in the order told. For a source the whole result is copied, because
// the tests read its path, line count and written flag after the run has ended.
class SourcesTold : public SwapObserver {
public:
    void fileSwapped(const SwapFileResult& result) override { forms.push_back(result.formPath); }
    void sourceSwapped(const UnitFileResult& result) override { sources.push_back(result); }
    std::vector<std::string> forms;
    std::vector<UnitFileResult> sources;
};

constexpr std::string_view editForm = "object fmMain: TfmMain\r\n"
                                      "  object Edit1: TEdit\r\n"
                                      "  end\r\n"
                                      "end\r\n";
constexpr std::string_view editUnit = "unit Main;\ninterface\nuses Forms, StdCtrls;\ntype TfmMain = class(TForm)\n"
                                      "  Edit1: TEdit;\nend;\nimplementation\nend.\n";
// TEdit stands on one line only, the function's, so a swap of this unit counts exactly one changed
// line.
constexpr std::string_view makerUnit = "unit Maker;\ninterface\nuses Classes, StdCtrls;\nfunction Make: TEdit;\n"
                                       "implementation\nend.\n";

} // namespace

TEST(SwapSources, EachSourceFileIsTakenOnceAndNoneThatIsAFileOfAForm)
{
    TempDir dir;
    fs::create_directories(dir.path() / "lib");
    const std::string form = writeFormPair(dir.file("Main"), editForm, editUnit);
    writeBytes(dir.file("lib/Maker.pas"), makerUnit);
    writeBytes(dir.file("lib/Tools.inc"), "// TEdit\n");
    // Maker.pas comes three times, once spelled through "./". Main.pas and Main.DFM belong to the
    // form, the latter in another letter case, and Gone.pas is never created.
    const std::vector<std::string> given = {dir.file("lib/Maker.pas"), dir.file("lib/./Maker.pas"),
                                            dir.file("Main.pas"),      dir.file("lib/Tools.inc"),
                                            dir.file("lib/Maker.pas"), dir.file("Main.DFM"),
                                            dir.file("lib/Gone.pas")};
    // Seven paths shrink to three, in the order first given and with the first spelling. A file
    // that does not exist stays in the list.
    EXPECT_EQ(sourcesApartFromForms(given, {form}),
              (std::vector<std::string>{dir.file("lib/Maker.pas"), dir.file("lib/Tools.inc"), dir.file("lib/Gone.pas")}));
    // With no form to claim them, Main.pas and Main.DFM stay as well, so only the two repeats of
    // Maker.pas go: seven become five.
    EXPECT_EQ(sourcesApartFromForms(given, {}),
              (std::vector<std::string>{dir.file("lib/Maker.pas"), dir.file("Main.pas"), dir.file("lib/Tools.inc"),
                                        dir.file("Main.DFM"), dir.file("lib/Gone.pas")}));
}

TEST(SwapSources, ASourceUnderAnotherNameOfAFileOfTheRunIsSwappedOnce)
{
    QUILLBOX_SKIP_ON_WINDOWS("links are made here with POSIX calls");
    TempDir dir;
    fs::create_directories(dir.path() / "lib");
    const std::string form = writeFormPair(dir.file("Main"), editForm, editUnit);
    writeBytes(dir.file("lib/Maker.pas"), makerUnit);
    // A relative link target is resolved from the link's own directory, lib, so "../" is needed to
    // reach Main.pas.
    fs::create_symlink("../Main.pas", dir.file("lib/Linked.pas"));
    fs::create_hard_link(dir.file("Main.pas"), dir.file("lib/Hard.pas"));
    fs::create_symlink("Maker.pas", dir.file("lib/MakerLink.pas"));
    fs::create_hard_link(dir.file("lib/Maker.pas"), dir.file("lib/MakerHard.pas"));
    // Five names for two files: the first two lead to the form's unit, the other three to
    // Maker.pas. Maker.pas is listed before its links, so its own name is the one kept.
    const std::vector<std::string> sources = {dir.file("lib/Hard.pas"), dir.file("lib/Linked.pas"),
                                              dir.file("lib/Maker.pas"), dir.file("lib/MakerHard.pas"),
                                              dir.file("lib/MakerLink.pas")};
    EXPECT_EQ(sourcesApartFromForms(sources, {form}), std::vector<std::string>{dir.file("lib/Maker.pas")});

    // Replacing inside names makes a second swap of a file show: TEdit would become TEditXX.
    SilentProgress progress;
    SourcesTold told;
    SwapOptions options = wholeRunOptions();
    options.match = Match::Anywhere;
    options.makeBackups = true;
    options.observer = &told;
    // The sources are passed with all five names, so the run itself has to drop the repeats.
    const std::int64_t changed = SwapFormsAndSources({form}, sources, {"TEdit"}, {"TEditX"}, progress, options);
    // The form, its unit, and Maker once.
    EXPECT_EQ(changed, 1 + 1 + 1);
    EXPECT_EQ(readBytes(dir.file("Main.pas")).find("TEditXX"), std::string::npos);
    EXPECT_NE(readBytes(dir.file("Main.pas")).find("Edit1: TEditX;"), std::string::npos);
    EXPECT_EQ(readBytes(dir.file("lib/Maker.pas")),
              "unit Maker;\ninterface\nuses Classes, StdCtrls;\nfunction Make: TEditX;\nimplementation\nend.\n");
    // The backups must hold the bytes from before the swap. One taken in a second pass would
    // already contain TEditX and fail here.
    EXPECT_EQ(readBytes(dir.file("Main.pbk")), editUnit);
    EXPECT_EQ(readBytes(dir.file("lib/Maker.pbk")), makerUnit);
    // A backup beside one of the links would show that the file was also taken under that name.
    for (const std::string name : {"lib/Hard.pbk", "lib/Linked.pbk", "lib/MakerHard.pbk", "lib/MakerLink.pbk"})
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    // An assertion that ends the test, since the lines below index the first element. The form's
    // unit is not told as a source, so Maker.pas is the only entry.
    ASSERT_EQ(told.sources.size(), 1u);
    EXPECT_EQ(told.sources[0].path, dir.file("lib/Maker.pas"));
    EXPECT_EQ(told.sources[0].changedLines, 1u);
    EXPECT_TRUE(told.sources[0].written);
    EXPECT_EQ(told.forms, std::vector<std::string>{form});
}

TEST(SwapSources, ASourcesClassLibraryIsThatOfItsExtensionOrOfTheRunsForms)
{
    // No file is created for these paths, so the answer rests on names alone. The extensions .pp
    // and .lpr give Lcl even beside a .dfm form, while .pas and .dpr follow the forms, and .pas
    // without forms gives Vcl.
    const struct {
        std::string source;
        std::vector<std::string> forms;
        ClassLibrary library;
    } cases[] = {
        {"p/X.pas", {}, ClassLibrary::Vcl},
        {"p/X.pas", {"p/A.dfm", "p/B.DFM"}, ClassLibrary::Vcl},
        {"p/X.pas", {"p/A.lfm", "p/sub/B.LFM"}, ClassLibrary::Lcl},
        {"p/X.pas", {"p/A.fmx"}, ClassLibrary::Fmx},
        {"p/X.pas", {"p/A.xfm"}, ClassLibrary::Clx},
        {"p/X.pas", {"p/A.lfm", "p/B.dfm"}, ClassLibrary::Vcl},  // forms of two libraries: the VCL's
        {"p/X.pp", {}, ClassLibrary::Lcl},
        {"p/X.PP", {"p/A.dfm"}, ClassLibrary::Lcl},
        {"p/X.lpr", {}, ClassLibrary::Lcl},
        {"p/X.dpr", {"p/A.lfm"}, ClassLibrary::Lcl},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sourceClassLibrary(c.source, c.forms), c.library) << c.source << " with " << c.forms.size();
}

TEST(SwapSources, ALazarusRunGivesItsSourcesTheUnitsOfTheLazarusLibrary)
{
    TempDir dir;
    fs::create_directories(dir.path() / "lib");
    // The pair is written file by file to give the form the extension .lfm, which makes this a
    // Lazarus run.
    writeBytes(dir.file("Main.lfm"), editForm);
    writeBytes(dir.file("Main.pas"), editUnit);
    writeBytes(dir.file("lib/Maker.pas"), makerUnit);
    // The same text as Maker.pas under .pp: here the extension alone settles the library, whereas
    // Maker.pas takes it from the form.
    writeBytes(dir.file("lib/Free.pp"), makerUnit);
    UsesSettings uses;
    addClassUnitsFile(uses.table, QUILLBOX_CLASS_UNITS_FILE);
    uses.destinations = {"TMaskEdit"};
    SilentProgress progress;
    SwapOptions options = wholeRunOptions();
    // Only the address is stored, so uses must outlive both runs below.
    options.uses = &uses;
    SwapFormsAndSources({dir.file("Main.lfm")}, {dir.file("lib/Maker.pas"), dir.file("lib/Free.pp")}, {"TEdit"},
                        {"TMaskEdit"}, progress, options);
    // TMaskEdit is in MaskEdit for Lazarus, in Mask for Delphi.
    EXPECT_NE(readBytes(dir.file("Main.pas")).find("uses Forms, StdCtrls, MaskEdit;"), std::string::npos);
    EXPECT_NE(readBytes(dir.file("lib/Maker.pas")).find("uses Classes, StdCtrls, MaskEdit;"), std::string::npos)
        << readBytes(dir.file("lib/Maker.pas"));
    EXPECT_NE(readBytes(dir.file("lib/Free.pp")).find("uses Classes, StdCtrls, MaskEdit;"), std::string::npos);

    // A Delphi run's sources take Delphi's units.
    writeBytes(dir.file("lib/Maker.pas"), makerUnit);
    const std::string form = writeFormPair(dir.file("Other"), editForm, editUnit);
    SwapFormsAndSources({form}, {dir.file("lib/Maker.pas")}, {"TEdit"}, {"TMaskEdit"}, progress, options);
    // The semicolon right after Mask matters: without it the text would also match MaskEdit. The
    // options are those of the first run, so the form's library makes the difference.
    EXPECT_NE(readBytes(dir.file("lib/Maker.pas")).find("uses Classes, StdCtrls, Mask;"), std::string::npos)
        << readBytes(dir.file("lib/Maker.pas"));
}
