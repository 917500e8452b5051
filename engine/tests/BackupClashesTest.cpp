/*
 * Runs forms and sources together where two files would be backed up under one name. The table of
 * clashes feeds two tests through forEachClash, which lays each row out in a folder of its own and
 * passes it to a check. Simple naming must refuse the run and leave the folder as it was, while
 * numbered naming must keep both originals. The last test shows that files with different backup
 * names go through.
 */
#include "TestSupport.h"

#include "swap/SwapFiles.h"
#include "swap/SwapSources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

// Names TEdit on one line, so a swap changes one line of the form.
constexpr std::string_view editForm = "object fmMain: TfmMain\r\n"
                                      "  object Edit1: TEdit\r\n"
                                      "  end\r\n"
                                      "end\r\n";

// Two files of one run that back up to one name, each holding a TEdit to swap.
struct Clash {
    const char* kind;
    std::vector<std::string> forms;    // .dfm files, each with Main.pas beside it
    std::vector<std::string> sources;  // as given to the run
    std::string first;                 // the two files whose backups clash, in the run's order
    std::string second;
    std::string backup;  // as the second file names it
    bool links = false;  // a folder under a second name
};

// Each pair meets because a backup name keeps only the start of the extension: dfm, dpr and dpk
// all shorten to d, pas and pp to p. In the last row the two backup paths differ as text and meet
// only through the link, so comparing strings would miss it.
const Clash clashes[] = {
    {"a program and its form", {"Main.dfm"}, {"Main.dpr"}, "Main.dfm", "Main.dpr", "Main.dbk"},
    {"a package and its form", {"Main.dfm"}, {"Main.dpk"}, "Main.dfm", "Main.dpk", "Main.dbk"},
    {"a program and a package", {}, {"P.dpr", "P.dpk"}, "P.dpr", "P.dpk", "P.dbk"},
    {"a Free Pascal unit beside a form's unit", {"Main.dfm"}, {"Main.pp"}, "Main.pas", "Main.pp", "Main.pbk"},
    {"a Free Pascal unit and a Pascal unit", {}, {"U.pas", "U.pp"}, "U.pas", "U.pp", "U.pbk"},
    {"one folder under two names", {}, {"lib/P.dpr", "link/P.dpk"}, "lib/P.dpr", "link/P.dpk", "link/P.dbk", true},
};

// The name inside the text makes each file's bytes its own, so a test can tell whose original a
// backup holds. TEdit stands on one line here too.
std::string originalOf(const std::string& name)
{
    return "unit X; { " + name + " }\nvar E: TEdit;\nend.\n";
}

void writeClash(const TempDir& dir, const Clash& clash)
{
    fs::create_directories(dir.path() / "lib");
    // The target is relative to the folder holding the link. The link must be there before the
    // sources are written, since link/P.dpk is written through it into lib.
    if (clash.links)
        fs::create_directory_symlink("lib", dir.path() / "link");
    for (const auto& form : clash.forms) {
        writeBytes(dir.file(form), textToForm(editForm));
        writeBytes(dir.file(fs::path(form).replace_extension(".pas").string()), originalOf("Main.pas"));
    }
    for (const auto& source : clash.sources)
        writeBytes(dir.file(source), originalOf(source));
}

std::vector<std::string> inDir(const TempDir& dir, const std::vector<std::string>& names)
{
    std::vector<std::string> paths;
    for (const auto& name : names)
        paths.push_back(dir.file(name));
    return paths;
}

// Maps relative paths to whole contents, so comparing two results shows a file added, lost or
// altered. The iterator does not descend into linked folders by default, so a file in lib is
// listed once.
std::map<std::string, std::string> filesIn(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && !entry.is_symlink())
            files[fs::relative(entry.path(), dir).string()] = readBytes(entry.path().string());
    }
    return files;
}

// Runs check over a fresh folder holding each clash in turn; on Windows, links are not made.
template <typename Check>
void forEachClash(Check&& check)
{
    for (const Clash& clash : clashes) {
        SCOPED_TRACE(clash.kind);
#ifdef _WIN32
        if (clash.links)
            continue;
#endif
        TempDir dir;
        writeClash(dir, clash);
        check(dir, clash);
    }
}

// Returns the run's count of changed lines. Forms go in before sources, which settles the file
// named first in a clash and the one that gets the lower backup number.
std::int64_t swap(const TempDir& dir, const Clash& clash, BackupNaming naming)
{
    SilentProgress progress;
    SwapOptions options = wholeRunOptions();
    options.makeBackups = true;
    options.backupNaming = naming;
    return SwapFormsAndSources(inDir(dir, clash.forms), inDir(dir, clash.sources), {"TEdit"}, {"TEditX"}, progress,
                               options);
}

} // namespace

TEST(BackupClashes, TwoFilesWithOneSimpleBackupAreRefusedBeforeAnythingIsWritten)
{
    forEachClash([](const TempDir& dir, const Clash& clash) {
        const auto before = filesIn(dir.path());
        // The backup is named by the second file's path, so the linked row expects link/P.dbk and
        // not lib/P.dbk.
        EXPECT_EQ(messageOf([&] { swap(dir, clash, BackupNaming::Simple); }),
                  "Files " + dir.file(clash.first) + " and " + dir.file(clash.second) + " would both be backed up as " +
                      dir.file(clash.backup) + " (--backup=numbered keeps both)");
        // Equal maps mean that no backup was left behind and no file, not even the first of the
        // two, was replaced.
        EXPECT_EQ(filesIn(dir.path()), before);
    });
}

TEST(BackupClashes, NumberedBackupsKeepBothOriginalsUnderTwoNumbers)
{
    forEachClash([](const TempDir& dir, const Clash& clash) {
        // Both must be read before the swap, which replaces these files.
        const std::string firstOriginal = readBytes(dir.file(clash.first));
        const std::string secondOriginal = readBytes(dir.file(clash.second));
        // A row with two sources changes one line in each, which gives 2; a row with a form adds
        // the form's unit and gives more.
        EXPECT_GE(swap(dir, clash, BackupNaming::Numbered), 2);
        // Numbers follow the order of the run: in the row with Main.pp, the form's Main.pas takes
        // Main.pbk.~1~ and Main.pp takes Main.pbk.~2~.
        EXPECT_EQ(readBytes(dir.file(clash.backup + ".~1~")), firstOriginal);
        EXPECT_EQ(readBytes(dir.file(clash.backup + ".~2~")), secondOriginal);
        EXPECT_FALSE(fs::exists(dir.file(clash.backup)));
    });
}

TEST(BackupClashes, FilesWithBackupsOfTheirOwnAreSwapped)
{
    // Main.DFM backs up to Main.DBK, the program to Main.dbk: two names where letter case tells names apart.
    TempDir dir;
    writeBytes(dir.file("Main.dfm"), textToForm(editForm));
    writeBytes(dir.file("Main.pas"), originalOf("Main.pas"));
    writeBytes(dir.file("P.dpr"), originalOf("P.dpr"));
    writeBytes(dir.file("P.inc"), originalOf("P.inc"));
    // The last three strings stay empty because swap reads only the forms and the sources.
    const Clash none{"none", {"Main.dfm"}, {"P.dpr", "P.inc"}, "", "", ""};
    // One line each in Main.dfm, Main.pas, P.dpr and P.inc.
    EXPECT_EQ(swap(dir, none, BackupNaming::Simple), 4);
    for (const char* backup : {"Main.dbk", "Main.pbk", "P.dbk", "P.ibk"})
        EXPECT_TRUE(fs::exists(dir.file(backup))) << backup;
}
