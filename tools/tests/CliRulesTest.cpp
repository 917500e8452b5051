/*
 * Runs the quillbox-cli program end to end to check class swaps driven by a pairs file or --pair
 * options, the drop and rename rules under a pair, the property listing, and swaps in sources that
 * have no form. Each test writes its input as raw bytes into its own TempDir, calls runCli with
 * paths relative to that directory, then compares exit status, output and rewritten files. Line
 * endings and indentation are part of what is compared, so a change in the program's wording or
 * layout shows up here. The tests share only the two constant fixtures.
 */
#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

// Hint has its value on two continuation lines, so dropping it must remove three lines, not one.
// MaxValue occurs in both S and E, which have different classes; that shows whether a rule stays
// within the class of its pair.
const std::string spinForm = "object F: TF\r\n"
                             "  object S: TSpinEdit\r\n"
                             "    MaxValue = 9\r\n"
                             "    Hint = \r\n"
                             "      'split ' +\r\n"
                             "      'hint'\r\n"
                             "  end\r\n"
                             "  object E: TEdit\r\n"
                             "    MaxValue = 9\r\n"
                             "  end\r\n"
                             "end\r\n";
// The uses clause puts its units on a line of their own with full Vcl names, giving the swap a
// layout and naming style to keep when it adds a unit.
const std::string spinUnit = "unit F;\r\n\r\ninterface\r\n\r\nuses\r\n  Vcl.Forms, Vcl.Samples.Spin;\r\n\r\n"
                             "type\r\n  TF = class(TForm)\r\n    S: TSpinEdit;\r\n  end;\r\n\r\nimplementation\r\n\r\nend.\r\n";

} // namespace

TEST(CliRules, BadRuleLinesAreRefusedWithTheFileAndLineBeforeAnythingIsRead)
{
    TempDir dir;
    struct Case {
        std::string pairs;
        std::string problem;
    };
    const Case cases[] = {
        {"  drop Hint\nTSpinEdit = TUpDown\n", "p.txt line 1: 'drop Hint': a rule before any pair"},
        {"TSpinEdit = TUpDown\n  remove Hint\n", "p.txt line 2: 'remove Hint': 'remove' is not a rule (drop or rename)"},
        {"TSpinEdit = TUpDown\n# c\n  rename MaxValue\n", "p.txt line 3: 'rename MaxValue': 'MaxValue' is not NAME = NEWNAME"},
        {"TSpinEdit = TUpDown in Vcl..ComCtrls\n", "p.txt line 1: 'TSpinEdit = TUpDown in Vcl..ComCtrls': 'Vcl..ComCtrls' is not a unit name"},
    };
    for (const auto& c : cases) {
        writeBytes(dir.file("p.txt"), c.pairs);
        // No file called "missing" is created. If inputs were opened before the pairs were parsed,
        // the error would be about that path instead of the rule.
        const auto run = runCli({"swap", "--pairs", "p.txt", "missing"}, dir);
        EXPECT_EQ(run.status, 2) << c.pairs;
        // The whole of stderr is compared, so one extra message, such as one about the absent
        // input, fails the case.
        EXPECT_EQ(run.err, "quillbox-cli: swap: " + c.problem + " (see 'quillbox-cli swap --help')\n") << c.pairs;
    }
}

TEST(CliRules, TheRunAppliesThemCountsThemAndWarnsOfRulesThatDidNothing)
{
    TempDir dir;
    writeBytes(dir.file("F.dfm"), spinForm);
    writeBytes(dir.file("F.pas"), spinUnit);
    // Rules belong to the pair above them, so the TEdit line ends the TSpinEdit rules and has none
    // of its own. Increment does not occur in the form, which makes it the rule that matches
    // nothing. The two pairs also cover spacing around the equals sign and its absence.
    writeBytes(dir.file("p.txt"), "TSpinEdit = TUpDown in Vcl.ComCtrls\n  drop Hint, Increment\n"
                                  "  rename MaxValue = Max\nTEdit=TMemo\n");
    const auto run = runCli({"swap", "--pairs", "p.txt", "--report", "r.json", "F.dfm"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    // Hint goes together with its continuation lines. MaxValue becomes Max in S but stays in E,
    // because E is swapped by the pair without rules.
    EXPECT_EQ(readBytes(dir.file("F.dfm")), "object F: TF\r\n"
                                            "  object S: TUpDown\r\n"
                                            "    Max = 9\r\n"
                                            "  end\r\n"
                                            "  object E: TMemo\r\n"
                                            "    MaxValue = 9\r\n"
                                            "  end\r\n"
                                            "end\r\n");
    // The pair's own unit, in the clause's style.
    EXPECT_NE(readBytes(dir.file("F.pas")).find("uses\r\n  Vcl.Forms, Vcl.Samples.Spin, Vcl.ComCtrls;\r\n"), std::string::npos);
    // The match runs from the file name to the line end, so the unmatched Increment rule must not
    // be listed here; it appears in the warning and the report instead.
    EXPECT_NE(run.out.find("Rules: F.dfm: drop Hint (1), rename MaxValue = Max (1)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Uses: F.pas: added Vcl.ComCtrls\n"), std::string::npos) << run.out;
    // An unmatched rule is a warning only: the status above is still 0.
    EXPECT_EQ(run.err, "Warning: the rule TSpinEdit: drop Increment matched nothing\n");
    const std::string report = readBytes(dir.file("r.json"));
    // The report keeps a rule that matched nothing, with a count of 0. The searched text includes
    // the JSON indentation, so it depends on nesting depth too.
    EXPECT_NE(report.find("{\n          \"class\": \"TSpinEdit\",\n          \"rule\": \"drop Increment\",\n"
                          "          \"count\": 0\n        }"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\"usesAdded\": [\n            \"Vcl.ComCtrls\"\n          ]"), std::string::npos) << report;
}

TEST(CliRules, PropertiesListsWhatEachClassStores)
{
    TempDir dir;
    fs::create_directories(dir.file("p/sub"));
    writeBytes(dir.file("p/F.dfm"), spinForm);
    // The same form again, this time passed through textToForm, so both ways of storing it must
    // yield the same properties.
    writeBytes(dir.file("p/sub/G.dfm"), textToForm(spinForm));
    // Y has no value and the object has no end, so this form cannot be parsed.
    writeBytes(dir.file("p/sub/Bad.dfm"), "object X: TX\r\n  Y = \r\n");
    const auto run = runCli({"properties", "--class", "tspinedit", "p"}, dir);
    // One unreadable form makes the status 1, yet the results from the other two are still printed
    // and the bad path is named on stderr.
    EXPECT_EQ(run.status, 1);
    // The class was given in lower case but is matched regardless of case and printed as the forms
    // spell it. Each form has one TSpinEdit, giving 2 objects; the MaxValue of E is not counted,
    // or that line would show 4.
    EXPECT_EQ(run.out, "TSpinEdit (2 object(s))\n"
                       "  Hint      2  p/F.dfm: F.S, p/sub/G.dfm: F.S\n"
                       "  MaxValue  2  p/F.dfm: F.S, p/sub/G.dfm: F.S\n");
    EXPECT_NE(run.err.find("p/sub/Bad.dfm: "), std::string::npos) << run.err;
    // Without --class the other classes are listed too: the example F.E with a count of 1 can only
    // come from TEdit.
    const auto json = runCli({"properties", "--json", "p/F.dfm"}, dir);
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("{\"name\": \"MaxValue\", \"count\": 1, \"examples\": [\"p/F.dfm: F.E\"]}"), std::string::npos)
        << json.out;
}

TEST(CliRules, SourcesOfNoFormAreSwappedWithTheSameRules)
{
    TempDir dir;
    fs::create_directories(dir.file("p/lib"));
    writeBytes(dir.file("p/Main.dfm"), "object fmMain: TfmMain\r\n  object Button1: TButton\r\n  end\r\nend\r\n");
    // Buttons is already in this uses clause, so the swap to TBitBtn must not add it a second
    // time. Maker.pas below lacks it and must gain it.
    const std::string mainUnit = "unit Main;\r\ninterface\r\nuses Forms, Buttons;\r\ntype TfmMain = class(TForm) Button1: TButton; end;\r\n"
                                 "implementation\r\nend.\r\n";
    writeBytes(dir.file("p/Main.pas"), mainUnit);
    // fmMain differs from the class TfmMain by its first letter only; the swap must change the
    // class name and leave the variable.
    writeBytes(dir.file("p/P.dpr"), "program P;\nuses Forms, Main;\nbegin\n  Application.CreateForm(TfmMain, fmMain);\nend.\n");
    writeBytes(dir.file("p/lib/Maker.pas"), "unit Maker;\ninterface\nuses Classes, StdCtrls;\nfunction Make: TButton;\n"
                                            "implementation\nfunction Make: TButton; begin Result := TButton.Create(nil); end;\nend.\n");
    // TButton is merely the start of a longer identifier here, so a plain substring replacement
    // would wrongly alter this file.
    writeBytes(dir.file("p/lib/None.inc"), "// TButtonStyle only\n");
    const auto run = runCli({"swap", "--quiet", "--sources", "--backup", "--pair", "TButton=TBitBtn", "--pair",
                             "TfmMain=TfmFirst", "--report", "r.json", "p"},
                            dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The form's unit once (as the form's), the project file and the formless unit as sources; the include
    // file holds no whole source name and is neither written nor backed up.
    EXPECT_EQ(readBytes(dir.file("p/P.dpr")), "program P;\nuses Forms, Main;\nbegin\n  Application.CreateForm(TfmFirst, fmMain);\nend.\n");
    EXPECT_EQ(readBytes(dir.file("p/lib/Maker.pas")), "unit Maker;\ninterface\nuses Classes, StdCtrls, Buttons;\nfunction Make: TBitBtn;\n"
                                                      "implementation\nfunction Make: TBitBtn; begin Result := TBitBtn.Create(nil); end;\nend.\n");
    EXPECT_EQ(readBytes(dir.file("p/lib/None.inc")), "// TButtonStyle only\n");
    EXPECT_EQ(readBytes(dir.file("p/Main.pas")), "unit Main;\r\ninterface\r\nuses Forms, Buttons;\r\ntype TfmFirst = class(TForm) Button1: TBitBtn; end;\r\n"
                                                 "implementation\r\nend.\r\n");
    // A backup keeps the base name and takes the first letter of the old extension plus "bk": .dpr
    // gives .dbk and .pas gives .pbk.
    EXPECT_TRUE(fs::exists(dir.file("p/P.dbk")));
    EXPECT_TRUE(fs::exists(dir.file("p/lib/Maker.pbk")));
    EXPECT_FALSE(fs::exists(dir.file("p/lib/None.ibk")));
    const std::string report = readBytes(dir.file("r.json"));
    // Only the CreateForm line of the project differs, hence a changedLines of 1.
    EXPECT_NE(report.find("\"path\": \"p/P.dpr\",\n      \"changedLines\": 1,\n      \"backup\": \"p/P.dbk\",\n"), std::string::npos)
        << report;
    // A source entry has changedLines right after its path. Finding that for Main.pas would mean
    // the form's unit had been handled a second time as a loose source.
    EXPECT_EQ(report.find("\"path\": \"p/Main.pas\",\n      \"changedLines\""), std::string::npos) << report;

    // Without --sources they are left alone.
    writeBytes(dir.file("p/P.dpr"), "program P;\nbegin\n  TButton.Create(nil);\nend.\n");
    // The project now contains a whole TButton that the pair would match, so its staying unchanged
    // shows that it was not taken as input, rather than that there was nothing to swap.
    const auto formsOnly = runCli({"swap", "--quiet", "--pair", "TButton=TBitBtn", "p"}, dir);
    EXPECT_EQ(formsOnly.status, 0) << formsOnly.err;
    EXPECT_EQ(readBytes(dir.file("p/P.dpr")), "program P;\nbegin\n  TButton.Create(nil);\nend.\n");
}
