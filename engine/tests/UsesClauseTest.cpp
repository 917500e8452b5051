/*
 * Checks how a missing unit is added to the uses clause of a Pascal unit, and the tables that tell
 * which unit declares a class. A test of the clause passes the text and the needs (a class with
 * its unit's names) through updated(), which applies the returned line changes and gives back the
 * whole text to compare. An update ends in one of three ways: the name is added, nothing is
 * needed, or a warning is given and the text left alone. The table tests cover parsing, lookup by
 * library, refusal of bad lines and the place of the user's own table.
 */
#include "base/Error.h"
#include "base/TextLines.h"
#include "files/FileIo.h"
#include "uses/ClassUnits.h"
#include "uses/UsesClause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillbox;

namespace {

// The plain name comes first and the scoped one second; the style of the clause decides which of
// them is written.
const UnitNames buttons{"Buttons", "Vcl.Buttons"};
const UnitNames comCtrls{"ComCtrls", "Vcl.ComCtrls"};

// The unit's text after the update, lines joined with "\n", and the update itself.
struct Updated {
    std::string text;
    UsesUpdate update;
};

// Applies an update the way a caller has to: each changed line replaces the one at its index. The
// number of entries stays the same, so a wrapped name or a new clause arrives as line breaks
// inside one changed line, and the indexes of the other lines stay valid.
Updated updated(const std::string& text, const std::vector<UsesNeed>& needs)
{
    const Lines lines = splitLines(text);
    // The views point into the strings of lines, so the edits below go to a copy.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    Updated result;
    result.update = updateUsesClause(views, needs, "\n");
    Lines changed = lines;
    for (const auto& [index, line] : result.update.changedLines)
        changed[index] = line;
    // Each line gets a line break, the last included, so the texts of the cases have to end in one
    // to compare equal.
    for (const auto& line : changed)
        result.text += line + "\n";
    return result;
}

std::vector<UsesNeed> bitBtn() { return {{"TBitBtn", buttons}}; }

} // namespace

TEST(UsesClause, AddsTheUnitAfterTheLastEntryInTheStyleOfTheClause)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // In the wrapped case the clause's line has 88 characters and would reach 97 with the new
    // name, so the name goes to an indented line of its own. Where a clause has several lines, the
    // length of its last one counts. In the conditional case the name stands after the ENDIF, so
    // that it holds whether or not X is defined, and before the // comment, which would otherwise
    // swallow it.
    const Case cases[] = {
        {"plain names, on the line of the last entry",
         "unit A;\ninterface\nuses\n  Windows, StdCtrls;\ntype T = class B: TBitBtn; end;\nimplementation\nend.\n",
         "unit A;\ninterface\nuses\n  Windows, StdCtrls, Buttons;\ntype T = class B: TBitBtn; end;\nimplementation\nend.\n"},
        {"scoped names where the clause has a scoped standard name",
         "unit A;\ninterface\nuses Winapi.Windows, Vcl.StdCtrls;\nvar B: TBitBtn;\nimplementation\nend.\n",
         "unit A;\ninterface\nuses Winapi.Windows, Vcl.StdCtrls, Vcl.Buttons;\nvar B: TBitBtn;\nimplementation\nend.\n"},
        {"on the last line of a clause of several lines",
         "unit A;\ninterface\nuses\n  Windows, Messages, SysUtils, Variants, Classes, Graphics, Controls, Forms,\n"
         "  Dialogs, StdCtrls;\nvar B: TBitBtn;\nimplementation\nend.\n",
         "unit A;\ninterface\nuses\n  Windows, Messages, SysUtils, Variants, Classes, Graphics, Controls, Forms,\n"
         "  Dialogs, StdCtrls, Buttons;\nvar B: TBitBtn;\nimplementation\nend.\n"},
        {"wrapped when the last line is full",
         "unit A;\ninterface\nuses Windows, Messages, SysUtils, Variants, Classes, Graphics, Controls, Forms, Dialogs;\n"
         "var B: TBitBtn;\nimplementation\nend.\n",
         "unit A;\ninterface\nuses Windows, Messages, SysUtils, Variants, Classes, Graphics, Controls, Forms, Dialogs,\n"
         "  Buttons;\nvar B: TBitBtn;\nimplementation\nend.\n"},
        {"comments, in-paths and a closing conditional block kept, the name after them",
         "unit A;\ninterface\nuses Windows {w}, Own in 'src\\Own.pas', (* c *) StdCtrls\n  {$IFDEF X}, XUnit{$ENDIF} // end\n  ;\n"
         "var B: TBitBtn;\nimplementation\nend.\n",
         "unit A;\ninterface\nuses Windows {w}, Own in 'src\\Own.pas', (* c *) StdCtrls\n  {$IFDEF X}, XUnit{$ENDIF}, Buttons // end\n  ;\n"
         "var B: TBitBtn;\nimplementation\nend.\n"},
        {"no interface clause: one after interface",
         "unit A;\n\ninterface\n\ntype T = class B: TBitBtn; end;\nimplementation\nend.\n",
         "unit A;\n\ninterface\n\nuses Buttons;\n\ntype T = class B: TBitBtn; end;\nimplementation\nend.\n"},
        {"a byte order mark before the unit",
         "\xEF\xBB\xBF// header\nunit A;\ninterface\nuses StdCtrls;\nvar B: TBitBtn;\nimplementation\nend.\n",
         "\xEF\xBB\xBF// header\nunit A;\ninterface\nuses StdCtrls, Buttons;\nvar B: TBitBtn;\nimplementation\nend.\n"},
        {"letter case of keywords and names ignored",
         "UNIT A;\nINTERFACE\nUSES STDCTRLS;\nvar B: tbitbtn;\nIMPLEMENTATION\nEND.\n",
         "UNIT A;\nINTERFACE\nUSES STDCTRLS, Buttons;\nvar B: tbitbtn;\nIMPLEMENTATION\nEND.\n"},
    };
    for (const auto& c : cases) {
        const Updated result = updated(c.before, bitBtn());
        EXPECT_EQ(result.text, c.after) << c.name;
        EXPECT_TRUE(result.update.warnings.empty()) << c.name;
        // One need gives one added unit, also where a new clause had to be made for it.
        ASSERT_EQ(result.update.added.size(), 1u) << c.name;
    }
}

TEST(UsesClause, LeavesTheUnitAloneWhenNothingIsMissing)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // The need for TBitBtn is passed in each case; the text decides that nothing is to be done.
    // Either the unit is already named, in whichever clause or style, or the class is not used in
    // code, or it is declared in the text itself. A unit Buttons cannot use itself, and a program
    // is left alone without a warning.
    const Case cases[] = {
        {"named in the interface clause", "unit A;\ninterface\nuses Buttons;\nvar B: TBitBtn;\nimplementation\nend.\n"},
        {"named scoped", "unit A;\ninterface\nuses vcl.buttons;\nvar B: TBitBtn;\nimplementation\nend.\n"},
        {"named in the implementation clause",
         "unit A;\ninterface\nuses StdCtrls;\nimplementation\nuses Buttons;\nvar B: TBitBtn;\nend.\n"},
        {"named inside a conditional block",
         "unit A;\ninterface\nuses StdCtrls {$IFDEF X}, Buttons{$ENDIF};\nvar B: TBitBtn;\nimplementation\nend.\n"},
        {"the class in comments and strings only",
         "unit A;\ninterface\nuses StdCtrls;\n// TBitBtn\n{ TBitBtn } (* TBitBtn *)\nconst S = 'TBitBtn';\nimplementation\nend.\n"},
        {"the class declared in the unit", "unit A;\ninterface\nuses StdCtrls;\ntype TBitBtn = class(TButton) end;\nimplementation\nend.\n"},
        {"the unit itself", "unit Buttons;\ninterface\nuses StdCtrls;\ntype X = TBitBtn;\nimplementation\nend.\n"},
        {"no unit but a program", "program P;\nuses Forms;\nvar B: TBitBtn;\nbegin end.\n"},
    };
    for (const auto& c : cases) {
        const Updated result = updated(c.text, bitBtn());
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_TRUE(result.update.changedLines.empty()) << c.name;
        EXPECT_TRUE(result.update.warnings.empty()) << c.name;
    }
}

TEST(UsesClause, WarnsInsteadOfGuessing)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<UsesNeed> needs;
        // The plain name of the unit that could not be added, or empty when the need names no unit
        // for its class.
        std::string unitName;
    };
    // These are texts where no single place is right. With one clause in each branch of a
    // conditional, a name added to one is missing from the other; an included file may already
    // name the unit; and after a comment that never closes, the rest of the unit cannot be read.
    const Case cases[] = {
        {"unknown unit", "unit A;\ninterface\nuses StdCtrls;\nvar B: TFancy;\nimplementation\nend.\n", {{"TFancy", {}}}, ""},
        {"the clause ends inside a conditional block",
         "unit A;\ninterface\n{$IFDEF X}uses StdCtrls;{$ELSE}uses Windows;{$ENDIF}\nvar B: TBitBtn;\nimplementation\nend.\n",
         bitBtn(), "Buttons"},
        {"the clause ends inside a conditional block after its start",
         "unit A;\ninterface\nuses StdCtrls {$IFDEF X}, A;{$ELSE}, B;{$ENDIF}\nvar B: TBitBtn;\nimplementation\nend.\n",
         bitBtn(), "Buttons"},
        {"an include file in the clause",
         "unit A;\ninterface\nuses StdCtrls {$I more.inc};\nvar B: TBitBtn;\nimplementation\nend.\n", bitBtn(), "Buttons"},
        {"a comment that never closes", "unit A;\ninterface\nuses StdCtrls;\nvar B: TBitBtn; { open\nimplementation\nend.\n",
         bitBtn(), "Buttons"},
        {"no interface section", "unit A;\nvar B: TBitBtn;\nend.\n", bitBtn(), "Buttons"},
    };
    for (const auto& c : cases) {
        const Updated result = updated(c.text, c.needs);
        EXPECT_EQ(result.text, c.text) << c.name;
        // Has to stop the test on failure, as the next lines read the first warning.
        ASSERT_EQ(result.update.warnings.size(), 1u) << c.name;
        EXPECT_EQ(result.update.warnings[0].unitName, c.unitName) << c.name;
        EXPECT_FALSE(result.update.warnings[0].reason.empty()) << c.name;
        EXPECT_TRUE(result.update.added.empty()) << c.name;
    }
}

TEST(UsesClause, AddsEachUnitOnceForSeveralClasses)
{
    const std::string text = "unit A;\ninterface\nuses StdCtrls;\nvar B: TBitBtn; S: TSpeedButton; U: TUpDown;\n"
                             "implementation\nend.\n";
    // TBitBtn and TSpeedButton share a unit, so three needs give two names, both added to the same
    // clause in one update.
    const Updated result = updated(text, {{"TBitBtn", buttons}, {"TSpeedButton", buttons}, {"TUpDown", comCtrls}});
    EXPECT_EQ(result.update.added, (std::vector<std::string>{"Buttons", "ComCtrls"}));
    EXPECT_NE(result.text.find("uses StdCtrls, Buttons, ComCtrls;"), std::string::npos) << result.text;
}

TEST(UsesClause, ReadsTheUnitsOfEveryClause)
{
    const Lines lines = splitLines("unit A;\ninterface\nuses Vcl.Forms, Own in 'x.pas' {F};\nimplementation\n"
                                   "uses {$IFDEF W}Windows,{$ENDIF} Math;\nend.\n");
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    // The names come in lower case and sorted, not in the order of the text, which starts with
    // Vcl.Forms. A name inside a conditional block counts, while the in-path and the comment after
    // Own are dropped.
    EXPECT_EQ(usesClauseUnits(views), (std::vector<std::string>{"math", "own", "vcl.forms", "windows"}));
}

TEST(ClassUnits, ReadsTablesWithLibrariesAndLaterEntriesWinning)
{
    ClassUnits table;
    // An entry before the first section belongs to no single library, which is why TShared is
    // found for Lcl below. A line with only one unit name uses it as both the plain and the scoped
    // name.
    table.addTable("# comment\nTShared Shared\n[vcl]\nTBitBtn Buttons Vcl.Buttons # trailing\n\n[fmx]\nTButton FMX.StdCtrls\n",
                   "t.txt");
    EXPECT_EQ(table.unitOf("tbitbtn", ClassLibrary::Vcl), buttons);
    EXPECT_FALSE(table.unitOf("TBitBtn", ClassLibrary::Fmx));
    EXPECT_EQ(table.unitOf("TButton", ClassLibrary::Fmx), (UnitNames{"FMX.StdCtrls", "FMX.StdCtrls"}));
    EXPECT_EQ(table.unitOf("TShared", ClassLibrary::Lcl), (UnitNames{"Shared", "Shared"}));
    // The reverse lookup: either library-specific spelling leads to the pair, here the scoped one
    // in lower case.
    EXPECT_EQ(table.unitNamed("vcl.buttons", ClassLibrary::Vcl), buttons);
    table.addTable("[vcl]\nTBitBtn MyButtons\n", "user.txt");
    // The later entry replaces the whole pair; the scoped Vcl.Buttons of the first table is not
    // kept beside the new plain name.
    EXPECT_EQ(table.unitOf("TBitBtn", ClassLibrary::Vcl), (UnitNames{"MyButtons", "MyButtons"}));
}

TEST(ClassUnits, RefusesABadLineWithItsFileAndNumber)
{
    ClassUnits table;
    try {
        table.addTable("TA A\nTB B\nnot a line at all\n", "mine.txt");
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message counts lines from 1 and quotes the bad line, so that a user can find it in
        // the file.
        EXPECT_STREQ(e.what(), "mine.txt line 3: 'not a line at all' is not CLASS UNIT [SCOPE.UNIT]");
    }
    // The first two lines were good, yet nothing of them stays: a table is taken whole or not at
    // all.
    EXPECT_TRUE(table.empty());
    EXPECT_THROW(table.addTable("[nolibrary]\n", "x"), Error);
}

TEST(ClassUnits, TheShippedTableReadsAndKnowsTheCommonClasses)
{
    ClassUnits table;
    addClassUnitsFile(table, QUILLBOX_CLASS_UNITS_FILE);
    EXPECT_EQ(table.unitOf("TBitBtn", ClassLibrary::Vcl), buttons);
    EXPECT_EQ(table.unitOf("TLabeledEdit", ClassLibrary::Vcl), (UnitNames{"ExtCtrls", "Vcl.ExtCtrls"}));
    // The scoped name is not always Vcl. put before the plain one, so the table has to give both.
    EXPECT_EQ(table.unitOf("TSpinEdit", ClassLibrary::Vcl), (UnitNames{"Spin", "Vcl.Samples.Spin"}));
    EXPECT_EQ(table.unitOf("TRichEdit", ClassLibrary::Vcl), (UnitNames{"ComCtrls", "Vcl.ComCtrls"}));
    EXPECT_EQ(table.unitOf("TButton", ClassLibrary::Fmx), (UnitNames{"FMX.StdCtrls", "FMX.StdCtrls"}));
    // The library follows from the form's extension, whatever its letter case.
    EXPECT_EQ(classLibraryOfForm("a/B.FMX"), ClassLibrary::Fmx);
    EXPECT_EQ(classLibraryOfForm("a/B.dfm"), ClassLibrary::Vcl);
}

TEST(ClassUnits, TheUsersTableLivesInTheConfigFolder)
{
    EXPECT_EQ(userClassUnitsPath("/cfg", "/home/u"), "/cfg/quillbox/class-units.txt");
    // A config folder that is not an absolute path is ignored, as the XDG base directory rules
    // ask, and .config in the home folder is used instead.
    EXPECT_EQ(userClassUnitsPath("relative", "/home/u"), "/home/u/.config/quillbox/class-units.txt");
    // With neither folder known there is no place for the table, and the path is empty; null
    // pointers are accepted for both.
    EXPECT_EQ(userClassUnitsPath(nullptr, nullptr), "");
}
