#include "RunProgram.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using namespace quillbox::testsupport;
namespace fs = std::filesystem;

namespace {

ProgramRun runCli(const std::vector<std::string>& args, const TempDir& dir)
{
    return runProgram(QUILLBOX_CLI_PROGRAM, args, dir.path().string());
}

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
        const auto run = runCli({"swap", "--pairs", "p.txt", "missing"}, dir);
        EXPECT_EQ(run.status, 2) << c.pairs;
        EXPECT_EQ(run.err, "quillbox-cli: swap: " + c.problem + " (see 'quillbox-cli swap --help')\n") << c.pairs;
    }
}

TEST(CliRules, TheRunAppliesThemCountsThemAndWarnsOfRulesThatDidNothing)
{
    TempDir dir;
    writeBytes(dir.file("F.dfm"), spinForm);
    writeBytes(dir.file("F.pas"), spinUnit);
    writeBytes(dir.file("p.txt"), "TSpinEdit = TUpDown in Vcl.ComCtrls\n  drop Hint, Increment\n"
                                  "  rename MaxValue = Max\nTEdit=TMemo\n");
    const auto run = runCli({"swap", "--pairs", "p.txt", "--report", "r.json", "F.dfm"}, dir);
    EXPECT_EQ(run.status, 0) << run.err;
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
    EXPECT_NE(run.out.find("Rules: F.dfm: drop Hint (1), rename MaxValue = Max (1)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Uses: F.pas: added Vcl.ComCtrls\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "Warning: the rule TSpinEdit: drop Increment matched nothing\n");
    const std::string report = readBytes(dir.file("r.json"));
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
    writeBytes(dir.file("p/sub/G.dfm"), textToForm(spinForm));
    writeBytes(dir.file("p/sub/Bad.dfm"), "object X: TX\r\n  Y = \r\n");
    const auto run = runCli({"properties", "--class", "tspinedit", "p"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "TSpinEdit (2 object(s))\n"
                       "  Hint      2  p/F.dfm: F.S, p/sub/G.dfm: F.S\n"
                       "  MaxValue  2  p/F.dfm: F.S, p/sub/G.dfm: F.S\n");
    EXPECT_NE(run.err.find("p/sub/Bad.dfm: "), std::string::npos) << run.err;
    const auto json = runCli({"properties", "--json", "p/F.dfm"}, dir);
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("{\"name\": \"MaxValue\", \"count\": 1, \"examples\": [\"p/F.dfm: F.E\"]}"), std::string::npos)
        << json.out;
}
