/*
 * Checks the choice of form files: candidates from a directory are moved into a list of full
 * paths, provided a matching unit file lies beside them. The tests create small files, show the
 * directory through browse, then call add, addAll, del or delAll and compare the list, the
 * selections, the recorded message boxes and the returned NextEffect. That value tells the caller
 * whether to enable Next, disable it or leave it as it is.
 */
#include "DirectoryListing.h"
#include "FileSelection.h"

#include "ScriptedDialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

using testsupport::ScriptedDialogs;
using testsupport::TempDir;

// Recorded messages begin with the kind of box, so comparing this text also checks that an error
// box was used.
const std::string notFound = "error: PAS file not found for this form file.";

// A directory being browsed with its selection; a fixture, and a fresh one per case of a table.
struct SelectionBench {
    TempDir dir;
    FileSelection selection;
    ScriptedDialogs dialogs;

    // Creates the files and shows the directory's form files as candidates.
    void browse(const Lines& files, int selected = -1)
    {
        // The content does not matter here; the tests depend on which names exist.
        for (const auto& name : files)
            testsupport::writeBytes(dir.file(name), "x");
        const std::string directory = dir.path().string();
        selection.setCandidates(directory, matchingFileNames(directory, formFileMask), selected);
    }
    // Joins the same directory string that browse passes to setCandidates, so expected entries
    // compare equal as plain text.
    std::string path(std::string_view name) const { return joinPath(dir.path().string(), name); }
};

// The bench itself is no test class, which lets a table test create more of them; TEST_F needs a
// class derived from Test.
struct SelectionFixture : ::testing::Test, SelectionBench {};

TEST_F(SelectionFixture, AddWalksDownTheCandidates)
{
    browse({"a.dfm", "a.pas", "b.dfm", "b.pas", "c.dfm", "c.pas"}, 0);
    ASSERT_EQ(selection.candidates(), (Lines{"a.dfm", "b.dfm", "c.dfm"}));
    // An accepted add moves the candidate selection down by one: index 0 adds a.dfm, 1 adds b.dfm
    // and 2 adds c.dfm, so repeated calls need no new selection.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(selection.add(dialogs), NextEffect::Enable);
    EXPECT_EQ(selection.entries(), (Lines{path("a.dfm"), path("b.dfm"), path("c.dfm")}));
    // The last candidate stays selected; adding it again appends nothing but still enables Next.
    EXPECT_EQ(selection.selectedCandidate(), 2);
    EXPECT_EQ(selection.add(dialogs), NextEffect::Enable);
    EXPECT_EQ(selection.entries().size(), 3u);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(SelectionFixture, AddOfAFileWithoutUnitChangesNothing)
{
    browse({"lone.dfm", "main.dfm", "main.pas"}, 0);
    EXPECT_EQ(selection.add(dialogs), NextEffect::Unchanged);
    EXPECT_EQ(dialogs.shown(), std::vector<std::string>{notFound});
    EXPECT_TRUE(selection.entries().empty());
    // A refused file keeps the selection where it is; only an accepted or already listed one moves
    // it on.
    EXPECT_EQ(selection.selectedCandidate(), 0);
}

TEST_F(SelectionFixture, EveryFormKindIsListedAndAcceptedWithAUnitOfAnyKind)
{
    // The unit may differ from the form in case, as b.pas does for B.FMX. Form d.lfm is accepted
    // through d.pp, and f.dfm through the pair f.h and f.cpp. The name i.dfm.bak is no candidate,
    // since the form extension is not at its end.
    browse({"a.dfm", "a.pas", "B.FMX", "b.pas", "c.xfm", "c.pas", "d.lfm", "d.pp", "e.Lfm", "e.pas", "f.dfm", "f.h",
            "f.cpp", "g.dfm", "g.h", "h.lfm", "h.h", "h.cpp", "i.dfm.bak", "j.txt"},
           0);
    ASSERT_EQ(selection.candidates(),
              (Lines{"a.dfm", "B.FMX", "c.xfm", "d.lfm", "e.Lfm", "f.dfm", "g.dfm", "h.lfm"}));
    selection.addAll(dialogs);
    EXPECT_EQ(selection.entries(), (Lines{path("a.dfm"), path("B.FMX"), path("c.xfm"), path("d.lfm"), path("e.Lfm"),
                                          path("f.dfm")}));
    // A header without its source, and a C++ unit beside a Lazarus form, are no units of them.
    EXPECT_EQ(dialogs.shown(), (std::vector<std::string>{notFound, notFound}));
}

TEST_F(SelectionFixture, AddWithoutCandidateDoesNothing)
{
    // Without a second argument browse passes -1, which means no candidate is selected.
    browse({"main.dfm", "main.pas"});
    EXPECT_EQ(selection.add(dialogs), NextEffect::Unchanged);
    EXPECT_TRUE(selection.entries().empty());
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST_F(SelectionFixture, AlreadyListedInAnotherCaseIsNotAddedTwice)
{
    // The two spellings must be separate files, so this test needs a file system that tells case
    // apart.
    browse({"MAIN.DFM", "main.dfm", "main.pas", "other.dfm", "other.pas"}, 0);
    ASSERT_EQ(selection.candidates(), (Lines{"MAIN.DFM", "main.dfm", "other.dfm"}));
    EXPECT_EQ(selection.add(dialogs), NextEffect::Enable);
    // The selected candidate is now main.dfm, equal to the listed MAIN.DFM but for case. Nothing
    // is appended, yet the call returns Enable and the selection moves on to index 2.
    EXPECT_EQ(selection.add(dialogs), NextEffect::Enable);
    EXPECT_EQ(selection.entries(), Lines{path("MAIN.DFM")});
    EXPECT_EQ(selection.selectedCandidate(), 2);
}

TEST_F(SelectionFixture, UnitFileInUpperCaseIsFound)
{
    browse({"MAIN.DFM", "MAIN.PAS"}, 0);
    EXPECT_EQ(selection.add(dialogs), NextEffect::Enable);
    EXPECT_EQ(selection.entries(), Lines{path("MAIN.DFM")});
}

TEST_F(SelectionFixture, AddAll)
{
    struct Case {
        std::string_view name;
        Lines files;
        std::vector<std::string> shown;
        Lines entries;
        NextEffect effect;
    };
    // A missing unit does not stop the run: with a.dfm, b.dfm and c.dfm, where b alone has a unit,
    // a and c bring up one box each and b is still added. Enable is returned once something was
    // accepted, Unchanged if nothing was.
    const Case cases[] = {
        {"lone form first", {"lone.dfm", "main.dfm", "main.pas", "other.dfm", "other.pas"}, {notFound},
         {"main.dfm", "other.dfm"}, NextEffect::Enable},
        {"one box per missing unit, in list order", {"a.dfm", "b.dfm", "b.pas", "c.dfm"}, {notFound, notFound},
         {"b.dfm"}, NextEffect::Enable},
        {"nothing accepted", {"a.dfm"}, {notFound}, {}, NextEffect::Unchanged},
        {"no candidates", {"a.pas", "notes.txt"}, {}, {}, NextEffect::Unchanged},
    };
    for (const auto& c : cases) {
        // A new bench for each case gives it an empty directory and list; files or entries from
        // the case before would spoil the comparison.
        SelectionBench f;
        f.browse(c.files, 0);
        const int selected = f.selection.selectedCandidate();
        EXPECT_EQ(f.selection.addAll(f.dialogs), c.effect) << c.name;
        EXPECT_EQ(f.dialogs.shown(), c.shown) << c.name;
        Lines expected;
        for (const auto& name : c.entries)
            expected.push_back(f.path(name));
        EXPECT_EQ(f.selection.entries(), expected) << c.name;
        // Unlike add, addAll leaves the candidate selection alone.
        EXPECT_EQ(f.selection.selectedCandidate(), selected) << c.name;
    }
}

TEST_F(SelectionFixture, AddAllSkipsListedPaths)
{
    // Candidate 1 is added first on purpose. The list keeps the order of adding, so addAll puts
    // a.dfm behind b.dfm and skips the path already there.
    browse({"a.dfm", "a.pas", "b.dfm", "b.pas"}, 1);
    selection.add(dialogs);
    EXPECT_EQ(selection.addAll(dialogs), NextEffect::Enable);
    EXPECT_EQ(selection.entries(), (Lines{path("b.dfm"), path("a.dfm")}));
}

TEST_F(SelectionFixture, DelAndDelAll)
{
    browse({"a.dfm", "a.pas", "b.dfm", "b.pas"});
    EXPECT_EQ(selection.delAll(), NextEffect::Disable); // also on an empty list
    selection.addAll(dialogs);

    EXPECT_EQ(selection.del(), NextEffect::Unchanged); // nothing selected
    EXPECT_EQ(selection.entries().size(), 2u);
    // A removal drops the entry selection, so del must be preceded by a new selectEntry. Removing
    // one of two entries returns Unchanged, because Next may stay enabled; taking the last one
    // returns Disable.
    selection.selectEntry(0);
    EXPECT_EQ(selection.del(), NextEffect::Unchanged);
    EXPECT_EQ(selection.entries(), Lines{path("b.dfm")});
    EXPECT_EQ(selection.selectedEntry(), -1);
    selection.selectEntry(0);
    EXPECT_EQ(selection.del(), NextEffect::Disable);
    EXPECT_TRUE(selection.entries().empty());
    EXPECT_EQ(selection.del(), NextEffect::Unchanged);

    // The candidates are still in place after the list was emptied, so the same paths can be added
    // again.
    selection.addAll(dialogs);
    selection.selectEntry(1);
    EXPECT_EQ(selection.delAll(), NextEffect::Disable);
    EXPECT_TRUE(selection.entries().empty());
    EXPECT_EQ(selection.selectedEntry(), -1);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(FileSelection, CandidateOfARootDirectoryHasOneSeparator)
{
    FileSelection selection;
    // A root directory already ends in the separator; joining without regard to that would give
    // "//main.dfm".
    selection.setCandidates("/", {"main.dfm"}, 0);
    EXPECT_EQ(selection.candidatePath(0), "/main.dfm");
    selection.setCandidates("/work/proj", {"main.dfm"}, 0);
    EXPECT_EQ(selection.candidatePath(0), "/work/proj/main.dfm");
}

} // namespace
} // namespace quillbox
