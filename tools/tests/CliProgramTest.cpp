// quillbox-cli run as a program over a small project of nested folders, as a user would run it.

#include "FormBytes.h"
#include "replace/ReplaceAll.h"
#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

// Gives nine lines. With TButton as the control, three of them hold "TButton": the caption, the
// class of Button1 and 'TButtonStyle'. One holds "TLabel". The totals the tests expect are counted
// from these lines and those of unitText, so a change here changes them all.
std::string formText(std::string_view name, std::string_view control)
{
    return "object " + std::string(name) + ": T" + std::string(name) + "\r\n"
           "  Caption = 'TButton demo'\r\n"
           "  object Button1: " + std::string(control) + "\r\n"
           "    Left = 8\r\n"
           "  end\r\n"
           "  object Label1: TLabel\r\n"
           "    Caption = 'TButtonStyle'\r\n"
           "  end\r\n"
           "end\r\n";
}

// Two lines hold "TButton" (the field Button1 and the type TButtonStyle) and one holds "TLabel". A
// form with its unit thus gives 3 + 2 = 5 changes for TButton matched as a substring, and 4 + 3 =
// 7 with TLabel as well.
std::string unitText(std::string_view name)
{
    return "unit " + std::string(name) + ";\r\n"
           "interface\r\n"
           "type\r\n"
           "  T" + std::string(name) + " = class(TForm)\r\n"
           "    Button1: TButton;\r\n"
           "    Label1: TLabel;\r\n"
           "    Style: TButtonStyle;\r\n"
           "  end;\r\n"
           "implementation\r\n"
           "end.\r\n";
}

// The form as the designer saves it as text, with LF breaks and no break after the last line.
std::string designerText(std::string_view name)
{
    std::string text = formText(name, "TButton");
    // Each round searches again from the start and removes one CR, until none is found.
    for (std::size_t at; (at = text.find('\r')) != std::string::npos;)
        text.erase(at, 1);
    // With the CRs gone the last character is the LF after "end", and this drops it.
    text.pop_back();
    return text;
}

// proj/ with binary and text forms in nested folders, extensions in several letter cases, a file that is no
// form, and a link to a folder outside it that must not be entered.
struct Project {
    TempDir dir;
    std::vector<std::string> forms;  // relative to dir, in the order the run takes them

    Project()
    {
        const fs::path root = dir.path();
        fs::create_directories(root / "proj/forms/deep");
        fs::create_directories(root / "outside");
        add("proj/Main.dfm", "Main");
        add("proj/forms/Login.DFM", "Login");
        add("proj/forms/Zeta.xfm", "Zeta");
        add("proj/forms/deep/Orders.Fmx", "Orders");
        // Written by hand, since add() makes binary forms. This is the project's one text form.
        writeBytes(dir.file("proj/forms/deep/Text.dfm"), designerText("Text"));
        writeBytes(dir.file("proj/forms/deep/Text.pas"), unitText("Text"));
        // Holds the source name, so that a run that took this file by mistake would change it.
        writeBytes(dir.file("proj/forms/deep/notes.txt"), "TButton\r\n");
        writeBytes(dir.file("outside/Out.dfm"), textToForm(formText("Out", "TButton")));
        writeBytes(dir.file("outside/Out.pas"), unitText("Out"));
        // The target is relative to the folder of the link, proj/forms, so two steps up reach the
        // "outside" next to proj.
        fs::create_directory_symlink("../../outside", root / "proj/forms/linked");
        // Compared as it stands with the order of the progress lines, and with the counter in the
        // terminal test: a form added above needs its place here.
        forms = {"proj/Main.dfm", "proj/forms/Login.DFM", "proj/forms/Zeta.xfm", "proj/forms/deep/Orders.Fmx",
                 "proj/forms/deep/Text.dfm"};
    }
    void add(const std::string& path, std::string_view name)
    {
        writeBytes(dir.file(path), textToForm(formText(name, "TButton")));
        // Replaces the last three characters of the path, so an extension has to have three
        // letters: "proj/forms/Login.DFM" gets "proj/forms/Login.pas".
        writeBytes(dir.file(path.substr(0, path.size() - 3) + "pas"), unitText(name));
    }
    std::string file(const std::string& relative) const { return dir.file(relative); }
    // The program runs in the project's folder. Paths can therefore be given, and are printed,
    // relative to it, which lets the tests compare whole messages and the output of two projects.
    ProgramRun run(const std::vector<std::string>& args) const { return runCli(args, dir.path().string()); }
};

using Snapshot = std::map<std::string, std::pair<std::string, fs::file_time_type>>;

// Every entry below dir (links not followed) with its bytes and modification time.
Snapshot snapshot(const fs::path& dir)
{
    Snapshot entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // is_regular_file() follows a link, so links have to be ruled out separately.
        const bool file = entry.is_regular_file() && !entry.is_symlink();
        // last_write_time() would follow a link too, so a link gets a fixed time. Folders are
        // recorded with their own time. The folder dir itself is not an entry, so its time is not
        // compared.
        entries[entry.path().string()] = {file ? readBytes(entry.path().string()) : "",
                                          fs::symlink_status(entry.path()).type() == fs::file_type::symlink
                                              ? fs::file_time_type()
                                              : fs::last_write_time(entry.path())};
    }
    return entries;
}

std::string fileLines(const std::string& text)
{
    std::string lines;
    // The length takes in the line break: in "File: a.dfm\n" the break is at 11, and 11 - 0 - 5 =
    // 6 characters from position 6 on are "a.dfm\n".
    for (std::size_t at = 0; (at = text.find("File: ", at)) != std::string::npos; at += 6)
        lines += text.substr(at + 6, text.find('\n', at) - at - 5);
    return lines;
}

// Option and value in one argument. The first "=" parts them, and the second belongs to the value
// TButton=TBitBtn.
const std::string pair = "--pair=TButton=TBitBtn";

} // namespace

TEST(CliProgram, HelpAndVersionGoToStandardOutput)
{
    Project project;
    const auto help = project.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The blanks around the name make sure that the entry in the list of commands is found, not a
    // mention inside a sentence.
    for (const char* command : {"to-text", "to-form", "swap"})
        EXPECT_NE(help.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    // --help wins over what is wrong with the rest: no form is named here, which without it would
    // be a usage error.
    const auto swapHelp = project.run({"swap", "--pair", "A=B", "--help"});
    EXPECT_EQ(swapHelp.status, 0);
    for (const char* option : {"--pair SRC=DST", "--pairs FILE", "--backup", "--whole-word", "--dry-run", "--diff",
                               "--report FILE.json", "--skip-missing-units", "--quiet"})
        EXPECT_NE(swapHelp.out.find(option), std::string::npos) << option;
    // rfind() with position 0 can match only at the start, so 0 means that the text begins with
    // this line.
    EXPECT_EQ(swapHelp.out.rfind("usage: quillbox-cli swap [OPTION]... FORM|FOLDER...\n", 0), 0u);
    const auto version = project.run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("quillbox-cli ", 0), 0u);
}

TEST(CliProgram, UsageErrorsExitTwoWithOneLineAndChangeNothing)
{
    Project project;
    // The comment and the blank line count, so the line without "=" is the fourth. The file has to
    // be there before the snapshot is taken.
    writeBytes(project.file("pairs.txt"), "# pairs\nTButton=TBitBtn\n\nTLabel\n");
    const Snapshot before = snapshot(project.dir.path());
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // Each problem is the beginning of the one line expected. The refused reports show that the
    // paths are resolved before they are compared: "proj/forms/../Main.dbk" is met as
    // proj/Main.dbk, which does not exist yet but would be made by --backup.
    const Case cases[] = {
        {{}, "quillbox-cli: no command given (see 'quillbox-cli --help')"},
        {{"rename"}, "quillbox-cli: unknown command 'rename' (see 'quillbox-cli --help')"},
        {{"swap", pair, "--backups", "proj"}, "quillbox-cli: swap: unknown option '--backups'"},
        {{"swap", "proj", "--pair"}, "quillbox-cli: swap: option --pair needs a value (SRC=DST)"},
        {{"swap", "--dry-run=yes", pair, "proj"}, "quillbox-cli: swap: option --dry-run takes no value"},
        {{"swap", "proj"}, "quillbox-cli: swap: no pairs given (--pair SRC=DST or --pairs FILE)"},
        {{"swap", pair}, "quillbox-cli: swap: no form files or folders given"},
        {{"swap", "--pair", "TButton", "proj"}, "quillbox-cli: swap: --pair 'TButton': is not SRC=DST"},
        {{"swap", "--pair", "=TBitBtn", "proj"}, "quillbox-cli: swap: --pair '=TBitBtn': the source is empty"},
        {{"swap", "--pair", "TButton=", "proj"}, "quillbox-cli: swap: --pair 'TButton=': the destination is empty"},
        {{"swap", "--pair", "TEdit=Vcl.ExtCtrls.TLabeledEdit", "proj"},
         "quillbox-cli: swap: --pair 'TEdit=Vcl.ExtCtrls.TLabeledEdit': 'Vcl.ExtCtrls.TLabeledEdit' is not a valid identifier"},
        {{"swap", "--pair", "TButton=tbutton", "proj"},
         "quillbox-cli: swap: --pair 'TButton=tbutton': Source and Destination can't be the same!"},
        // Bytes of an argument are shown as the text form writes them.
        {{"swap", pair, "--pair", "T\x1b[2J=X", "proj"},
         "quillbox-cli: swap: --pair 'T#27[2J=X': 'T#27[2J' is not a valid identifier"},
        {{"swap", pair, "--report", "proj/Main.pas", "proj"},
         "quillbox-cli: swap: --report proj/Main.pas: proj/Main.pas is a file of the run; the report would replace it"},
        {{"swap", "--backup", pair, "--report", "proj/forms/../Main.dbk", "proj/Main.dfm"},
         "quillbox-cli: swap: --report proj/forms/../Main.dbk: proj/Main.dbk is a file of the run; the report would replace it"},
        {{"swap", pair, "--report", "./proj/forms/deep/Text.dfm", "proj"},
         "quillbox-cli: swap: --report ./proj/forms/deep/Text.dfm: proj/forms/deep/Text.dfm is a file of the run; the report would replace it"},
        {{"swap", "--pairs", "pairs.txt", "proj"}, "quillbox-cli: swap: pairs.txt line 4: 'TLabel' is not SRC=DST"},
        {{"swap", pair, "--match", "any", "proj"}, "quillbox-cli: swap: --match wants whole-word or substring, not 'any'"},
        {{"swap", pair, "--report", "a.json", "--report", "b.json", "proj"},
         "quillbox-cli: swap: --report given more than once"},
        {{"to-text"}, "quillbox-cli: to-text: no form file given (FORM [OUT]) (see 'quillbox-cli to-text --help')"},
        {{"to-text", "a", "b", "c"}, "quillbox-cli: to-text: too many arguments from 'c' on (FORM [OUT])"},
        {{"to-form", "a"}, "quillbox-cli: to-form: TEXT and OUT both needed"},
    };
    for (const auto& c : cases) {
        const auto run = project.run(c.args);
        EXPECT_EQ(run.status, 2) << c.problem;
        EXPECT_EQ(run.out, "") << c.problem;
        EXPECT_EQ(run.err.rfind(c.problem, 0), 0u) << run.err;
        // The first line break is also the last character, so the message is a single line.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_NE(run.err.find("--help')"), std::string::npos) << run.err;
    }
    // Covers the times as well as the bytes, and would show a report or a backup that had been
    // made.
    EXPECT_EQ(snapshot(project.dir.path()), before);
}

// A report over a file of the run is refused whichever way its path reaches the file: a link to it, a folder that
// is a link to its folder, such a folder and a step back; a backup the run would make too.
TEST(CliProgram, AReportThatReachesAFileOfTheRunThroughALinkIsRefused)
{
    Project project;
    // Named .json, so the link itself is not taken as a form when the folder is searched; it only
    // leads to a unit of the run.
    fs::create_symlink("Main.pas", project.dir.path() / "proj/report.json");
    fs::create_directory_symlink("proj/forms", project.dir.path() / "formslink");
    const Snapshot before = snapshot(project.dir.path());
    struct Case {
        std::string report;
        std::string file;
        bool backup = false;
    };
    // A step back after a link has to be resolved as the file system does it.
    // "formslink/../Main.dbk" is proj/Main.dbk, since formslink leads to proj/forms. Folding the
    // text alone would give Main.dbk in the root, which clashes with nothing. The two .dbk files
    // are files of the run only with --backup.
    const Case cases[] = {
        {"proj/report.json", "proj/Main.pas"},
        {"formslink/Login.pas", "proj/forms/Login.pas"},
        {"formslink/deep/../Login.DFM", "proj/forms/Login.DFM"},
        {"./formslink/deep/Text.dfm", "proj/forms/deep/Text.dfm"},
        {"formslink/../Main.dbk", "proj/Main.dbk", true},
        {"formslink/deep/Text.dbk", "proj/forms/deep/Text.dbk", true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"swap", pair, "--report", c.report, "proj"};
        // Put in right after "swap", so that the option comes before the operand.
        if (c.backup)
            args.insert(args.begin() + 1, "--backup");
        const auto run = project.run(args);
        EXPECT_EQ(run.status, 2) << c.report;
        EXPECT_EQ(run.err, "quillbox-cli: swap: --report " + c.report + ": " + c.file
                               + " is a file of the run; the report would replace it (see 'quillbox-cli swap --help')\n");
    }
    EXPECT_EQ(snapshot(project.dir.path()), before);
}

TEST(CliProgram, FoldersStandForTheirFormsInSortedOrderWithoutFollowingLinks)
{
    Project project;
    // As a substring the source is found in TButtonStyle too, which the counts below depend on.
    const auto run = project.run({"swap", "--match", "substring", "--no-uses", pair, "proj"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string expected;
    for (const auto& form : project.forms)
        expected += form + "\n";
    EXPECT_EQ(fileLines(run.out), expected);
    // The last status and the summary end the output. The count is 5 forms of 3 changed lines and
    // 5 units of 2, so 25 in 10 files.
    EXPECT_EQ(run.out.substr(run.out.rfind("Status: Saving Files..\n")),
              "Status: Saving Files..\nSwapped 25 times in 10 file(s).\n");
    // A binary form is compared through its text: the result has to equal the plain replacement in
    // the text it was made from.
    EXPECT_EQ(formTextOf(project.file("proj/forms/deep/Orders.Fmx")),
              ReplaceAll("TButton", "TBitBtn", formText("Orders", "TButton"), false));
    // The folder behind the link and the file that is no form are left alone.
    EXPECT_EQ(formTextOf(project.file("outside/Out.dfm")), formText("Out", "TButton"));
    EXPECT_EQ(readBytes(project.file("proj/forms/deep/notes.txt")), "TButton\r\n");
    // A form named on the command line is taken even when it lies behind the link.
    const auto named = project.run({"swap", "--match", "substring", "--no-uses", pair, "--quiet", "proj/forms/linked/Out.dfm"});
    EXPECT_EQ(named.status, 0) << named.err;
    // The unit is found beside the form through the link, and the real file outside proj is the
    // one changed.
    EXPECT_EQ(readBytes(project.file("outside/Out.pas")).find("TButton;"), std::string::npos);
}

TEST(CliProgram, OnATerminalTheProgressIsOneLineThatRewritesItself)
{
    Project project;
    const auto run = runOnTerminal(QUILLBOX_CLI_PROGRAM, {"swap", "--match", "substring", "--no-uses", pair, "proj"}, project.dir.path().string());
    // The helper gives -1 where no terminal could be had; the test is then skipped, not failed.
    if (run.status == -1)
        GTEST_SKIP() << "no pseudo-terminal here";
    EXPECT_EQ(run.status, 0);
    std::string expected;
    // The number is the count of forms done before this one, so the first line shows 0 and the
    // last 4 of 5. The escape at the end erases what a longer path left behind.
    for (std::size_t k = 0; k < project.forms.size(); ++k)
        expected += "\r[" + std::to_string(k) + "/5] " + project.forms[k] + "\x1b[K";
    // The progress line is cleared before the summary, which goes out as an ordinary line. The
    // terminal turns its LF into CR LF.
    EXPECT_EQ(run.out, expected + "\r\x1b[KSwapped 25 times in 10 file(s).\r\n");
}

TEST(CliProgram, AnOutputThatCannotBeWrittenFailsTheCommandAfterTheRun)
{
    Project project;
    // A shell is needed for the redirection. /dev/full takes no byte: a write to it fails as on a
    // full disk. The path of the program is quoted in case it holds blanks.
    const auto run = runProgram("/bin/sh", {"-c", std::string("'") + QUILLBOX_CLI_PROGRAM + "' swap --match substring --no-uses " + pair
                                                      + " proj/Main.dfm > /dev/full"},
                                project.dir.path().string());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Stream write error\n");
    // The run itself went through: a full output does not stop it half way.
    EXPECT_EQ(readBytes(project.file("proj/Main.pas")), ReplaceAll("TButton", "TBitBtn", unitText("Main"), false));
}

TEST(CliProgram, AFullDiskNamesTheFileAndTheSystemsReason)
{
    Project project;
    const auto run = project.run({"to-text", "proj/Main.dfm", "/dev/full"});
    EXPECT_EQ(run.status, 1);
    // An OUT that was named is named again in the message, with the reason from the system. For
    // standard output, as in the test before, the message is the bare "Stream write error".
    EXPECT_EQ(run.err, "/dev/full: Stream write error (No space left on device)\n");
}

// A standard output or an OUT that fails while the text goes out fails the command, also for a text too large
// to be held for its check (made again as it goes out).
TEST(CliProgram, AStandardOutputThatFailsFailsTheConversion)
{
    TempDir dir;
    writeBytes(dir.file("big.dfm"), formWith(binary(std::string(5u << 20, '\x5A'))));  // a text of over 10 MiB
    writeBytes(dir.file("small.dfm"), formWith(binary("\x5A")));
    const std::string cli = std::string("'") + QUILLBOX_CLI_PROGRAM + "'";
    // The forms are chosen for both ways out: the text of the small one is held and checked first,
    // that of the big one is not. ">&-" starts the program with its standard output closed.
    const std::pair<std::string, std::string> cases[] = {
        {cli + " to-text big.dfm > /dev/full", "Stream write error\n"},
        {cli + " to-text small.dfm > /dev/full", "Stream write error\n"},
        {cli + " to-text big.dfm >&-", "Stream write error\n"},
        {cli + " to-text big.dfm /dev/full", "/dev/full: Stream write error (No space left on device)\n"},
    };
    for (const auto& [command, message] : cases) {
        const ProgramRun run = runProgram("/bin/sh", {"-c", command}, dir.path());
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.err, message) << command;
    }
}

TEST(CliProgram, AFormWithoutItsUnitStopsTheRunBeforeAnythingIsWrittenOrIsSkipped)
{
    Project project;
    // Orders is the fourth form of the run. If units were opened as their turn came, three forms
    // would be swapped by then, and the snapshot below would show it.
    fs::remove(project.file("proj/forms/deep/Orders.pas"));
    const Snapshot before = snapshot(project.dir.path());
    const auto refused = project.run({"swap", "--match", "substring", "--no-uses", pair, "--backup", "proj"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "proj/forms/deep/Orders.pas: Cannot open file proj/forms/deep/Orders.pas\n");
    // Not even a progress line goes out before the missing unit is found.
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(snapshot(project.dir.path()), before);

    const auto skipped = project.run({"swap", "--match", "substring", "--no-uses", pair, "--skip-missing-units", "--report", "r.json", "proj"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_EQ(skipped.err, "Skipped proj/forms/deep/Orders.Fmx: Cannot open file proj/forms/deep/Orders.pas\n");
    EXPECT_EQ(fileLines(skipped.out),
              "proj/Main.dfm\nproj/forms/Login.DFM\nproj/forms/Zeta.xfm\nproj/forms/deep/Text.dfm\n");
    // Four forms of five are left: 4 times 5 changes in 4 times 2 files.
    EXPECT_NE(skipped.out.find("Swapped 20 times in 8 file(s).\n"), std::string::npos);
    EXPECT_EQ(formTextOf(project.file("proj/forms/deep/Orders.Fmx")), formText("Orders", "TButton"));
    const std::string report = readBytes(project.file("r.json"));
    EXPECT_NE(report.find("\"skipped\": [\n    {\n      \"form\": \"proj/forms/deep/Orders.Fmx\",\n"
                          "      \"reason\": \"Cannot open file proj/forms/deep/Orders.pas\"\n    }\n  ]"),
              std::string::npos)
        << report;

    // A form met twice, named and inside a folder, is swapped once; the report tells the repeat.
    const auto twice = project.run({"swap", "--match", "substring", "--no-uses", "--quiet", pair, "--report", "r.json", "proj/Main.dfm", "proj/./Main.dfm"});
    EXPECT_EQ(twice.status, 0) << twice.err;
    // The reason names the path under which the file was met first, and the entry shows the repeat
    // as it was spelled on the command line.
    EXPECT_NE(readBytes(project.file("r.json")).find("\"form\": \"proj/./Main.dfm\",\n"
                                                      "      \"reason\": \"the same file as proj/Main.dfm\""),
              std::string::npos)
        << readBytes(project.file("r.json"));
}

TEST(CliProgram, TheChecksRefuseBeforeAnyWrite)
{
    // Root may write to read-only files, so the refusal tested here would not happen.
    if (permissionsIgnored())
        GTEST_SKIP() << "run as root: read-only files are still writable";
    Project project;
    makeReadOnly(project.file("proj/forms/deep/Orders.pas"));
    // Taken after the permission was changed, so that the comparison starts from the state the run
    // meets.
    const Snapshot before = snapshot(project.dir.path());
    const auto run = project.run({"swap", "--match", "substring", "--no-uses", pair, "--backup", "--report", "r.json", "proj"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "proj/forms/deep/Orders.pas: Cannot create file proj/forms/deep/Orders.pas\n");
    EXPECT_EQ(run.out, "");
    // The report asked for is no part of the project, so whatever the refused run left of it is
    // removed before the comparison. Doing so alters the time of the root folder alone, which the
    // snapshot does not hold.
    fs::remove(project.file("r.json"));
    EXPECT_EQ(snapshot(project.dir.path()), before);
}

TEST(CliProgram, DryRunChangesNoByteAndNoTimeAndPrintsWhatTheRunPrints)
{
    // Shared by both runs, so that they differ in --dry-run alone. Each has its own fresh project,
    // since the real run would leave the other nothing to swap.
    const std::vector<std::string> options = {pair, "--pair", "TLabel=TStaticText", "--backup", "proj"};
    Project dry;
    const Snapshot before = snapshot(dry.dir.path());
    std::vector<std::string> dryArgs = {"swap", "--match", "substring", "--no-uses", "--dry-run"};
    dryArgs.insert(dryArgs.end(), options.begin(), options.end());
    const auto dryRun = dry.run(dryArgs);
    EXPECT_EQ(dryRun.status, 0) << dryRun.err;
    EXPECT_EQ(snapshot(dry.dir.path()), before);

    Project real;
    std::vector<std::string> realArgs = {"swap", "--no-uses", "--match", "substring"};
    realArgs.insert(realArgs.end(), options.begin(), options.end());
    const auto realRun = real.run(realArgs);
    EXPECT_EQ(realRun.status, 0) << realRun.err;
    // The dry run has to announce the same files, steps and totals, although it wrote nothing.
    EXPECT_EQ(dryRun.out, realRun.out);
    // For each form 3 lines with TButton and 1 with TLabel, for its unit 2 and 1: 7 changes, 35
    // for five forms.
    EXPECT_NE(realRun.out.find("Swapped 35 times in 10 file(s)."), std::string::npos) << realRun.out;
    // The backup of a form keeps the first letter of its extension: .xfm gives .xbk, as .dfm gives
    // .dbk.
    EXPECT_TRUE(fs::exists(real.file("proj/forms/Zeta.xbk")));
}

TEST(CliProgram, TheDryRunDiffIsAPatchOfTheTextForms)
{
    Project project;
    // The same project with its binary forms made text, where the patch can be applied.
    Project asText;
    const auto isBinary = [](const std::string& form) { return form != "proj/forms/deep/Text.dfm"; };
    for (const auto& form : asText.forms) {
        // The diff shows a binary form as text, so the patch needs the text in the file to find
        // its lines.
        if (isBinary(form))
            writeBytes(asText.file(form), formTextOf(asText.file(form)));
    }
    const Snapshot before = snapshot(project.dir.path());
    const auto preview = project.run({"swap", "--match", "substring", "--no-uses", "--dry-run", "--diff", pair, "--pair", "TLabel=TStaticText", "proj"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(snapshot(project.dir.path()), before);
    // Standard output holds the diff alone; the reports go to standard error.
    EXPECT_EQ(preview.out.rfind("--- proj/Main.dfm\t\n+++ proj/Main.dfm\t\n@@ -1,9 +1,9 @@\n object Main: TMain\r\n", 0),
              0u)
        << preview.out;
    EXPECT_NE(preview.err.find("Swapped 35 times in 10 file(s).\n"), std::string::npos);
    writeBytes(asText.file("preview.patch"), preview.out);
    // -p0 takes the paths in the patch as they are, relative to the folder it runs in.
    const auto patched = runProgram("/usr/bin/patch", {"-p0", "-s", "-i", "preview.patch"}, asText.dir.path().string());
    ASSERT_EQ(patched.status, 0) << patched.out << patched.err;

    const auto swapped = project.run({"swap", "--match", "substring", "--no-uses", "--quiet", pair, "--pair", "TLabel=TStaticText", "proj"});
    ASSERT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_EQ(swapped.out, "");
    for (const auto& form : project.forms) {
        const std::string swappedForm = readBytes(project.file(form));
        // The two ways have to meet: the patched text equals the text of the swapped binary form.
        // The text form is compared byte for byte, with its LF breaks and its last line without
        // one.
        EXPECT_EQ(readBytes(asText.file(form)), isBinary(form) ? formToText(swappedForm) : swappedForm) << form;
        const std::string unit = form.substr(0, form.size() - 3) + "pas";
        EXPECT_EQ(readBytes(asText.file(unit)), readBytes(project.file(unit))) << unit;
    }
    // The run itself prints the same diff.
    Project again;
    // A fresh project is needed, since the first one is swapped by now.
    const auto realDiff = again.run({"swap", "--match", "substring", "--no-uses", "--diff", pair, "--pair", "TLabel=TStaticText", "proj"});
    EXPECT_EQ(realDiff.status, 0);
    EXPECT_EQ(realDiff.out, preview.out);
    EXPECT_EQ(realDiff.err, preview.err);
    // Once swapped, nothing changes any more, and the diff is empty.
    const auto noChange = project.run({"swap", "--match", "substring", "--no-uses", "--dry-run", "--diff", pair, "proj"});
    EXPECT_EQ(noChange.status, 0);
    EXPECT_EQ(noChange.out, "");
}

TEST(CliProgram, WholeWordAndPairsFileTogether)
{
    Project project;
    // The last line is a comment although blanks stand before its "#"; read as a pair, it would
    // turn TLabel into X.
    writeBytes(project.file("pairs.txt"), "# the project's pairs\r\n\r\n  TButton = TBitBtn\r\n"
                                          "TBitBtn=TSpeedButton\r\n   # not this one: TLabel=X\r\n");
    // The pairs of the file come first, then those of --pair: TBitBtn goes on to TSpeedButton, then back.
    const auto run = project.run({"swap", "--quiet", "--whole-word", "--pair", "TSpeedButton=TButton2",
                                  "--pairs", "pairs.txt", "proj/Main.dfm"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // TButton becomes TBitBtn, then TSpeedButton, then TButton2. If --pair went first, as it
    // stands on the command line, it would find no TSpeedButton yet and the result would be
    // TSpeedButton. TButtonStyle is another word and stays.
    EXPECT_EQ(readBytes(project.file("proj/Main.pas")),
              "unit Main;\r\ninterface\r\ntype\r\n  TMain = class(TForm)\r\n    Button1: TButton2;\r\n"
              "    Label1: TLabel;\r\n    Style: TButtonStyle;\r\n  end;\r\nimplementation\r\nend.\r\n");
    const std::string text = formTextOf(project.file("proj/Main.dfm"));
    EXPECT_NE(text.find("object Button1: TButton2\r\n"), std::string::npos);
    EXPECT_NE(text.find("'TButton2 demo'"), std::string::npos);  // a whole word inside a string
    EXPECT_NE(text.find("'TButtonStyle'"), std::string::npos);
    // Only the form that was named is swapped, not the rest of its project.
    EXPECT_EQ(readBytes(project.file("proj/forms/Login.pas")), unitText("Login"));
}

TEST(CliProgram, TheReportTellsEveryFileAndTheTotalsAlsoOnFailure)
{
    Project project;
    // A report that cannot be written stops the run before it begins.
    const Snapshot before = snapshot(project.dir.path());
    // There is no folder "out", so the system cannot open this path, even though its text folds to
    // run.json.
    const auto run = project.run({"swap", "--match", "substring", "--no-uses", "--backup", pair, "--report", "out/../run.json", "proj/Main.dfm",
                                  "proj/forms/deep"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Cannot create file out/../run.json\n");
    EXPECT_EQ(snapshot(project.dir.path()), before);

    const auto good = project.run({"swap", "--match", "substring", "--no-uses", "--quiet", "--backup", pair, "--report", "run.json", "proj/Main.dfm",
                                   "proj/forms/deep"});
    ASSERT_EQ(good.status, 0) << good.err;
    // The report is fixed byte for byte, with the order of its keys, the indents and the last line
    // break, so a new key has to be added here. The totals follow from three forms: 3 times 3 form
    // lines and 3 times 2 unit lines make 15, in 6 files with 6 backups.
    EXPECT_EQ(readBytes(project.file("run.json")), R"({
  "dryRun": false,
  "backups": true,
  "wholeWord": false,
  "pairs": [
    {
      "source": "TButton",
      "destination": "TBitBtn"
    }
  ],
  "warnings": [],
  "files": [
    {
      "form": "proj/Main.dfm",
      "format": "binary",
      "formChangedLines": 3,
      "formBackup": "proj/Main.dbk",
      "formWritten": true,
      "units": [
        {
          "path": "proj/Main.pas",
          "changedLines": 2,
          "backup": "proj/Main.pbk",
          "written": true,
          "sharedWithEarlierForm": false,
          "usesAdded": []
        }
      ]
    },
    {
      "form": "proj/forms/deep/Orders.Fmx",
      "format": "binary",
      "formChangedLines": 3,
      "formBackup": "proj/forms/deep/Orders.Fbk",
      "formWritten": true,
      "units": [
        {
          "path": "proj/forms/deep/Orders.pas",
          "changedLines": 2,
          "backup": "proj/forms/deep/Orders.pbk",
          "written": true,
          "sharedWithEarlierForm": false,
          "usesAdded": []
        }
      ]
    },
    {
      "form": "proj/forms/deep/Text.dfm",
      "format": "text",
      "formChangedLines": 3,
      "formBackup": "proj/forms/deep/Text.dbk",
      "formWritten": true,
      "units": [
        {
          "path": "proj/forms/deep/Text.pas",
          "changedLines": 2,
          "backup": "proj/forms/deep/Text.pbk",
          "written": true,
          "sharedWithEarlierForm": false,
          "usesAdded": []
        }
      ]
    }
  ],
  "skipped": [],
  "totals": {
    "formsFound": 3,
    "formsSkipped": 0,
    "formsSwapped": 3,
    "filesWritten": 6,
    "backupsWritten": 6,
    "formChangedLines": 9,
    "unitChangedLines": 6,
    "changedLines": 15
  },
  "result": "ok",
  "error": null,
  "failedForm": null
}
)");

    // Two forms whose unit is one file (found through letter case): the unit is swapped and backed up once.
    fs::create_directory(project.file("shared"));
    // Needs a file system that tells A.dfm from a.dfm. There is no a.pas, so the second form finds
    // A.pas.
    writeBytes(project.file("shared/A.dfm"), textToForm(formText("A", "TButton")));
    writeBytes(project.file("shared/a.dfm"), textToForm(formText("A", "TButton")));
    writeBytes(project.file("shared/A.pas"), unitText("A"));
    const auto shared = project.run({"swap", "--match", "substring", "--no-uses", "--quiet", "--backup", pair, "--report", "shared.json", "shared"});
    ASSERT_EQ(shared.status, 0) << shared.err;
    const std::string sharedReport = readBytes(project.file("shared.json"));
    // The second form lists the unit with no lines, no backup and not written, so the totals do
    // not count it twice.
    EXPECT_NE(sharedReport.find("\"form\": \"shared/a.dfm\",\n      \"format\": \"binary\",\n"
                                "      \"formChangedLines\": 3,\n      \"formBackup\": \"shared/a.dbk\",\n"
                                "      \"formWritten\": true,\n      \"units\": [\n        {\n"
                                "          \"path\": \"shared/A.pas\",\n          \"changedLines\": 0,\n"
                                "          \"backup\": null,\n          \"written\": false,\n"
                                "          \"sharedWithEarlierForm\": true,\n          \"usesAdded\": []\n"),
              std::string::npos)
        << sharedReport;
    // Two forms and one unit, each with its backup.
    EXPECT_NE(sharedReport.find("\"filesWritten\": 3,\n    \"backupsWritten\": 3,"), std::string::npos)
        << sharedReport;
    // The backup holds the unit as it was before the run. A second one, made after the first form
    // was done, would have put the swapped text in its place.
    EXPECT_EQ(readBytes(project.file("shared/A.pbk")), unitText("A"));

    // A failure part way: the report holds the files done, the failure and where it happened. The form's
    // folder has a byte of 128 and above in its name.
    fs::create_directory(project.file("proj/caf\xe9"));
    writeBytes(project.file("proj/caf\xe9/A.dfm"), textToForm(formText("A", "TButton")));
    writeBytes(project.file("proj/caf\xe9/A.pas"), "x\r\n");
    // A name longer than a form file can hold: a sound pair whose destination the form cannot take.
    const std::string longName = "T" + std::string(300, 'x');
    // Even a dry run makes the new form in full, so it fails just as the real run would.
    const auto failed = project.run({"swap", "--match", "substring", "--no-uses", "--quiet", "--pair", "TButton=" + longName, "--dry-run", "--report",
                                     "fail.json", "proj/caf\xe9"});
    EXPECT_EQ(failed.status, 1);
    // The message names the form and the pair that made it fail.
    const std::string madeBy = " (after the pair TButton=" + longName + ")";
    EXPECT_EQ(failed.err, "proj/caf\xe9/A.dfm: Identifier too long on line 3" + madeBy + "\n");
    const std::string report = readBytes(project.file("fail.json"));
    // The first form failed, so no file is listed as done.
    EXPECT_NE(report.find("\"files\": [],"), std::string::npos) << report;
    EXPECT_NE(report.find("\"result\": \"failed\",\n  \"error\": \"proj/caf\\u00e9/A.dfm: Identifier too long on "
                          "line 3" + madeBy + "\",\n  \"failedForm\": \"proj/caf\\u00e9/A.dfm\"\n}\n"),
              std::string::npos)
        << report;

    // A failure after a pair was written: that pair is in the report, with its changed lines in the total.
    fs::create_directory(project.file("later"));
    writeBytes(project.file("later/A.dfm"), textToForm(formText("A", "TButton")));
    writeBytes(project.file("later/A.pas"), unitText("A"));
    // The control is TSpecial, so the pair with the long name fails in this form and leaves A
    // alone, which comes before it.
    writeBytes(project.file("later/B.dfm"), textToForm(formText("B", "TSpecial")));
    writeBytes(project.file("later/B.pas"), "x\r\n");
    const auto partWay = project.run({"swap", "--match", "substring", "--no-uses", "--quiet", pair, "--pair", "TSpecial=" + longName, "--report",
                                      "part.json", "later"});
    EXPECT_EQ(partWay.status, 1);
    // The files the failed run did write are named before the failure.
    EXPECT_EQ(partWay.err, "Written: later/A.dfm\nWritten: later/A.pas\nlater/B.dfm: Identifier too long on line 3 "
                           "(after the pair TSpecial=" + longName + ")\n");
    const std::string partReport = readBytes(project.file("part.json"));
    EXPECT_NE(partReport.find("\"form\": \"later/A.dfm\""), std::string::npos) << partReport;
    EXPECT_EQ(partReport.find("\"form\": \"later/B.dfm\""), std::string::npos) << partReport;
    // The 3 lines of A.dfm and the 2 of A.pas. The line break right after the number picks the
    // total, the last key of its block; the count of a unit has a comma there.
    EXPECT_NE(partReport.find("\"changedLines\": 5\n"), std::string::npos) << partReport;
    EXPECT_NE(partReport.find("\"failedForm\": \"later/B.dfm\""), std::string::npos) << partReport;
    // The form that failed keeps its old text, also where the first pair had matched.
    EXPECT_EQ(formTextOf(project.file("later/B.dfm")), formText("B", "TSpecial"));
}

TEST(CliProgram, PairsAtOnceGiveWholeProgressLinesInListOrderAndTheTotalOfOneJob)
{
    // Two copies of one project of many forms, binary and text, some with more to change than others.
    const auto makeProject = [](const TempDir& dir) {
        fs::create_directories(dir.path() / "proj/deep");
        for (int k = 0; k < 40; ++k) {
            const std::string name = "Form" + std::to_string(k);
            // Every third form, from Form0 on, goes to the folder below, so the order of the list
            // is not that of the numbers.
            const std::string base = dir.file((k % 3 ? "proj/" : "proj/deep/") + name);
            if (k % 5 == 4)
                writeBytes(base + ".dfm", designerText(name));
            else
                writeBytes(base + ".dfm", textToForm(formText(name, k % 2 ? "TButton" : "TPanel")));
            std::string unit = unitText(name);
            // Up to six more lines with the source name, so that the units are not equally long to
            // work on.
            for (int line = 0; line < k % 7; ++line)
                unit += "// TButton " + std::to_string(line) + "\r\n";
            writeBytes(base + ".pas", unit);
        }
    };
    TempDir one;
    TempDir many;
    makeProject(one);
    makeProject(many);
    const std::vector<std::string> args = {"swap", "--match", "substring", "--no-uses", pair, "--pair", "TLabel=TStaticText", "--backup", "--report",
                                           "r.json"};
    // Only the number of jobs differs between the two runs. The report is given relative to each
    // project's folder, so the arguments and the output can be the same.
    auto withJobs = [&](const std::string& jobs) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--jobs", jobs, "proj"});
        return all;
    };
    const auto single = runCli(withJobs("1"), one.path().string());
    const auto parallel = runCli(withJobs("6"), many.path().string());
    ASSERT_EQ(single.status, 0) << single.err;
    ASSERT_EQ(parallel.status, 0) << parallel.err;
    EXPECT_EQ(parallel.out, single.out);
    // The order of the entries in the report must not depend on which job ended first either.
    EXPECT_EQ(readBytes(many.file("r.json")), readBytes(one.file("r.json")));
    // Every line whole: one of the reports, never two run into one or one cut.
    const std::string statuses[] = {"Reading files..", "Backing Up..", "Parsing DFM..", "Parsing PAS..",
                                    "Saving Files.."};
    std::size_t files = 0;
    for (std::size_t at = 0, end; at < parallel.out.size(); at = end + 1) {
        end = parallel.out.find('\n', at);
        // Without this check a missing last break would make the walk go wrong, since end + 1
        // wraps round to 0.
        ASSERT_NE(end, std::string::npos) << "a last line without its break";
        const std::string line = parallel.out.substr(at, end - at);
        // A path line may hold ".dfm" once, at its end, so two paths run into one are found out.
        // The 8 characters cut from a status line are "Status: ". A total may hold nothing but
        // digits after its 7 characters.
        const bool known =
            (line.starts_with("File: proj/") && line.ends_with(".dfm") && line.find(".dfm") == line.size() - 4)
            || std::find(std::begin(statuses), std::end(statuses), line.substr(8)) != std::end(statuses)
            || (line.starts_with("Total: ") && line.find_first_not_of("0123456789", 7) == std::string::npos)
            || line == "Swapped 379 times in 80 file(s).";
        EXPECT_TRUE(known) << line;
        files += line.starts_with("File: ");
    }
    EXPECT_EQ(files, 40u);
    // 379 is made up of 144 form lines (3 in each of 40, and one more in the 24 whose control is
    // TButton), 120 unit lines (3 in each) and the 115 added lines with "TButton".
    EXPECT_TRUE(parallel.out.ends_with(
        "Total: 379\nStatus: Backing Up..\nStatus: Saving Files..\nSwapped 379 times in 80 file(s).\n"))
        << parallel.out;

    // A usage error for a count that is no number of jobs.
    for (const std::string bad : {"0", "x", "-1", "2x", "100000"}) {
        // Covers zero, a sign, letters, a number with something behind it and a count that is too
        // high.
        const auto refused = runCli(withJobs(bad), many.path().string());
        EXPECT_EQ(refused.status, 2) << bad;
    }
}

// A conversion that needs more memory than the process may have ends with the one message for it, not with
// the process killed by an uncaught allocation failure: here a form larger than all the memory the process may
// have, to standard output and converted in place. The form stays as it was.
TEST(CliProgram, AConversionBeyondTheMemoryLimitFailsWithItsMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer needs an address space that cannot be capped";
#endif
    TempDir dir;
    // The data alone is 80 MiB or 81920 KiB, more than the 80000 KiB that ulimit allows below, so
    // the form cannot be held in memory.
    const std::string form = formWith(binary(std::string(80u << 20, '\x5A')));
    writeBytes(dir.file("big.dfm"), form);
    for (const std::string command : {"to-text big.dfm > out.txt", "convert --to text big.dfm"}) {
        // The argument after the script becomes $0, which spares quoting the program's path. exec
        // puts the program in the place of the shell, so the status is its own.
        const ProgramRun run = runProgram("/bin/sh", {"-c", "ulimit -v 80000 && exec \"$0\" " + command,
                                                      QUILLBOX_CLI_PROGRAM},
                                          dir.path());
        EXPECT_EQ(run.status, 1) << command << ": " << run.err;
        // Only the end is compared, so a file name may stand before the message.
        EXPECT_TRUE(run.err.ends_with("Out of memory while expanding memory stream\n")) << command << ": " << run.err;
        // Compared with == inside EXPECT_TRUE, so that a failure does not print two forms of 80
        // MiB.
        EXPECT_TRUE(readBytes(dir.file("big.dfm")) == form) << command;
    }
    // The shell made this file for the redirection; no part of a text may have gone out before the
    // failure.
    EXPECT_EQ(readBytes(dir.file("out.txt")), "");
    // big.dfm and out.txt: the conversion in place left no file of its own behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}
