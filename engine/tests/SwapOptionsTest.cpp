// The options of a swap run that the command line uses: dry run, whole words, the checks before any write and
// the report of each file pair.

#include "base/UnifiedDiff.h"
#include "files/FileIo.h"
#include "swap/SwapFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::makeReadOnly;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::permissionsIgnored;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::writeBytes;
using quillbox::testsupport::writeFormPair;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view form = "object fmMain: TfmMain\r\n"
                                  "  object Button1: TButton\r\n"
                                  "    Caption = 'TButtonStyle'\r\n"
                                  "  end\r\n"
                                  "end\r\n";
constexpr std::string_view unit = "type\nB: TButton;\nS: TButtonStyle;\n";

class CallLog : public SwapProgress, public SwapObserver {
public:
    explicit CallLog(bool texts = false, bool wantDiffs = false) : texts_(texts), diffs_(wantDiffs) {}
    std::vector<std::string> calls;
    std::vector<SwapFileResult> results;
    void ShowFile(const std::string& formPath) override { calls.push_back("file " + formPath); }
    void ShowStatus(const std::string& status) override { calls.push_back("status " + status); }
    void ShowTotal(std::int64_t changedLines) override { calls.push_back("total " + std::to_string(changedLines)); }
    bool wantsTexts() const override { return texts_; }
    bool wantsDiff() const override { return diffs_; }
    void fileSwapped(const SwapFileResult& result) override { results.push_back(result); }
    // Each pair's diff, its parts joined, after the number of pairs told before it.
    void fileDiff(const std::string& diff) override
    {
        largestPart = std::max(largestPart, diff.size());
        if (!diffs.empty() && diffs.back().first == results.size())
            diffs.back().second += diff;
        else
            diffs.emplace_back(results.size(), diff);
    }
    std::vector<std::pair<std::size_t, std::string>> diffs;
    std::size_t largestPart = 0;

private:
    bool texts_;
    bool diffs_;
};

// Every entry below dir with its bytes and modification time.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& dir)
{
    std::map<std::string, std::pair<std::string, fs::file_time_type>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        entries[entry.path().string()] = {entry.is_regular_file() ? readBytes(entry.path().string()) : "",
                                          fs::last_write_time(entry.path())};
    return entries;
}

struct Project {
    TempDir dir;
    std::vector<std::string> forms;
    Project()
    {
        fs::create_directories(dir.path() / "sub");
        forms.push_back(writeFormPair(dir.file("A"), form, unit));
        forms.push_back(writeFormPair(dir.file("sub/B"), form, "x\r\n"));
    }
};

std::int64_t run(const std::vector<std::string>& forms, CallLog& log, SwapOptions options, bool backups = true)
{
    options.observer = &log;
    options.makeBackups = backups;
    return SwapFiles(forms, {"TButton"}, {"TBitBtn"}, log, options);
}

} // namespace

TEST(SwapOptions, DryRunWritesNothingAndReportsWhatTheRunDoes)
{
    Project dry;
    const auto before = snapshot(dry.dir.path());
    CallLog dryLog(true);
    SwapOptions options;
    options.dryRun = true;
    options.match = Match::Anywhere;
    const std::int64_t dryChanged = run(dry.forms, dryLog, options);
    EXPECT_EQ(snapshot(dry.dir.path()), before);

    Project real;
    CallLog realLog(true);
    SwapOptions realOptions;
    realOptions.match = Match::Anywhere;
    const std::int64_t realChanged = run(real.forms, realLog, realOptions);
    EXPECT_EQ(dryChanged, realChanged);
    EXPECT_EQ(dryChanged, 6);
    ASSERT_EQ(dryLog.results.size(), 2u);
    ASSERT_EQ(realLog.results.size(), 2u);
    const auto& first = realLog.results[0];
    EXPECT_EQ(first.formPath, real.forms[0]);
    ASSERT_EQ(first.units.size(), 1u);
    EXPECT_EQ(first.units[0].path, real.dir.file("A.pas"));
    EXPECT_EQ(first.formBackupPath, real.dir.file("A.DBK"));
    EXPECT_EQ(first.units[0].backupPath, real.dir.file("A.pbk"));
    EXPECT_FALSE(first.textForm);
    EXPECT_EQ(first.formChangedLines, 2u);
    EXPECT_EQ(first.unitChangedLines(), 2u);
    EXPECT_EQ(first.formTextBefore, form);
    EXPECT_EQ(first.formTextAfter, testsupport::formTextOf(real.forms[0]));
    EXPECT_EQ(first.units[0].textBefore, "type\nB: TButton;\nS: TButtonStyle;\n");
    EXPECT_EQ(first.units[0].textAfter, readBytes(real.dir.file("A.pas")));
    // The same reports and results, the paths aside.
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(dryLog.results[k].formTextAfter, realLog.results[k].formTextAfter);
        EXPECT_EQ(dryLog.results[k].unitChangedLines(), realLog.results[k].unitChangedLines());
    }
    EXPECT_EQ(dryLog.calls.size(), realLog.calls.size());
}

// The diffs made where each pair is swapped, from its lines, are those of the texts as read and as written, told
// right after their pair: a binary form's text, a text form with LF breaks and no last one, a property rule that
// takes a line out, units with and without changes, diffs of many parts, one pair after another and several at
// once.
TEST(SwapOptions, TheDiffsOfThePairsAreThoseOfTheirTexts)
{
    TempDir dir;
    std::vector<std::string> forms;
    forms.push_back(writeFormPair(dir.file("A"), form, unit));
    forms.push_back(writeFormPair(dir.file("B"), "object F: TF\r\n  object S: TSpinEdit\r\n    Increment = 2\r\n"
                                                 "  end\r\n  object B: TButton\r\n  end\r\nend\r\n", "x\r\n"));
    writeBytes(dir.file("C.dfm"), "object F: TF\n  object B: TButton\n  end\nend");
    writeBytes(dir.file("C.pas"), "B: TButton\rC: TButton");
    forms.push_back(dir.file("C.dfm"));
    // Every 10th line changed: many hunks, so a diff of many parts.
    const auto longUnit = [](std::size_t lines) {
        std::string text;
        for (std::size_t k = 0; k < lines; ++k)
            text += k % 10 == 0 ? "  B" + std::to_string(k) + ": TButton;\r\n" : "  line " + std::to_string(k) + "\r\n";
        return text;
    };
    forms.push_back(writeFormPair(dir.file("D"), form, longUnit(30'000)));
    forms.push_back(writeFormPair(dir.file("E"), form, longUnit(10'000)));
    for (const unsigned jobs : {1u, 3u}) {
        for (const bool rules : {false, true}) {
            CallLog log(true, true);
            SwapOptions options;
            options.dryRun = true;
            options.jobs = jobs;
            if (rules)
                options.propertyRules = {{"TSpinEdit", {{PropertyRule::Kind::Drop, "Increment", {}}}}};
            run(forms, log, options, false);
            ASSERT_EQ(log.results.size(), forms.size());
            std::vector<std::pair<std::size_t, std::string>> expected;
            std::size_t files = 0;
            for (std::size_t k = 0; k < log.results.size(); ++k) {
                const SwapFileResult& result = log.results[k];
                std::string diff;
                appendUnifiedDiff(result.formPath, result.formPath, result.formTextBefore, result.formTextAfter, diff);
                files += !diff.empty();
                for (const UnitFileResult& unitResult : result.units) {
                    const std::size_t size = diff.size();
                    appendUnifiedDiff(unitResult.path, unitResult.path, unitResult.textBefore, unitResult.textAfter, diff);
                    files += diff.size() > size;
                }
                if (!diff.empty())
                    expected.emplace_back(k + 1, diff);
            }
            // Compared one by one, not printed whole: D's diff is a large one.
            ASSERT_EQ(log.diffs.size(), expected.size()) << jobs << " jobs, rules " << rules;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                EXPECT_EQ(log.diffs[k].first, expected[k].first) << k;
                EXPECT_TRUE(log.diffs[k].second == expected[k].second) << k << ", " << jobs << " jobs, rules " << rules;
            }
            EXPECT_EQ(files, 9u);
        }
    }
}

// A form and a unit whose changes lie close together make one hunk each, far larger than a part: what is told
// still comes in parts that keep to a part's room (a told part is what the thread telling it holds), and they
// make the diffs of the texts.
TEST(SwapOptions, ADiffOfOneLargeHunkIsToldInParts)
{
    TempDir dir;
    std::string denseForm = "object F: TF\r\n";
    std::string denseUnit = "type\r\n";
    for (int k = 0; k < 4000; ++k) {
        denseForm += "  object B" + std::to_string(k) + ": TButton\r\n  end\r\n";
        denseUnit += "  B" + std::to_string(k) + ": TButton;\r\n";
    }
    denseForm += "end\r\n";
    const std::vector<std::string> forms{writeFormPair(dir.file("A"), denseForm, denseUnit),
                                         writeFormPair(dir.file("B"), denseForm, denseUnit)};
    for (const unsigned jobs : {1u, 2u}) {
        CallLog log(true, true);
        SwapOptions options;
        options.dryRun = true;
        options.jobs = jobs;
        run(forms, log, options, false);
        ASSERT_EQ(log.results.size(), 2u);
        ASSERT_EQ(log.diffs.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            const SwapFileResult& result = log.results[k];
            std::string diff;
            appendUnifiedDiff(result.formPath, result.formPath, result.formTextBefore, result.formTextAfter, diff);
            ASSERT_EQ(std::count(diff.begin(), diff.end(), '@'), 4) << "one hunk";
            appendUnifiedDiff(result.units[0].path, result.units[0].path, result.units[0].textBefore,
                              result.units[0].textAfter, diff);
            EXPECT_GT(diff.size(), 4 * diffPartSize);
            EXPECT_TRUE(log.diffs[k].second == diff) << k << ", " << jobs << " jobs";
        }
        // The longest line of these diffs is some 30 bytes.
        EXPECT_LT(log.largestPart, diffPartSizeInHunk + 64) << jobs << " jobs";
    }
}

TEST(SwapOptions, WholeWordLeavesLongerNamesAlone)
{
    Project project;
    CallLog log;
    // Whole identifiers are the default, as the window runs it.
    EXPECT_EQ(run({project.forms[0]}, log, {}, false), 2);
    EXPECT_EQ(readBytes(project.dir.file("A.pas")), "type\nB: TBitBtn;\nS: TButtonStyle;\n");
    EXPECT_EQ(testsupport::formTextOf(project.forms[0]), "object fmMain: TfmMain\r\n"
                                                         "  object Button1: TBitBtn\r\n"
                                                         "    Caption = 'TButtonStyle'\r\n"
                                                         "  end\r\n"
                                                         "end\r\n");
    EXPECT_TRUE(log.results.empty() || log.results[0].formChangedLines == 1);
}

TEST(SwapOptions, DryRunRefusesWhatTheRewriteWouldRefuse)
{
    Project project;
    const auto before = snapshot(project.dir.path());
    CallLog log;
    SwapOptions options;
    options.dryRun = true;
    options.observer = &log;
    // A destination with a blank makes a form text that does not read back.
    Project real;
    const std::string realFailure
        = messageOf([&] { SwapFiles(real.forms, {"TButton"}, {"T Bit"}, log, SwapOptions{}); });
    EXPECT_EQ(realFailure, "''='' expected on line 3");
    log.calls.clear();
    EXPECT_EQ(messageOf([&] { SwapFiles(project.forms, {"TButton"}, {"T Bit"}, log, options); }),
              realFailure);
    EXPECT_EQ(snapshot(project.dir.path()), before);
    EXPECT_TRUE(log.results.empty());
}

TEST(SwapOptions, CheckFirstRefusesBeforeAnyWrite)
{
    struct Case {
        std::string name;
        void (*spoil)(const Project&);
        std::string message;  // with the path relative to the project
        bool needsPermissions;
    };
    const Case cases[] = {
        {"second form does not read", [](const Project& p) { writeBytes(p.forms[1], "not a form"); },
         "Invalid stream format", false},
        {"second unit missing", [](const Project& p) { fs::remove(p.dir.file("sub/B.pas")); },
         "Cannot open file sub/B.pas", false},
        {"second unit holds a NUL",
         [](const Project& p) { writeBytes(p.dir.file("sub/B.pas"), std::string("a\0b", 3)); },
         "File sub/B.pas holds a NUL byte and cannot be read as text", false},
        {"second unit read-only", [](const Project& p) {
             writeBytes(p.dir.file("sub/B.pas"), unit);
             makeReadOnly(p.dir.file("sub/B.pas"));
         }, "Cannot create file sub/B.pas", false},
        {"a backup is a folder", [](const Project& p) {
             writeBytes(p.dir.file("sub/B.pas"), unit);
             fs::create_directory(p.dir.file("sub/B.pbk"));
         }, "Cannot create file sub/B.pbk", false},
        {"second form read-only", [](const Project& p) { makeReadOnly(p.forms[1]); },
         "Cannot open file sub/B.DFM", false},
        {"read-only backup", [](const Project& p) {
             writeBytes(p.dir.file("sub/B.DBK"), "old");
             makeReadOnly(p.dir.file("sub/B.DBK"));
         }, "Cannot create file sub/B.DBK", false},
        {"read-only folder", [](const Project& p) {
             fs::permissions(p.dir.path() / "sub", fs::perms::owner_write | fs::perms::group_write
                             | fs::perms::others_write, fs::perm_options::remove);
         }, "Cannot create file sub/B.DBK", true},
    };
    for (const auto& c : cases) {
        if (c.needsPermissions && permissionsIgnored())
            continue;
        Project project;
        c.spoil(project);
        const auto before = snapshot(project.dir.path());
        CallLog log;
        SwapOptions options;
        options.checkFirst = true;
        const std::string base = project.dir.path().string() + "/";
        std::string expected = c.message;
        if (const auto at = expected.find("sub/"); at != std::string::npos)
            expected.insert(at, base);
        EXPECT_EQ(messageOf([&] { run(project.forms, log, options); }), expected) << c.name;
        EXPECT_EQ(snapshot(project.dir.path()), before) << c.name;
        EXPECT_TRUE(log.results.empty()) << c.name;
    }
}

// A file in which the pairs change nothing is neither written nor checked writable: a read-only copy of a project
// swaps as far as it needs no write, with the check first and without it, and pair by pair or at once.
TEST(SwapOptions, AReadOnlyFileInWhichNothingChangesIsNotRefused)
{
    for (const bool checkFirst : {true, false}) {
        for (const unsigned jobs : {1u, 4u}) {
            SCOPED_TRACE((checkFirst ? "checked first, " : "not checked first, ") + std::to_string(jobs) + " jobs");
            Project project;
            const std::string other = writeFormPair(project.dir.file("sub/C"), "object fmMain: TfmMain\r\nend\r\n",
                                                    "type\nL: TLabel;\n");
            project.forms.push_back(other);
            makeReadOnly(project.forms[1]);
            makeReadOnly(project.dir.file("sub/B.pas"));  // nothing in it changes
            makeReadOnly(other);
            makeReadOnly(project.dir.file("sub/C.pas"));
            const auto before = snapshot(project.dir.path());
            const char* const untouched[] = {"sub/B.pas", "sub/C.DFM", "sub/C.pas"};
            std::vector<std::pair<std::string, fs::file_time_type>> kept;
            for (const char* name : untouched)
                kept.emplace_back(readBytes(project.dir.file(name)), fs::last_write_time(project.dir.file(name)));
            CallLog log;
            SwapOptions options;
            options.checkFirst = checkFirst;
            options.jobs = jobs;
            // The second form changes: as a read-only form it is refused, before anything is written when
            // checked first.
            EXPECT_EQ(messageOf([&] { run(project.forms, log, options); }), "Cannot open file " + project.forms[1]);
            if (checkFirst) {
                EXPECT_EQ(snapshot(project.dir.path()), before);
            }
            fs::permissions(project.forms[1], fs::perms::owner_write, fs::perm_options::add);
            log.results.clear();
            EXPECT_EQ(messageOf([&] { run(project.forms, log, options); }), "(no error)");
            ASSERT_EQ(log.results.size(), 3u);
            EXPECT_TRUE(log.results[1].formWritten);
            EXPECT_FALSE(log.results[1].units[0].written);
            EXPECT_EQ(log.results[2].filesWritten(), 0u);
            for (std::size_t k = 0; k < kept.size(); ++k) {
                const std::string path = project.dir.file(untouched[k]);
                EXPECT_EQ(std::make_pair(readBytes(path), fs::last_write_time(path)), kept[k]) << untouched[k];
            }
            EXPECT_FALSE(fs::exists(project.dir.file("sub/B.pbk")) || fs::exists(project.dir.file("sub/C.DBK")));
        }
    }
}

// The check that reads every file before any write also tells which sources stand anywhere in the run: in a
// binary form's text, in a unit, inside a longer name; told before the first pair is.
TEST(SwapOptions, TheCheckTellsWhichSourcesStandInTheRunBeforeAnyPair)
{
    class SourcesLog : public CallLog {
    public:
        bool wantsSourcesFound() const override { return true; }
        void sourcesFound(const std::vector<bool>& found) override
        {
            calls.push_back("found");
            sources = found;
        }
        std::vector<bool> sources;
    };
    for (const unsigned jobs : {1u, 3u}) {
        Project project;
        SourcesLog log;
        SwapOptions options;
        options.checkFirst = true;
        options.jobs = jobs;
        options.observer = &log;
        // TfmMain stands only in the forms, TButtonSty only inside TButtonStyle, TNoSuch nowhere.
        SwapFiles(project.forms, {"TButton", "TNoSuch", "tfmmain", "TButtonSty"}, {"TBitBtn", "TX", "TY", "TZ"}, log,
                  options);
        EXPECT_EQ(log.sources, (std::vector<bool>{true, false, true, true})) << jobs;
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(log.calls[0], "found") << jobs;
    }
}

// The run swaps the files as its check read them, but a file another program writes between the check and the
// run is read again: its change is kept and swapped, not written over with the text the check read, also when the
// other program keeps the file's size and puts its modification time back (as a copy that keeps times does).
TEST(SwapOptions, AFileChangedBetweenTheCheckAndTheRunIsReadAgainAndItsChangeKept)
{
    struct Change {
        const char* name;
        std::string_view text;
        bool timePutBack;
        std::string_view swapped;
    };
    const Change changes[] = {
        {"another size", "type\nB: TButton; { edited meanwhile }\n", false, "type\nB: TBitBtn; { edited meanwhile }\n"},
        {"the same size, the time put back", "type\nB: TButton;\nE: TButtonStyle;\n", true,
         "type\nB: TBitBtn;\nE: TButtonStyle;\n"},
    };
    // After the check: the unit of the first form changes.
    class ChangesAUnit : public CallLog {
    public:
        ChangesAUnit(std::string unitPath, const Change& change) : unitPath_(std::move(unitPath)), change_(change) {}
        bool wantsSourcesFound() const override { return true; }
        void sourcesFound(const std::vector<bool>&) override
        {
            const auto time = fs::last_write_time(unitPath_);
            writeBytes(unitPath_, change_.text);
            if (change_.timePutBack)
                fs::last_write_time(unitPath_, time);
        }

    private:
        std::string unitPath_;
        const Change& change_;
    };
    for (const Change& change : changes) {
        for (const unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE(std::string(change.name) + ", jobs " + std::to_string(jobs));
            Project project;
            const std::string changedUnit = project.dir.file("A.pas");
            ASSERT_EQ(change.timePutBack, change.text.size() == unit.size());
            ChangesAUnit log(changedUnit, change);
            SwapOptions options = wholeRunOptions();
            options.jobs = jobs;
            options.observer = &log;
            EXPECT_EQ(messageOf([&] { SwapFiles(project.forms, {"TButton"}, {"TBitBtn"}, log, options); }),
                      "(no error)");
            EXPECT_EQ(readBytes(changedUnit), change.swapped);
            EXPECT_NE(readBytes(project.forms[0]).find("TBitBtn"), std::string::npos);
        }
    }
}

// The run trusts what its check found writable only while each file keeps the status it had then: a file made
// read-only between the check and the run (its mode changed, its content not) is checked again, and its pair is
// refused whole, backups included, not left with its form swapped and its unit not.
TEST(SwapOptions, AFileMadeReadOnlyBetweenTheCheckAndTheRunRefusesItsPairWithNothingOfItWritten)
{
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"A.pas", "Cannot create file "},
        {"A.DFM", "Cannot open file "},
    };
    class MakesReadOnly : public CallLog {
    public:
        explicit MakesReadOnly(std::string path) : path_(std::move(path)) {}
        bool wantsSourcesFound() const override { return true; }
        void sourcesFound(const std::vector<bool>&) override { makeReadOnly(path_); }

    private:
        std::string path_;
    };
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            Project project;
            const std::string path = project.dir.file(c.name);
            const std::string formBefore = readBytes(project.dir.file("A.DFM"));
            MakesReadOnly log(path);
            SwapOptions options = wholeRunOptions();
            options.jobs = jobs;
            EXPECT_EQ(messageOf([&] { run(project.forms, log, options); }), c.message + path);
            EXPECT_EQ(readBytes(project.dir.file("A.DFM")), formBefore);
            EXPECT_EQ(readBytes(project.dir.file("A.pas")), unit);
            EXPECT_FALSE(fs::exists(project.dir.file("A.DBK")));
            EXPECT_FALSE(fs::exists(project.dir.file("A.pbk")));
        }
    }
}

// A folder asked once whether new files may be made there is asked again before a pair with a file in it is
// written: one made read-only after the check, or after an earlier pair of the run, refuses the pair whole, not
// after its form was replaced. A unit that is a link to another folder is replaced in that folder.
TEST(SwapOptions, AFolderMadeReadOnlyBeforeAPairIsWrittenRefusesThePairWhole)
{
    if (permissionsIgnored())
        GTEST_SKIP() << "this process may write in a read-only folder";
    // Makes the folder read-only once the run's check is over, or once the file given is written.
    class MakesFolderReadOnly : public CallLog {
    public:
        MakesFolderReadOnly(std::string folder, std::string after) : folder_(std::move(folder)), after_(std::move(after)) {}
        bool wantsSourcesFound() const override { return true; }
        void sourcesFound(const std::vector<bool>&) override
        {
            if (after_.empty())
                fs::permissions(folder_, fs::perms(0555));
        }
        void fileWritten(const std::string& path) override
        {
            if (path == after_)
                fs::permissions(folder_, fs::perms(0555));
        }

    private:
        std::string folder_;
        std::string after_;
    };
    struct Case {
        const char* name;
        bool checkFirst;
        unsigned jobs;
        const char* after;  // the file after which the folder is made read-only; the check when empty
        const char* refused;
    };
    const Case cases[] = {
        {"after the check, one job", true, 1, "", "A"},
        {"after the check, three jobs", true, 3, "", "A"},
        {"after the first pair, one pair after another", false, 1, "A.pas", "sub/B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        const std::string other = project.dir.file("other");
        fs::create_directories(other);
        writeBytes(project.dir.file("sub/B.pas"), std::string(unit));
        for (const char* name : {"A", "sub/B"}) {
            const std::string unitPath = project.dir.file(std::string(name) + ".pas");
            const std::string linked = other + "/" + fs::path(unitPath).filename().string();
            fs::rename(unitPath, linked);
            fs::create_symlink(linked, unitPath);
        }
        const std::string refusedForm = project.dir.file(std::string(c.refused) + ".DFM");
        const std::string formBefore = readBytes(refusedForm);
        MakesFolderReadOnly log(other, *c.after ? project.dir.file(c.after) : "");
        SwapOptions options;
        options.checkFirst = c.checkFirst;
        options.flushPairsTogether = c.checkFirst;
        options.jobs = c.jobs;
        const std::string message = messageOf([&] { run(project.forms, log, options, false); });
        fs::permissions(other, fs::perms(0755));
        EXPECT_EQ(message, "Cannot create file " + project.dir.file(std::string(c.refused) + ".pas"));
        EXPECT_EQ(readBytes(refusedForm), formBefore);
        EXPECT_EQ(readBytes(project.dir.file(std::string(c.refused) + ".pas")), unit);
    }
}

// A backup's name is checked again before the pair is written: an older backup made read-only, or replaced by
// a folder or a FIFO, after the check refuses the pair, and the pair's other older backup is kept as it was.
TEST(SwapOptions, AnOlderBackupThatCannotBeReplacedSinceTheCheckKeepsThePairsOtherOlderBackup)
{
    struct Case {
        const char* name;
        void (*spoil)(const std::string& backup);
        const char* message;
    };
    const Case cases[] = {
        {"read-only", [](const std::string& backup) { makeReadOnly(backup); }, "Cannot create file "},
        {"a folder",
         [](const std::string& backup) {
             fs::remove(backup);
             fs::create_directory(backup);
         },
         "Cannot create file "},
#ifndef _WIN32
        {"a FIFO",
         [](const std::string& backup) {
             fs::remove(backup);
             ASSERT_EQ(::mkfifo(backup.c_str(), 0666), 0);
         },
         "Cannot open file "},
#endif
    };
    // Spoils the backup once the run's check is over.
    class SpoilsBackup : public CallLog {
    public:
        SpoilsBackup(std::string backup, void (*spoil)(const std::string&)) : backup_(std::move(backup)), spoil_(spoil) {}
        bool wantsSourcesFound() const override { return true; }
        void sourcesFound(const std::vector<bool>&) override { spoil_(backup_); }

    private:
        std::string backup_;
        void (*spoil_)(const std::string&);
    };
    for (const Case& c : cases) {
        for (const unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs));
            Project project;
            writeBytes(project.dir.file("A.DBK"), "older form backup");
            writeBytes(project.dir.file("A.pbk"), "older unit backup");
            const std::string formBefore = readBytes(project.dir.file("A.DFM"));
            SpoilsBackup log(project.dir.file("A.pbk"), c.spoil);
            SwapOptions options = wholeRunOptions();
            options.jobs = jobs;
            EXPECT_EQ(messageOf([&] { run(project.forms, log, options); }), c.message + project.dir.file("A.pbk"));
            EXPECT_EQ(readBytes(project.dir.file("A.DFM")), formBefore);
            EXPECT_EQ(readBytes(project.dir.file("A.pas")), unit);
            EXPECT_EQ(readBytes(project.dir.file("A.DBK")), "older form backup");
        }
    }
}

TEST(SwapOptions, TheCheckOfATargetMakesNoTrialFile)
{
    TempDir dir;
    writeBytes(dir.file("old.pas"), "x");
    fs::create_directory(dir.file("folder"));
    const auto before = snapshot(dir.path());
    const auto folderTime = fs::last_write_time(dir.path());
    EXPECT_EQ(messageOf([&] { checkReplaceable(dir.file("old.pas")); }), "(no error)");
    EXPECT_EQ(messageOf([&] { checkReplaceable(dir.file("new.pbk")); }), "(no error)");
    EXPECT_EQ(messageOf([&] { checkReplaceable(dir.file("none/new.pbk")); }),
              "Cannot create file " + dir.file("none/new.pbk"));
    EXPECT_EQ(messageOf([&] { checkReplaceable(dir.file("folder")); }),
              "Cannot create file " + dir.file("folder"));
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(fs::last_write_time(dir.path()), folderTime);
}
