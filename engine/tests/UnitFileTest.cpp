#include "base/Error.h"
#include "TestSupport.h"
#include "units/UnitFile.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillbox;
using quillbox::testsupport::TempDir;
using quillbox::testsupport::messageOf;
using quillbox::testsupport::readBytes;
using quillbox::testsupport::writeBytes;

TEST(UnitFile, LoadsByTheTextRulesAndSavesWithCrLf)
{
    struct Case {
        std::string_view bytes;
        Lines lines;
        std::string_view saved;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"unit Main;", {"unit Main;"}, "unit Main;\r\n"},
        {"a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
        {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}, "a\r\nb\r\nc\r\n\r\nd\r\n"},
        {"\tTab:\tTLabel;\x01\x7F\xE9\n", {"\tTab:\tTLabel;\x01\x7F\xE9"}, "\tTab:\tTLabel;\x01\x7F\xE9\r\n"},
        {"end.\r\n\x1A" "after", {"end."}, "end.\r\n"},
        // Text after a Ctrl-Z is not loaded, so a NUL there does not matter.
        {std::string_view("end.\x1A\0", 6), {"end."}, "end.\r\n"},
        {"\x1A", {}, ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto path = dir.file("MAIN.pas");
        writeBytes(path, c.bytes);
        const Lines lines = loadUnitFile(path);
        EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(std::string(c.bytes));
        saveUnitFile(path, lines);
        EXPECT_EQ(readBytes(path), c.saved) << ::testing::PrintToString(std::string(c.bytes));
        // The same lines held in one buffer.
        writeBytes(path, c.bytes);
        const LineBuffer buffer = loadUnitLines(path);
        EXPECT_EQ(buffer.toLines(), c.lines) << ::testing::PrintToString(std::string(c.bytes));
        saveUnitFile(path, buffer);
        EXPECT_EQ(readBytes(path), c.saved) << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(UnitFile, KeepsLongLinesWhole)
{
    TempDir dir;
    const auto path = dir.file("LONG.pas");
    const std::string line(70000, 'x');
    writeBytes(path, line + "\n" + std::string(256, 'y'));
    const Lines lines = loadUnitFile(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], line);
    EXPECT_EQ(lines[1].size(), 256u);
    saveUnitFile(path, lines);
    EXPECT_EQ(readBytes(path), line + "\r\n" + std::string(256, 'y') + "\r\n");
}

TEST(UnitFile, RefusesNulByteNamingTheFile)
{
    TempDir dir;
    const auto path = dir.file("BIN.pas");
    writeBytes(path, std::string_view("unit A;\r\nx\0y\r\n", 14));
    EXPECT_EQ(messageOf([&] { loadUnitFile(path); }),
              "File " + path + " holds a NUL byte and cannot be read as text");
    EXPECT_EQ(messageOf([&] { loadUnitLines(path); }),
              "File " + path + " holds a NUL byte and cannot be read as text");
}

TEST(UnitFile, FailuresNameThePath)
{
    TempDir dir;
    const auto missing = dir.file("NONE.pas");
    EXPECT_EQ(messageOf([&] { loadUnitFile(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(messageOf([&] { loadUnitFile(dir.path().string()); }), "Cannot open file " + dir.path().string());

    if (testsupport::permissionsIgnored())
        GTEST_SKIP() << "running as root";
    const auto readOnly = dir.file("RO.pas");
    writeBytes(readOnly, "old\r\n");
    testsupport::makeReadOnly(readOnly);
    // A read-only unit can still be read; it is only refused when it is to be replaced.
    EXPECT_EQ(loadUnitFile(readOnly), Lines{"old"});
    EXPECT_EQ(messageOf([&] { saveUnitFile(readOnly, {"new"}); }), "Cannot create file " + readOnly);
    EXPECT_EQ(readBytes(readOnly), "old\r\n");
}
