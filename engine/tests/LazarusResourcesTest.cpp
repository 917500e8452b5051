/*
 * Tests how swapping classes in a form carries over to the .lrs resource files of old Lazarus
 * projects, from the Pascal literals that hold a form's bytes up to whole runs over files on disk.
 * The early tests check decoding, encoding, layout, call parsing and include lookup on strings in
 * memory. The later ones write a form and its unit, usually with a resource file, into a temporary
 * directory, run SwapFiles and read the files back. Helpers build the resource files from text
 * forms, so inputs and expected streams come from the same conversion.
 */
#include "TestSupport.h"

#include "files/FileIo.h"
#include "form/Conversions.h"
#include "form/FormStream.h"
#include "swap/SwapFiles.h"
#include "units/LazarusResources.h"
#include "units/UnitKinds.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillbox;
using namespace quillbox::testsupport;

namespace {

class Results : public SwapObserver {
public:
    // The swap test compares textBefore and textAfter of a result, so this observer asks for the
    // texts.
    bool wantsTexts() const override { return true; }
    void fileSwapped(const SwapFileResult& result) override { results.push_back(result); }
    std::vector<SwapFileResult> results;
};

// The form stream (TPF0...) of a text form.
std::string streamOf(std::string_view textForm)
{
    std::string binary;
    ConvertTextToForm(textForm, binary);
    // formStreamStart gives the place just after the signature. Stepping back by the signature's
    // length keeps TPF0 in the result and drops whatever stands before it.
    return binary.substr(form::formStreamStart(binary) - form::signature.size());
}

// The text form of a form stream.
std::string textOfStream(const std::string& stream)
{
    std::string file;
    // ConvertFormToText is given the stream behind a resource header, so one is built here. What
    // appendResourceHeader returns is handed back to patchResourceHeader, which enters the
    // stream's length before the stream itself is appended.
    const auto size = form::appendResourceHeader(file, "X");
    form::patchResourceHeader(file, size, stream.size());
    file += stream;
    std::string text;
    ConvertFormToText(file, text);
    return text;
}

// The resource file an old Lazarus project holds for the form: a comment, its FORMDATA and a cursor's bytes.
std::string resourceFileOf(std::string_view textForm, std::string_view lineBreak = "\n")
{
    LiteralLayout layout;
    // Must match the two spaces written before the literal below, since the room left on the first
    // line depends on where the literal starts.
    layout.firstColumn = 2;
    layout.lineBreak = lineBreak;
    const std::string b(lineBreak);
    // The cursor's bytes hold the text TButton on purpose: a swap that replaced names in the whole
    // file, and not just in the FORMDATA literal, would damage them and be noticed.
    return "{ This is an automatically generated lazarus resource file }" + b + b
        + "LazarusResources.Add('TForm1','FORMDATA',[" + b + "  " + encodePascalLiteral(streamOf(textForm), layout) + b
        + "]);" + b + "LazarusResources.Add('hand','CURSOR',[" + b + "  #0#0#2#0'TButton'#255" + b + "]);" + b;
}

constexpr std::string_view formText = "object Form1: TForm1\n  Caption = 'It''s a form'\n  object Button1: TButton\n"
                                      "    Caption = 'OK'\n  end\n  object Edit1: TEdit\n    Text = 'x'\n  end\nend\n";

constexpr std::string_view unitText = "unit Main;\n\ninterface\n\nuses\n  Forms, StdCtrls, LResources;\n\ntype\n"
                                      "  TForm1 = class(TForm)\n    Button1: TButton;\n    Edit1: TEdit;\n  end;\n\n"
                                      "implementation\n\ninitialization\n  {$I main.lrs}\n\nend.\n";

std::string swappedText(std::string_view text)
{
    std::string swapped(text);
    // The search goes on from the place just replaced. That ends because TBitBtn does not itself
    // contain TButton.
    for (auto at = swapped.find("TButton"); at != std::string::npos; at = swapped.find("TButton", at))
        swapped.replace(at, 7, "TBitBtn");
    return swapped;
}

} // namespace

TEST(LazarusResources, PascalLiteralsDecodeToTheirBytes)
{
    struct Case {
        std::string_view literal;
        // No value means the literal is refused, which differs from the empty string that the
        // literal '' stands for.
        std::optional<std::string> bytes;
    };
    // Traced: #65 is A, #$42 is B, then c and a zero byte, four bytes in all, so the expected
    // string needs its length given. A comma joins pieces as a plus does, but two quoted pieces
    // with just a space between them are refused. #255 is the highest code taken; #256 no longer
    // fits a byte.
    const Case cases[] = {
        {"'abc'", "abc"},
        {"'it''s'", "it's"},
        {"''", ""},
        {"#65#$42'c'#0", std::string("ABc\0", 4)},
        {"'TPF0'#6'TF'\n  +'orm1'", "TPF0\x06TForm1"},
        {"'a'+\r\n  'b' + { a comment } 'c' (* and another *) + // to the end\n 'd'", "abcd"},
        {"'a',\n  'b'", "ab"},
        {"#255#$ff", "\xFF\xFF"},
        {"'abc", std::nullopt},
        {"'ab\nc'", std::nullopt},
        {"#256", std::nullopt},
        {"#", std::nullopt},
        {"#$", std::nullopt},
        {"'a' +", std::nullopt},
        {"'a' 'b'", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodePascalLiteral(c.literal), c.bytes) << c.literal;
}

TEST(LazarusResources, AnyBytesMakeALiteralOfTheirLayoutThatDecodesToThem)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(24);
    std::string bytes;
    for (int k = 0; k < 3000; ++k)
        bytes += static_cast<char>(random() % 256);
    // Quotes have to be doubled inside a literal, so a run of them and one at the very end test
    // that doubling, also where a line may break.
    bytes += "''''TButton'";
    LiteralLayout plusFirst;
    plusFirst.firstColumn = 2;
    LiteralLayout plusLast;
    plusLast.width = 60;
    plusLast.indent = "    ";
    plusLast.plusAtLineEnd = true;
    plusLast.lineBreak = "\r\n";
    for (const LiteralLayout& layout : {plusFirst, plusLast}) {
        const std::string literal = encodePascalLiteral(bytes, layout);
        EXPECT_EQ(decodePascalLiteral(literal), bytes);
        // Every line within the width, each continued one begun as the layout says.
        const std::string text = std::string(layout.firstColumn, ' ') + literal;
        std::size_t lines = 0;
        // The last line ends at text.size(), which puts the next start beyond it by the length of
        // a line break and so ends the loop.
        for (std::size_t at = 0; at <= text.size(); ++lines) {
            const auto end = std::min(text.find(layout.lineBreak, at), text.size());
            const std::string_view line = std::string_view(text).substr(at, end - at);
            EXPECT_LE(line.size(), layout.width);
            // With CR LF as the line break, a lone LF would not split the text here; it would stay
            // inside a line and be caught by this check.
            EXPECT_EQ(line.find('\n'), std::string_view::npos);
            if (lines > 0) {
                EXPECT_EQ(line.substr(0, layout.indent.size()), layout.indent) << line;
                // A continued line with nothing after its indent yields a space, which fails the
                // check below in both layouts.
                const char first = line.size() > layout.indent.size() ? line[layout.indent.size()] : ' ';
                EXPECT_TRUE(layout.plusAtLineEnd ? first == '\'' || first == '#' : first == '+') << line;
            }
            // The last line is left out, as a plus there would have nothing to join.
            if (layout.plusAtLineEnd && end < text.size()) {
                EXPECT_EQ(line.back(), '+') << line;
            }
            at = end + layout.lineBreak.size();
        }
        // Makes sure the checks above saw many continued lines. There are 3012 bytes, and even at
        // one character a byte a width of 60 needs 51 lines.
        EXPECT_GT(lines, 50u);
        // Read back, the layout is the one it was written in, and writes the very same literal again.
        const LiteralLayout read = literalLayoutOf(text, layout.firstColumn, text.size());
        EXPECT_EQ(read.firstColumn, layout.firstColumn);
        EXPECT_EQ(read.indent, layout.indent);
        EXPECT_EQ(read.plusAtLineEnd, layout.plusAtLineEnd);
        EXPECT_EQ(read.lineBreak, layout.lineBreak);
        // The width can be read back just from the lines that are there, and the longest may stop
        // short of the limit. The narrower width must still break the literal at the same places,
        // as the next check shows.
        EXPECT_LE(read.width, layout.width);
        EXPECT_EQ(encodePascalLiteral(bytes, read), literal);
    }
    EXPECT_EQ(encodePascalLiteral("", plusFirst), "''");
}

TEST(LazarusResources, AHandMadeLiteralTellsItsLayout)
{
    const std::string text = "LazarusResources.Add('TForm1','FORMDATA',[\r\n   'TPF0'#6'TForm1'#5'Form1'#4'Left'#2'd'+\r\n"
                             "      'Width'#3','#1#0#0\r\n]);\r\n";
    const auto resources = lazarusResourcesOf(text);
    ASSERT_TRUE(resources);
    ASSERT_EQ(resources->size(), 1u);
    const LazarusResource& resource = resources->front();
    const LiteralLayout layout = literalLayoutOf(text, resource.literalBegin, resource.literalEnd);
    EXPECT_EQ(layout.firstColumn, 3u);
    // The first line is the longest and counts its leading spaces and trailing plus: 3 spaces, 38
    // characters of literal and the plus make 42. The second line has 24.
    EXPECT_EQ(layout.width, 42u);
    EXPECT_EQ(layout.indent, "      ");
    EXPECT_TRUE(layout.plusAtLineEnd);
    EXPECT_EQ(layout.lineBreak, "\r\n");
    // The literal is split after \x05 and \x02 because the F and the d that follow are hex digits
    // and would be taken into the escape. Taking one off sizeof drops the terminator but keeps the
    // two zero bytes of the data.
    constexpr char data[] = "TPF0\x06TForm1\x05" "Form1\x04Left\x02" "dWidth\x03,\x01\0\0";
    EXPECT_EQ(resource.data, std::string(data, sizeof data - 1));
}

TEST(LazarusResources, TheCallsOfAResourceFileAreReadAndABrokenOneRefusesTheFile)
{
    const std::string text = resourceFileOf(formText, "\r\n");
    const auto resources = lazarusResourcesOf(text);
    ASSERT_TRUE(resources);
    ASSERT_EQ(resources->size(), 2u);
    EXPECT_EQ((*resources)[0].name, "TForm1");
    EXPECT_EQ((*resources)[0].type, "FORMDATA");
    EXPECT_EQ((*resources)[0].data, streamOf(formText));
    // literalBegin is the place of the opening quote, and literalEnd is just past the literal's
    // last character, so the line break before the closing bracket lies outside it. Replacing
    // exactly this range leaves the rest of the call as it stood.
    EXPECT_EQ(text.substr((*resources)[0].literalBegin, 5), "'TPF0");
    EXPECT_EQ(text.substr((*resources)[0].literalEnd, 4), "\r\n])");
    EXPECT_EQ((*resources)[1].name, "hand");
    EXPECT_EQ((*resources)[1].type, "CURSOR");
    EXPECT_EQ((*resources)[1].data, std::string("\0\0\2\0TButton\xFF", 12));
    // Names in comments and strings are no calls; a file without calls has none.
    EXPECT_EQ(lazarusResourcesOf("{ LazarusResources.Add } // LazarusResources.Add(\n'LazarusResources.Add('")->size(), 0u);
    // In turn: a code above 255, no brackets, a name in place of a literal, a call that is cut
    // off, and a good call followed by an unclosed comment. The result is no value, unlike the
    // empty list for a file without calls.
    for (const std::string_view broken :
         {"LazarusResources.Add('a','FORMDATA',['TPF0'#300]);", "LazarusResources.Add('a','FORMDATA','TPF0');",
          "LazarusResources.Add('a','FORMDATA',[Data]);", "LazarusResources.Add('a','FORMDATA',['TPF0'",
          "LazarusResources.Add('a','FORMDATA',['TPF0']); { never closed"})
        EXPECT_FALSE(lazarusResourcesOf(broken)) << broken;
}

TEST(LazarusResources, AUnitIncludesItsResourceFilesByDirective)
{
    struct Case {
        std::string_view unit;
        std::vector<std::string> names;
    };
    // Directive and extension match in either letter case, quotes and trailing spaces are dropped,
    // and the name keeps its own case. The third unit gives nothing: its .lrs directives stand in
    // comments or a string, the .inc file has another extension, and {$I+} is a switch, not an
    // include.
    const Case cases[] = {
        {"initialization\n  {$I main.lrs}\nend.", {"main.lrs"}},
        {"initialization\n  {$INCLUDE 'Main.LRS'}\n  {$i forms/other.lrs }\nend.", {"Main.LRS", "forms/other.lrs"}},
        {"// {$I a.lrs}\n(* {$I b.lrs} *)\n{ {$I c.lrs} }\ns := '{$I d.lrs}';\n{$I e.inc}\n{$I+}\n{$IFDEF X}", {}},
        {"{$R *.lfm}", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resourceIncludesOf(c.unit), c.names) << c.unit;
}

TEST(LazarusResources, TheResourceFileIsSwappedWithItsFormBackedUpAndListed)
{
    TempDir dir;
    const std::string lrs = resourceFileOf(formText);
    writeBytes(dir.file("main.lfm"), std::string(formText));
    writeBytes(dir.file("main.pas"), std::string(unitText));
    writeBytes(dir.file("main.lrs"), lrs);
    const auto units = findFormUnits(dir.file("main.lfm"));
    ASSERT_TRUE(units);
    // The order matters below: the unit comes first and its resource file second, and the results
    // list them in the same order.
    EXPECT_EQ(units->paths, (std::vector<std::string>{dir.file("main.pas"), dir.file("main.lrs")}));
    EXPECT_TRUE(isLazarusResource(units->fileKind(1)));
    EXPECT_FALSE(isLazarusResource(units->fileKind(0)));

    SilentProgress progress;
    Results observer;
    SwapOptions options = wholeRunOptions();
    options.observer = &observer;
    options.makeBackups = true;
    // The rule names the old class, TEdit, though the pair turns it into TMemo in the same run.
    options.propertyRules = {ClassRules{"TEdit", {PropertyRule{PropertyRule::Kind::Drop, "Text", {}}}}};
    const auto changed = SwapFiles({dir.file("main.lfm")}, {"TButton", "TEdit"}, {"TBitBtn", "TMemo"}, progress, options);
    // Two class names change, Button1's and Edit1's, on two lines in each of the form, the unit
    // and the resource file. The dropped Text line adds nothing to the sum.
    EXPECT_EQ(changed, 2 + 2 + 2);
    const auto resources = lazarusResourcesOf(readBytes(dir.file("main.lrs")));
    ASSERT_TRUE(resources);
    ASSERT_EQ(resources->size(), 2u);
    EXPECT_EQ(textOfStream((*resources)[0].data), textOfStream(streamOf(
        "object Form1: TForm1\n  Caption = 'It''s a form'\n  object Button1: TBitBtn\n    Caption = 'OK'\n  end\n"
        "  object Edit1: TMemo\n  end\nend\n")));
    // The other resource, its name in it too, and every byte around the literal stay as they were.
    const std::string after = readBytes(dir.file("main.lrs"));
    const std::string cursor = "LazarusResources.Add('hand','CURSOR',[\n  #0#0#2#0'TButton'#255\n]);\n";
    EXPECT_TRUE(after.ends_with(cursor));
    // The first 'TPF0 is where the form's literal begins, so this covers the opening comment and
    // the start of the call.
    EXPECT_TRUE(after.starts_with(lrs.substr(0, lrs.find("'TPF0"))));
    EXPECT_EQ(readBytes(dir.file("main.rbk")), lrs);
    EXPECT_EQ(readBytes(dir.file("main.lbk")), formText);
    ASSERT_EQ(observer.results.size(), 1u);
    const auto& result = observer.results[0];
    ASSERT_EQ(result.units.size(), 2u);
    EXPECT_EQ(result.units[1].path, dir.file("main.lrs"));
    EXPECT_TRUE(result.units[1].written);
    EXPECT_EQ(result.units[1].changedLines, 2u);
    EXPECT_EQ(result.units[1].backupPath, dir.file("main.rbk"));
    EXPECT_EQ(result.units[1].textBefore, lrs);
    EXPECT_EQ(result.units[1].textAfter, after);
    // The form itself counts as well, although units lists just the unit and the resource file.
    EXPECT_EQ(result.filesWritten(), 3u);
    EXPECT_TRUE(result.missingResources.empty());
}

// The form is found at start-up by its class's name: a pair that renames the form's class renames its resource
// too, and only that one; a resource named otherwise keeps its name.
TEST(LazarusResources, ARenamedFormClassRenamesItsResource)
{
    for (const bool namedAfterTheClass : {true, false}) {
        TempDir dir;
        std::string lrs = resourceFileOf(formText, "\r\n");
        // The first 'TForm1' in the file is the name argument of the call. The length of 8 takes
        // in both quotes, and the class name inside the form's data stays TForm1.
        if (!namedAfterTheClass)
            lrs.replace(lrs.find("'TForm1'"), 8, "'MainForm'");
        writeBytes(dir.file("main.lfm"), std::string(formText));
        writeBytes(dir.file("main.pas"), std::string(unitText));
        writeBytes(dir.file("main.lrs"), lrs);
        SilentProgress progress;
        SwapFiles({dir.file("main.lfm")}, {"TForm1"}, {"TMainForm"}, progress, wholeRunOptions());
        const std::string after = readBytes(dir.file("main.lrs"));
        const auto resources = lazarusResourcesOf(after);
        ASSERT_TRUE(resources);
        ASSERT_EQ(resources->size(), 2u);
        EXPECT_EQ((*resources)[0].name, namedAfterTheClass ? "TMainForm" : "MainForm");
        // The class inside the stream is renamed in both rounds; the name of the resource has no
        // say in that.
        EXPECT_EQ((*resources)[0].data, streamOf("object Form1: TMainForm\n  Caption = 'It''s a form'\n  object Button1: "
                                                 "TButton\n    Caption = 'OK'\n  end\n  object Edit1: TEdit\n    Text = 'x'"
                                                 "\n  end\nend\n"));
        EXPECT_EQ((*resources)[1].name, "hand");
        const std::string head = namedAfterTheClass ? "LazarusResources.Add('TMainForm','FORMDATA',["
                                                    : "LazarusResources.Add('MainForm','FORMDATA',[";
        EXPECT_NE(after.find(head), std::string::npos);
        EXPECT_NE(readBytes(dir.file("main.pas")).find("TMainForm = class(TForm)"), std::string::npos);
    }
}

TEST(LazarusResources, AResourceFileInWhichNothingChangesIsLeftAlone)
{
    TempDir dir;
    // Laid out otherwise than this code would write it: kept as it is all the same.
    const std::string lrs = "LazarusResources.Add('TForm1','FORMDATA',[\n'"
        + std::string("TPF0") + "'" + "#6'TForm1'#5'Form1'#0#0\n]);\n";
    writeBytes(dir.file("Main.lfm"), "object Form1: TForm1\nend\n");
    writeBytes(dir.file("Main.pas"), std::string(unitText));
    // The unit includes main.lrs, but the file is found although its name is in capitals, and the
    // results give the name as it is on disk.
    writeBytes(dir.file("MAIN.LRS"), lrs);
    const auto before = fileStamp(dir.file("MAIN.LRS"));
    SilentProgress progress;
    Results observer;
    SwapOptions options;
    options.observer = &observer;
    options.makeBackups = true;
    // The one change is the Button1 field in the unit, as this form holds no button.
    EXPECT_EQ(SwapFiles({dir.file("Main.lfm")}, {"TButton"}, {"TBitBtn"}, progress, options), 1);
    EXPECT_EQ(readBytes(dir.file("MAIN.LRS")), lrs);
    // Equal bytes alone would not show that the file was left alone: rewriting it with the same
    // contents would pass the check above, but not this one.
    EXPECT_TRUE(fileStamp(dir.file("MAIN.LRS"))->unchangedFrom(*before));
    EXPECT_FALSE(std::filesystem::exists(dir.file("MAIN.RBK")));
    // An unchanged resource file is still listed, marked as not written.
    ASSERT_EQ(observer.results.at(0).units.size(), 2u);
    EXPECT_EQ(observer.results[0].units[1].path, dir.file("MAIN.LRS"));
    EXPECT_FALSE(observer.results[0].units[1].written);
}

TEST(LazarusResources, AMissingResourceFileIsToldAndTheRestSwapped)
{
    TempDir dir;
    writeBytes(dir.file("main.lfm"), std::string(formText));
    writeBytes(dir.file("main.pas"), std::string(unitText));
    SilentProgress progress;
    Results observer;
    SwapOptions options = wholeRunOptions();
    options.observer = &observer;
    // One line in the form and one in the unit; the missing file is reported under
    // missingResources and does not stop the run.
    EXPECT_EQ(SwapFiles({dir.file("main.lfm")}, {"TButton"}, {"TBitBtn"}, progress, options), 2);
    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.results[0].units.size(), 1u);
    EXPECT_EQ(observer.results[0].missingResources, std::vector<std::string>{dir.file("main.lrs")});
    EXPECT_EQ(readBytes(dir.file("main.lfm")), swappedText(formText));
}

TEST(LazarusResources, AResourceFileThatDoesNotReadFailsTheRunBeforeAnythingIsWritten)
{
    // The first file breaks off before the closing bracket, so its call cannot be read. The second
    // is sound Pascal, but its data starts with TPF9 and so is no form stream.
    for (const std::string_view lrs : {"LazarusResources.Add('TForm1','FORMDATA',['TPF0'#6'TForm1'\n", 
                                       "LazarusResources.Add('TForm1','FORMDATA',['TPF9'#6'TForm1'#5'Form1'#0#0]);\n"}) {
        TempDir dir;
        writeBytes(dir.file("main.lfm"), std::string(formText));
        writeBytes(dir.file("main.pas"), std::string(unitText));
        writeBytes(dir.file("main.lrs"), std::string(lrs));
        SilentProgress progress;
        const std::string message = messageOf(
            [&] { SwapFiles({dir.file("main.lfm")}, {"TButton"}, {"TBitBtn"}, progress, wholeRunOptions()); });
        EXPECT_TRUE(message == formatMessage(msg::invalidLazarusResources, dir.file("main.lrs"))
                    || message == msg::invalidStreamFormat)
            << message;
        // The form and the unit could both be swapped by themselves, so finding them as they were
        // shows that the resource file is read before the first write.
        EXPECT_EQ(readBytes(dir.file("main.lfm")), formText);
        EXPECT_EQ(readBytes(dir.file("main.pas")), unitText);
    }
}

// The real Lazarus forms, each as an old unit would load it (its binary form in main.lrs, {$I main.lrs} in its
// unit): a pair that matches nothing leaves the resource file as it was, and TButton -> TBitBtn leaves in it the
// very form the swapped .lfm is.
TEST(LazarusResources, EveryRealFormInAResourceFileIsSwappedAsItsLfm)
{
    namespace fs = std::filesystem;
    const fs::path corpus = existingDir(QUILLBOX_CORPUS_LFM_DIR);
    if (corpus.empty())
        GTEST_SKIP() << "no Lazarus corpus";
    std::size_t forms = 0;
    std::size_t swapped = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || !hasExtension(entry.path().filename().string(), "lfm"))
            continue;
        // Forms for which no units are found are passed over, and they do not count towards the
        // total checked at the end.
        const auto unit = findFormUnits(entry.path().string());
        if (!unit)
            continue;
        const std::string realForm = readBytes(entry.path().string());
        TempDir dir;
        writeBytes(dir.file("main.lfm"), realForm);
        // Each form gets the same small unit, which matters here for its include of main.lrs; its
        // fields need not match the form.
        writeBytes(dir.file("main.pas"), std::string(unitText));
        const std::string lrs = resourceFileOf(realForm, "\r\n");
        writeBytes(dir.file("main.lrs"), lrs);
        SilentProgress progress;
        SwapFiles({dir.file("main.lfm")}, {"TNoSuchClass"}, {"TBitBtn"}, progress, wholeRunOptions());
        EXPECT_EQ(readBytes(dir.file("main.lrs")), lrs) << entry.path();
        // Runs on the files the first run left behind, so the comparison with lrs below still has
        // the right starting point.
        SwapFiles({dir.file("main.lfm")}, {"TButton"}, {"TBitBtn"}, progress, wholeRunOptions());
        const std::string after = readBytes(dir.file("main.lrs"));
        const auto resources = lazarusResourcesOf(after);
        ASSERT_TRUE(resources) << entry.path();
        ASSERT_EQ(resources->size(), 2u);
        EXPECT_EQ(textOfStream((*resources)[0].data), textOfStream(streamOf(readBytes(dir.file("main.lfm")))))
            << entry.path();
        // The first line break followed by ]); closes the form's call. Skipping those 5 characters
        // leaves the cursor's call, which must come through byte for byte.
        EXPECT_TRUE(after.ends_with(lrs.substr(lrs.find("\r\n]);") + 5))) << entry.path();
        swapped += after != lrs;
        ++forms;
    }
    // Pins the number of forms checked, so that a corpus that is partly there, or forms passed
    // over by mistake, fails the test.
    EXPECT_EQ(forms, 64u);
    // Without this the test could pass on forms that hold no TButton, where the second run has
    // nothing to swap.
    EXPECT_GT(swapped, 10u);
}
