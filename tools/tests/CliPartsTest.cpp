// The pieces of quillbox-cli on their own: option parsing, pairs files, JSON strings and the progress line.

#include "Options.h"
#include "PairsFile.h"
#include "SwapProgressOutput.h"
#include "SwapReport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace quillbox;
using namespace quillbox::cli;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::writeBytes;

namespace {

// The empty second member marks an option that takes no value. The "V" of --value is the
// placeholder that the error text and the help print.
constexpr Option options[] = {{"--flag", {}, "a flag"}, {"--value", "V", "a value"}};

} // namespace

TEST(Options, SplitsOptionsAndOperandsInOrder)
{
    // One list holds the cases that depend on order. "--value=a=b" is split at its first "=", so
    // the value is "a=b". A lone "-" is an operand. "--" ends the options and is dropped itself,
    // so the last "--flag" is an operand, while has("--flag") is true through the earlier one.
    const auto parsed = parseArguments({"x", "--value", "1", "--flag", "--value=a=b", "-", "--", "--flag"}, options);
    EXPECT_EQ(parsed.operands, (std::vector<std::string>{"x", "-", "--flag"}));
    EXPECT_EQ(parsed.values("--value"), (std::vector<std::string>{"1", "a=b"}));
    EXPECT_TRUE(parsed.has("--flag"));
    EXPECT_TRUE(asksForHelp({"a", "--help"}));
    EXPECT_FALSE(asksForHelp({"--", "--help"}));
    const std::pair<Arguments, std::string> wrong[] = {
        {{"--other"}, "unknown option '--other'"},
        {{"-f"}, "unknown option '-f'"},
        {{"--flag=1"}, "option --flag takes no value"},
        {{"--value"}, "option --value needs a value (V)"},
    };
    for (const auto& [args, problem] : wrong) {
        try {
            // The call has to throw; the line after it is reached only when a wrong list was
            // accepted.
            parseArguments(args, options);
            ADD_FAILURE() << problem;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.problem, problem);
        }
    }
    const Command command{"demo", "FILE", "does a demo", options, nullptr};
    // The names are padded to the longest entry: "--value V" has 9 characters, so "--flag" with 6
    // gets 3 blanks before the gap of two.
    EXPECT_EQ(commandHelp(command), "usage: quillbox-cli demo [OPTION]... FILE\ndoes a demo\n\noptions:\n"
                                    "  --flag     a flag\n  --value V  a value\n");
}

TEST(PairsFile, ReadsPairsInOrderAndRefusesAMalformedLineWithItsNumber)
{
    TempDir dir;
    // The text mixes CRLF, LF and a lone CR as line ends. The CR after "#X=Y" has to end the
    // comment, or the pair "A=_b.." would be taken as part of it and lost.
    writeBytes(dir.file("good"), "# comment\r\n\r\n  TButton = TBitBtn \r\n\tTLabel=TStaticText\n#X=Y\rA=_b\xC3\xA9\n");
    // The lists start filled to show that the pairs of a file are added behind those already
    // there.
    Lines src{"First"};
    Lines dst{"Second"};
    readPairsFile(dir.file("good"), src, dst);
    EXPECT_EQ(src, (Lines{"First", "TButton", "TLabel", "A"}));
    EXPECT_EQ(dst, (Lines{"Second", "TBitBtn", "TStaticText", "_b\xC3\xA9"}));

    for (const auto& [text, line] : {std::pair<std::string, std::string>{"A=B\n\nTLabel\n", "line 3: 'TLabel' is not SRC=DST"},
                                     {"A=B\n = B\n", "line 2: '= B' is not SRC=DST"},
                                     {"A=\n", "line 1: 'A=': the destination is empty"},
                                     {"TLabel=TStaticText=x\n", "line 1: 'TLabel=TStaticText=x': 'TStaticText=x' is not a valid identifier"},
                                     {"TEdit = tedit\n", "line 1: 'TEdit = tedit': Source and Destination can't be the same!"}}) {
        writeBytes(dir.file("bad"), text);
        Lines badSrc;
        Lines badDst;
        try {
            readPairsFile(dir.file("bad"), badSrc, badDst);
            ADD_FAILURE() << text;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.problem, dir.file("bad") + " " + line);
        }
        // The first two texts have a sound pair before the bad line. It must not reach the list
        // either: a file is taken whole or not at all.
        EXPECT_TRUE(badSrc.empty());
    }
    Lines none;
    EXPECT_EQ(messageOf([&] { readPairsFile(dir.file("missing"), none, none); }),
              "Cannot open file " + dir.file("missing"));
}

TEST(Pairs, APairIsRefusedBeforeTheRunWithWhatIsWrongWithIt)
{
    // The message quotes the argument as given, blanks included, while the checks work on the
    // trimmed names: ' = TX' has an empty source.
    const std::pair<std::string, std::string> refused[] = {
        {"TButton=", "--pair 'TButton=': the destination is empty"},
        {"Edit=", "--pair 'Edit=': the destination is empty"},
        {" = TX", "--pair ' = TX': the source is empty"},
        {"TEdit=Vcl.ExtCtrls.TLabeledEdit", "--pair 'TEdit=Vcl.ExtCtrls.TLabeledEdit': 'Vcl.ExtCtrls.TLabeledEdit' is not a valid identifier"},
        {"TEdit=TLabeled Edit", "--pair 'TEdit=TLabeled Edit': 'TLabeled Edit' is not a valid identifier"},
        {"T-Edit=TX", "--pair 'T-Edit=TX': 'T-Edit' is not a valid identifier"},
        {"1Edit=TX", "--pair '1Edit=TX': '1Edit' is not a valid identifier"},
        {"TEdit=TEdit", "--pair 'TEdit=TEdit': Source and Destination can't be the same!"},
        {"TEdit=tEDIT", "--pair 'TEdit=tEDIT': Source and Destination can't be the same!"},
        {"TEdit", "--pair 'TEdit': is not SRC=DST"},
    };
    for (const auto& [pair, problem] : refused) {
        Lines src;
        Lines dst;
        try {
            addPair(pair, src, dst);
            ADD_FAILURE() << pair;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.problem, problem);
        }
        EXPECT_TRUE(src.empty() && dst.empty()) << pair;
    }
    // Blanks around the names are dropped, as in a pairs file.
    Lines src;
    Lines dst;
    addPair("TButton = TBitBtn", src, dst);
    // A name may start with an underscore and hold bytes above 127, here the two of a UTF-8
    // letter. A digit is fine after the first character, though "1Edit" above is refused.
    addPair("\t_x2\xC3\xA9=\tT9 ", src, dst);
    EXPECT_EQ(src, (Lines{"TButton", "_x2\xC3\xA9"}));
    EXPECT_EQ(dst, (Lines{"TBitBtn", "T9"}));
}

TEST(Pairs, PairsThatChainAreWarnedAbout)
{
    // Pairs are applied one after the other, so two of them cannot exchange names: TEdit becomes
    // TButton, and the second pair turns it back into TEdit together with the real TButtons.
    EXPECT_EQ(chainWarnings({"TEdit", "TButton"}, {"TButton", "TEdit"}, Match::WholeWord),
              (std::vector<std::string>{"the pairs TEdit=TButton and TButton=TEdit chain: the second replaces what "
                                        "the first puts in"}));
    // Anywhere: a later source inside an earlier destination is replaced in it too.
    const Lines src{"TEdit", "TLabel", "TMemo"};
    // One chain is here: "TLabel" begins "TLabeledEdit", which would end up as
    // "TStaticTextedEdit". As a whole word it is not found there, so the same lists then give no
    // warning.
    const Lines dst{"TLabeledEdit", "TStaticText", "TRichEdit"};
    EXPECT_EQ(chainWarnings(src, dst, Match::Anywhere).size(), 1u);
    EXPECT_TRUE(chainWarnings(src, dst, Match::WholeWord).empty());
    EXPECT_TRUE(chainWarnings({"TButton", "TLabel"}, {"TBitBtn", "TStaticText"}, Match::Anywhere).empty());
    // A destination replaced by an earlier pair does not chain.
    EXPECT_TRUE(chainWarnings({"TButton", "TEdit"}, {"TBitBtn", "TButton"}, Match::WholeWord).empty());
}

TEST(Pairs, APairThatMatchesNothingInTheWholeRunIsWarnedAbout)
{
    const Lines texts{"object A: TA\r\n  object B: TButton\r\n", "unit A;\r\n  E: tedit;\r\n"};
    std::size_t asked = 0;
    // Hands out one text for each call and returns false when none is left; asked tells afterwards
    // how far the reading went.
    const auto all = [&](std::string& text) {
        if (asked >= texts.size())
            return false;
        text = texts[asked++];
        return true;
    };
    // TEdit is found through letter case, TBitBtn is made by the pair before it; TNoSuch stands nowhere.
    EXPECT_EQ(unmatchedWarnings({"TButton", "TEdit", "TBitBtn", "TNoSuch"}, {"TBitBtn", "TMemo", "TSpeedButton", "TX"},
                                all),
              (std::vector<std::string>{"the pair TNoSuch=TX matches nothing in the forms and units of the run"}));
    EXPECT_EQ(asked, 2u);
    // Once every source is found no more text is read.
    asked = 0;
    EXPECT_TRUE(unmatchedWarnings({"TA"}, {"TB"}, all).empty());
    EXPECT_EQ(asked, 1u);
}

TEST(SwapReport, AChangedLineCountPastThirtyTwoBitsIsWrittenWhole)
{
    SwapReport report;
    // Cut to 32 bits, this number would come out as 705032704.
    report.changedLines = std::int64_t{5'000'000'000};
    EXPECT_NE(report.toJson().find("\"changedLines\": 5000000000\n"), std::string::npos) << report.toJson();
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        // The inner scope ends both objects before the file is rewound and read back.
        Output output(file);
        SwapProgressOutput progress(output, ProgressStyle::Lines, 1, 80);
        progress.ShowTotal(std::int64_t{5'000'000'000});
    }
    std::rewind(file);
    std::string written(256, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_EQ(written, "Total: 5000000000\n");
}

TEST(SwapReport, JsonStringsKeepEveryByte)
{
    std::string out;
    appendJsonString(std::string("a\"b\\c\r\n\t\x01\x7F caf\xC3\xA9 \xE9\xFF", 19), out);
    EXPECT_EQ(out, R"("a\"b\\c\r\n\t\u0001\u007f caf\u00c3\u00a9 \u00e9\u00ff")");
}

TEST(SwapProgressOutput, OnATerminalOneLineRewritesItself)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        Output output(file);
        // With 30 columns a line may take 29: "[1/2] " is 6 characters, "..." is 3, and the last
        // 20 of the path fill the rest. The status and the total print nothing in this style, and
        // finish(true) leaves the line empty.
        SwapProgressOutput progress(output, ProgressStyle::Terminal, 2, 30);
        progress.ShowFile("proj/Main.dfm");
        progress.ShowStatus("Reading files..");
        progress.ShowTotal(3);
        progress.ShowFile("proj/a/very/long/folder/name/Orders.dfm");
        progress.finish(true);
        EXPECT_FALSE(output.failed());
    }
    std::rewind(file);
    std::string written(4096, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    // Never wider than the terminal less one column, the path cut from the left.
    EXPECT_EQ(written, "\r[0/2] proj/Main.dfm\x1b[K"
                       "\r[1/2] ...lder/name/Orders.dfm\x1b[K"
                       "\r\x1b[K");
}

TEST(ManPage, NamesEveryOptionOfEveryCommand)
{
    const std::string page = testsupport::readBytes(QUILLBOX_CLI_MAN_PAGE);
    ASSERT_FALSE(page.empty());
    // The commands are listed by hand, so a new one has to be added here to be checked against the
    // page.
    for (const Command* command : {&toTextCommand, &toFormCommand, &swapCommand, &convertCommand}) {
        EXPECT_NE(page.find(".B quillbox-cli " + std::string(command->name)), std::string::npos) << command->name;
        for (const auto& option : command->options) {
            // roff spells each "-" of an option "\-".
            std::string spelled;
            for (const char c : option.name)
                spelled += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(page.find(spelled), std::string::npos) << option.name;
        }
    }
}
