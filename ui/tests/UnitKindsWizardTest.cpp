// The wizard over folders of C++Builder forms (a .dfm with its .h and .cpp) and of Lazarus forms (a .lfm with
// its .pas or .pp): the forms picked in the file list, the pairs made, Finish, and every file on the disk
// afterwards; the shared corpora where they are present.

#include "WizardWindow.h"

#include <gtest/gtest.h>

#include "base/Messages.h"
#include "files/FileIo.h"
#include "swap/SwapFiles.h"
#include "units/UnitKinds.h"
#include "uses/ClassUnits.h"

#include <QCoreApplication>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using Shown = std::vector<std::string>;
using testsupport::formTextOf;
using testsupport::readBytes;
using testsupport::textToForm;
using testsupport::writeBytes;

constexpr std::string_view mainForm = "object fmMain: TfmMain\r\n"
                                      "  object Button1: TButton\r\n"
                                      "  end\r\n"
                                      "  object Label1: TLabel\r\n"
                                      "  end\r\n"
                                      "end\r\n";
constexpr std::string_view swappedMainForm = "object fmMain: TfmMain\r\n"
                                             "  object Button1: TBitBtn\r\n"
                                             "  end\r\n"
                                             "  object Label1: TStaticText\r\n"
                                             "  end\r\n"
                                             "end\r\n";

// A header in the plain include style with CR LF breaks, and its source with LF breaks.
constexpr std::string_view mainHeader = "#ifndef mainH\r\n"
                                        "#define mainH\r\n"
                                        "#include <Classes.hpp>\r\n"
                                        "#include <StdCtrls.hpp>\r\n"
                                        "#include <Forms.hpp>\r\n"
                                        "class TfmMain : public TForm\r\n"
                                        "{\r\n"
                                        "__published:\r\n"
                                        "    TButton *Button1;\r\n"
                                        "    TLabel *Label1;\r\n"
                                        "};\r\n"
                                        "#endif\r\n";
constexpr std::string_view mainSource = "#include <vcl.h>\n"
                                        "#pragma hdrstop\n"
                                        "#include \"main.h\"\n"
                                        "#pragma resource \"*.dfm\"\n"
                                        "TfmMain *fmMain;\n"
                                        "void more(TfmMain* f) { new TButton(f); }\n";

// A text form whose unit is named in other letter case, in the scoped include style; its source names no class.
constexpr std::string_view otherForm = "object fmOther: TfmOther\n"
                                       "  object Button2: TButton\n"
                                       "  end\n"
                                       "end\n";
constexpr std::string_view otherHeader = "#include <Vcl.Controls.hpp>\n"
                                         "#include <Vcl.StdCtrls.hpp>\n"
                                         "class TfmOther : public TForm { TButton *Button2; };\n";
constexpr std::string_view otherSource = "#include \"Other.H\"\n#pragma package(smart_init)\n";

// A form named as the project: its .cpp is the project's source and stays as it is.
constexpr std::string_view projectHeader = "#include <StdCtrls.hpp>\r\n"
                                           "class TfmProj : public TForm { TButton *Button3; };\r\n";
constexpr std::string_view projectSource = "#include <vcl.h>\r\n"
                                           "USEFORM(\"proj.cpp\", fmProj);\r\n"
                                           "WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { TButton *b; }\r\n";
constexpr std::string_view projectForm = "object fmProj: TfmProj\r\n  object Button3: TButton\r\n  end\r\nend\r\n";

// Lazarus: text forms with LF breaks, units with {$R *.lfm}; the tool's unit is a .pp.
constexpr std::string_view lazarusForm = "object Form1: TForm1\n"
                                         "  object Button1: TButton\n"
                                         "    Caption = 'OK'\n"
                                         "  end\n"
                                         "end\n";
constexpr std::string_view lazarusUnit = "unit main;\n"
                                         "\n"
                                         "{$mode objfpc}{$H+}\n"
                                         "\n"
                                         "interface\n"
                                         "\n"
                                         "uses\n"
                                         "  Classes, Forms, StdCtrls;\n"
                                         "\n"
                                         "type\n"
                                         "  TForm1 = class(TForm)\n"
                                         "    Button1: TButton;\n"
                                         "  end;\n"
                                         "\n"
                                         "implementation\n"
                                         "\n"
                                         "{$R *.lfm}\n"
                                         "\n"
                                         "end.\n";
constexpr std::string_view toolForm = "object Tool: TTool\r\n  object Label1: TLabel\r\n  end\r\nend\r\n";
constexpr std::string_view toolUnit = "unit tool;\r\ninterface\r\nuses Forms, StdCtrls;\r\ntype\r\n"
                                      "  TTool = class(TForm)\r\n    Label1: TLabel;\r\n  end;\r\n"
                                      "implementation\r\n{$R *.lfm}\r\nend.\r\n";

std::string replaced(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out(text);
    for (auto at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
        out.replace(at, from.size(), to);
    return out;
}

bool isBackup(const fs::path& path)
{
    const std::string name = path.filename().string();
    for (const char* extension : {"dbk", "lbk", "pbk", "hbk", "cbk"})
        if (hasExtension(name, extension))
            return true;
    return false;
}

// Every file below dir, by its path relative to dir.
std::map<std::string, std::string> filesBelow(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), dir).generic_string()] = readBytes(entry.path().string());
    return files;
}

// A writable copy of the folder's own files (not its subfolders): what a user would swap in.
void copyFolder(const fs::path& from, const fs::path& to)
{
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file())
            writeBytes((to / entry.path().filename()).string(), readBytes(entry.path().string()));
}

std::string failingFile;

void failOnCreate(ReplaceStep step, const std::string& path)
{
    if (step == ReplaceStep::Create && path == failingFile)
        fail(msg::cannotCreateFile, path);
}

class UnitKindsWizard : public testsupport::WizardWindow {
protected:
    std::string at(std::string_view name) const { return forms() + "/" + std::string(name); }
    void put(std::string_view name, std::string_view bytes) const { writeBytes(at(name), bytes); }

    // Pages 1 to 3 over folder as a user goes through them: backups chosen or not, the folder opened in the
    // directory list, Add All, the pairs made; then Finish and its run waited for.
    void runOver(const std::string& folder, bool backups,
                 std::initializer_list<std::pair<const char*, const char*>> pairs)
    {
        TfmMain& w = *window;
        if (backups)
            click(w.radBackup);
        click(w.btnNext);
        w.dirs->setDirectory(pathFromBytes(folder));
        click(w.btnAddAllF);
        click(w.btnNext);
        ASSERT_EQ(w.NB->pageIndex(), 2);
        for (const auto& [source, destination] : pairs)
            makePair(source, destination);
        click(w.btnNext);
        ASSERT_EQ(w.NB->pageIndex(), 3);
        QCoreApplication::processEvents();
        finish();
    }

    // The window opened and run over the forms with TButton -> TBitBtn, the new file of failing failing to be made
    // as on a full disk.
    void runFailingOn(std::string_view failing, bool backups)
    {
        open();
        failingFile = at(failing);
        setReplaceStepHook(failOnCreate);
        runOver(forms(), backups, {{"TButton", "TBitBtn"}});
        setReplaceStepHook(nullptr);
    }
};

TEST_F(UnitKindsWizard, CppBuilderFormsHaveHeaderAndSourceSwappedTheIncludeAddedAndBackups)
{
    shipClassUnits();
    put("main.dfm", textToForm(mainForm));
    put("main.h", mainHeader);
    put("main.cpp", mainSource);
    put("other.dfm", otherForm);
    put("Other.H", otherHeader);
    put("Other.Cpp", otherSource);
    put("proj.dfm", textToForm(projectForm));
    put("proj.h", projectHeader);
    put("proj.cpp", projectSource);
    TfmMain& w = open();
    click(w.radBackup);
    click(w.btnNext);
    browseForms();
    ASSERT_EQ(w.files->fileNames(), QStringList({"main.dfm", "other.dfm", "proj.dfm"}));
    click(w.btnAddAllF);
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(texts(w.listF), QStringList({pathFromBytes(at("main.dfm")), pathFromBytes(at("other.dfm")),
                                           pathFromBytes(at("proj.dfm"))}));
    click(w.btnNext);
    makePair("TButton", "TBitBtn");
    makePair("TLabel", "TStaticText");
    click(w.btnNext);
    QCoreApplication::processEvents();
    finish();

    // Lines changed: 2 in main.dfm, 2 in main.h, 1 in main.cpp, 1 in other.dfm and Other.H, 1 in proj.dfm and
    // proj.h. Files written: those seven, not the project source nor Other.Cpp, in which nothing changes.
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 9 times in 7 file(s)."});
    EXPECT_EQ(formTextOf(at("main.dfm")), swappedMainForm);
    EXPECT_EQ(readBytes(at("main.h")), "#ifndef mainH\r\n"
                                       "#define mainH\r\n"
                                       "#include <Classes.hpp>\r\n"
                                       "#include <StdCtrls.hpp>\r\n"
                                       "#include <Forms.hpp>\r\n"
                                       "#include <Buttons.hpp>\r\n"
                                       "class TfmMain : public TForm\r\n"
                                       "{\r\n"
                                       "__published:\r\n"
                                       "    TBitBtn *Button1;\r\n"
                                       "    TStaticText *Label1;\r\n"
                                       "};\r\n"
                                       "#endif\r\n");
    EXPECT_EQ(readBytes(at("main.cpp")), replaced(mainSource, "TButton", "TBitBtn"));
    EXPECT_EQ(readBytes(at("other.dfm")), replaced(otherForm, "TButton", "TBitBtn"));
    EXPECT_EQ(readBytes(at("Other.H")), "#include <Vcl.Controls.hpp>\n"
                                        "#include <Vcl.StdCtrls.hpp>\n"
                                        "#include <Vcl.Buttons.hpp>\n"
                                        "class TfmOther : public TForm { TBitBtn *Button2; };\n");
    EXPECT_EQ(readBytes(at("Other.Cpp")), otherSource);
    EXPECT_EQ(readBytes(at("proj.h")), "#include <StdCtrls.hpp>\r\n#include <Buttons.hpp>\r\n"
                                       "class TfmProj : public TForm { TBitBtn *Button3; };\r\n");
    EXPECT_EQ(readBytes(at("proj.cpp")), projectSource);

    // Backups of what was written, as it was read; none of the files left alone.
    EXPECT_EQ(formTextOf(at("main.dbk")), mainForm);
    EXPECT_EQ(readBytes(at("main.hbk")), mainHeader);
    EXPECT_EQ(readBytes(at("main.cbk")), mainSource);
    EXPECT_EQ(readBytes(at("other.dbk")), otherForm);
    EXPECT_EQ(readBytes(at("Other.HBK")), otherHeader);
    EXPECT_EQ(readBytes(at("proj.hbk")), projectHeader);
    EXPECT_FALSE(fs::exists(at("Other.Cbk")));
    EXPECT_FALSE(fs::exists(at("proj.cbk")));
    EXPECT_EQ(filesBelow(forms()).size(), 9u + 7u);
}

TEST_F(UnitKindsWizard, LazarusFormsHaveTheirPasOrPpUnitSwappedAndTheUsesEntryAdded)
{
    shipClassUnits();
    put("main.lfm", lazarusForm);
    put("main.pas", lazarusUnit);
    put("tool.LFM", toolForm);
    put("tool.pp", toolUnit);
    open();
    runOver(forms(), true, {{"TButton", "TBitBtn"}, {"TLabel", "TStaticText"}});
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 4 times in 4 file(s)."});
    EXPECT_EQ(readBytes(at("main.lfm")), "object Form1: TForm1\n"
                                         "  object Button1: TBitBtn\n"
                                         "    Caption = 'OK'\n"
                                         "  end\n"
                                         "end\n");
    std::string unit = replaced(lazarusUnit, "Button1: TButton", "Button1: TBitBtn");
    EXPECT_EQ(readBytes(at("main.pas")), replaced(unit, "StdCtrls;", "StdCtrls, Buttons;"));
    EXPECT_EQ(readBytes(at("tool.LFM")), replaced(toolForm, "TLabel", "TStaticText"));
    EXPECT_EQ(readBytes(at("tool.pp")), replaced(toolUnit, "TLabel", "TStaticText"));
    EXPECT_EQ(readBytes(at("main.lbk")), lazarusForm);
    EXPECT_EQ(readBytes(at("main.pbk")), lazarusUnit);
    EXPECT_EQ(readBytes(at("tool.LBK")), toolForm);
    EXPECT_EQ(readBytes(at("tool.pbk")), toolUnit);
}

TEST_F(UnitKindsWizard, ADelphiAndALazarusFormSharingTheirUnitAreBothSwappedAndTheUnitWrittenOnce)
{
    shipClassUnits();
    put("main.dfm", textToForm(replaced(lazarusForm, "\n", "\r\n")));
    put("main.lfm", lazarusForm);
    put("main.pas", lazarusUnit);
    open();
    runOver(forms(), false, {{"TButton", "TBitBtn"}});
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 3 times in 3 file(s)."});
    EXPECT_EQ(formTextOf(at("main.dfm")), replaced(replaced(lazarusForm, "\n", "\r\n"), ": TButton", ": TBitBtn"));
    EXPECT_EQ(readBytes(at("main.lfm")), replaced(lazarusForm, ": TButton", ": TBitBtn"));
    const std::string unit = replaced(lazarusUnit, "Button1: TButton", "Button1: TBitBtn");
    EXPECT_EQ(readBytes(at("main.pas")), replaced(unit, "StdCtrls;", "StdCtrls, Buttons;"));
    // Without backups none is written.
    EXPECT_EQ(filesBelow(forms()).size(), 3u);
}

// What a run leaves to be done by hand (here a resource file a unit includes that is not there, whose form is not
// swapped) is told below the completion message, a warning a line as the command line prints them.
TEST_F(UnitKindsWizard, WhatIsLeftToDoByHandIsToldWithTheCompletion)
{
    shipClassUnits();
    put("main.lfm", lazarusForm);
    put("main.pas", replaced(lazarusUnit, "{$R *.lfm}", "{$I main.lrs}"));
    open();
    runOver(forms(), false, {{"TButton", "TBitBtn"}});
    EXPECT_EQ(dialogs.shown(), Shown{"information: Swapped 2 times in 2 file(s).\nWarning: " + at("main.pas")
                                     + ": the resource file " + at("main.lrs") + " it includes does not exist"});
    EXPECT_EQ(readBytes(at("main.lfm")), replaced(lazarusForm, ": TButton", ": TBitBtn"));
}

TEST_F(UnitKindsWizard, AFormWithoutAUnitOfAnyKindIsRefusedWithItsMessage)
{
    put("cpp.dfm", textToForm(mainForm));
    put("cpp.h", mainHeader);
    put("cpp.cpp", mainSource);
    put("lazarus.lfm", lazarusForm);
    put("lazarus.pp", lazarusUnit);
    put("fire.fmx", mainForm);
    put("fire.h", mainHeader);
    put("fire.cpp", mainSource);
    // A header without its source; a project source without a header; a C++ unit beside a Lazarus form or a CLX
    // form (C++Builder's forms are VCL and FireMonkey ones); nothing.
    put("header.dfm", textToForm(mainForm));
    put("header.h", mainHeader);
    put("project.dfm", textToForm(projectForm));
    put("project.cpp", projectSource);
    put("lone.lfm", lazarusForm);
    put("lone.h", mainHeader);
    put("lone.cpp", mainSource);
    put("bare.dfm", textToForm(mainForm));
    put("clx.xfm", mainForm);
    put("clx.h", mainHeader);
    put("clx.cpp", mainSource);
    TfmMain& w = open();
    click(w.btnNext);
    browseForms();
    ASSERT_EQ(w.files->fileNames(), QStringList({"bare.dfm", "clx.xfm", "cpp.dfm", "fire.fmx", "header.dfm",
                                                 "lazarus.lfm", "lone.lfm", "project.dfm"}));
    const std::string notFound = "error: PAS file not found for this form file.";
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {{"bare.dfm", false},   {"clx.xfm", false},  {"cpp.dfm", true},
                          {"fire.fmx", true},    {"header.dfm", false}, {"lazarus.lfm", true},
                          {"lone.lfm", false},   {"project.dfm", false}};
    for (const Case& c : cases) {
        dialogs.clear();
        clickText(w.files, c.name);
        click(w.btnaddF);
        EXPECT_EQ(dialogs.shown(), c.accepted ? Shown{} : Shown{notFound}) << c.name;
        EXPECT_EQ(rowOf(w.listF, pathFromBytes(at(c.name))) >= 0, c.accepted) << c.name;
    }
    // Add All: one box for each of the five, the three with units listed once.
    dialogs.clear();
    click(w.btnDelFAll);
    click(w.btnAddAllF);
    EXPECT_EQ(dialogs.shown(), Shown(5, notFound));
    EXPECT_EQ(texts(w.listF), QStringList({pathFromBytes(at("cpp.dfm")), pathFromBytes(at("fire.fmx")),
                                           pathFromBytes(at("lazarus.lfm"))}));
    EXPECT_TRUE(w.btnNext->isEnabled());
}

// A form whose source alone names the class (a control made at run time), then a form whose writing fails as
// on a full disk once its backups are made: the first form counts as written, by its source; the second does
// not, by its backups.
TEST_F(UnitKindsWizard, AFailureCountsTheFormsOfWhichAFormOrUnitFileWasWritten)
{
    put("main.dfm", textToForm("object fmMain: TfmMain\r\n  object Label1: TLabel\r\n  end\r\nend\r\n"));
    put("main.h", "#include <StdCtrls.hpp>\r\nclass TfmMain : public TForm { TLabel *Label1; };\r\n");
    put("main.cpp", mainSource);
    put("other.dfm", otherForm);
    put("other.h", otherHeader);
    put("other.cpp", otherSource);
    runFailingOn("other.dfm", true);
    EXPECT_EQ(dialogs.shown(), (Shown{"failure: Cannot create file " + at("other.dfm") + ".",
                                      "information: 1 of 2 forms were written.\n" + at("main.cbk") + "\n"
                                          + at("main.cpp") + "\n" + at("other.dbk") + "\n" + at("other.hbk")}));
    EXPECT_EQ(readBytes(at("main.cpp")), replaced(mainSource, "TButton", "TBitBtn"));
    EXPECT_EQ(readBytes(at("other.h")), otherHeader);
}

// A run that fails after some pairs tells what those pairs left to be done by hand below the files it wrote, as
// a run that completes tells it below its message.
TEST_F(UnitKindsWizard, WhatIsLeftToDoByHandIsToldAfterAFailureToo)
{
    shipClassUnits();
    put("main.lfm", lazarusForm);
    put("main.pas", replaced(lazarusUnit, "{$R *.lfm}", "{$I main.lrs}"));
    put("other.dfm", otherForm);
    put("other.h", otherHeader);
    put("other.cpp", otherSource);
    runFailingOn("other.dfm", false);
    EXPECT_EQ(dialogs.shown(), (Shown{"failure: Cannot create file " + at("other.dfm") + ".",
                                      "information: 1 of 2 forms were written.\n" + at("main.lfm") + "\n"
                                          + at("main.pas") + "\nWarning: " + at("main.pas") + ": the resource file "
                                          + at("main.lrs") + " it includes does not exist"}));
    EXPECT_EQ(readBytes(at("main.lfm")), replaced(lazarusForm, ": TButton", ": TBitBtn"));
    EXPECT_EQ(readBytes(at("other.h")), otherHeader);
}

// The check before the run refuses a header that cannot be written: nothing is written, the header is named.
TEST_F(UnitKindsWizard, AReadOnlyHeaderStopsTheRunBeforeAnythingIsWritten)
{
    if (testsupport::permissionsIgnored())
        GTEST_SKIP() << "permissions do not hold for this user";
    put("main.dfm", textToForm(mainForm));
    put("main.h", mainHeader);
    put("main.cpp", mainSource);
    put("other.dfm", otherForm);
    put("Other.H", otherHeader);
    put("Other.Cpp", otherSource);
    testsupport::makeReadOnly(at("Other.H"));
    TfmMain& w = open();
    runOver(forms(), true, {{"TButton", "TBitBtn"}});
    EXPECT_EQ(dialogs.shown(), (Shown{"failure: Cannot create file " + at("Other.H") + ".",
                                      "information: 0 of 2 forms were written."}));
    EXPECT_EQ(fromQ(w.panfile->caption()), at("Other.H"));
    EXPECT_EQ(filesBelow(forms()).size(), 6u);
    EXPECT_EQ(formTextOf(at("main.dfm")), mainForm);
    EXPECT_EQ(readBytes(at("main.h")), mainHeader);
}

// A real project's folder of each kind, copied: the window's run writes what the same run of the engine writes
// over a second copy (whose own checks over the corpora are the engine's tests), every file it wrote has its
// backup as it was, and the completion counts the files written.
class CorpusWizard : public UnitKindsWizard {
protected:
    void runOverCorpusFolder(const fs::path& corpus, const fs::path& folder)
    {
        if (corpus.empty())
            GTEST_SKIP() << "no corpus";
        const fs::path original = corpus / folder;
        if (!fs::is_directory(original))
            GTEST_SKIP() << original << " is absent";
        shipClassUnits();
        const fs::path inWindow = fs::path(dir.file("window"));
        const fs::path byEngine = fs::path(dir.file("engine"));
        copyFolder(original, inWindow);
        copyFolder(original, byEngine);
        const auto before = filesBelow(inWindow);

        std::vector<std::string> withUnits;
        std::size_t withoutUnits = 0;
        for (const auto& [name, bytes] : before) {
            if (!hasExtension(name, "dfm") && !hasExtension(name, "lfm") && !hasExtension(name, "fmx"))
                continue;
            if (findFormUnits((byEngine / name).string()))
                withUnits.push_back((byEngine / name).string());
            else
                ++withoutUnits;
        }
        ASSERT_FALSE(withUnits.empty());

        open();
        runOver(inWindow.string(), true, {{"TButton", "TBitBtn"}});
        EXPECT_EQ(window->listF->count(), static_cast<int>(withUnits.size()));

        // The engine's run with the options the window's Finish takes.
        SwapOptions options = wholeRunOptions();
        options.makeBackups = true;
        UsesSettings uses{defaultClassUnits(dir.file("")), {"TBitBtn"}, {}};
        options.uses = &uses;
        testsupport::SilentProgress silent;
        const std::int64_t changed = SwapFiles(withUnits, {"TButton"}, {"TBitBtn"}, silent, options);

        const auto after = filesBelow(inWindow);
        const auto engineWrote = filesBelow(byEngine);
        EXPECT_EQ(after.size(), engineWrote.size());
        for (const auto& [name, bytes] : engineWrote)
            EXPECT_TRUE(after.contains(name) && after.at(name) == bytes) << name << ": the window wrote otherwise";
        std::size_t written = 0;
        for (const auto& [name, bytes] : before)
            if (after.at(name) != bytes)
                ++written;
        std::size_t backups = 0;
        for (const auto& [name, bytes] : after)
            if (!before.contains(name)) {
                ++backups;
                EXPECT_TRUE(isBackup(name)) << name;
            }
        EXPECT_GT(written, 0u);
        EXPECT_EQ(backups, written);
        Shown expected(withoutUnits, "error: PAS file not found for this form file.");
        expected.push_back("information: " + completionMessage(changed, static_cast<std::int64_t>(written)));
        EXPECT_EQ(dialogs.shown(), expected);
    }
};

TEST_F(CorpusWizard, ACppBuilderProjectFolder)
{
    runOverCorpusFolder(testsupport::existingDir(QUILLBOX_CORPUS_CPP_DIR), "winscp__winscp/source/forms");
}

TEST_F(CorpusWizard, ALazarusProjectFolder)
{
    runOverCorpusFolder(testsupport::existingDir(QUILLBOX_CORPUS_LFM_DIR), "doublecmd__doublecmd/src/frames");
}

} // namespace
} // namespace quillbox
