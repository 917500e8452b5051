/*
 * Drives the form file functions against real files in a temporary directory, then reads one built
 * form as a tree. Each file test writes bytes, calls LoadFormText or SaveFormText, and compares
 * both the lines and the bytes on disk. One constant pair, sampleForm and sampleLines, holds the
 * same form in binary and as text, so a change to either needs the matching change in the other.
 * Failures are compared by message through messageOf, which gives "(no error)" when the call
 * succeeds.
 */
#include "form/Conversions.h"
#include "swap/FormFileIo.h"
#include "form/FormTree.h"

#include "FormBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

using namespace testsupport;

// 218 is above 127 and so takes two bytes. The ten float bytes run lowest first: significand
// C000000000000000 and exponent 3FFF, which is 1.5.
const std::string sampleForm = formFile(object(
    "TfmMain", "fmMain", prop("Left", int16(218)) + prop("Ratio", extended("00000000000000C0FF3F")),
    object("TButton", "btnBack", prop("Caption", str("&Back")) + prop("OnClick", ident("btnBackClick")))));

// Tests replace entries by index, [1] being Left and [3] the button's header, so the order
// matters.
const Lines sampleLines = {"object fmMain: TfmMain",     "  Left = 218",    "  Ratio = 1.5",
                           "  object btnBack: TButton", "    Caption = '&Back'", "    OnClick = btnBackClick",
                           "  end",                      "end"};

TEST(FormFile, LoadGivesTheLinesAndSaveWritesTheSameBytes)
{
    TempDir dir;
    const std::string path = dir.file("MAIN.DFM");
    writeBytes(path, sampleForm);
    // A line already present shows that a load replaces the lines and does not append to them.
    Lines lines = {"old"};
    LoadFormText(path, lines);
    EXPECT_EQ(lines, sampleLines);
    const std::string copy = dir.file("MAIN.DBK");
    SaveFormText(copy, lines);
    EXPECT_EQ(readBytes(copy), sampleForm);
}

TEST(FormFile, SavedClassChangeReachesTheObjectButNotTheResourceName)
{
    TempDir dir;
    const std::string path = dir.file("MAIN.DFM");
    Lines lines = sampleLines;
    lines[3] = "  object btnBack: TBitBtn";
    SaveFormText(path, lines);
    // The expected bytes differ from sampleForm only in the button's class; the resource name
    // comes from the root's class, which stayed TfmMain.
    EXPECT_EQ(readBytes(path),
              formFile(object("TfmMain", "fmMain",
                              prop("Left", int16(218)) + prop("Ratio", extended("00000000000000C0FF3F")),
                              object("TBitBtn", "btnBack",
                                     prop("Caption", str("&Back")) + prop("OnClick", ident("btnBackClick"))))));
}

TEST(FormFile, LoadFailuresKeepTheLines)
{
    TempDir dir;
    const std::string missing = dir.file("NONE.DFM");
    const std::string unit = dir.file("MAIN.PAS");
    writeBytes(unit, "unit Main;\r\n");
    const std::string cut = dir.file("CUT.DFM");
    // The three bytes cut off are the closing zeros: the end of the button's properties, of its
    // children and of the root's children. All names and values are still there, yet the load must
    // fail.
    writeBytes(cut, sampleForm.substr(0, sampleForm.size() - 3));
    Lines lines = {"kept"};
    EXPECT_EQ(messageOf([&] { LoadFormText(missing, lines); }), "Cannot open file " + missing);
    EXPECT_EQ(messageOf([&] { LoadFormText(unit, lines); }), "Invalid stream format");
    EXPECT_EQ(messageOf([&] { LoadFormText(cut, lines); }), "Stream read error");
    EXPECT_EQ(lines, Lines{"kept"});
}

TEST(FormFile, ReadOnlyFormFileIsNotLoaded)
{
    // Root passes over permission bits, so a read-only file would still open for writing and the
    // expected failure would not come.
    if (permissionsIgnored())
        GTEST_SKIP() << "running as root by hand";
    TempDir dir;
    const std::string path = dir.file("MAIN.DFM");
    writeBytes(path, sampleForm);
    makeReadOnly(path);
    Lines lines = {"kept"};
    // The file could be read, but a load also refuses one that cannot be written.
    EXPECT_EQ(messageOf([&] { LoadFormText(path, lines); }), "Cannot open file " + path);
    EXPECT_EQ(lines, Lines{"kept"});
}

TEST(FormFile, UnconvertibleTextLeavesTheOldFileAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("MAIN.DFM");
    writeBytes(path, sampleForm);
    Lines lines = sampleLines;
    lines[3] = "  object btnBack: T Button";
    EXPECT_EQ(messageOf([&] { SaveFormText(path, lines); }), "''='' expected on line 5");
    lines = sampleLines;
    // Twenty nines go past the 64-bit maximum, which has 19 digits.
    lines[1] = "  Left = 99999999999999999999";
    EXPECT_EQ(messageOf([&] { SaveFormText(path, lines); }), "'99999999999999999999' is not a valid integer value");
    EXPECT_EQ(readBytes(path), sampleForm);
    // A single entry shows that the failed saves left no temporary file beside the form.
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(FormFile, ReadOnlyTargetIsNotReplaced)
{
    if (permissionsIgnored())
        GTEST_SKIP() << "running as root by hand";
    TempDir dir;
    const std::string path = dir.file("MAIN.DFM");
    writeBytes(path, "old bytes");
    makeReadOnly(path);
    EXPECT_EQ(messageOf([&] { SaveFormText(path, sampleLines); }), "Cannot create file " + path);
    EXPECT_EQ(readBytes(path), "old bytes");
}

// Every real binary form, of the base format and of the later one, comes back byte for byte.
TEST(FormFile, CorpusFormsRoundTripByteForByte)
{
    auto forms = filesWithExtension(corpusDir(), ".dfm");
    const auto later = filesWithExtension(corpusLaterDir(), ".dfm");
    forms.insert(forms.end(), later.begin(), later.end());
    if (forms.empty())
        GTEST_SKIP() << "no corpus";
    TempDir dir;
    const std::string copy = dir.file("COPY.DFM");
    for (const auto& form : forms) {
        SCOPED_TRACE(form.string());
        const std::string original = readBytes(form.string());
        // A load refuses read-only files, so each form is copied to a fresh file and the corpus
        // permissions do not matter.
        const std::string path = dir.file("FORM.DFM");
        writeBytes(path, original);
        Lines lines;
        // ASSERT, because lines[0] below needs a loaded form.
        ASSERT_EQ(messageOf([&] { LoadFormText(path, lines); }), "(no error)");
        SaveFormText(copy, lines);
        EXPECT_EQ(readBytes(copy), original);
        const FormObject root = readFormTree(original);
        EXPECT_NE(lines[0].find(root.className), std::string::npos);
        // The designer's text of the form reads back to the same bytes too.
        std::string designerText;
        ConvertFormToDesignerText(original, designerText);
        EXPECT_EQ(textToForm(designerText), original);
        EXPECT_EQ(messageOf([&] { checkTextForm(joinLinesCrLf(lines)); }), "(no error)");
    }
}

TEST(FormTree, ObjectsPropertiesAndValues)
{
    const FormObject root = readFormTree(formFile(object(
        "TfmMain", "fmMain",
        prop("Left", int16(218)) + prop("Ratio", extended("00000000000000C0FF3F")) + prop("Style", set({"a", "b"}))
            + prop("Items", list({str("x"), trueValue})) + prop("Data", binary("\x01\x02")),
        object("TPage", "", prop("Caption", str("Page1"))))));
    EXPECT_EQ(root.className, "TfmMain");
    EXPECT_EQ(root.name, "fmMain");
    // property() gives null for a name that is not there, so this must hold before the
    // dereferences below.
    ASSERT_NE(root.property("Left"), nullptr);
    EXPECT_EQ(root.property("Left")->value.kind, FormValueKind::Integer);
    EXPECT_EQ(root.property("Left")->value.integer, 218);
    EXPECT_EQ(root.property("Left")->value.toDouble(), 218.0);
    EXPECT_EQ(root.property("Ratio")->value.toDouble(), 1.5);
    EXPECT_EQ(root.property("Style")->value.members, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(root.property("Items")->value.elements.size(), 2u);
    EXPECT_EQ(root.property("Items")->value.elements[1].kind, FormValueKind::True);
    // Binary data sits in the same text field as strings; only the kind tells them apart.
    EXPECT_EQ(root.property("Data")->value.text, "\x01\x02");
    EXPECT_EQ(root.property("Missing"), nullptr);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].name, "");
    EXPECT_EQ(root.children[0].property("Caption")->value.text, "Page1");
    EXPECT_EQ(messageOf([] { readFormTree("text"); }), "Invalid stream format");
    // The byte 0x16 is 22, and the message gives it in decimal.
    EXPECT_EQ(messageOf([] { readFormTree(formFile(object("TA", "", prop("P", "\x16")))); }),
              "Unsupported property value type 22");
}

} // namespace
} // namespace quillbox
