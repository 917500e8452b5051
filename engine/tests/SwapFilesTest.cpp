/*
 * Runs SwapFiles over pairs of a form and its unit in a temporary folder, then compares the files
 * on disk, the backups, the returned count of changed lines and the progress calls with what the
 * run must give. The helper swap sets the match mode and the backup choice, while cases that look
 * at the progress calls use the overload with a backup flag. The failure cases share a fixture of
 * two pairs and make the run fail, mostly on the second, to show what is on disk afterwards. One
 * case sends copies of corpus forms through the same helper, and the last adds up counts beyond 32
 * bits.
 */
#include "base/AnsiCase.h"
#include "base/Error.h"
#include "swap/PairReports.h"
#include "swap/SwapFiles.h"
#include "FormBytes.h"
#include "TestSupport.h"
#include "base/TextLines.h"
#include "units/BackupNames.h"
#include "units/UnitPath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <type_traits>
#include <utility>
#include <string>
#include <vector>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::formTextOf;
using quillbox::testsupport::makeReadOnly;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::textToForm;
using quillbox::testsupport::writeBytes;
using quillbox::testsupport::writeFormPair;
namespace fs = std::filesystem;

namespace {

// The counts expected below rest on these lines. TLabel is found in three of them, once in lower
// case inside a string, and TButton in one, so swapping both changes four lines. Button1Click
// holds no TButton and has to stay as it is.
constexpr std::string_view mainForm = "object fmMain: TfmMain\r\n"
                                      "  Caption = 'TLabel demo'\r\n"
                                      "  object Label1: TLabel\r\n"
                                      "    Caption = 'tlabel'\r\n"
                                      "  end\r\n"
                                      "  object Button1: TButton\r\n"
                                      "    OnClick = Button1Click\r\n"
                                      "  end\r\n"
                                      "end\r\n";

// One field line for each of the two classes, so swapping both changes two lines here.
constexpr std::string_view mainUnit = "unit Main;\r\n"
                                      "interface\r\n"
                                      "type\r\n"
                                      "  TfmMain = class(TForm)\r\n"
                                      "    Label1: TLabel;\r\n"
                                      "    Button1: TButton;\r\n"
                                      "  end;\r\n"
                                      "end.\r\n";

// Holds TLabel on one line and no TButton, so a bad replacement for TButton does no harm to this
// form and fails only at a later one.
constexpr std::string_view otherForm = "object fmOther: TfmOther\r\n"
                                       "  object Label2: TLabel\r\n"
                                       "  end\r\n"
                                       "end\r\n";

// A form that none of the pairs of a test touches.
constexpr std::string_view plainForm = "object fmPlain: TfmPlain\r\n"
                                       "  Left = 8\r\n"
                                       "end\r\n";

// A form of the later designer: an inherited root, collections with a class name in an item, an inline frame
// at a child position.
constexpr std::string_view laterForm = "inherited fmLater: TfmLater\r\n"
                                       "  Columns = <\r\n"
                                       "    item\r\n"
                                       "      EditorClass = TButton\r\n"
                                       "      Items = <\r\n"
                                       "        item [1]\r\n"
                                       "          Caption = W'TButton'\r\n"
                                       "        end>\r\n"
                                       "    end>\r\n"
                                       "  inherited Button1: TButton [0]\r\n"
                                       "    Link = nil\r\n"
                                       "  end\r\n"
                                       "  inline Frame1: TButtonFrame [2]\r\n"
                                       "    object Button2: TButton\r\n"
                                       "    end\r\n"
                                       "  end\r\n"
                                       "end\r\n";

// Gives the extension in lower case, as the pairs made by writeFormPair have it. A test whose unit
// is named MAIN.PAS has to spell out that path itself.
std::string unitOf(const std::string& formPath)
{
    return siblingPath(formPath, "pas");
}

class RecordingProgress : public SwapProgress {
public:
    // The three kinds of call go into one list, told apart by a prefix, so a single comparison
    // checks their order among each other as well as their arguments.
    std::vector<std::string> calls;
    void ShowFile(const std::string& formPath) override { calls.push_back("file " + formPath); }
    void ShowStatus(const std::string& status) override { calls.push_back("status " + status); }
    void ShowTotal(std::int64_t changedLines) override { calls.push_back("total " + std::to_string(changedLines)); }
};

// The run with the replace-all of every occurrence (--match substring), as the pair replacer does it alone.
std::int64_t swap(const std::vector<std::string>& forms, const Lines& src, const Lines& dst, bool backups = false)
{
    RecordingProgress progress;
    SwapOptions options;
    options.makeBackups = backups;
    // A name is also found inside a longer one: with TButton to TBitBtn, the TButtonFrame of
    // laterForm becomes TBitBtnFrame and its line is counted. Another mode would change the counts
    // the tests expect.
    options.match = Match::Anywhere;
    return SwapFiles(forms, src, dst, progress, options);
}

} // namespace

TEST(SwapFiles, RewritesBothFilesOfEveryPairAndReportsInOrder)
{
    TempDir dir;
    const auto mainPath = writeFormPair(dir.file("MAIN"), mainForm, mainUnit);
    const auto otherPath = writeFormPair(dir.file("OTHER"), otherForm, "  Label2: TLabel;\n");

    RecordingProgress progress;
    const std::int64_t changed = SwapFiles({mainPath, otherPath}, {"TLabel", "TButton"}, {"TStaticText", "TBitBtn"}, false,
                                  progress);
    // The first pair gives four form lines and two unit lines, the second one of each: 4 + 2 + 1 +
    // 1 = 8. The totals shown along the way run on from pair to pair, hence 4, 6, 7 and 8 below.
    EXPECT_EQ(changed, 8);
    const std::vector<std::string> expected = {
        "file " + mainPath,  "status Reading files..", "status Parsing DFM..", "total 4",
        "status Parsing PAS..", "total 6", "status Saving Files..",
        "file " + otherPath, "status Reading files..", "status Parsing DFM..", "total 7",
        "status Parsing PAS..", "total 8", "status Saving Files..",
    };
    EXPECT_EQ(progress.calls, expected);

    EXPECT_EQ(formTextOf(mainPath), "object fmMain: TfmMain\r\n"
                                    "  Caption = 'TStaticText demo'\r\n"
                                    "  object Label1: TStaticText\r\n"
                                    "    Caption = 'TStaticText'\r\n"
                                    "  end\r\n"
                                    "  object Button1: TBitBtn\r\n"
                                    "    OnClick = Button1Click\r\n"
                                    "  end\r\n"
                                    "end\r\n");
    EXPECT_EQ(readBytes(unitOf(mainPath)), "unit Main;\r\n"
                                           "interface\r\n"
                                           "type\r\n"
                                           "  TfmMain = class(TForm)\r\n"
                                           "    Label1: TStaticText;\r\n"
                                           "    Button1: TBitBtn;\r\n"
                                           "  end;\r\n"
                                           "end.\r\n");
    EXPECT_EQ(formTextOf(otherPath), "object fmOther: TfmOther\r\n"
                                     "  object Label2: TStaticText\r\n"
                                     "  end\r\n"
                                     "end\r\n");
    // Each unit keeps its own line breaks.
    EXPECT_EQ(readBytes(unitOf(otherPath)), "  Label2: TStaticText;\n");
    // Without backups chosen nothing else is written.
    EXPECT_EQ(testsupport::entriesIn(dir.path()), 4u);
}

TEST(SwapFiles, FormsOfTheLaterDesignerAreSwappedLikeAnyOther)
{
    TempDir dir;
    const auto path = writeFormPair(dir.file("LATER"), laterForm, "  Button1: TButton;\r\n");
    const std::string original = readBytes(path);
    // Five form lines hold TButton: the EditorClass value, the wide caption, the inherited header,
    // the inline frame's TButtonFrame and the nested object. The unit adds one, which makes 6.
    EXPECT_EQ(swap({path}, {"TButton"}, {"TBitBtn"}, true), 6);
    std::string expected(laterForm);
    // The search goes on from the place just replaced. It ends because TBitBtn does not contain
    // TButton, so each round leaves one occurrence fewer.
    for (std::size_t at = expected.find("TButton"); at != std::string::npos; at = expected.find("TButton", at))
        expected.replace(at, 7, "TBitBtn");
    EXPECT_EQ(formTextOf(path), expected);
    // Equal text could hide a difference in the stored form, so the bytes are compared too.
    EXPECT_EQ(readBytes(path), textToForm(expected));
    EXPECT_EQ(readBytes(formBackupPath(path)), original);
    EXPECT_EQ(readBytes(unitOf(path)), "  Button1: TBitBtn;\r\n");
}

TEST(SwapFiles, BackupsHoldTheFilesAsLoadedAndReplaceOlderOnes)
{
    TempDir dir;
    // The unit's LF breaks and Ctrl-Z show that its backup is a byte copy, as is the form's.
    const auto mainPath = writeFormPair(dir.file("MAIN"), mainForm, "unit Main;\n  B: TButton;\n\x1A" "junk");
    // Taken before the run, since the form's backup has to equal these bytes and the form itself
    // is about to be replaced.
    const std::string original = readBytes(mainPath);
    // Backups with other contents are put in place first, so a run that kept an existing backup
    // would fail the comparisons below.
    writeBytes(dir.file("MAIN.DBK"), "older form backup");
    writeBytes(dir.file("MAIN.pbk"), "older unit backup");

    RecordingProgress progress;
    EXPECT_EQ(SwapFiles({mainPath}, {"TButton"}, {"TBitBtn"}, true, progress), 2);
    // The backups are made once the pairs have shown which files change, before any file is replaced.
    const std::vector<std::string> expected = {
        "file " + mainPath, "status Reading files..", "status Parsing DFM..", "total 1", "status Parsing PAS..",
        "total 2", "status Backing Up..", "status Saving Files..",
    };
    EXPECT_EQ(progress.calls, expected);

    EXPECT_EQ(readBytes(dir.file("MAIN.DBK")), original);
    EXPECT_EQ(readBytes(dir.file("MAIN.pbk")), "unit Main;\n  B: TButton;\n\x1A" "junk");
    EXPECT_EQ(readBytes(unitOf(mainPath)), "unit Main;\n  B: TBitBtn;\n\x1A" "junk");

    // A second run works on the rewritten files, and its backups are copies of them.
    const std::string rewritten = readBytes(mainPath);
    // One line of the form and the unit line ahead of Ctrl-Z hold TBitBtn now, so the count is 2
    // again.
    EXPECT_EQ(swap({mainPath}, {"TBitBtn"}, {"TSpeedButton"}, true), 2);
    EXPECT_EQ(readBytes(dir.file("MAIN.DBK")), rewritten);
    EXPECT_EQ(readBytes(dir.file("MAIN.pbk")), "unit Main;\n  B: TBitBtn;\n\x1A" "junk");
}

TEST(SwapFiles, LinePassRules)
{
    struct Case {
        const char* what;
        // Paired by index: src[0] is replaced by dst[0] over a line, then src[1] by dst[1] over
        // the result.
        Lines src, dst;
        std::string_view unit;
        std::string_view result;
        // The number of lines whose final text differs from the loaded one, not the number of
        // replacements made.
        int changed;
    };
    // In the first row TLabel becomes TMyLabel and the second pair turns that into TBigLabel: two
    // replacements, one changed line. In the second row the line ends as it began and counts 0,
    // but tlabel comes back as TLabel and counts 1. With TLABEL as the new name, a line that
    // already reads TLABEL is not counted, so three matching lines give 2.
    const Case cases[] = {
        {"pairs chain", {"TLabel", "TMyLabel"}, {"TMyLabel", "TBigLabel"}, "L: TLabel;\r\n", "L: TBigLabel;\r\n", 1},
        {"a pair undone by its reverse", {"TLabel", "TMyLabel"}, {"TMyLabel", "TLabel"}, "L: TLabel;\r\n",
         "L: TLabel;\r\n", 0},
        {"the reverse pair writes its own case", {"TLabel", "TMyLabel"}, {"TMyLabel", "TLabel"}, "L: tlabel;\r\n",
         "L: TLabel;\r\n", 1},
        {"matching ignores case, counting does not", {"TLabel"}, {"TLABEL"},
         "A: TLabel;\r\nB: tlabel;\r\nC: TLABEL;\r\n", "A: TLABEL;\r\nB: TLABEL;\r\nC: TLABEL;\r\n", 2},
        {"a line counts once", {"TLabel", "TEdit"}, {"TStaticText", "TMaskEdit"}, "TLabel, TEdit, tlabel\r\n",
         "TStaticText, TMaskEdit, TStaticText\r\n", 1},
        {"no pairs: every byte kept", {}, {}, "a\nb\rc", "a\nb\rc", 0},
        {"Ctrl-Z and after kept but not swapped, TAB kept", {"TEdit"}, {"TMemo"}, "\tE:\tTEdit;\n\x1A" "TEdit",
         "\tE:\tTMemo;\n\x1A" "TEdit", 1},
        {"breaks of every kind and no last break kept", {"TEdit"}, {"TMemo"}, "a\r\nTEdit\rb\n\r\rTEdit",
         "a\r\nTMemo\rb\n\r\rTMemo", 2},
        {"extra destinations are ignored", {"TEdit"}, {"TMemo", "TOther"}, "TEdit\r\n", "TMemo\r\n", 1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // plainForm holds none of the names in the table, so the count comes from the unit alone.
        const auto form = writeFormPair(dir.file("U"), plainForm, c.unit);
        EXPECT_EQ(swap({form}, c.src, c.dst), c.changed) << c.what;
        EXPECT_EQ(readBytes(unitOf(form)), c.result) << c.what;
    }
}

TEST(SwapFiles, NoFormsChangeNothing)
{
    RecordingProgress progress;
    EXPECT_EQ(SwapFiles({}, {"TLabel"}, {"TEdit"}, true, progress), 0);
    // With no forms there is not even a total of 0 to show, although backups were asked for.
    EXPECT_TRUE(progress.calls.empty());
}

TEST(SwapFiles, LongLinesAreKeptWholeInFormAndUnit)
{
    TempDir dir;
    // The longest caption a form file holds; its line is longer than 255.
    const std::string caption(240, 'c');
    const std::string formText = "object fmLong: TfmLong\r\n"
                                 "  Caption = '" + caption + " TLabel'\r\n"
                                 "end\r\n";
    const std::string unitLine = std::string(400, 'u') + " TLabel";
    const auto form = writeFormPair(dir.file("LONG"), formText, unitLine);
    // The caption grows from 240 + 7 = 247 to 240 + 15 = 255 characters, the most it may have, and
    // the unit line from 407 to 415. Each counts as one changed line, and a buffer of 255 for a
    // whole line would cut both.
    EXPECT_EQ(swap({form}, {"TLabel"}, {"TVeryLongLabel"}), 2);
    EXPECT_EQ(formTextOf(form), "object fmLong: TfmLong\r\n"
                                "  Caption = '" + caption + " TVeryLongLabel'\r\n"
                                "end\r\n");
    EXPECT_EQ(readBytes(unitOf(form)), std::string(400, 'u') + " TVeryLongLabel");
}

TEST(SwapFiles, TotalGoesPastSixteenBits)
{
    TempDir dir;
    std::string unit;
    // 40000 lies above 32767, the largest signed 16-bit number, so a total kept in such a type
    // would come back wrong.
    for (int i = 0; i < 40000; ++i)
        unit += "b: TButton;\n";
    const auto form = writeFormPair(dir.file("BIG"), plainForm, unit);
    EXPECT_EQ(swap({form}, {"TButton"}, {"TBitBtn"}), 40000);
}

TEST(SwapFiles, UnitInAnotherLetterCaseIsTheOneRewritten)
{
    QUILLBOX_SKIP_ON_WINDOWS("the file system ignores letter case");
    TempDir dir;
    // The pair is written by hand because the unit needs an upper-case extension, which
    // writeFormPair does not give it.
    const auto form = dir.file("MAIN.DFM");
    writeBytes(form, textToForm(mainForm));
    writeBytes(dir.file("MAIN.PAS"), "B: TButton;\n");
    EXPECT_EQ(swap({form}, {"TButton"}, {"TBitBtn"}, true), 2);
    EXPECT_EQ(readBytes(dir.file("MAIN.PAS")), "B: TBitBtn;\n");
    // Writing to the lower-case path would leave the old unit unswapped beside a new file.
    EXPECT_FALSE(fs::exists(dir.file("MAIN.pas")));
    // Backup extensions take the letter case of the extensions of the files they keep.
    EXPECT_EQ(readBytes(dir.file("MAIN.PBK")), "B: TButton;\n");
    EXPECT_TRUE(fs::exists(dir.file("MAIN.DBK")));
    EXPECT_FALSE(fs::exists(dir.file("MAIN.pbk")) || fs::exists(dir.file("MAIN.dbk")));
}

TEST(SwapFiles, RewrittenFilesKeepTheirPermissions)
{
    QUILLBOX_SKIP_ON_WINDOWS("POSIX permission bits");
    TempDir dir;
    const auto form = writeFormPair(dir.file("MAIN"), mainForm, mainUnit);
    // Read and write for the owner and read for the group, 0640. A new file made under the common
    // umask of 022 would get 0644, so the mode has to be carried over when a new file takes the
    // old one's place.
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(form, mode);
    fs::permissions(unitOf(form), mode);
    swap({form}, {"TButton"}, {"TBitBtn"});
    EXPECT_EQ(fs::status(form).permissions(), mode);
    EXPECT_EQ(fs::status(unitOf(form)).permissions(), mode);
}

// A wide string whose units all fit a byte is still a wide string after the swap, #255 included (the last
// unit that fits), as is one beyond a byte; a string of bytes stays one.
TEST(SwapFiles, StringsOfABinaryFormKeepTheirCodeThroughTheSwap)
{
    using namespace testsupport;
    // Builds the stored value: the code byte 0x12, the number of units in four bytes, then two
    // bytes for each unit. wide({0xFF}) therefore takes 1 + 4 + 2 = 7 bytes, and the empty one
    // just the first five.
    const auto wide = [](std::initializer_list<std::uint16_t> units) {
        std::string value = "\x12" + le(static_cast<std::uint32_t>(units.size()), 4);
        for (const auto unit : units)
            value += le(unit, 2);
        return value;
    };
    // The first and the last value hold the same character 0xFF, once as a wide string and once as
    // a string of bytes, so only the stored code tells them apart. The empty wide string has no
    // unit that could show its kind.
    for (const std::string& value : std::vector<std::string>{wide({0xFF}), wide({'A', 0xFF, 'B'}), wide({0xFE}),
                                                             wide({0x100}), wide({}), str("\xFF")}) {
        SCOPED_TRACE(hexOf(value));
        // Builds the same form around either class name, so the expected file differs from the
        // input in nothing but the button's class.
        const auto formWithButton = [&](std::string_view className) {
            return formFile(object("TForm1", "Form1", prop("Caption", value), object(className, "Button1")));
        };
        TempDir dir;
        writeBytes(dir.file("W.DFM"), formWithButton("TButton"));
        writeBytes(dir.file("W.pas"), "unit W;\r\n  Button1: TButton;\r\n");
        EXPECT_EQ(swap({dir.file("W.DFM")}, {"TButton"}, {"TBitBtn"}), 2);
        // Compared as hex so that a failure prints readable bytes. The caption's code and length
        // have to match as well as its characters.
        EXPECT_EQ(hexOf(readBytes(dir.file("W.DFM"))), hexOf(formWithButton("TBitBtn")));
    }
}

// What each failure row leaves on disk: the files of the pair before the failing one are rewritten; of the
// failing pair only what the steps before the failure wrote.
class SwapFailure : public ::testing::Test {
protected:
    // Has to stay the first member: the initializers below write into this folder, and formBefore
    // reads the form written just above it. Members are built in the order they are declared.
    TempDir dir;
    std::string first = writeFormPair(dir.file("FIRST"), otherForm, "  L: TLabel;\r\n");
    std::string form = writeFormPair(dir.file("MAIN"), mainForm, mainUnit);
    std::string formBefore = readBytes(form);

    // Lists FIRST ahead of MAIN, so a failure in MAIN comes when the first pair has been dealt
    // with. The result is the error's message, which means a run that does not fail is caught by
    // the comparison too.
    std::string run(const Lines& src, const Lines& dst, bool backups = true)
    {
        return messageOf([&] { swap({first, form}, src, dst, backups); });
    }
    // Holds only after a run that turned TLabel into TStaticText; a test with other pairs, or one
    // that stops before the first pair is written, can't use it.
    void expectFirstRewritten() const { EXPECT_EQ(readBytes(unitOf(first)), "  L: TStaticText;\r\n"); }
    // The unit is compared with mainUnit, so a test that removes or overwrites the unit checks
    // formBefore by itself instead.
    void expectMainUntouched() const
    {
        EXPECT_EQ(readBytes(form), formBefore);
        EXPECT_EQ(readBytes(unitOf(form)), mainUnit);
    }
    // On most file systems outside Windows the letter case counts: these pairs get MAIN.DBK for
    // the .DFM form but MAIN.pbk for the .pas unit.
    bool exists(std::string_view name) const { return fs::exists(dir.file(name)); }
};

TEST_F(SwapFailure, MissingUnitNamesItsPathAndWritesNothing)
{
    fs::remove(unitOf(form));
    EXPECT_EQ(run({"TLabel"}, {"TStaticText"}), "Cannot open file " + unitOf(form));
    expectFirstRewritten();
    EXPECT_EQ(readBytes(form), formBefore);
    EXPECT_FALSE(exists("MAIN.DBK") || exists("MAIN.pbk"));
}

TEST_F(SwapFailure, UnitWithNulByteWritesNothing)
{
    // The length is given because a string_view made from the literal alone would end at the NUL.
    // "unit A;" has 7 characters, and the NUL makes 8.
    writeBytes(unitOf(form), std::string_view("unit A;\0", 8));
    EXPECT_EQ(run({"TLabel"}, {"TStaticText"}),
              "File " + unitOf(form) + " holds a NUL byte and cannot be read as text");
    EXPECT_EQ(readBytes(form), formBefore);
    EXPECT_FALSE(exists("MAIN.DBK") || exists("MAIN.pbk"));
}

TEST_F(SwapFailure, ListedUnitFileIsNoFormFile)
{
    writeBytes(dir.file("UNIT.pas"), mainUnit);
    const std::string message = messageOf([&] { swap({first, dir.file("UNIT.pas")}, {"TLabel"}, {"TStaticText"}, true); });
    EXPECT_EQ(message, "Invalid stream format");
    expectFirstRewritten();
    // The listed path is also the path of its own unit, so the file must survive in both roles.
    EXPECT_EQ(readBytes(dir.file("UNIT.pas")), mainUnit);
    EXPECT_FALSE(exists("UNIT.dbk") || exists("UNIT.pbk"));
}

TEST_F(SwapFailure, HalfMadePairFailsAfterTheBackupsOfTheFirstPair)
{
    const std::string message = messageOf([&] { swap({first, form}, {"TLabel", "TEdit"}, {"TStaticText"}, true); });
    // TEdit has index 1 while the destinations end at index 0. No file here holds TEdit, so the
    // missing partner is an error even when there is nothing to replace.
    EXPECT_EQ(message, "List index out of bounds");
    // The pairs are applied before any backup is made: nothing of the first pair is written either.
    EXPECT_FALSE(exists("FIRST.DBK") || exists("FIRST.pbk"));
    EXPECT_EQ(readBytes(unitOf(first)), "  L: TLabel;\r\n");
    EXPECT_FALSE(exists("MAIN.DBK"));
    expectMainUntouched();
}

TEST_F(SwapFailure, BlankInDestinationLeavesTheFormAsItWas)
{
    const std::string message = run({"TLabel", "TButton"}, {"TStaticText", "T Button"});
    // "object Button1: T Button" reads Button as a property with no "=" after it.
    EXPECT_EQ(message, "''='' expected on line 7");
    expectFirstRewritten();
    expectMainUntouched();
    // The new form is made before any backup: nothing of the pair is written.
    EXPECT_FALSE(exists("MAIN.DBK") || exists("MAIN.pbk"));
}

class SwapPermissionFailure : public SwapFailure {
protected:
    void SetUp() override
    {
        // Root may write to read-only files, so the errors these tests wait for would not come.
        // Skipping in SetUp keeps the test body from running.
        if (testsupport::permissionsIgnored())
            GTEST_SKIP() << "running as root";
    }
};

TEST_F(SwapPermissionFailure, ReadOnlyFormCannotBeOpened)
{
    makeReadOnly(form);
    // A form that can't be written is already refused when it is opened, with another message than
    // the "Cannot create file" of a read-only unit.
    EXPECT_EQ(run({"TLabel"}, {"TStaticText"}), "Cannot open file " + form);
    expectFirstRewritten();
    expectMainUntouched();
    EXPECT_FALSE(exists("MAIN.DBK") || exists("MAIN.pbk"));
}

TEST_F(SwapPermissionFailure, ReadOnlyFormBackupIsNotReplaced)
{
    writeBytes(dir.file("MAIN.DBK"), "old");
    // On POSIX a rename over a read-only file succeeds if the folder is writable, so the mode of
    // an existing backup has to be looked at before it is replaced.
    makeReadOnly(dir.file("MAIN.DBK"));
    EXPECT_EQ(run({"TLabel"}, {"TStaticText"}), "Cannot create file " + dir.file("MAIN.DBK"));
    EXPECT_EQ(readBytes(dir.file("MAIN.DBK")), "old");
    EXPECT_FALSE(exists("MAIN.pbk"));
    expectMainUntouched();
}

// Every file a pair writes is checked before the first of them is written, so a pair is never left half
// swapped or half backed up.
TEST_F(SwapPermissionFailure, ReadOnlyUnitBackupFailsBeforeAnythingOfThePairIsWritten)
{
    writeBytes(dir.file("MAIN.pbk"), "old");
    makeReadOnly(dir.file("MAIN.pbk"));
    EXPECT_EQ(run({"TLabel"}, {"TStaticText"}), "Cannot create file " + dir.file("MAIN.pbk"));
    EXPECT_FALSE(exists("MAIN.DBK"));
    EXPECT_EQ(readBytes(dir.file("MAIN.pbk")), "old");
    expectMainUntouched();
}

TEST_F(SwapPermissionFailure, ReadOnlyUnitFailsBeforeAnythingOfThePairIsWritten)
{
    // Both rounds use the same files. In the second, FIRST no longer holds TLabel and stays as the
    // first round left it, so the same checks apply.
    for (const bool backups : {true, false}) {
        SCOPED_TRACE(backups ? "with backups" : "without backups");
        makeReadOnly(unitOf(form));
        EXPECT_EQ(run({"TLabel"}, {"TStaticText"}, backups), "Cannot create file " + unitOf(form));
        expectFirstRewritten();
        expectMainUntouched();
        EXPECT_FALSE(exists("MAIN.DBK") || exists("MAIN.pbk"));
    }
}

namespace {

// The class name on an object header line ("object", "inherited" or "inline", perhaps with a child position
// after the class name), or empty for other lines.
std::string classOnHeader(std::string_view line)
{
    // Traced with "  inherited Button1: TButton [0]": start is 2, after becomes 12, the text
    // behind ": " is "TButton [0]", and cutting at " [" leaves TButton.
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    std::size_t after = 0;
    // "inherited inline " has to come before "inherited ", which would match it too and leave
    // "inline " at the front of the class when the header has no name.
    for (const std::string_view keyword : {"object ", "inherited inline ", "inherited ", "inline "}) {
        if (line.substr(start, keyword.size()) == keyword) {
            after = start + keyword.size();
            break;
        }
    }
    if (after == 0)
        return {};
    // A header without a name has no ": ", and the class then follows the keyword directly.
    const auto colon = line.find(": ", start);
    std::string_view name = colon == std::string_view::npos ? line.substr(after) : line.substr(colon + 2);
    return std::string(name.substr(0, name.find(" [")));
}

} // namespace

TEST(SwapFiles, CorpusFormsWithTheirUnits)
{
    const auto corpus = testsupport::corpusDir();
    if (corpus.empty())
        GTEST_SKIP() << "no corpus";
    TempDir dir;
    std::vector<std::string> forms;
    std::vector<std::string> units;
    std::vector<std::string> loadedTexts;
    std::vector<std::size_t> sources;  // the index of each form's original
    std::size_t refused = 0;
    auto originals = testsupport::filesWithExtension(corpus, ".dfm");
    const auto later = testsupport::filesWithExtension(testsupport::corpusLaterDir(), ".dfm");
    originals.insert(originals.end(), later.begin(), later.end());
    for (const auto& original : originals) {
        const auto unit = findUnitFile(original.string());
        if (!unit)
            continue;
        std::string text;
        // The text is loaded before a folder is made for the form, so a refused form leaves
        // nothing behind and the folder numbers stay equal to the indexes in forms.
        try {
            text = formTextOf(original.string());
        } catch (const Error&) {
            ++refused;
            continue;
        }
        // A folder for each form keeps equal file names apart and gives every form its own copy of
        // a unit, so none is swapped twice.
        const auto copyDir = dir.path() / std::to_string(forms.size());
        fs::create_directory(copyDir);
        fs::copy_file(original, copyDir / original.filename());
        fs::copy_file(*unit, copyDir / fs::path(*unit).filename());
        // copy_file takes the permissions along, and a read-only original would make the run fail
        // on its copy.
        for (const auto& copied : fs::directory_iterator(copyDir))
            fs::permissions(copied.path(), fs::perms::owner_write, fs::perm_options::add);
        forms.push_back((copyDir / original.filename()).string());
        units.push_back((copyDir / fs::path(*unit).filename()).string());
        // original is a reference into originals, so the distance from data() is its index. That
        // works only while originals does not grow inside the loop.
        sources.push_back(static_cast<std::size_t>(&original - originals.data()));
        loadedTexts.push_back(text);
    }
    // Without a lower bound, a corpus in which few units are found would let the loops below pass
    // with hardly anything checked.
    ASSERT_GT(forms.size(), 50u);
    EXPECT_EQ(refused, 0u);

    const std::int64_t changed = swap(forms, {"TButton", "TLabel"}, {"TBitBtn", "TStaticText"}, true);
    EXPECT_GT(changed, 100);
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const Lines before = splitLines(loadedTexts[i]);
        const std::string textNow = formTextOf(forms[i]);
        const Lines after = splitLines(textNow);
        // A swap replaces text within lines and adds or removes none; the loop below relies on
        // that to compare line j with line j.
        ASSERT_EQ(after.size(), before.size()) << forms[i];
        for (std::size_t j = 0; j < before.size(); ++j) {
            const std::string was = classOnHeader(before[j]);
            const std::string now = classOnHeader(after[j]);
            const std::string expected = was == "TButton" ? "TBitBtn" : was == "TLabel" ? "TStaticText" : was;
            // Other classes are left out because a longer name may contain TButton or TLabel and
            // change with it. An empty result is checked, so that no other line turns into a
            // header.
            if (was == "TButton" || was == "TLabel" || was.empty()) {
                EXPECT_EQ(now, expected) << forms[i] << " line " << j + 1;
            }
        }
        // Matching ignores case, so the search for leftovers has to do so as well.
        const std::string allText = ansiLower(textNow + readBytes(units[i]));
        EXPECT_EQ(allText.find("tbutton"), std::string::npos) << forms[i];
        EXPECT_EQ(allText.find("tlabel"), std::string::npos) << forms[i];
        // The form backup is a byte copy of the form as read; a form in which nothing was replaced has none.
        if (textNow != loadedTexts[i]) {
            EXPECT_EQ(readBytes(formBackupPath(forms[i])), readBytes(originals[sources[i]].string())) << forms[i];
        } else {
            // A form without a match has to keep its original bytes even if its unit changed.
            EXPECT_FALSE(fs::exists(formBackupPath(forms[i]))) << forms[i];
            EXPECT_EQ(readBytes(forms[i]), readBytes(originals[sources[i]].string())) << forms[i];
        }
    }
}

namespace {

// Keeps the totals the run shows.
class TotalsSeen : public SwapProgress {
public:
    void ShowFile(const std::string&) override {}
    void ShowStatus(const std::string&) override {}
    void ShowTotal(std::int64_t changedLines) override { totals.push_back(changedLines); }
    std::vector<std::int64_t> totals;
};

} // namespace

TEST(SwapFiles, TheCountOfChangedLinesGoesPastThirtyTwoBitsAndStopsAtItsLargest)
{
    // decltype does not evaluate the call, so only the return type is checked and nothing is run.
    static_assert(std::is_same_v<decltype(SwapFiles({}, {}, {}, false, std::declval<SwapProgress&>())), std::int64_t>);
    // 2^31 = 2147483648, one more than a signed 32-bit number can hold; the first addition below
    // steps right onto it.
    constexpr std::int64_t past32 = std::int64_t{1} << 31;
    std::int64_t total = past32 - 1;
    addChanges(total, 1);
    EXPECT_EQ(total, past32);
    addChanges(total, std::size_t{3} << 32);
    EXPECT_EQ(total, past32 + (std::int64_t{3} << 32));
    // Only 2 is left up to the largest value, so adding 10 has to stop there instead of
    // overflowing, which is undefined for signed numbers.
    total = std::numeric_limits<std::int64_t>::max() - 2;
    addChanges(total, 10);
    EXPECT_EQ(total, std::numeric_limits<std::int64_t>::max());

    // Both ways a run tells its pairs carry the whole count to the progress and back.
    TotalsSeen direct;
    DirectReports reports(direct, nullptr);
    // Twice 2147483647 makes 4294967294, or 0xFFFFFFFE. The progress is shown the new total after
    // each addition.
    reports.addChanges(std::size_t{0x7FFFFFFF});
    reports.addChanges(std::size_t{0x7FFFFFFF});
    EXPECT_EQ(reports.changedLines(), std::int64_t{0xFFFFFFFE});
    EXPECT_EQ(direct.totals, (std::vector<std::int64_t>{0x7FFFFFFF, 0xFFFFFFFE}));
    TotalsSeen kept;
    KeptReports pair;
    // These changes are held back until tell, which adds them to the run's total passed by
    // reference and shows the sum once: 2147483647 + 5000000000 = 7147483647.
    pair.addChanges(std::size_t{5'000'000'000});
    std::int64_t runTotal = 0x7FFFFFFF;
    pair.tell(kept, nullptr, runTotal);
    EXPECT_EQ(runTotal, 0x7FFFFFFF + std::int64_t{5'000'000'000});
    EXPECT_EQ(kept.totals, std::vector<std::int64_t>{runTotal});
    EXPECT_EQ(completionMessage(runTotal, 2), "Swapped 7147483647 times in 2 file(s).");
}
