// What a user can rely on from quillbox-cli when something is wrong: every failure names its file, arguments
// are refused with what is wrong with them, bytes from files cannot steer the terminal, a report never replaces
// a file of the run, and two runs over the same files never lose a change.

#include "Cli.h"
#include "FormBytes.h"
#include "RunProgram.h"
#include "TestSupport.h"

#include "files/FileIo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

// One TButton and one TEdit in the form and again in the unit: a pair for either class changes
// each file once, and two pairs leave separate traces.
const std::string buttonForm = "object fmMain: TfmMain\r\n"
                               "  object Button1: TButton\r\n"
                               "  end\r\n"
                               "  object Edit1: TEdit\r\n"
                               "  end\r\n"
                               "end\r\n";
const std::string buttonUnit = "unit Main;\r\n  Button1: TButton;\r\n  Edit1: TEdit;\r\n";

// p/A.dfm and p/B.dfm (binary) with their units.
void writeProject(const TempDir& dir)
{
    // The project sits in a subfolder so that runs started in dir can name it by the relative path
    // p, which is how messages are expected to show it.
    fs::create_directories(dir.path() / "p");
    for (const char* name : {"p/A", "p/B"}) {
        writeBytes(dir.file(std::string(name) + ".dfm"), textToForm(buttonForm));
        writeBytes(dir.file(std::string(name) + ".pas"), buttonUnit);
    }
}

} // namespace

TEST(CliTrust, AFormArgumentThatIsNoFormSaysWhatWasGivenAndWhatIsWrong)
{
    TempDir dir;
    writeProject(dir);
    // Its content is a readable text form, so the name alone is the reason for refusing it.
    writeBytes(dir.file("p/ab"), buttonForm);
    const std::pair<std::string, std::string> cases[] = {
        {"nosuchdir", "nosuchdir: No such file or directory"},
        {"p/ab", "p/ab: not a form file: a form file's name ends in .dfm, .fmx, .xfm or .lfm"},
        {"p/x.dfm", "p/x.dfm: No such file or directory"},
        {"p/A.pas", "p/A.pas: a unit, not a form file: give its form (.dfm, .fmx, .xfm or .lfm)"},
    };
    for (const auto& [given, message] : cases) {
        // The good form comes first on purpose: a run that swapped forms as it met its arguments
        // would have changed A before reaching the bad one. The unit is compared after all four
        // runs.
        const auto run = runCli({"swap", "--no-uses", "--pair", "TButton=TBitBtn", "p/A.dfm", given}, dir);
        EXPECT_EQ(run.status, 1) << given;
        EXPECT_EQ(run.err, message + "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(readBytes(dir.file("p/A.pas")), buttonUnit);
}

TEST(CliTrust, AFailureNamesItsFileInTheMessageAndTheReport)
{
    // The outcome must not depend on the number of jobs: with four, A and B could be under way
    // when C is found broken.
    for (const char* jobs : {"1", "4"}) {
        TempDir dir;
        writeProject(dir);
        // A text form that does not read, found by the check before anything is written.
        writeBytes(dir.file("p/C.dfm"), "object C: TC\r\n  Caption = 'open\r\nend\r\n");
        writeBytes(dir.file("p/C.pas"), buttonUnit);
        const auto run = runCli({"swap", "--no-uses", "--jobs", jobs, "--pair", "TButton=TBitBtn", "--report", "r.json", "p"}, dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "p/C.dfm: Invalid string constant on line 2\n");
        // The report is written for a failed run too, and carries the same text as standard error,
        // without the line break, plus the form it belongs to.
        const std::string report = readBytes(dir.file("r.json"));
        EXPECT_NE(report.find("\"error\": \"p/C.dfm: Invalid string constant on line 2\",\n"
                              "  \"failedForm\": \"p/C.dfm\""),
                  std::string::npos)
            << report;
        EXPECT_EQ(readBytes(dir.file("p/A.pas")), buttonUnit);
    }
    // A unit's failure names the unit, and the report its form.
    TempDir dir;
    writeProject(dir);
    // The length is given because the string ends in a NUL: 7 characters, CR, LF and the NUL make
    // 10. Built from the literal alone, it would stop at 9 and the unit would be plain text.
    writeBytes(dir.file("p/B.pas"), std::string("unit B;\r\n\0", 10));
    const auto run = runCli({"swap", "--no-uses", "--pair", "TButton=TBitBtn", "--report", "r.json", "p"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "p/B.pas: File p/B.pas holds a NUL byte and cannot be read as text\n");
    EXPECT_NE(readBytes(dir.file("r.json")).find("\"failedForm\": \"p/B.dfm\""), std::string::npos);
}

TEST(CliTrust, BytesOfANameInAMessageAreShownEscapedAndNeverCutTheMessage)
{
    TempDir dir;
    fs::create_directories(dir.path() / "p");
    // Seven bytes, counted so that the NUL does not end the name: a, NUL, b, ESC, [, 2, J. On the
    // terminal a control character appears as # and its decimal code, so NUL is #0 and ESC (hex
    // 1b) is #27.
    writeBytes(dir.file("p/A.dfm"), formFile(object("TForm1", std::string("a\0b\x1b[2J", 7))));
    writeBytes(dir.file("p/A.pas"), buttonUnit);
    const auto run = runCli({"swap", "--no-uses", "--pair", "TButton=TBitBtn", "--report", "r.json", "p"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "p/A.dfm: 'a#0b#27[2J' is not a valid identifier\n");
    // The report keeps the bytes, as JSON escapes.
    EXPECT_NE(readBytes(dir.file("r.json")).find("\"error\": \"p/A.dfm: 'a\\u0000b\\u001b[2J' is not a valid identifier\""),
              std::string::npos)
        << readBytes(dir.file("r.json"));
    // A path in the progress lines, too.
    fs::create_directories(dir.path() / "q\x1b[2J");
    writeBytes(dir.file("q\x1b[2J/A.dfm"), textToForm(buttonForm));
    writeBytes(dir.file("q\x1b[2J/A.pas"), buttonUnit);
    // Run without --quiet, because the File: lines under test are progress output.
    const auto progress = runCli({"swap", "--pair", "TButton=TBitBtn", "q\x1b[2J"}, dir);
    EXPECT_EQ(progress.status, 0) << progress.err;
    EXPECT_EQ(progress.out.find('\x1b'), std::string::npos) << progress.out;
    EXPECT_NE(progress.out.find("File: q#27[2J/A.dfm\n"), std::string::npos) << progress.out;
    // A path given as an argument, too.
    const auto named = runCli({"swap", "--no-uses", "--pair", "TButton=TBitBtn", "p/\x1b[2J.dfm"}, dir);
    // No such file exists, so the path travels through the error message instead of the progress
    // lines.
    EXPECT_EQ(named.err, "p/#27[2J.dfm: No such file or directory\n");
}

TEST(CliTrust, PairsAreTakenWithoutBlanksAndThoseThatChainAreWarnedAboutFirst)
{
    TempDir dir;
    writeProject(dir);
    // The first pair turns Edit1 into a TButton, and the second then turns both buttons into
    // TEdit, so two such pairs cannot exchange two classes. The blanks around the first pair must
    // be gone from the warning as well as from the matching.
    const auto run = runCli({"swap", "--no-uses", "--quiet", "--whole-word", "--pair", " TEdit = TButton ", "--pair", "TButton=TEdit",
                          "--report", "r.json", "p/A.dfm"},
                         dir);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string warning = "the pairs TEdit=TButton and TButton=TEdit chain: the second replaces what the first "
                                "puts in";
    // Neither --quiet nor the zero exit status suppresses a warning; standard error must hold this
    // line and nothing else.
    EXPECT_EQ(run.err, "Warning: " + warning + "\n");
    EXPECT_NE(readBytes(dir.file("r.json")).find("\"warnings\": [\n    \"" + warning + "\"\n  ],"), std::string::npos)
        << readBytes(dir.file("r.json"));
    // Chained as the run applies them: every edit and button is a TEdit.
    EXPECT_EQ(readBytes(dir.file("p/A.pas")), "unit Main;\r\n  Button1: TEdit;\r\n  Edit1: TEdit;\r\n");
}

TEST(CliTrust, APairThatMatchesNothingIsWarnedAboutBeforeAnythingIsWritten)
{
    TempDir dir;
    writeProject(dir);
    // The second pair does match, so exactly one warning is expected: the check is made for each
    // pair, not for the run as a whole.
    const auto run = runCli({"swap", "--no-uses", "--quiet", "--pair", "TNoSuchClass=TOther", "--pair", "TEdit=TMemo", "--report",
                             "r.json", "p"},
                            dir);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string warning = "the pair TNoSuchClass=TOther matches nothing in the forms and units of the run";
    EXPECT_EQ(run.err, "Warning: " + warning + "\n");
    EXPECT_NE(readBytes(dir.file("r.json")).find("\"warnings\": [\n    \"" + warning + "\"\n  ],"),
              std::string::npos);
    // A binary form is looked at as its text.
    const auto inForm = runCli({"swap", "--no-uses", "--quiet", "--dry-run", "--pair", "fmMain=fmFirst", "p/A.dfm"}, dir);
    // The name fmMain occurs in the form but not in the unit, so an empty standard error shows
    // that the binary form itself was searched.
    EXPECT_EQ(inForm.err, "");
}

namespace {

// The hook is a plain function that captures nothing, so it gets the path from here. Set this
// before installing the hook.
std::string reportPath;

// Where the report is about to be written, something that is no file stands in the way.
void blockTheReport(ReplaceStep step, const std::string& path)
{
    // The directory appears only when the report's own replacement begins. Replacements of forms
    // and units pass through the hook untouched, so they are finished by the time the report
    // fails.
    if (step == ReplaceStep::Create && path == reportPath)
        fs::create_directory(path);
}

} // namespace

TEST(CliTrust, AReportThatCannotBeWrittenAtTheEndStillLeavesTheCompletionAndTheWrittenFiles)
{
    TempDir dir;
    writeProject(dir);
    reportPath = dir.file("r.json");
    const std::string form = dir.file("p/A.dfm");
    // The hook is a setting of this process, so swap has to be called here directly and not
    // started as a separate program.
    setReplaceStepHook(blockTheReport);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string message = messageOf([&] {
        cli::swap({"--no-uses", "--jobs", "1", "--pair", "TButton=TBitBtn", "--report", reportPath, form});
    });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Taken out again before the checks, or later tests in the same process would still run with
    // it.
    setReplaceStepHook(nullptr);
    EXPECT_EQ(message, "Cannot create file " + reportPath);
    EXPECT_NE(out.find("Swapped 2 times in 2 file(s).\n"), std::string::npos) << out;
    // The exception would otherwise hide that the swap itself was done, so the files already
    // replaced are listed, form before unit.
    EXPECT_EQ(err, "Written: " + form + "\nWritten: " + dir.file("p/A.pas") + "\n");
    EXPECT_EQ(readBytes(dir.file("p/A.pas")), "unit Main;\r\n  Button1: TBitBtn;\r\n  Edit1: TEdit;\r\n");
}

namespace {

// The program started with standard error into errPath (and standard output into outPath, if given); its
// process id.
pid_t startProgram(const std::vector<std::string>& args, const std::string& directory, const std::string& errPath,
                   const std::string& outPath = "/dev/null")
{
    // Returns as soon as the child is started; the caller has to wait for it with waitpid. A
    // failed fork comes back as -1, which the callers rule out or see as a failed wait.
    const pid_t child = ::fork();
    if (child == 0) {
        // Opened before the chdir, so a relative errPath or outPath would be taken from the test's
        // own directory, while the program's arguments are taken from the new one.
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_RDWR);
        // _exit and not exit: the child is still a copy of the test program, and exit would flush
        // its copied output buffers and run its exit handlers a second time.
        if (err < 0 || out < 0 || none < 0 || ::chdir(directory.c_str()) != 0)
            ::_exit(127);
        ::dup2(none, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        detail::execProgram(QUILLBOX_CLI_PROGRAM, args);
    }
    return child;
}

int exitStatusOf(pid_t child)
{
    int status = 0;
    // A child ended by a signal gives -1, as does a failed wait, so comparing with 0 or 130 also
    // proves that the program ended by itself.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the file holds text (up to 30 s).
void waitFor(const std::string& path, const std::string& text)
{
    // Running out of time is not reported here; the caller's later checks have to notice it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readBytes(path).find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// proj/ with many text forms and their units, enough that a run is still going when it is interrupted.
constexpr int manyForms = 400;
void writeManyForms(const TempDir& dir)
{
    fs::create_directories(dir.path() / "proj");
    for (int k = 0; k < manyForms; ++k) {
        // Numbering from 1000 gives F1000 to F1399, all of one length, so order by name is also
        // order by number. The forms are left as text so that tests can compare them with
        // buttonForm directly.
        const std::string base = dir.file("proj/F" + std::to_string(1000 + k));
        writeBytes(base + ".dfm", buttonForm);
        writeBytes(base + ".pas", buttonUnit);
    }
}

} // namespace

TEST(CliTrust, ARunWaitsForAnotherOneInTheSameFolderAndLosesNoChange)
{
    TempDir dir;
    writeProject(dir);
    // Another run holds the folder.
    const int folder = ::open(dir.file("p").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The lock belongs to the open folder, which a forked child shares. O_CLOEXEC closes the
    // child's copy at exec; without it the program would itself keep the lock alive after the
    // close below, and wait for it without end.
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    const std::string errPath = dir.file("err.txt");
    const pid_t child = startProgram({"swap", "--no-uses", "--pair", "TButton=TBitBtn", "p"}, dir.path().string(), errPath);
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readBytes(errPath).find("Waiting") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readBytes(errPath), "Waiting: another run is swapping in p\n");
    // Nothing read or written meanwhile: what the other run writes now is what this one reads.
    writeBytes(dir.file("p/A.pas"), buttonUnit + "  Other: TButton;\r\n");
    EXPECT_EQ(readBytes(dir.file("p/B.pas")), buttonUnit);
    ::close(folder);
    EXPECT_EQ(exitStatusOf(child), 0);
    // The Other line was added while the run waited. Had the unit been read before the lock was
    // granted, that line would be lost or still say TButton.
    EXPECT_EQ(readBytes(dir.file("p/A.pas")),
              "unit Main;\r\n  Button1: TBitBtn;\r\n  Edit1: TEdit;\r\n  Other: TBitBtn;\r\n");

    // Two runs with different pairs at once: both changes are kept in every file.
    for (int trial = 0; trial < 5; ++trial) {
        // Which run gets the folder first is left open, as the two pairs do not touch each other's
        // names and either order gives the same text. A TButton or TEdit left over means one run
        // overwrote the other's work. Repeated because the overlap depends on timing.
        TempDir both;
        writeProject(both);
        const pid_t first = startProgram({"swap", "--no-uses", "--pair", "TButton=TBitBtn", "p"}, both.path().string(),
                                         both.file("1.txt"));
        const pid_t second = startProgram({"swap", "--no-uses", "--pair", "TEdit=TMemo", "p"}, both.path().string(),
                                          both.file("2.txt"));
        EXPECT_EQ(exitStatusOf(first), 0);
        EXPECT_EQ(exitStatusOf(second), 0);
        for (const char* unit : {"p/A.pas", "p/B.pas"})
            EXPECT_EQ(readBytes(both.file(unit)), "unit Main;\r\n  Button1: TBitBtn;\r\n  Edit1: TMemo;\r\n") << unit;
    }
}

TEST(CliTrust, CtrlCLetsThePairsUnderWayFinishAndTellsWhatWasWritten)
{
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        TempDir dir;
        writeManyForms(dir);
        const pid_t child = startProgram({"swap", "--no-uses", "--jobs", jobs, "--backup", "--pair", "TButton=TBitBtn", "--report",
                                          "r.json", "proj"},
                                         dir.path().string(), dir.file("err.txt"), dir.file("out.txt"));
        ASSERT_GT(child, 0);
        // F1005 is the sixth of 400 forms, so some pairs are done and many remain when the signal
        // arrives.
        waitFor(dir.file("out.txt"), "File: proj/F1005.dfm");
        ::kill(child, SIGINT);
        // 130 is 128 plus 2, the number of SIGINT, as shells report it. The program has to exit
        // with it by itself: death by the signal would give -1 here.
        EXPECT_EQ(exitStatusOf(child), 130);
        const std::string err = readBytes(dir.file("err.txt"));
        // "Interrupted" and its line break are 12 characters. With less text the subtraction below
        // would wrap round and substr would throw, hence ASSERT.
        ASSERT_GE(err.size(), 12u);
        EXPECT_EQ(err.substr(err.size() - 12), "Interrupted\n") << err;
        // Every form is swapped with its unit, or neither is; the files swapped are those named Written:.
        std::string written;
        int swapped = 0;
        for (int k = 0; k < manyForms; ++k) {
            const std::string base = "proj/F" + std::to_string(1000 + k);
            const bool form = readBytes(dir.file(base + ".dfm")) != buttonForm;
            const bool unit = readBytes(dir.file(base + ".pas")) != buttonUnit;
            EXPECT_EQ(form, unit) << base;
            if (form) {
                ++swapped;
                // The expected text is built from what the disk shows: both backups before the two
                // files they keep, and pairs in name order, even when three jobs finish them in
                // another order.
                for (const char* extension : {".dbk", ".pbk", ".dfm", ".pas"})
                    written += "Written: " + base + extension + "\n";
            }
        }
        EXPECT_GT(swapped, 0);
        EXPECT_LT(swapped, manyForms);
        EXPECT_EQ(err, written + "Interrupted\n");
        const std::string report = readBytes(dir.file("r.json"));
        EXPECT_NE(report.find("\"result\": \"interrupted\""), std::string::npos) << report;
        // The comma ends the number, so a count of 12 is not found inside 123.
        EXPECT_NE(report.find("\"formsSwapped\": " + std::to_string(swapped) + ","), std::string::npos) << report;
    }
}

TEST(CliTrust, ASecondSignalEndsTheRunAtOnceWithEveryFileWhole)
{
    TempDir dir;
    writeManyForms(dir);
    const pid_t child = startProgram({"swap", "--no-uses", "--jobs", "1", "--pair", "TButton=TBitBtn", "proj"},
                                     dir.path().string(), dir.file("err.txt"), dir.file("out.txt"));
    ASSERT_GT(child, 0);
    waitFor(dir.file("out.txt"), "File: proj/F1005.dfm");
    ::kill(child, SIGINT);
    ::kill(child, SIGTERM);
    int status = 0;
    // Waits directly, since exitStatusOf would turn death by a signal into -1 and lose which
    // signal it was.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ended by whichever of the two came second, as the signal ends a program.
    EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT)) << status;
    const std::string swappedUnit = "unit Main;\r\n  Button1: TBitBtn;\r\n  Edit1: TEdit;\r\n";
    for (int k = 0; k < manyForms; ++k) {
        const std::string unit = readBytes(dir.file("proj/F" + std::to_string(1000 + k) + ".pas"));
        // After a second signal a unit may be old or new, but nothing between, such as empty or
        // cut short. Whether its form matches is not asked here.
        EXPECT_TRUE(unit == buttonUnit || unit == swappedUnit) << k;
    }
}

TEST(CliTrust, InAUtf8TextFormAPairNeverMatchesPartOfACharacter)
{
    TempDir dir;
    fs::create_directories(dir.path() / "p");
    // The character is U+30FC, bytes E3 83 BC. The pair's old name is U+00C3, which is the single
    // byte C3 in Windows-1252, with E3 as its lower case. A search by single bytes that ignores
    // case could thus hit the first byte of the character and break it.
    const std::string form = "\xEF\xBB\xBFobject A: TA\r\n  Caption = '\xE3\x83\xBC'\r\nend\r\n";
    const std::string unit = "unit A; // \xE3\x83\xBC\r\n";
    writeBytes(dir.file("p/A.dfm"), form);
    writeBytes(dir.file("p/A.pas"), unit);
    const auto run = runCli({"swap", "--no-uses", "--pair", "\xC3\x83=A", "p"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Swapped 0 times"), std::string::npos) << run.out;
    EXPECT_EQ(readBytes(dir.file("p/A.dfm")), form);
    EXPECT_EQ(readBytes(dir.file("p/A.pas")), unit);
}

// Many jobs under a limit on the address space: the threads started leave room for the work, so the run swaps
// what it swaps with few jobs, and of failing forms the first is reported by its name.
TEST(CliTrust, ManyJobsUnderAnAddressSpaceLimitSwapAndNameTheFirstFailingForm)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer needs an address space that cannot be capped";
#endif
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "two forms broken" : "no form broken");
        TempDir dir;
        fs::create_directories(dir.path() / "p");
        // Forms F100 to F139, one TButton in each form and each unit: 80 replacements in 80 files
        // when none is broken.
        for (int k = 0; k < 40; ++k) {
            const std::string base = dir.file("p/F" + std::to_string(100 + k));
            writeBytes(base + ".dfm", textToForm(buttonForm));
            writeBytes(base + ".pas", buttonUnit);
        }
        if (broken) {
            writeBytes(dir.file("p/F112.dfm"), "object A: TA\r\n  X = \r\nend\r\n");
            writeBytes(dir.file("p/F130.dfm"), "object A: TA\r\n  X = \r\nend\r\n");
        }
        // The limit is in KiB, about 1 GB, and passes through exec to the program, which the shell
        // receives as $0. At the common 8 MiB of stack each, 256 threads would reserve 2 GiB.
        const ProgramRun run = runProgram(
            "/bin/sh", {"-c", "ulimit -v 1000000 && exec \"$0\" swap --pair TButton=TBitBtn --dry-run --jobs 256 p",
                        QUILLBOX_CLI_PROGRAM},
            dir.path());
        if (broken) {
            EXPECT_EQ(run.status, 1) << run.err;
            // F130 may well fail earlier in time on another thread; the form that comes first by
            // name must still be the one reported.
            EXPECT_TRUE(run.err.ends_with("p/F112.dfm: Identifier expected on line 4\n")) << run.err;
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.out.ends_with("Swapped 80 times in 80 file(s).\n")) << run.out;
        }
    }
}
