/*
 * Tests the drive box, directory list and file list linked together over a temporary directory
 * tree. The fixture links drives to directories and directories to files, then sets the directory
 * once; each test changes it by mouse, key or call and checks that the lists follow. The tests
 * compare real paths, so they rely on the tree made in the constructor.
 */
#include "FileBrowsing.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillbox {
namespace {

using testsupport::TempDir;

// Trimmed, so that the spaces an item may be indented with do not matter to the comparison.
QStringList texts(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text().trimmed();
    return out;
}

struct Browsing : ::testing::Test {
    TempDir dir;
    QString root = pathFromBytes(dir.path().string());
    DriveComboBox* drives = nullptr;
    DirectoryListBox* dirs = nullptr;
    FileListBox* files = nullptr;
    // Parent and owner of the three lists. Declared after dir, it is destroyed first, while the
    // directory still exists.
    QWidget window;

    Browsing()
    {
        for (const char* name : {"b.DFM", "a.dfm", "a.pas", "b.pas", "notes.txt"})
            testsupport::writeBytes(dir.file(name), "x");
        std::filesystem::create_directory(dir.path() / "sub");
        std::filesystem::create_directory(dir.path() / "Other");
        testsupport::writeBytes((dir.path() / "sub" / "inner.dfm").string(), "x");

        drives = new DriveComboBox(&window);
        dirs = new DirectoryListBox(&window);
        files = new FileListBox(&window);
        files->setMask(QStringLiteral("*.DFM; *.PAS"));
        // Linked before the directory is set, so that the one call to setDirectory also fills the
        // file list.
        drives->setDirList(dirs);
        dirs->setFileList(files);
        dirs->setDirectory(root);
    }

    int rowOf(const QString& text) const
    {
        for (int i = 0; i < dirs->count(); ++i)
            if (dirs->item(i)->text().trimmed() == text)
                return i;
        // Callers that go on to use the item have to check for this first.
        return -1;
    }
};

TEST_F(Browsing, ListsFormFilesOfTheDirectory)
{
    EXPECT_EQ(files->directory(), root);
    // The mask names *.PAS too, yet only the forms are returned; b.DFM matches whatever its case.
    EXPECT_EQ(files->fileNames(), (QStringList{"a.dfm", "b.DFM"}));
    EXPECT_EQ(files->selectionMode(), QAbstractItemView::SingleSelection);
    // Ancestors down to the directory, then its subdirectories, sorted.
    const QStringList shown = texts(*dirs);
    // Keeps the start of mid() below from being negative.
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown.first(), QStringLiteral("/"));
    EXPECT_EQ(shown.mid(shown.size() - 3), (QStringList{QString::fromStdString(dir.path().filename().string()),
                                                        "Other", "sub"}));
    // For a directory /tmp/x the rows are /, tmp, x, Other and sub: five rows, with x current at 5
    // - 3 = 2.
    EXPECT_EQ(dirs->currentRow(), shown.size() - 3);
    EXPECT_EQ(drives->itemText(0), QStringLiteral("/"));
}

TEST_F(Browsing, DoubleClickOpensADirectoryAndRefillsTheFiles)
{
    QSignalSpy changed(dirs, &DirectoryListBox::directoryChanged);
    window.show();
    const int row = rowOf("sub");
    ASSERT_GE(row, 0);
    const QRect rect = dirs->visualItemRect(dirs->item(row));
    QTest::mouseClick(dirs->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dirs->viewport(), Qt::LeftButton, {}, rect.center());

    const QString sub = pathFromBytes((dir.path() / "sub").string());
    EXPECT_EQ(dirs->directory(), sub);
    EXPECT_EQ(files->directory(), sub);
    EXPECT_EQ(files->fileNames(), QStringList{"inner.dfm"});
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toString(), sub);
}

TEST_F(Browsing, EnterOpensTheCurrentDirectory)
{
    window.show();
    // Up to the parent by its ancestor entry.
    dirs->setFocus();
    dirs->setCurrentRow(rowOf(QString::fromStdString(dir.path().parent_path().filename().string())));
    QTest::keyClick(dirs, Qt::Key_Return);
    EXPECT_EQ(dirs->directory(), pathFromBytes(dir.path().parent_path().string()));
    // a.dfm lies in the directory just left, so finding it here would mean the files were not
    // refilled.
    EXPECT_TRUE(files->fileNames().filter("a.dfm").isEmpty());
}

TEST_F(Browsing, RootDirectoryItemsHaveOneSeparator)
{
    dirs->setDirectory(QStringLiteral("/"));
    EXPECT_EQ(dirs->directory(), QStringLiteral("/"));
    // Row 0 is the root itself; the rows after it join a name to "/", which must give "/tmp" and
    // not "//tmp".
    for (int i = 1; i < dirs->count(); ++i)
        EXPECT_FALSE(dirs->item(i)->data(Qt::UserRole).toString().startsWith(QStringLiteral("//")));
}

} // namespace
} // namespace quillbox
