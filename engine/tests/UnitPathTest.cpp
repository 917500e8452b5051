/*
 * Checks how the path of a unit is derived from that of its form, and how the unit is found when
 * its letter case differs. The first test handles strings alone; the others create files and
 * search the folder. A search prefers the derived name, then takes another spelling of it, and
 * gives nullopt when there is none.
 */
#include "TestSupport.h"
#include "units/UnitPath.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::writeBytes;

TEST(UnitPath, SiblingReplacesTheLastThreeCharacters)
{
    struct Case {
        std::string_view formPath, extension, result;
    };
    // The cut is blind: /x/FORM loses ORM and becomes /x/Fpas, and a path shorter than three
    // characters is replaced whole.
    const Case cases[] = {
        {"C:\\APP\\MAIN.DFM", "pas", "C:\\APP\\MAIN.pas"},
        {"C:\\APP\\MAIN.DFM", "dbk", "C:\\APP\\MAIN.dbk"},
        {"/home/u/Main.dfm", "pbk", "/home/u/Main.pbk"},
        // No check is made that the path ends in the form extension.
        {"/x/FORM.TXT", "pas", "/x/FORM.pas"},
        {"/x/FORM", "pas", "/x/Fpas"},
        {"ab", "pas", "pas"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(siblingPath(c.formPath, c.extension), c.result) << c.formPath;
}

TEST(UnitPath, FindsTheUnitBesideTheFormInAnyLetterCase)
{
    QUILLBOX_SKIP_ON_WINDOWS("the file system ignores letter case: the unit is found under the name derived from the form");
    TempDir dir;
    writeBytes(dir.file("Exact.dfm"), "");
    writeBytes(dir.file("Exact.pas"), "");
    writeBytes(dir.file("Exact.PAS"), "");
    // Exact.PAS is there too, but the derived name wins.
    EXPECT_EQ(findUnitFile(dir.file("Exact.dfm")), dir.file("Exact.pas"));

    writeBytes(dir.file("MAIN.DFM"), "");
    writeBytes(dir.file("MAIN.PAS"), "");
    EXPECT_EQ(findUnitFile(dir.file("MAIN.DFM")), dir.file("MAIN.PAS"));

    // Several spellings: the choice does not depend on the order of the directory.
    writeBytes(dir.file("Two.DFM"), "");
    writeBytes(dir.file("two.PAS"), "");
    writeBytes(dir.file("TWO.Pas"), "");
    // Neither spelling is the derived Two.pas. TWO.Pas is the one that sorts first by bytes, as T
    // comes before t.
    EXPECT_EQ(findUnitFile(dir.file("Two.DFM")), dir.file("TWO.Pas"));

    writeBytes(dir.file("Lone.dfm"), "");
    EXPECT_EQ(findUnitFile(dir.file("Lone.dfm")), std::nullopt);
    // A directory of that name is no unit file, nor is a name that only looks alike.
    std::filesystem::create_directory(dir.file("Dir.PAS"));
    writeBytes(dir.file("Dir.dfm"), "");
    EXPECT_EQ(findUnitFile(dir.file("Dir.dfm")), std::nullopt);
    writeBytes(dir.file("Near.pa"), "");
    writeBytes(dir.file("Near.pass"), "");
    EXPECT_EQ(findUnitFile(dir.file("Near.dfm")), std::nullopt);
    // A folder that does not exist gives nullopt, not an exception.
    EXPECT_EQ(findUnitFile(dir.file("nodir/X.dfm")), std::nullopt);
}

TEST(UnitPath, UnitInTheCurrentDirectory)
{
    QUILLBOX_SKIP_ON_WINDOWS("the file system ignores letter case: the unit is found under the name derived from the form");
    TempDir dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    writeBytes("REL.PAS", "");
    const auto found = findUnitFile("REL.DFM");
    // The current directory belongs to the whole process, so it is restored before the check and
    // before the temporary folder goes.
    std::filesystem::current_path(previous);
    // A bare name comes back bare, with no folder or dot put before it.
    EXPECT_EQ(found, "REL.PAS");
}
