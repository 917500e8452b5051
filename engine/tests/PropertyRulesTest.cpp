/*
 * Checks the rules that drop or rename the stored properties of a given class, first on form text
 * in memory, then on form files in a whole run. The direct tests hand text to applyPropertyRules
 * and compare the text, the changed flag and the counts it returns. The run tests pass the same
 * kind of rules to SwapFiles through its options and read the files back from a temporary folder.
 * The corpus test surveys each usable form with forEachStoredProperty before and after the rules,
 * so that the difference between the two surveys shows what was removed.
 */
#include "TestSupport.h"

#include "base/Error.h"
#include "base/TextLines.h"
#include "rules/PropertyRules.h"
#include "form/FormFile.h"
#include "swap/SwapFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <algorithm>
#include <iterator>
#include <set>

using namespace quillbox;
using namespace quillbox::testsupport;

namespace {

PropertyRule dropRule(std::string name)
{
    // The new name stays empty, since a drop puts nothing in the property's place.
    return {PropertyRule::Kind::Drop, std::move(name), {}};
}

PropertyRule renameRule(std::string name, std::string newName)
{
    return {PropertyRule::Kind::Rename, std::move(name), std::move(newName)};
}

// A form whose TSpinEdit stores a value of every kind that takes more than one line, beside a TEdit that
// stores the same names, and a child of the spin edit's class inside a panel.
constexpr std::string_view spinForm =
    "object Form1: TForm1\n"
    "  object Spin1: TSpinEdit\n"
    "    Left = 8\n"
    "    Items.Strings = (\n"
    "      'one'\n"
    "      'two)')\n"
    "    Glyph.Data = {\n"
    "      0A000000\n"
    "      0B0C}\n"
    "    Hint = \n"
    "      'a long hint that the designer split into ' +\n"
    "      'two parts'\n"
    "    Columns = <\n"
    "      item\n"
    "        MaxValue = 3\n"
    "      end\n"
    "      item\n"
    "        Sub = <>\n"
    "      end>\n"
    "    Font.Style = [fsBold]\n"
    "    maxvalue = 10\n"
    "  end\n"
    "  object Edit1: TEdit\n"
    "    Items.Strings = (\n"
    "      'kept')\n"
    "    MaxValue = 5\n"
    "  end\n"
    "  object Panel1: TPanel\n"
    "    object Spin2: TSpinEdit\n"
    "      Hint = 'x'\n"
    "    end\n"
    "  end\n"
    "end\n";

} // namespace

// The traps are in spinForm: the ')' inside 'two)' must not end the list, the "end" of an item
// must not end the object, and the MaxValue inside the Columns item belongs to the collection and
// not to Spin1.
TEST(PropertyRules, RemoveValuesWholeAndRenameOnlyInObjectsOfTheClass)
{
    // The class is given in small letters and MaxValue differs in case from the stored maxvalue,
    // so both must be matched without regard to case. Dropping Font must also take Font.Style,
    // which is stored under it.
    const std::vector<ClassRules> rules = {
        {"tspinedit", {dropRule("Items.Strings"), dropRule("Glyph.Data"), dropRule("Hint"), dropRule("Columns"), dropRule("Font"),
                       renameRule("MaxValue", "Max")}}};
    const RulesOutcome outcome = applyPropertyRules(spinForm, rules, "F.dfm");
    EXPECT_TRUE(outcome.changed);
    // One count for each rule, in the order of the rules. Hint gives 2, once in Spin1 and once in
    // Spin2 inside the panel; MaxValue gives 1, because neither the one in the Columns item nor
    // the one in Edit1 counts.
    EXPECT_EQ(outcome.counts, (std::vector<std::size_t>{1, 1, 2, 1, 1, 1}));
    EXPECT_EQ(outcome.text, "object Form1: TForm1\n"
                            "  object Spin1: TSpinEdit\n"
                            "    Left = 8\n"
                            "    Max = 10\n"
                            "  end\n"
                            "  object Edit1: TEdit\n"
                            "    Items.Strings = (\n"
                            "      'kept')\n"
                            "    MaxValue = 5\n"
                            "  end\n"
                            "  object Panel1: TPanel\n"
                            "    object Spin2: TSpinEdit\n"
                            "    end\n"
                            "  end\n"
                            "end\n");
}

TEST(PropertyRules, KeepEveryOtherByteAndNothingWhenNothingMatches)
{
    // The text mixes a byte order mark, CRLF, a lone LF, a lone CR and a last line without an
    // ending, so any normalising of line ends or re-encoding would show in the result.
    const std::string text = "\xEF\xBB\xBFobject F: TF\r\n  object B: TButton\r\n    Caption = 'caf\xC3\xA9'\n"
                             "\tCancel = True\r  end\r\nend";
    const std::vector<ClassRules> rules = {{"TButton", {dropRule("Cancel"), renameRule("caption", "Text")}}};
    const RulesOutcome outcome = applyPropertyRules(text, rules, "F.dfm");
    // The dropped Cancel line goes together with its own lone CR, while the LF that ends the line
    // before it stays. Only the name Caption is rewritten, in the spelling the rule gives.
    EXPECT_EQ(outcome.text, "\xEF\xBB\xBFobject F: TF\r\n  object B: TButton\r\n    Text = 'caf\xC3\xA9'\n  end\r\nend");
    const std::vector<ClassRules> none = {{"TLabel", {dropRule("Cancel")}}};
    const RulesOutcome untouched = applyPropertyRules(text, none, "F.dfm");
    EXPECT_FALSE(untouched.changed);
    EXPECT_EQ(untouched.text, text);
    // A rule that matched nothing still has its entry, with the count 0.
    EXPECT_EQ(untouched.counts, std::vector<std::size_t>{0});
}

// Renaming here would leave two properties called Max in one object, so applyPropertyRules throws
// instead. The message takes the form's path as it was passed in and names the object by its full
// path, F.S.
TEST(PropertyRules, ARenameOntoAStoredNameFailsNamingFormAndObject)
{
    const std::string text = "object F: TF\n  object S: TSpinEdit\n    MaxValue = 1\n    Max = 2\n  end\nend\n";
    const std::vector<ClassRules> rules = {{"TSpinEdit", {renameRule("MaxValue", "Max")}}};
    EXPECT_EQ(messageOf([&] { applyPropertyRules(text, rules, "dir/F.dfm"); }),
              "Cannot rename MaxValue = Max in dir/F.dfm: object F.S stores Max already");
}

TEST(PropertyRules, TheSurveyTellsEachObjectsOwnProperties)
{
    std::map<std::string, int> seen;
    forEachStoredProperty(spinForm, [&](const StoredProperty& property) {
        ++seen[std::string(property.className) + " " + std::string(property.objectPath) + " " + std::string(property.name)];
    });
    // Spin1 gives 7, Edit1 2 and Spin2 1. MaxValue or Sub of the Columns items would add keys of
    // their own and raise the total. The size is checked before the lookups below, because
    // operator[] on the map inserts a key that is absent.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen["TSpinEdit Form1.Spin1 Columns"], 1);
    EXPECT_EQ(seen["TSpinEdit Form1.Panel1.Spin2 Hint"], 1);
    EXPECT_EQ(seen.count("TSpinEdit Form1.Spin1 Sub"), 0u);
}

// Binary and text forms alike: the rules apply to the objects whose class a pair swaps, and a form in which only
// a rule changes something (no pair matches a line of it) is written all the same; its unit, in which nothing
// changes, is not.
TEST(PropertyRules, TheRunAppliesThemToBinaryAndTextForms)
{
    struct Case {
        const char* what;
        std::string form;
        std::vector<PropertyRule> rules;
        std::string src;
        std::string dst;
        std::string expected;
    };
    // In the first case the rules are listed under TSpinEdit, the class before the swap, and still
    // take effect although the object ends as TUpDown. In the second the pair finds no TButton, so
    // the dropped Increment is the only change.
    const Case cases[] = {
        {"the class swapped, a property dropped and one renamed",
         "object F: TF\r\n  object S: TSpinEdit\r\n    MaxValue = 9\r\n    Increment = 2\r\n  end\r\nend\r\n",
         {dropRule("Increment"), renameRule("MaxValue", "Max")}, "TSpinEdit", "TUpDown",
         "object F: TF\r\n  object S: TUpDown\r\n    Max = 9\r\n  end\r\nend\r\n"},
        {"only a rule changes the form",
         "object F: TF\r\n  object S: TSpinEdit\r\n    Increment = 2\r\n  end\r\nend\r\n", {dropRule("Increment")},
         "TButton", "TBitBtn", "object F: TF\r\n  object S: TSpinEdit\r\n  end\r\nend\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string binary = writeFormPair(dir.file("B"), c.form, "unit B;\r\n");
        writeBytes(dir.file("T.dfm"), c.form);
        writeBytes(dir.file("T.pas"), "unit T;\r\n");
        SilentProgress progress;
        SwapOptions options = wholeRunOptions();
        options.propertyRules = {{"TSpinEdit", c.rules}};
        // The binary and the text form go through one run with the same rules, and both must end
        // with the same text.
        SwapFiles({binary, dir.file("T.dfm")}, {c.src}, {c.dst}, progress, options);
        EXPECT_EQ(formTextOf(binary), c.expected);
        EXPECT_EQ(readBytes(dir.file("T.dfm")), c.expected);
        EXPECT_EQ(readBytes(dir.file("T.pas")), "unit T;\r\n");
    }
}

// A.dfm comes first and could be changed without trouble; the clash is in Z.dfm, the last form.
// That A.dfm keeps its bytes shows that the rules are tried on every form before any is written.
TEST(PropertyRules, ARenameThatCannotBeMadeStopsTheRunBeforeTheFirstFormIsWritten)
{
    TempDir dir;
    const std::string form = "object F: TF\r\n  object S: TSpinEdit\r\n    MaxValue = 9\r\n    Increment = 2\r\n  end\r\nend\r\n";
    const std::string clash = "object F: TF\r\n  object S: TSpinEdit\r\n    MaxValue = 9\r\n    Max = 2\r\n  end\r\nend\r\n";
    writeBytes(dir.file("A.dfm"), form);
    writeBytes(dir.file("A.pas"), "unit A;\r\n");
    writeBytes(dir.file("Z.dfm"), clash);
    writeBytes(dir.file("Z.pas"), "unit Z;\r\n");
    SilentProgress progress;
    SwapOptions options = wholeRunOptions();
    options.propertyRules = {{"TSpinEdit", {dropRule("Increment"), renameRule("MaxValue", "Max")}}};
    EXPECT_EQ(messageOf([&] { SwapFiles({dir.file("A.dfm"), dir.file("Z.dfm")}, {"TSpinEdit"}, {"TUpDown"}, progress, options); }),
              "Cannot rename MaxValue = Max in " + dir.file("Z.dfm") + ": object F.S stores Max already");
    EXPECT_EQ(readBytes(dir.file("A.dfm")), form);
}

// Over the real text forms: for the class of the first object that stores a value of several lines, dropping
// every such property of that class leaves a form that reads, with exactly those properties gone.
TEST(PropertyRules, CorpusValuesOfSeveralLinesAreRemovedWhole)
{
    const auto forms = filesWithExtension(corpusTextDir(), ".dfm");
    if (forms.empty())
        GTEST_SKIP() << "no text corpus";
    std::size_t tried = 0;
    std::size_t removed = 0;
    for (const auto& path : forms) {
        const std::string text = readBytes(path.string());
        // A form that cannot be read to begin with says nothing about the rules, so it is passed
        // over and not counted as tried. An exception of another type still fails the test.
        try {
            formFileFromBytes(text);
        } catch (const Error&) {
            continue;
        }
        // The properties whose value takes several lines: their name line does not end the value.
        std::string className;
        // A name can occur twice here, when two objects of the class store it; it then becomes two
        // equal drop rules.
        std::vector<std::string> names;
        // A multiset, so that entries with the same class, path and name are counted and not
        // merged into one.
        std::multiset<std::string> before;
        forEachStoredProperty(text, [&](const StoredProperty& property) {
            before.insert(std::string(property.className) + " " + std::string(property.objectPath) + " "
                          + std::string(property.name));
            const auto at = text.find(std::string(property.name) + " = ");
            if (at == std::string::npos)
                return;
            const auto lineEnd = text.find_first_of("\r\n", at);
            const std::string_view line(text.data() + at, lineEnd - at);
            // The line begins at the name just found, so it is never empty and back() has a
            // character to give.
            const char last = line.back();
            // An opening bracket, a '+' or nothing after the equals sign means that the value goes
            // on below. "Columns = <" counts, while "Columns = <>" ends in '>' and "Left = 8" in
            // '8', so they do not.
            const bool several = last == '(' || last == '{' || last == '<' || last == '+' || last == '=' || last == ' ';
            // The first property that qualifies fixes the class for this form; from then on those
            // of other classes are ignored.
            if (several && (className.empty() || className == property.className)) {
                className = property.className;
                names.emplace_back(property.name);
            }
        });
        if (names.empty())
            continue;
        ClassRules rules{className, {}};
        for (const auto& name : names)
            rules.rules.push_back(dropRule(name));
        const RulesOutcome outcome = applyPropertyRules(text, std::vector<ClassRules>{rules}, path.string());
        // If part of a value were left behind, its stray lines could keep the form from being
        // read. The assertion ends the whole test at the first such form.
        ASSERT_NO_THROW(formFileFromBytes(outcome.text)) << path;
        std::multiset<std::string> after;
        forEachStoredProperty(outcome.text, [&](const StoredProperty& property) {
            after.insert(std::string(property.className) + " " + std::string(property.objectPath) + " "
                         + std::string(property.name));
        });
        std::multiset<std::string> expected;
        for (const auto& entry : before) {
            bool gone = false;
            // A dropped name takes those stored under it along (MultiResBitmap.Height under MultiResBitmap).
            const std::string property = entry.substr(entry.rfind(' ') + 1);
            for (const auto& name : names) {
                // The dot keeps the match to whole name parts: dropping Font takes Font.Style but
                // would leave a property called FontSize.
                const bool under = property == name || property.starts_with(name + ".");
                // The space after the class name does the same for classes, so that TMemo does not
                // match an entry of TMemoEx.
                gone = gone || (entry.starts_with(className + " ") && under);
            }
            if (!gone)
                expected.insert(entry);
        }
        std::vector<std::string> differences;
        // Both multisets iterate in sorted order, as the algorithm requires. The result holds
        // entries wrongly removed as well as entries wrongly kept, so an empty one means that
        // exactly the expected properties are gone.
        std::set_symmetric_difference(after.begin(), after.end(), expected.begin(), expected.end(),
                                      std::back_inserter(differences));
        EXPECT_TRUE(differences.empty()) << path << ": " << (differences.empty() ? "" : differences.front());
        ++tried;
        removed += before.size() - after.size();
    }
    // Guards against passing without testing much: forms that cannot be read or store no value of
    // several lines are skipped above, and more than 100 must remain.
    EXPECT_GT(tried, 100u);
    std::printf("forms %zu, properties removed %zu\n", tried, removed);
}
