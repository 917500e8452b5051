/*
 * Checks how a form's path leads to its unit files and to the names of their backups, and how a
 * swap then writes those backups. Nearly all of it works on real files in a temporary folder,
 * since the answers depend on what the folder holds and on the letter case of its names. Names are
 * checked first, on their own; the later tests run whole swaps and compare bytes read before the
 * run with those found after it. Numbered names are worked out in two ways, from the folder anew
 * or from a listing kept for a run, and the two have to agree.
 */
#include "TestSupport.h"
#include "base/Error.h"
#include "files/FileIo.h"
#include "swap/SwapFiles.h"
#include "units/BackupNames.h"
#include "units/UnitKinds.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::textToForm;
using quillbox::testsupport::writeBytes;
namespace fs = std::filesystem;

TEST(UnitKinds, AFormsUnitIsFoundThroughTheTableAndAMissingOneIsNamedAsThePascalFile)
{
    QUILLBOX_SKIP_ON_WINDOWS("the file system ignores letter case: the unit is found under the derived name");
    TempDir dir;
    // The unit's extension differs in case from the derived name Main.pas, so only a search of the
    // folder finds it. The path given back has the spelling on disk.
    writeBytes(dir.file("Main.dfm"), "");
    writeBytes(dir.file("Main.PAS"), "");
    const auto units = findFormUnits(dir.file("Main.dfm"));
    ASSERT_TRUE(units);
    // Kinds are compared by address: pascalUnit() and the search have to refer to the same object,
    // not to equal copies.
    EXPECT_EQ(units->kind, &pascalUnit());
    EXPECT_EQ(units->paths, std::vector<std::string>{dir.file("Main.PAS")});
    EXPECT_EQ(findFormUnits(dir.file("Lone.DFM")), std::nullopt);
    // With no file to copy the spelling from, the name gets a lower-case pas, even beside an
    // upper-case DFM.
    EXPECT_EQ(missingUnitPath(dir.file("Lone.DFM")), dir.file("Lone.pas"));
    // Every kind names at least one file, each with an extension and a backup extension.
    for (const UnitKind& kind : unitKinds()) {
        EXPECT_FALSE(kind.files.empty()) << kind.name;
        for (const UnitFileKind& file : kind.files) {
            EXPECT_FALSE(file.extensions.empty()) << kind.name;
            EXPECT_FALSE(file.backupExtension.empty()) << kind.name;
        }
    }
}

// An extension is the part after the last dot, in any letter case; a name that only ends in its letters has none.
TEST(UnitKinds, AnExtensionFollowsADot)
{
    struct Case {
        std::string_view name;
        bool has;
    };
    // The dot in the folder name a.b does not count, and a name that is nothing but .dfm still has
    // the extension. In Main.xdfm the part after the dot is xdfm, although it ends in the right
    // letters.
    const Case cases[] = {{"Main.dfm", true}, {"MAIN.DFM", true}, {"a.b/.dfm", true}, {"Maindfm", false},
                          {"dfm", false},     {"Main.xdfm", false}, {"Main.dfm.bak", false}};
    for (const auto& c : cases)
        EXPECT_EQ(hasExtension(c.name, "dfm"), c.has) << c.name;
}

TEST(BackupNames, EveryFormFileAndUnitGetsANameOfItsOwnInTheLetterCaseOfItsExtension)
{
    struct Case {
        std::string_view path, backup;
    };
    // The first letter of the form's extension is kept (dbk, fbk, xbk), so X.dfm and X.fmx in one
    // folder do not overwrite each other's backup. For an extension that is no form's, the case is
    // not followed: TXT gives dbk.
    const Case forms[] = {
        {"/p/Main.dfm", "/p/Main.dbk"}, {"/p/MAIN.DFM", "/p/MAIN.DBK"}, {"/p/Main.Dfm", "/p/Main.Dbk"},
        {"/p/X.fmx", "/p/X.fbk"},       {"/p/X.FMX", "/p/X.FBK"},       {"/p/Main.xfm", "/p/Main.xbk"},
        // Another extension: the classic name.
        {"/p/FORM.TXT", "/p/FORM.dbk"},
    };
    for (const auto& c : forms)
        EXPECT_EQ(formBackupPath(c.path), c.backup) << c.path;
    const UnitFileKind& pascal = pascalUnit().files.front();
    EXPECT_EQ(unitBackupPath("/p/Main.pas", pascal), "/p/Main.pbk");
    EXPECT_EQ(unitBackupPath("/p/MAIN.PAS", pascal), "/p/MAIN.PBK");
}

TEST(BackupNames, ANumberedBackupTakesTheNumberAfterTheLargestThere)
{
    TempDir dir;
    const std::string backup = dir.file("A.dbk");
    // Numbering starts at 1 in an empty folder; the plain A.dbk need not exist.
    EXPECT_EQ(numberedBackupPath(backup), backup + ".~1~");
    // Only ~1~ and ~3~ are numbers of A.dbk, so the next is 4 and the gap at 2 stays open. The 12
    // without its closing tilde, the 20 of a.dbk and the 40 of B.dbk are all larger than 3, so
    // counting one of them by mistake would show in the result.
    for (const std::string name : {"A.dbk.~1~", "A.dbk.~3~", "A.dbk.~x~", "A.dbk.~~", "A.dbk.~12", "B.dbk.~40~",
                                   "A.dbk.~-7~", "a.dbk.~20~"})
        writeBytes(dir.file(name), "");
    EXPECT_EQ(numberedBackupPath(backup), backup + ".~4~");
    writeBytes(dir.file("A.dbk.~18446744073709551616~"), "");  // beyond any count: not a number of ours
    EXPECT_EQ(numberedBackupPath(backup), backup + ".~4~");
}

TEST(BackupNames, ARunsNumbersListEachFolderOnceAndGiveEachFileItsOwnNumber)
{
    TempDir dir;
    TempDir other;
    for (const std::string name : {"A.dbk.~7~", "A.dbk.~3~", "A.pbk.~x~", "B.dbk.~2~", "B.dbk.~2~.~5~", "A.dbk.~-9~",
                                   "A.dbk.~18446744073709551616~", "a.dbk.~20~", ".~4~"})
        writeBytes(dir.file(name), "");
    // Keeps what it found in a folder, so later answers come from memory and not from the disk.
    BackupNumbers numbers;
    // The same names as a folder listed for each file gives.
    for (const std::string name : {"A.dbk", "A.pbk", "B.dbk", "B.dbk.~2~", "C.dbk", "a.dbk"})
        EXPECT_EQ(numbers.next(dir.file(name)), numberedBackupPath(dir.file(name))) << name;
    // The loop has already asked for A.dbk and got 8. Asking again gives 8 once more: next()
    // reserves nothing, and only written() moves the number on.
    EXPECT_EQ(numbers.next(dir.file("A.dbk")), dir.file("A.dbk.~8~"));
    EXPECT_EQ(numbers.next(dir.file("A.pbk")), dir.file("A.pbk.~1~"));
    EXPECT_EQ(numbers.foldersListed(), 1u);
    // The backups the run writes count for the names it gives later; those of other names do not change.
    numbers.written(dir.file("A.dbk.~8~"));
    // No file A.dbk.~8~ was created, so the 9 can only come from the call to written().
    EXPECT_EQ(numbers.next(dir.file("A.dbk")), dir.file("A.dbk.~9~"));
    // B.dbk.~2~.~5~ is a backup of B.dbk.~2~ and not of B.dbk, whose largest number is therefore
    // 2.
    EXPECT_EQ(numbers.next(dir.file("B.dbk")), dir.file("B.dbk.~3~"));
    EXPECT_EQ(numbers.next(other.file("A.dbk")), other.file("A.dbk.~1~"));
    EXPECT_EQ(numbers.foldersListed(), 2u);
}

TEST(BackupNames, NumberedBackupsOfTwoFormsInOneFolderFollowTheirOwnLargest)
{
    // One job and four have to give the same names, though with four the forms may be swapped at
    // the same time.
    for (const unsigned jobs : {1u, 4u}) {
        TempDir dir;
        const std::string form = "object F: TF\r\n  object B: TButton\r\n  end\r\nend\r\n";
        writeBytes(dir.file("X.dfm"), textToForm(form));
        writeBytes(dir.file("X.pas"), "X: TButton;\n");
        writeBytes(dir.file("Y.dfm"), textToForm(form));
        writeBytes(dir.file("Y.pas"), "Y: TButton;\n");
        // Only the form X has an earlier backup. Its next one is 8, while its unit X.pas and both
        // files of Y start at 1.
        writeBytes(dir.file("X.dbk.~7~"), "older");
        // Read before the run, because the swap overwrites the forms.
        const std::string formX = readBytes(dir.file("X.dfm"));
        const std::string formY = readBytes(dir.file("Y.dfm"));
        SwapOptions options = wholeRunOptions();
        options.makeBackups = true;
        options.backupNaming = BackupNaming::Numbered;
        options.jobs = jobs;
        testsupport::SilentProgress progress;
        SwapFiles({dir.file("X.dfm"), dir.file("Y.dfm")}, {"TButton"}, {"TBitBtn"}, progress, options);
        EXPECT_EQ(readBytes(dir.file("X.dbk.~7~")), "older") << jobs;
        EXPECT_EQ(readBytes(dir.file("X.dbk.~8~")), formX) << jobs;
        EXPECT_EQ(readBytes(dir.file("X.pbk.~1~")), "X: TButton;\n") << jobs;
        EXPECT_EQ(readBytes(dir.file("Y.dbk.~1~")), formY) << jobs;
        EXPECT_EQ(readBytes(dir.file("Y.pbk.~1~")), "Y: TButton;\n") << jobs;
        // A further number here would mean that a file was backed up twice in one run.
        EXPECT_FALSE(fs::exists(dir.file("X.dbk.~9~"))) << jobs;
        EXPECT_FALSE(fs::exists(dir.file("Y.dbk.~2~"))) << jobs;
    }
}

TEST(FileCopy, ABackupIsAByteCopyOfTheFileAsStampedOrNothing)
{
    TempDir dir;
    const std::string source = dir.file("A.DFM");
    // The pattern repeats only after 251 bytes, a prime, so a block copied twice or to a wrong
    // place in a buffer of a power of two would show. It also holds zero bytes, which a copy made
    // as text could cut short.
    std::string bytes(300000, '\0');
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>(k * 7 % 251);
    writeBytes(source, bytes);
    // Taken after the source is written: a write after the stamp makes the copy refuse, as the
    // second half of the test shows.
    const FileStamp stamp = *fileStamp(source);
    writeBytes(dir.file("A.DBK"), "older");
    replaceFileWithCopyOf(dir.file("A.DBK"), source, stamp);
    EXPECT_EQ(readBytes(dir.file("A.DBK")), bytes);
    EXPECT_EQ(readBytes(source), bytes);
    EXPECT_FALSE(fileStamp(dir.file("A.DBK"))->sameFile(stamp));

    // A source changed since it was stamped is not copied, and the target stays as it was.
    writeBytes(source, bytes + "more");
    EXPECT_EQ(messageOf([&] { replaceFileWithCopyOf(dir.file("B.DBK"), source, stamp); }),
              "File " + source + " was changed during the swap");
    EXPECT_FALSE(fs::exists(dir.file("B.DBK")));
    // A source that cannot be opened is reported as such and not as changed, and the good backup
    // already there survives.
    EXPECT_EQ(messageOf([&] { replaceFileWithCopyOf(dir.file("A.DBK"), dir.file("none"), stamp); }),
              "Cannot open file " + dir.file("none"));
    EXPECT_EQ(readBytes(dir.file("A.DBK")), bytes);
    // Only A.DFM and A.DBK are left, so the refused copies leave no partial or temporary file
    // behind.
    EXPECT_EQ(testsupport::entriesIn(dir.path()), 2u);
}

TEST(BinaryFormBackup, IsTheFileAsReadAndAnUnchangedFormKeepsItsEveryByte)
{
    TempDir dir;
    const std::string text = "object fmMain: TfmMain\r\n  object Button1: TButton\r\n  end\r\nend\r\n";
    // Bytes after the root object, which the text form cannot hold.
    const std::string bytes = testsupport::textToForm(text) + "fourteen bytes";
    const std::string form = dir.file("MAIN.DFM");
    writeBytes(form, bytes);
    writeBytes(dir.file("MAIN.pas"), "B: TButton;\n");
    testsupport::SilentProgress progress;
    // Nothing replaced: the form, bytes after its root included, is left as it was.
    EXPECT_EQ(SwapFiles({form}, {"TEdit"}, {"TMemo"}, true, progress), 0);
    EXPECT_EQ(readBytes(form), bytes);
    EXPECT_FALSE(fs::exists(dir.file("MAIN.DBK")));
    // Replaced: the backup is the file as read, byte for byte.
    EXPECT_EQ(SwapFiles({form}, {"TButton"}, {"TBitBtn"}, true, progress), 2);
    EXPECT_EQ(readBytes(dir.file("MAIN.DBK")), bytes);
    // The expected bytes are built from the text alone: rewriting the form drops what followed its
    // root object, and the backup is then the only file that still has it.
    EXPECT_EQ(readBytes(form), testsupport::textToForm(
                                   "object fmMain: TfmMain\r\n  object Button1: TBitBtn\r\n  end\r\nend\r\n"));
}
