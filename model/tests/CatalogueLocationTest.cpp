#include "CatalogueLocation.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace quillbox {
namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

TEST(CatalogueLocation, UserDataHomeFollowsTheFreedesktopRules)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me"},
        {nullptr, "/home/me", "/home/me/.local/share"},
        {"", "/home/me", "/home/me/.local/share"},
        {"relative/data", "/home/me", "/home/me/.local/share"},  // only an absolute path counts
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(userDataHome(c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "(unset)");
}

// A prefix as the install step lays it out: the program in bin/, its catalogue in share/quillbox/.
struct InstalledTree : ::testing::Test {
    TempDir prefix;
    TempDir home;
    std::string bin = (prefix.path() / "bin").string() + "/";
    std::string shipped = (prefix.path() / "share" / "quillbox" / "tarnwick.cmp").string();
    std::string dataHome = (home.path() / "data").string();
    std::string userCatalogue = (home.path() / "data" / "quillbox" / "tarnwick.cmp").string();

    void SetUp() override
    {
        fs::create_directories(bin);
        fs::create_directories(fs::path(shipped).parent_path());
        writeBytes(shipped, "TBitBtn\r\nTButton\r\n");
    }
};

TEST_F(InstalledTree, WhereTheCatalogueIs)
{
    // Installed: the user's own copy of the shipped catalogue.
    CatalogueLocation location = locateCatalogue(bin, dataHome);
    EXPECT_EQ(location.path, userCatalogue);
    EXPECT_EQ(location.installedCopy, shipped);

    // Nowhere to keep the user's files: the shipped catalogue itself.
    location = locateCatalogue(bin, "");
    EXPECT_EQ(location.path, shipped);
    EXPECT_EQ(location.installedCopy, "");

    // A catalogue beside the program wins, installed or not.
    writeBytes(bin + "tarnwick.cmp", "TEdit\r\n");
    location = locateCatalogue(bin, dataHome);
    EXPECT_EQ(location.path, bin + "tarnwick.cmp");
    EXPECT_EQ(location.installedCopy, "");

    // Not installed and no catalogue: the file beside the program, which the load reports as missing.
    TempDir build;
    const std::string buildDir = build.path().string() + "/";
    location = locateCatalogue(buildDir, dataHome);
    EXPECT_EQ(location.path, buildDir + "tarnwick.cmp");
    EXPECT_EQ(location.installedCopy, "");

    // Only a program in a folder named bin is taken for installed.
    fs::create_directories(prefix.path() / "tools");
    const std::string tools = (prefix.path() / "tools").string() + "/";
    location = locateCatalogue(tools, dataHome);
    EXPECT_EQ(location.path, tools + "tarnwick.cmp");
    EXPECT_EQ(location.installedCopy, "");

    // A program without a folder in its name: the catalogue in the current folder, whatever lies above it.
    const fs::path current = fs::current_path();
    fs::current_path(bin);
    fs::remove(bin + "tarnwick.cmp");
    location = locateCatalogue("", dataHome);
    fs::current_path(current);
    EXPECT_EQ(location.path, "tarnwick.cmp");
    EXPECT_EQ(location.installedCopy, "");
}

TEST_F(InstalledTree, FirstStartCopiesTheShippedCatalogueForTheUserAlone)
{
    const CatalogueLocation location = locateCatalogue(bin, dataHome);
    makeUserCatalogue(location);
    EXPECT_EQ(readBytes(userCatalogue), "TBitBtn\r\nTButton\r\n");
    // Only the catalogue is left in the new folder, which is the user's alone.
    const fs::path folder = fs::path(userCatalogue).parent_path();
    EXPECT_EQ(testsupport::entriesIn(folder), 1U);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dataHome).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(InstalledTree, AnExistingUserCatalogueIsNeverReplaced)
{
    fs::create_directories(fs::path(userCatalogue).parent_path());
    for (const std::string& mine : {std::string("TMine\r\n"), std::string()}) {
        writeBytes(userCatalogue, mine);
        makeUserCatalogue(locateCatalogue(bin, dataHome));
        EXPECT_EQ(readBytes(userCatalogue), mine);
    }
    // Whatever stands in its place (here a folder) stays, and no copy is made beside it.
    fs::remove(userCatalogue);
    fs::create_directory(userCatalogue);
    makeUserCatalogue(locateCatalogue(bin, dataHome));
    EXPECT_TRUE(fs::is_directory(userCatalogue));
    EXPECT_EQ(testsupport::entriesIn(fs::path(userCatalogue).parent_path()), 1U);
}

TEST_F(InstalledTree, NoShippedCatalogueMakesNoCopy)
{
    fs::remove(shipped);
    const CatalogueLocation location = locateCatalogue(bin, dataHome);
    EXPECT_EQ(location.path, userCatalogue);
    makeUserCatalogue(location);
    EXPECT_FALSE(fs::exists(userCatalogue));
}

TEST_F(InstalledTree, ACopyThatCannotBeMadeNamesTheUsersFile)
{
    if (testsupport::permissionsIgnored())
        GTEST_SKIP() << "permission bits do not bind this process";
    fs::create_directories(dataHome);
    testsupport::makeReadOnly(dataHome);
    EXPECT_EQ(testsupport::messageOf([&] { makeUserCatalogue(locateCatalogue(bin, dataHome)); }),
              "Cannot create file " + userCatalogue);
}

} // namespace
} // namespace quillbox
