#include "TestSupport.h"

#include "base/AnsiCase.h"
#include "base/TextLines.h"
#include "replace/ReplaceAll.h"
#include "swap/SwapFiles.h"
#include "units/UnitPath.h"
#include "uses/UsesClause.h"
#include "uses/PascalTokens.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view buttonForm = "object fmMain: TfmMain\r\n"
                                        "  object Button1: TButton\r\n"
                                        "  end\r\n"
                                        "end\r\n";
constexpr std::string_view buttonUnit = "unit Main;\r\n\r\ninterface\r\n\r\nuses\r\n  Windows, Forms, StdCtrls;\r\n\r\n"
                                        "type\r\n  TfmMain = class(TForm)\r\n    Button1: TButton;\r\n  end;\r\n\r\n"
                                        "implementation\r\n\r\nend.\r\n";

std::string withButtons(std::string text)
{
    text = ReplaceAll("TButton", "TBitBtn", text, false, Match::WholeWord);
    return ReplaceAll("Forms, StdCtrls;", "Forms, StdCtrls, Buttons;", text, false);
}

} // namespace

TEST(SwapUses, TheRunAddsTheDestinationsUnitAndTellsIt)
{
    TempDir dir;
    const std::string form = writeFormPair(dir.file("Main"), buttonForm, buttonUnit);
    const UsesSettings uses = shippedUses({"TBitBtn"});
    SilentProgress progress;
    ResultsKept observer;
    SwapOptions options;
    options.uses = &uses;
    options.observer = &observer;
    options.dryRun = true;
    EXPECT_EQ(SwapFiles({form}, {"TButton"}, {"TBitBtn"}, progress, options), 2);
    // The dry run shows the new entry and writes nothing.
    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.results[0].units.at(0).textAfter, withButtons(std::string(buttonUnit)));
    EXPECT_EQ(observer.results[0].units.at(0).unitsAdded, Lines{"Buttons"});
    EXPECT_EQ(readBytes(dir.file("Main.pas")), buttonUnit);

    options.dryRun = false;
    EXPECT_EQ(SwapFiles({form}, {"TButton"}, {"TBitBtn"}, progress, options), 2);
    EXPECT_EQ(readBytes(dir.file("Main.pas")), withButtons(std::string(buttonUnit)));
    // A second run finds the unit named and adds nothing.
    observer.results.clear();
    SwapFiles({form}, {"TButton"}, {"TBitBtn"}, progress, options);
    EXPECT_TRUE(observer.results.at(0).units.at(0).unitsAdded.empty());
    EXPECT_EQ(readBytes(dir.file("Main.pas")), withButtons(std::string(buttonUnit)));
}

TEST(SwapUses, WithoutSettingsOrWithAPairsUnitTheRunDoesAsTold)
{
    TempDir dir;
    SilentProgress progress;
    {
        const std::string form = writeFormPair(dir.file("A"), buttonForm, buttonUnit);
        SwapOptions options;  // no uses settings: --no-uses
        SwapFiles({form}, {"TButton"}, {"TBitBtn"}, progress, options);
        EXPECT_EQ(readBytes(dir.file("A.pas")), ReplaceAll("TButton", "TBitBtn", buttonUnit, false));
    }
    {
        // The pair's own unit wins over the table, in the clause's style (known to the table under both names).
        const std::string form = writeFormPair(dir.file("B"), buttonForm, buttonUnit);
        const UsesSettings uses = shippedUses({"TBitBtn"}, {"Vcl.ComCtrls"});
        SwapOptions options;
        options.uses = &uses;
        SwapFiles({form}, {"TButton"}, {"TBitBtn"}, progress, options);
        EXPECT_NE(readBytes(dir.file("B.pas")).find("Forms, StdCtrls, ComCtrls;"), std::string::npos);
    }
    {
        // A FireMonkey form takes FireMonkey's units; a class the table does not know is told, not guessed.
        writeBytes(dir.file("C.fmx"), textToForm(buttonForm));
        writeBytes(dir.file("C.pas"), buttonUnit);
        const UsesSettings uses = shippedUses({"TBitBtn"});
        ResultsKept observer;
        SwapOptions options;
        options.uses = &uses;
        options.observer = &observer;
        SwapFiles({dir.file("C.fmx")}, {"TButton"}, {"TBitBtn"}, progress, options);
        EXPECT_EQ(readBytes(dir.file("C.pas")), ReplaceAll("TButton", "TBitBtn", buttonUnit, false));
        ASSERT_EQ(observer.results.at(0).units.at(0).usesWarnings.size(), 1u);
        EXPECT_EQ(observer.results[0].units.at(0).usesWarnings[0].className, "TBitBtn");
    }
}

namespace {

// Whether the unit's code names the class (outside comments and strings).
bool codeNames(std::string_view text, std::string_view className)
{
    pascal::Tokenizer tokens(text);
    for (auto token = tokens.next(); token.kind != pascal::TokenKind::End; token = tokens.next()) {
        if (token.kind == pascal::TokenKind::Identifier
            && pascal::loweredWord(text.substr(token.begin, token.end - token.begin)) == ansiLower(className))
            return true;
    }
    return false;
}

} // namespace

// Over the real projects: after TButton -> TBitBtn, every unit whose code names TBitBtn names Buttons or
// Vcl.Buttons in a uses clause, and nothing but the source and the new entries changed.
TEST(SwapUses, CorpusUnitsThatNowHoldABitBtnUseButtons)
{
    const fs::path corpus = corpusTextDir();
    if (corpus.empty())
        GTEST_SKIP() << "no text corpus";
    TempDir dir;
    SilentProgress progress;
    const UsesSettings uses = shippedUses({"TBitBtn"});
    std::size_t checked = 0;
    std::size_t added = 0;
    std::size_t warned = 0;
    std::size_t n = 0;
    for (const auto& original : filesWithExtension(corpus, ".dfm")) {
        const auto unit = findUnitFile(original.string());
        if (!unit)
            continue;
        const std::string before = readBytes(*unit);
        if (!codeNames(before, "TButton") || codeNames(before, "TBitBtn"))
            continue;
        const fs::path folder = dir.path() / std::to_string(++n);
        fs::create_directories(folder);
        const std::string form = (folder / original.filename()).string();
        fs::copy_file(original, form);
        fs::permissions(form, fs::perms::owner_write, fs::perm_options::add);
        const std::string unitCopy = siblingPath(form, "pas");
        writeBytes(unitCopy, before);
        ResultsKept observer;
        SwapOptions options;
        options.uses = &uses;
        options.observer = &observer;
        try {
            SwapFiles({form}, {"TButton"}, {"TBitBtn"}, progress, options);
        } catch (const Error&) {
            continue;  // a form the reader refuses: not this test's business
        }
        const std::string after = readBytes(unitCopy);
        ASSERT_EQ(observer.results.size(), 1u);
        ASSERT_EQ(observer.results[0].units.size(), 1u);
        const auto& result = observer.results[0].units[0];
        if (!result.usesWarnings.empty()) {
            ++warned;
            continue;
        }
        ++checked;
        const Lines afterLines = splitLines(after);
        const std::vector<std::string_view> views(afterLines.begin(), afterLines.end());
        const auto units = usesClauseUnits(views);
        const bool usesButtons = std::find(units.begin(), units.end(), "buttons") != units.end()
            || std::find(units.begin(), units.end(), "vcl.buttons") != units.end();
        EXPECT_TRUE(usesButtons) << *unit;
        // Taking the new entries out again gives the unit with the source replaced, and nothing else changed.
        const std::string expected = ReplaceAll("TButton", "TBitBtn", before, false, Match::WholeWord);
        std::string restored = after;
        for (const auto& name : result.unitsAdded) {
            ++added;
            // ", NAME" or "," and a new line with its indentation before NAME, before the clause's ";".
            ASSERT_TRUE(eraseAddedUsesEntry(restored, name)) << *unit;
        }
        EXPECT_EQ(restored, expected) << *unit;
    }
    EXPECT_GT(checked, 50u);
    EXPECT_GT(added, 20u);
    std::printf("units checked %zu, units added %zu, warned %zu\n", checked, added, warned);
}
