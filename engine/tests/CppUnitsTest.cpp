/*
 * Tests how the code units beside a form are found, backed up and rewritten when component types
 * are swapped, mostly for C++ units and partly for Pascal and Lazarus ones. The first tests call
 * single steps directly with names or texts: which unit belongs to a form, its backup name,
 * whether a source is a project source, and which include a header needs. The later ones write
 * small files into a fresh directory, run SwapFiles over the form and compare the bytes left on
 * disk. BitBtnRunWithBackups ties the swap options to the unit table and to the observer that
 * keeps the results.
 */
#include "TestSupport.h"

#include "base/SameName.h"
#include "files/FileIo.h"
#include "replace/ReplaceAll.h"
#include "swap/SwapFiles.h"
#include "units/BackupNames.h"
#include "units/UnitKinds.h"
#include "uses/IncludeLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace quillbox;
using namespace quillbox::testsupport;

namespace {

// Holds both marks of a project source, USEFORM and WinMain. A .cpp with this text must not be
// taken as the form's source, even when its name matches.
constexpr std::string_view projectSource = "#include <vcl.h>\r\n#pragma hdrstop\r\nUSEFORM(\"Main0.cpp\", Form1);\r\n"
                                           "WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)\r\n{\r\n}\r\n";

// The lines are views into text, which has to outlive them. A CR before the break stays in its
// line, and a break at the very end adds no empty line: "a\nb\n" gives a and b, and an empty text
// gives no lines.
std::vector<std::string_view> splitAtLf(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        // Without a further LF, find gives npos, and min turns it into the end of the text. The
        // next start is then one past the size, which ends the loop.
        const auto end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// TButton -> TBitBtn with backups and the shipped table of units, every form's result kept.
struct BitBtnRunWithBackups {
    // The options point at members of this same object, which is why copying is deleted below: a
    // copy's options would still point at the first object's uses and observer.
    BitBtnRunWithBackups()
    {
        options.uses = &uses;
        options.observer = &observer;
        options.makeBackups = true;
    }
    BitBtnRunWithBackups(const BitBtnRunWithBackups&) = delete;
    BitBtnRunWithBackups& operator=(const BitBtnRunWithBackups&) = delete;
    std::int64_t swap(const std::vector<std::string>& forms)
    {
        return SwapFiles(forms, {"TButton"}, {"TBitBtn"}, progress, options);
    }

    const UsesSettings uses = shippedUses({"TBitBtn"});
    SilentProgress progress;
    ResultsKept observer;
    SwapOptions options;
};

} // namespace

TEST(CppUnits, AFormTakesTheFirstKindWhoseFilesAllStandBesideIt)
{
    struct Case {
        std::string form;
        std::vector<std::pair<std::string, std::string_view>> files;
        std::string kind;  // empty: no unit
        std::vector<std::string> paths;
    };
    // The form's extension limits the kinds tried: a .dfm finds no unit in X.pp, and an .lfm none
    // in X.h with X.cpp. A header alone gives no unit, yet the same header beside a project source
    // gives the C++Builder header kind.
    const Case cases[] = {
        {"X.dfm", {{"X.h", ""}, {"X.cpp", ""}}, "C++Builder", {"X.h", "X.cpp"}},
        {"X.fmx", {{"X.h", ""}, {"X.cpp", ""}}, "C++Builder", {"X.h", "X.cpp"}},
        // A Pascal unit beside wins over a C++ one.
        {"X.dfm", {{"X.h", ""}, {"X.cpp", ""}, {"X.pas", ""}}, "Pascal", {"X.pas"}},
        // Letter case as on the disk.
        {"ExClocku.dfm", {{"exclocku.h", ""}, {"ExClocku.CPP", ""}}, "C++Builder", {"exclocku.h", "ExClocku.CPP"}},
        {"X.dfm", {{"X.h", ""}}, "", {}},
        {"X.dfm", {{"X.cpp", ""}}, "", {}},
        // The project's source named as a leftover form is no unit of it: the header alone is.
        {"X.dfm", {{"X.h", ""}, {"X.cpp", projectSource}}, "C++Builder header", {"X.h"}},
        {"X.lfm", {{"X.pp", ""}}, "Lazarus", {"X.pp"}},
        {"X.LFM", {{"X.pas", ""}, {"X.pp", ""}}, "Lazarus", {"X.pas"}},
        {"X.lfm", {{"X.h", ""}, {"X.cpp", ""}}, "", {}},
        {"X.dfm", {{"X.pp", ""}}, "", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeBytes(dir.file(c.form), "");
        for (const auto& [name, bytes] : c.files)
            writeBytes(dir.file(name), bytes);
        const auto units = findFormUnits(dir.file(c.form));
        if (c.kind.empty()) {
            EXPECT_EQ(units, std::nullopt) << c.form << " " << c.files.size();
            continue;
        }
        ASSERT_TRUE(units) << c.kind;
        EXPECT_EQ(units->kind->name, c.kind);
        std::vector<std::string> paths;
        for (const auto& name : c.paths)
            paths.push_back(dir.file(name));
#ifdef _WIN32
        // Names are found as derived where the file system ignores letter case.
        ASSERT_EQ(units->paths.size(), paths.size());
        for (std::size_t k = 0; k < paths.size(); ++k)
            EXPECT_TRUE(isSameName(units->paths[k], paths[k])) << units->paths[k];
#else
        EXPECT_EQ(units->paths, paths) << c.kind;
#endif
    }
    // The path is expected from the form's name alone. Both form types get .pas, although a
    // Lazarus unit may also be a .pp.
    EXPECT_EQ(missingUnitPath("/p/A.lfm"), "/p/A.pas");
    EXPECT_EQ(missingUnitPath("/p/A.dfm"), "/p/A.pas");
}

// Backups share the base name, so only the extension keeps them apart. Two files with one backup
// name would overwrite each other's saved text.
TEST(CppUnits, EveryFileOfAUnitHasABackupNameOfItsOwn)
{
    // Used after the loop, so the elements of unitKinds() have to outlive it. A pointer stays null
    // when its name is not in the table, which the assertion below catches before it is
    // dereferenced.
    const UnitKind* cpp = nullptr;
    const UnitKind* lazarus = nullptr;
    for (const UnitKind& kind : unitKinds()) {
        if (kind.name == "C++Builder")
            cpp = &kind;
        if (kind.name == "Lazarus")
            lazarus = &kind;
    }
    ASSERT_TRUE(cpp && lazarus);
    EXPECT_TRUE(isCppUnit(*cpp));
    EXPECT_FALSE(isCppUnit(*lazarus));
    // files[0] of the C++ kind is the header and files[1] the source. The backup extension follows
    // the letter case of the original one: .h gives .hbk, .H gives .HBK.
    EXPECT_EQ(unitBackupPath("/p/Main.h", cpp->files[0]), "/p/Main.hbk");
    EXPECT_EQ(unitBackupPath("/p/MAIN.H", cpp->files[0]), "/p/MAIN.HBK");
    EXPECT_EQ(unitBackupPath("/p/Main.cpp", cpp->files[1]), "/p/Main.cbk");
    EXPECT_EQ(unitBackupPath("/p/MAIN.CPP", cpp->files[1]), "/p/MAIN.CBK");
    EXPECT_EQ(unitBackupPath("/p/Main.pp", lazarus->files[0]), "/p/Main.pbk");
    EXPECT_EQ(unitBackupPath("/p/Main.pas", lazarus->files[0]), "/p/Main.pbk");
    // Forms have backup extensions of their own, .lbk here and .dbk for a .dfm, so that Main.lfm
    // and Main.dfm in one directory both keep a backup.
    EXPECT_EQ(formBackupPath("/p/Main.lfm"), "/p/Main.lbk");
    EXPECT_EQ(formBackupPath("/p/MAIN.LFM"), "/p/MAIN.LBK");
}

// Either mark is enough by itself: the second text has only _tWinMain, the third only USEFORM.
// Inside a longer identifier, as in MyWinMainHelper, WinMain does not count.
TEST(CppUnits, TheProjectSourceIsToldByWinMainOrUseForm)
{
    EXPECT_TRUE(isCppProjectSource(projectSource));
    EXPECT_TRUE(isCppProjectSource("int WINAPI _tWinMain(HINSTANCE, HINSTANCE, LPTSTR, int)"));
    EXPECT_TRUE(isCppProjectSource("USEFORM(\"A.cpp\", A);"));
    EXPECT_FALSE(isCppProjectSource("void __fastcall TForm1::Button1Click(TObject *Sender) {}"));
    EXPECT_FALSE(isCppProjectSource("int MyWinMainHelper;"));
}

// Feeds updateIncludes the lines of a header and a source, applies the line changes it returns and
// compares the joined text. The new include follows the style of those already there:
// vcl\Classes.hpp leads to vcl\Buttons.hpp, and Vcl.StdCtrls.hpp to Vcl.Buttons.hpp.
TEST(CppUnits, AnIncludeIsAddedInTheHeadersStyleUnlessHeaderOrSourceHasIt)
{
    // The type is paired with the short and the prefixed name of its unit, and the header decides
    // which one is written. With nullopt the unit is not known, so a use of the type can only give
    // a warning.
    const UsesNeed bitBtn{"TBitBtn", UnitNames{"Buttons", "Vcl.Buttons"}};
    const UsesNeed unknown{"TFancy", std::nullopt};
    struct Case {
        std::string_view header, source;
        std::vector<UsesNeed> needs;
        std::string_view after;  // the header's text after the update; empty: as it was
        std::size_t warnings = 0;
    };
    // In the first case Buttons goes after StdCtrls, the last include in angle brackets, and not
    // after the quoted OvcBase.hpp. A header with only that quoted include has no style to follow,
    // and a warning is expected instead.
    const Case cases[] = {
        {"#include <Classes.hpp>\n#include <StdCtrls.hpp>\n#include \"OvcBase.hpp\"\n  TBitBtn *B;\n", "", {bitBtn},
         "#include <Classes.hpp>\n#include <StdCtrls.hpp>\n#include <Buttons.hpp>\n#include \"OvcBase.hpp\"\n"
         "  TBitBtn *B;\n"},
        {"#include <vcl\\Classes.hpp>\n#include <vcl\\StdCtrls.hpp>\n  TBitBtn *B;\n", "", {bitBtn},
         "#include <vcl\\Classes.hpp>\n#include <vcl\\StdCtrls.hpp>\n#include <vcl\\Buttons.hpp>\n  TBitBtn *B;\n"},
        {"#include <System.Classes.hpp>\n#include <Vcl.StdCtrls.hpp>\n  TBitBtn *B;\n", "", {bitBtn},
         "#include <System.Classes.hpp>\n#include <Vcl.StdCtrls.hpp>\n#include <Vcl.Buttons.hpp>\n  TBitBtn *B;\n"},
        // Already there, in either name or style, in the header or the source.
        {"#include <Vcl.Buttons.hpp>\n  TBitBtn *B;\n", "", {bitBtn}, ""},
        {"#include <StdCtrls.hpp>\n  TBitBtn *B;\n", "#include <vcl\\BUTTONS.HPP>\n", {bitBtn}, ""},
        {"#include <StdCtrls.hpp>\n  TBitBtn *B;\n", "#include \"Buttons.hpp\"\n", {bitBtn}, ""},
        // Named in a comment, a string or a directive only, or declared here: nothing needed.
        {"#include <StdCtrls.hpp>\n// TBitBtn *B;\n/* TBitBtn\n TBitBtn */ char* s = \"TBitBtn\";\n", "", {bitBtn}, ""},
        {"#include <StdCtrls.hpp>\n#define X TBitBtn\nclass TBitBtn : public TButton {};\n", "", {bitBtn}, ""},
        // Whole identifiers only.
        {"#include <StdCtrls.hpp>\n  TBitBtnX *B;\n", "", {bitBtn}, ""},
        // Nothing is guessed: an unknown unit, a header without an include to follow.
        {"#include <StdCtrls.hpp>\n  TFancy *F;\n", "", {unknown}, "", 1},
        {"#include \"OvcBase.hpp\"\n  TBitBtn *B;\n", "", {bitBtn}, "", 1},
        // Never inside an #if block but the include guard: after the last include outside them all, else after the
        // #endif of the last one's outermost block.
        {"#ifndef MainH\n#define MainH\n#include <Classes.hpp>\n#ifdef USE_X\n#include <XCtrls.hpp>\n#endif\n"
         "  TBitBtn *B;\n#endif\n",
         "", {bitBtn},
         "#ifndef MainH\n#define MainH\n#include <Classes.hpp>\n#include <Buttons.hpp>\n#ifdef USE_X\n"
         "#include <XCtrls.hpp>\n#endif\n  TBitBtn *B;\n#endif\n"},
        {"#if !defined(MainH)\n#define MainH\n#include <Classes.hpp>\n#endif\n", "", {bitBtn}, ""},
        {"#if !defined(MainH)\n#define MainH\n#include <Classes.hpp>\n  TBitBtn *B;\n#endif\n", "", {bitBtn},
         "#if !defined(MainH)\n#define MainH\n#include <Classes.hpp>\n#include <Buttons.hpp>\n  TBitBtn *B;\n"
         "#endif\n"},
        {"#pragma once\n#if defined(A)\n#  ifdef B\n#include <StdCtrls.hpp>\n#  endif\n#else\n#include <Controls.hpp>\n"
         "#endif // A\n  TBitBtn *B;\n",
         "", {bitBtn},
         "#pragma once\n#if defined(A)\n#  ifdef B\n#include <StdCtrls.hpp>\n#  endif\n#else\n#include <Controls.hpp>\n"
         "#endif // A\n#include <Buttons.hpp>\n  TBitBtn *B;\n"},
        // An #ifndef that no #define of its name follows is no guard; one whose #endif is not the header's last
        // directive neither.
        {"#ifndef NO_VCL\n#include <StdCtrls.hpp>\n#endif\n  TBitBtn *B;\n", "", {bitBtn},
         "#ifndef NO_VCL\n#include <StdCtrls.hpp>\n#endif\n#include <Buttons.hpp>\n  TBitBtn *B;\n"},
        {"#ifndef X\n#define X\n#include <StdCtrls.hpp>\n#endif\n#ifdef Y\n#endif\n  TBitBtn *B;\n", "", {bitBtn},
         "#ifndef X\n#define X\n#include <StdCtrls.hpp>\n#endif\n#include <Buttons.hpp>\n#ifdef Y\n#endif\n"
         "  TBitBtn *B;\n"},
        // Directives in a block comment are none.
        {"#ifndef MainH\n#define MainH\n/* old:\n#ifdef X\n*/\n#include <StdCtrls.hpp>\n  TBitBtn *B;\n#endif\n", "",
         {bitBtn},
         "#ifndef MainH\n#define MainH\n/* old:\n#ifdef X\n*/\n#include <StdCtrls.hpp>\n#include <Buttons.hpp>\n"
         "  TBitBtn *B;\n#endif\n"},
        // A block that never ends: nothing is guessed.
        {"#ifdef X\n#include <StdCtrls.hpp>\n  TBitBtn *B;\n", "", {bitBtn}, "", 1},
    };
    for (const Case& c : cases) {
        const auto header = splitAtLf(c.header);
        const auto source = splitAtLf(c.source);
        const UsesUpdate update = updateIncludes(header, source, c.needs, "\n");
        std::vector<std::string> lines(header.begin(), header.end());
        // Each change replaces an existing line and none is inserted, so an added include has to
        // arrive with a line break inside the replacement text. at() throws for an index outside
        // the header.
        for (const auto& [index, text] : update.changedLines)
            lines.at(index) = text;
        // Every header above ends with a line break, so joining with one after each line restores
        // an untouched header exactly.
        std::string after;
        for (const auto& line : lines)
            after += line + "\n";
        EXPECT_EQ(after, c.after.empty() ? c.header : c.after) << c.header;
        EXPECT_EQ(update.warnings.size(), c.warnings) << c.header;
        EXPECT_EQ(update.added.size(), c.after.empty() ? 0u : 1u) << c.header;
    }
}

TEST(CppUnits, BothFilesAreSwappedWithTheirBytesAndBackupsAndTheHeaderGetsItsInclude)
{
    TempDir dir;
    const std::string form = "object Form1: TForm1\r\n  object Button1: TButton\r\n  end\r\nend\r\n";
    // CRLF throughout, with no break after the last line. TButtonStyle starts with the name to
    // swap and has to stay, as only whole words are swapped.
    const std::string header = "#ifndef MainH\r\n#define MainH\r\n#include <vcl\\Classes.hpp>\r\n"
                               "#include <vcl\\StdCtrls.hpp>\r\n#include \"OvcBase.hpp\"\r\n"
                               "class TForm1 : public TForm\r\n{\r\n__published:\r\n  TButton *Button1;\r\n"
                               "  TButtonStyle Style;\r\n};\r\n#endif";
    // LF and a lone CR in the source, no last break.
    const std::string source = "#include \"Main.h\"\n#pragma link \"OvcBase\"\r#pragma resource \"*.dfm\"\n"
                               "void f() { TButton* b = new TButton(this); }";
    writeBytes(dir.file("Main.dfm"), form);
    writeBytes(dir.file("Main.h"), header);
    writeBytes(dir.file("Main.cpp"), source);
    BitBtnRunWithBackups run;
    // The form, the header and the source; the three backups are not in the count.
    EXPECT_EQ(run.swap({dir.file("Main.dfm")}), 3);
    EXPECT_EQ(readBytes(dir.file("Main.h")),
              "#ifndef MainH\r\n#define MainH\r\n#include <vcl\\Classes.hpp>\r\n"
              "#include <vcl\\StdCtrls.hpp>\r\n#include <vcl\\Buttons.hpp>\r\n#include \"OvcBase.hpp\"\r\n"
              "class TForm1 : public TForm\r\n{\r\n__published:\r\n  TBitBtn *Button1;\r\n"
              "  TButtonStyle Style;\r\n};\r\n#endif");
    // The lone CR and the missing last break survive, and both uses of TButton on the last line
    // are swapped.
    EXPECT_EQ(readBytes(dir.file("Main.cpp")), "#include \"Main.h\"\n#pragma link \"OvcBase\"\r#pragma resource \"*.dfm\"\n"
                                                "void f() { TBitBtn* b = new TBitBtn(this); }");
    EXPECT_EQ(readBytes(dir.file("Main.hbk")), header);
    EXPECT_EQ(readBytes(dir.file("Main.cbk")), source);
    EXPECT_EQ(readBytes(dir.file("Main.dbk")), form);
    ASSERT_EQ(run.observer.results.size(), 1u);
    const auto& units = run.observer.results[0].units;
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].path, dir.file("Main.h"));
    EXPECT_EQ(units[0].unitsAdded, std::vector<std::string>{"#include <vcl\\Buttons.hpp>"});
    EXPECT_EQ(units[1].path, dir.file("Main.cpp"));
    // Lines are counted, not replacements: the one changed line had TButton twice.
    EXPECT_EQ(units[1].changedLines, 1u);
    EXPECT_TRUE(units[1].unitsAdded.empty());
}

// Proj.cpp matches the form by name but has the marks of a project source, so only the header is
// swapped along with the form, which makes 2 files.
TEST(CppUnits, AProjectSourceNamedAsTheFormIsLeftAsItIs)
{
    TempDir dir;
    writeBytes(dir.file("Proj.dfm"), "object Form1: TForm1\r\n  object Button1: TButton\r\n  end\r\nend\r\n");
    writeBytes(dir.file("Proj.h"), "#include <StdCtrls.hpp>\r\n  TButton *Button1;\r\n");
    // The extra comment gives the swap a TButton to find, so that a Proj.cpp processed by mistake
    // could show in its bytes.
    const std::string project = std::string(projectSource) + "// TButton\r\n";
    writeBytes(dir.file("Proj.cpp"), project);
    SilentProgress progress;
    // No unit table is set here, so the header gets TBitBtn without an include for Buttons.
    SwapOptions options;
    EXPECT_EQ(SwapFiles({dir.file("Proj.dfm")}, {"TButton"}, {"TBitBtn"}, progress, options), 2);
    EXPECT_EQ(readBytes(dir.file("Proj.h")), "#include <StdCtrls.hpp>\r\n  TBitBtn *Button1;\r\n");
    EXPECT_EQ(readBytes(dir.file("Proj.cpp")), project);
}

// Main.dfm and Main.lfm both lead to Main.pas. The second form must not back up the unit again:
// that would replace the original text in Main.pbk with the swapped one.
TEST(CppUnits, ALazarusFormBesideADelphiFormSharingTheUnitHasBothSwappedAndTheUnitOnce)
{
    TempDir dir;
    const std::string form = "object Form1: TForm1\n  object Button1: TButton\n  end\nend\n";
    const std::string unit = "unit Main;\n\ninterface\n\nuses\n  Forms, StdCtrls;\n\ntype\n  TForm1 = class(TForm)\n"
                             "    Button1: TButton;\n  end;\n\nimplementation\n\n{$R *.lfm}\n\nend.\n";
    writeBytes(dir.file("Main.dfm"), form);
    writeBytes(dir.file("Main.lfm"), form);
    writeBytes(dir.file("Main.pas"), unit);
    BitBtnRunWithBackups run;
    run.swap({dir.file("Main.dfm"), dir.file("Main.lfm")});
    const std::string swappedForm = "object Form1: TForm1\n  object Button1: TBitBtn\n  end\nend\n";
    EXPECT_EQ(readBytes(dir.file("Main.dfm")), swappedForm);
    EXPECT_EQ(readBytes(dir.file("Main.lfm")), swappedForm);
    EXPECT_EQ(readBytes(dir.file("Main.lbk")), form);
    EXPECT_EQ(readBytes(dir.file("Main.dbk")), form);
    EXPECT_EQ(readBytes(dir.file("Main.pbk")), unit);
    // The unit once: swapped and given Buttons with the first form, left alone with the second.
    std::string swappedUnit = ReplaceAll("TButton", "TBitBtn", unit, false, Match::WholeWord);
    swappedUnit = ReplaceAll("Forms, StdCtrls;", "Forms, StdCtrls, Buttons;", swappedUnit, false);
    EXPECT_EQ(readBytes(dir.file("Main.pas")), swappedUnit);
    ASSERT_EQ(run.observer.results.size(), 2u);
    EXPECT_FALSE(run.observer.results[0].units.at(0).sharedWithEarlierForm);
    EXPECT_TRUE(run.observer.results[1].units.at(0).sharedWithEarlierForm);
    // Two forms and one unit: the shared unit is counted with the first form alone.
    EXPECT_EQ(run.observer.results[0].filesWritten() + run.observer.results[1].filesWritten(), 3u);
}

// Where the file system ignores letter case, the derived name Main.h opens main.H too; the file swapped keeps the
// name it has on the disk.
TEST(CppUnits, AUnitSwappedKeepsTheLetterCaseOfItsName)
{
    TempDir dir;
    writeBytes(dir.file("Main.dfm"), "object Form1: TForm1\r\n  object Button1: TButton\r\n  end\r\nend\r\n");
    // Neither unit file is spelled as derived from the form, Main.h and Main.cpp, so a file
    // written under a derived name would show up in the listing.
    writeBytes(dir.file("main.H"), "#include <StdCtrls.hpp>\r\n  TButton *Button1;\r\n");
    writeBytes(dir.file("MAIN.CPP"), "TButton* b;\r\n");
    SilentProgress progress;
    SwapOptions options;
    EXPECT_EQ(SwapFiles({dir.file("Main.dfm")}, {"TButton"}, {"TBitBtn"}, progress, options), 3);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order. Sorted by bytes, capitals come first: MAIN.CPP,
    // Main.dfm, main.H. The exact list also shows that no backup was made, as makeBackups is not
    // set.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MAIN.CPP", "Main.dfm", "main.H"}));
}
