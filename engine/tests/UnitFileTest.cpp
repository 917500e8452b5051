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

TEST(UnitFile, LoadsByTheTextRulesAndWritesBackEveryByteAsRead)
{
    struct Case {
        std::string_view bytes;
        Lines lines;
        std::string_view savedAsLines;  // the lines alone, each with CR LF
        std::string_view replaced;      // the bytes after the first line became "X"
    };
    const Case cases[] = {
        {"", {}, "", ""},
        {"unit Main;", {"unit Main;"}, "unit Main;\r\n", "X"},
        {"a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n", "X\r\nb\r\n"},
        {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}, "a\r\nb\r\nc\r\n\r\nd\r\n", "X\nb\rc\r\n\r\nd"},
        {"\tTab:\tTLabel;\x01\x7F\xE9\n", {"\tTab:\tTLabel;\x01\x7F\xE9"}, "\tTab:\tTLabel;\x01\x7F\xE9\r\n", "X\n"},
        // What follows a Ctrl-Z is no line of the text, and is kept as it stands.
        {"end.\r\n\x1A" "after\nTLabel", {"end."}, "end.\r\n", "X\r\n\x1A" "after\nTLabel"},
        {"end.\x1A\r\nafter", {"end."}, "end.\r\n", "X\x1A\r\nafter"},
        // Text after a Ctrl-Z is not loaded, so a NUL there does not matter.
        {std::string_view("end.\x1A\0", 6), {"end."}, "end.\r\n", std::string_view("X\x1A\0", 3)},
        {"\x1A", {}, "", "\x1A"},
        {"\r\r\n\n", {"", "", ""}, "\r\n\r\n\r\n", "X\r\r\n\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        const auto path = dir.file("MAIN.pas");
        writeBytes(path, c.bytes);
        const Lines lines = loadUnitFile(path);
        EXPECT_EQ(lines, c.lines);
        saveUnitFile(path, lines);
        EXPECT_EQ(readBytes(path), c.savedAsLines);
        // The same lines held in one buffer, written back as read.
        writeBytes(path, c.bytes);
        LineBuffer buffer = loadUnitLines(path);
        EXPECT_EQ(buffer.toLines(), c.lines);
        EXPECT_EQ(unitFileBytes(buffer), c.bytes);
        saveUnitFile(path, buffer);
        EXPECT_EQ(readBytes(path), c.bytes);
        if (!buffer.empty()) {
            buffer.replace(0, "X");
            EXPECT_EQ(unitFileBytes(buffer), c.replaced);
        }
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

// Wherever the NUL stands before the text's end (the first byte too), the unit is refused; after a Ctrl-Z it
// belongs to no line and is kept.
TEST(UnitFile, ANulAnywhereInTheTextIsRefusedAndAfterCtrlZKept)
{
    TempDir dir;
    const auto path = dir.file("Zero.pas");  // not NUL.pas: a device name on Windows
    for (const std::string_view bytes : {std::string_view("\0unit A;\r\n", 10), std::string_view("unit A;\r\n\0", 10),
                                         std::string_view("unit A;\0\x1A", 9)}) {
        SCOPED_TRACE(bytes.size());
        writeBytes(path, bytes);
        EXPECT_EQ(messageOf([&] { loadUnitLines(path); }),
                  "File " + path + " holds a NUL byte and cannot be read as text");
    }
    const std::string_view afterCtrlZ("unit A;\r\n\x1A\0", 11);
    writeBytes(path, afterCtrlZ);
    EXPECT_EQ(unitFileBytes(loadUnitLines(path)), afterCtrlZ);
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
