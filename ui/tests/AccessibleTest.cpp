// The window as a screen reader sees it: the accessibility tree walked from the window, every control's
// name and role, the progress panels' texts and the pair rows.

#include "Accessible.h"
#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <map>
#include <string>

namespace quillbox {
namespace {

// What the tree reported for one control at the time of the walk, copied so that it can be
// compared after the window has changed.
struct Seen {
    QAccessible::Role role;
    std::string name;
};

// Every interface below the window, by the control it stands for (the rows of lists under their list's name).
void walk(QAccessibleInterface* node, std::map<QObject*, Seen>& seen, std::vector<std::string>& rows,
          int depth = 0)
{
    // Bounds the recursion in case an interface turns up among its own descendants. A failed
    // ASSERT returns from this call only; the callers go on with their next child.
    ASSERT_LT(depth, 40);
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface* child = node->child(i);
        ASSERT_TRUE(child);
        // A child without an object of its own, such as a list's row, cannot be a key of the map.
        // It is kept as its parent's name and its own, for example "Swap pairs: TButton to
        // TBitBtn".
        if (QObject* object = child->object())
            seen[object] = {child->role(), child->text(QAccessible::Name).toStdString()};
        else
            rows.push_back(node->text(QAccessible::Name).toStdString() + ": " + child->text(QAccessible::Name).toStdString());
        walk(child, seen, rows, depth + 1);
    }
}

class Accessibility : public testsupport::WizardWindow {
protected:
    // As with a screen reader running: the window tells of its changes.
    void SetUp() override { QAccessible::setActive(true); }
    void TearDown() override { QAccessible::setActive(false); }

    // Both hold the state of the last walkWindow(); a change made in the window since then shows
    // only after another walk.
    std::map<QObject*, Seen> seen;
    std::vector<std::string> rows;

    void walkWindow()
    {
        // Emptied first, so that a row found after this walk cannot be left over from an earlier
        // one.
        seen.clear();
        rows.clear();
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window.get());
        // Ends walkWindow() but not the test; reads() then reports its control as missing from the
        // empty map.
        ASSERT_TRUE(root);
        walk(root, seen, rows);
    }
    ::testing::AssertionResult reads(QWidget* control, QAccessible::Role role, const std::string& name) const
    {
        // A missing control and a wrong role or name fail with different messages, each naming the
        // control, because the line of the EXPECT is the same for every entry of a table.
        const auto it = seen.find(control);
        if (it == seen.end())
            return ::testing::AssertionFailure() << control->objectName().toStdString() << " is not in the tree";
        if (it->second.role == role && it->second.name == name)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << control->objectName().toStdString() << " reads as role "
                                             << it->second.role << " \"" << it->second.name << "\"";
    }
};

TEST_F(Accessibility, EveryControlHasItsNameAndRole)
{
    TfmMain& w = open();
    walkWindow();
    using R = QAccessible::Role;
    // The texts are those of a window just opened. Controls of the later pages are expected as
    // well, so the tree has to hold them while the first page is showing.
    const struct {
        QWidget* control;
        R role;
        const char* name;
    } expected[] = {
        {w.btnBack, R::Button, "Back"},
        {w.btnNext, R::Button, "Next >"},
        {w.btnCancel, R::Button, "Cancel"},
        {w.radBackup, R::RadioButton, "Automatically create backup files"},
        {w.radNoBackup, R::RadioButton, "Do not create backup files"},
        {w.Label1, R::StaticText, "This utility will swap any components on a Delphi form."},
        {w.PicImage, R::Graphic, "A form whose edit box becomes a new class"},
        {w.Panel2, R::Grouping, "Picture"},
        {w.TriShape1, R::Graphic, "Step marker"},
        {w.listF, R::List, "Include Form Files"},
        {w.DriveComboBox1, R::ComboBox, "Drive"},
        {w.dirs, R::List, "Folders"},
        {w.files, R::List, "Form files"},
        {w.btnaddF, R::Button, "Add"},
        {w.btndelF, R::Button, "Del"},
        {w.btnAddAllF, R::Button, "Add All"},
        {w.btnDelFAll, R::Button, "Del All"},
        {w.listC, R::List, "Components"},
        {w.list, R::List, "Swap pairs"},
        {w.btnSRC, R::Button, "Add Source"},
        {w.btnDST, R::Button, "Add Dest"},
        {w.btnaddC, R::Button, "Add New"},
        {w.btnRemC, R::Button, "Remove component"},
        {w.btnRemoveSD, R::Button, "Remove pair"},
        {w.btnKemraUpg, R::Button, "Kemra Upgrade"},
        {w.panfile, R::StaticText, "<none>"},
        {w.panstat, R::StaticText, "<not started>"},
        {w.panChg, R::StaticText, "<none>"},
        {w.NB->widget(1), R::PropertyPage, "Step 1: Select Delphi form file(s) to perform swap"},
    };
    // EXPECT rather than ASSERT: one run lists every entry that differs.
    for (const auto& e : expected)
        EXPECT_TRUE(reads(e.control, e.role, e.name));

    // Every control of the form is in the tree with a name, the bevels (separators) aside.
    for (const auto& [name, control] : w.form().controls) {
        const auto it = seen.find(control);
        // Has to stop the test, since the iterator is dereferenced next.
        ASSERT_NE(it, seen.end()) << name;
        // This catches a control added to the form without a name, even when nobody adds it to the
        // table above.
        if (it->second.role != QAccessible::Separator) {
            EXPECT_FALSE(it->second.name.empty()) << name;
        }
    }
    // The progress panels are described by their labels.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.panstat)->text(QAccessible::Description), "Status");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.panChg)->text(QAccessible::Description), "Total Changes");
    // The drive box's item is its value, not its name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.DriveComboBox1)->text(QAccessible::Value),
              w.DriveComboBox1->currentText());
}

TEST_F(Accessibility, PairRowsReadAsTheirPairAndPanelsAsTheirCaptions)
{
    TfmMain& w = open();
    click(w.btnNext);
    // The files page leaves Next disabled until a form is chosen. Enabling it by hand reaches the
    // components page without any form file.
    w.btnNext->setEnabled(true);
    click(w.btnNext);
    clickText(w.listC, "TButton");
    click(w.btnSRC);
    // Walked between the two halves of the pair, because the waiting row is gone once the
    // destination is added.
    walkWindow();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Swap pairs: TButton, waiting for its destination"), rows.end());
    clickText(w.listC, "TBitBtn");
    // Completes the waiting pair instead of starting another, so the same row now reads "TButton
    // to TBitBtn".
    click(w.btnDST);
    // Appends the preset pairs after the one made by hand; TSizeKeeper to TkmSizeKeeper is one of
    // them.
    click(w.btnKemraUpg);
    walkWindow();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Swap pairs: TButton to TBitBtn"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Swap pairs: TSizeKeeper to TkmSizeKeeper"), rows.end());

    // A panel's new caption is what is read.
    w.panstat->setCaption("Reading files..");
    // Without this walk, seen would still hold the caption from before the change.
    walkWindow();
    EXPECT_TRUE(reads(w.panstat, QAccessible::StaticText, "Reading files.."));
}

} // namespace
} // namespace quillbox
