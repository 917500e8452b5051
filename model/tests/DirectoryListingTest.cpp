/*
 * Checks how paths are joined and split into ancestors, how file masks match, and what the
 * directory and mount listings return. Most checks use literal input; FormFilesOnlySorted builds a
 * temporary directory, and the end of VolumesFromMountTable asks the running system.
 */
#include "DirectoryListing.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

using testsupport::TempDir;

TEST(DirectoryListing, JoinPathUsesOneSeparator)
{
    EXPECT_EQ(joinPath("/", "main.dfm"), "/main.dfm");
    EXPECT_EQ(joinPath("/work/proj", "main.dfm"), "/work/proj/main.dfm");
    EXPECT_EQ(joinPath("/work/proj/", "main.dfm"), "/work/proj/main.dfm");
}

TEST(DirectoryListing, AncestorsRootFirst)
{
    EXPECT_EQ(ancestorDirectories("/"), Lines{"/"});
    EXPECT_EQ(ancestorDirectories("/work/proj"), (Lines{"/", "/work", "/work/proj"}));
    EXPECT_EQ(ancestorDirectories("/work/proj/"), (Lines{"/", "/work", "/work/proj"}));
}

TEST(DirectoryListing, MaskMatching)
{
    // The split at the semicolon keeps the blank, which becomes part of the second pattern. That
    // is why "*.DFM; *.PAS" does not take main.pas while "*.DFM;*.PAS" does.
    EXPECT_EQ(maskPatterns("*.DFM; *.PAS"), (Lines{"*.DFM", " *.PAS"}));
    struct Case {
        std::string_view name, mask;
        bool matches;
    };
    // The pattern must cover the whole name: "*.DFM" refuses main.dfmx. '*' may stand for nothing,
    // as in .dfm, while '?' takes exactly one character, so a12.dfm fails "a?.dfm". An empty mask
    // matches nothing.
    const Case cases[] = {
        {"main.dfm", "*.DFM; *.PAS", true},      {"MAIN.DFM", "*.DFM; *.PAS", true},
        {"Main.Dfm", "*.DFM; *.PAS", true},      {"main.pas", "*.DFM; *.PAS", false},
        {" main.pas", "*.DFM; *.PAS", false},    {"main.dfm.bak", "*.DFM; *.PAS", false},
        {"main.dfmx", "*.DFM", false},           {".dfm", "*.DFM", true},
        {"main.pas", "*.DFM;*.PAS", true},       {"a1.dfm", "a?.dfm", true},
        {"a12.dfm", "a?.dfm", false},            {"anything", "*", true},
        {"x.dfm", "", false},                    {"a.b.c.dfm", "*.*.dfm", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}

TEST(DirectoryListing, FormFilesOnlySorted)
{
    TempDir dir;
    for (const char* name : {"c.Dfm", "a.dfm", "B.DFM", "a.pas", "B.PAS", "notes.txt"})
        testsupport::writeBytes(dir.file(name), "x");
    // A directory whose name fits the mask must appear among the subdirectories, not among the
    // files.
    std::filesystem::create_directory(dir.path() / "folder.dfm");
    std::filesystem::create_directory(dir.path() / "Zeta");
    std::filesystem::create_directory(dir.path() / "alpha");

    EXPECT_EQ(matchingFileNames(dir.path().string(), "*.DFM; *.PAS"), (Lines{"a.dfm", "B.DFM", "c.Dfm"}));
    EXPECT_EQ(subdirectoryNames(dir.path().string()), (Lines{"alpha", "folder.dfm", "Zeta"}));
    EXPECT_TRUE(matchingFileNames(dir.file("missing"), "*.DFM").empty());
    EXPECT_TRUE(subdirectoryNames(dir.file("missing")).empty());
}

TEST(DirectoryListing, VolumesFromMountTable)
{
    // The proc, tmpfs and sysfs lines are left out, and /home, mounted twice, is listed once.
    // Mount tables write a blank as octal \040, which has to be decoded to give "My Disk".
    const std::string table = "overlay / overlay rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "tmpfs /dev tmpfs rw 0 0\n"
                              "/dev/sda1 /home ext4 rw 0 0\n"
                              "/dev/sdb1 /media/My\\040Disk vfat rw 0 0\n"
                              "sysfs /sys sysfs ro 0 0\n"
                              "/dev/sda1 /home ext4 rw 0 0\n"
                              "server:/srv /mnt/srv nfs4 rw 0 0\n";
    EXPECT_EQ(volumesFromMountTable(table), (Lines{"/", "/home", "/media/My Disk", "/mnt/srv"}));
    EXPECT_EQ(volumesFromMountTable(""), Lines{"/"});
    // The real mounts differ between machines, so just the leading root is checked.
    const Lines mounted = mountedVolumes();
    ASSERT_FALSE(mounted.empty());
    EXPECT_EQ(mounted.front(), "/");
}

} // namespace
} // namespace quillbox
