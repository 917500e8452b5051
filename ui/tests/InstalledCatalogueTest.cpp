// The window of an installed program: no catalogue beside it, the shipped one in <prefix>/share/quillbox/, and
// the user's own copy in the data folder.

#include "Main.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "WizardWindow.h"

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <memory>

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

// Lays out an installation prefix and a user's data folder in temporary directories. XDG_DATA_HOME
// points to the latter for the length of a test, so the real user's catalogue is not touched.
class InstalledWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedDataHome = qgetenv("XDG_DATA_HOME");
        // Kept apart from the value, because qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome));
        fs::create_directories(prefix.path() / "bin");
        fs::create_directories(fs::path(shipped).parent_path());
    }
    void TearDown() override
    {
        // The window goes first, while the variable still points to the temporary folder.
        window.reset();
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", savedDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    TfmMain& open()
    {
        // The new window is built before the old one is destroyed; references from an earlier
        // open() are invalid afterwards.
        window = std::make_unique<TfmMain>(dialogs, help, (prefix.path() / "bin" / "quillbox").string());
        return *window;
    }

    TempDir prefix;
    TempDir home;
    std::string shipped = (prefix.path() / "share" / "quillbox" / "tarnwick.cmp").string();
    std::string dataHome = (home.path() / "data").string();
    std::string userCatalogue = (home.path() / "data" / "quillbox" / "tarnwick.cmp").string();
    testsupport::ScriptedDialogs dialogs;
    testsupport::NoHelp help;
    std::unique_ptr<TfmMain> window;
    QByteArray savedDataHome;
    bool hadDataHome = false;
};

TEST_F(InstalledWindow, WorksOnTheUsersCopyOfTheShippedCatalogue)
{
    writeBytes(shipped, "TButton\r\nTBitBtn\r\n");
    TfmMain& w = open();
    EXPECT_TRUE(dialogs.shown().empty());
    ASSERT_EQ(w.listC->count(), 2);
    // The list is sorted, while the copied file below keeps the shipped order.
    EXPECT_EQ(w.listC->item(0)->text(), "TBitBtn");
    EXPECT_EQ(readBytes(userCatalogue), "TButton\r\nTBitBtn\r\n");

    dialogs.answerPrompt("TMemo");
    w.btnaddC->click();
    // Adding a name writes the whole list back in sorted order, to the user's copy only.
    EXPECT_EQ(readBytes(userCatalogue), "TBitBtn\r\nTButton\r\nTMemo\r\n");
    EXPECT_EQ(readBytes(shipped), "TButton\r\nTBitBtn\r\n");

    // The next start keeps the user's catalogue as it now is.
    writeBytes(shipped, "TEdit\r\n");
    // Three names and no TEdit: an existing user's copy is not replaced by a newer shipped
    // catalogue.
    TfmMain& again = open();
    EXPECT_EQ(again.listC->count(), 3);
    EXPECT_EQ(readBytes(userCatalogue), "TBitBtn\r\nTButton\r\nTMemo\r\n");
}

TEST_F(InstalledWindow, MissingCatalogueNamesTheUsersFile)
{
    open();
    // No catalogue was written in this test, neither shipped nor the user's.
    EXPECT_EQ(dialogs.shown(), std::vector<std::string>{"failure: Cannot open file " + userCatalogue + "."});
    EXPECT_EQ(window->listC->count(), 0);
    EXPECT_TRUE(window->btnNext->isEnabled());
}

} // namespace
} // namespace quillbox
