// The conversions that give their output to a sink as they make it: the very bytes of the conversions into a
// string, in pieces of about a MiB rather than whole, for outputs whose values span many pieces (binary blocks,
// lists, long strings, counts patched in after their bytes went, a byte order mark asked for late).

#include "form/Conversions.h"
#include "files/FileIo.h"
#include "files/FileSource.h"

#include "FormBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quillbox {
namespace {

using namespace testsupport;
using namespace std::string_literals;

// A sink that keeps the output as a string sink does and tells how it came.
class PiecesSink final : public ByteSink {
public:
    void append(std::string_view bytes) override
    {
        out.append(bytes);
        largestPiece = std::max(largestPiece, bytes.size());
        ++pieces;
    }
    void overwrite(std::uint64_t at, std::string_view bytes) override
    {
        ASSERT_LE(at + bytes.size(), out.size());
        out.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
        ++overwrites;
    }
    void restart() override
    {
        out.clear();
        ++restarts;
    }

    std::string out;
    std::size_t largestPiece = 0;
    int pieces = 0;
    int overwrites = 0;
    int restarts = 0;
};

// Children enough for about a MiB of text before what follows them.
std::string manyObjects(int count)
{
    std::string children;
    for (int k = 0; k < count; ++k)
        children += object("TLabel", "Label" + std::to_string(k),
                           prop("Caption", str("a caption of label " + std::to_string(k)))
                               + prop("Left", int16(k)) + prop("Visible", trueValue));
    return children;
}

struct FormCase {
    const char* what;
    std::string form;
};

std::vector<FormCase> largeForms()
{
    std::string falses;
    for (int k = 0; k < 300000; ++k)
        falses += falseValue;
    std::string controls;
    for (int k = 0; k < 3000; ++k)
        controls += static_cast<char>(k % 2 ? 13 : 'x');
    return {
        {"a binary block of 3 MiB", formWith(binary(bytesCounting(3u << 20)))},
        {"a list of 300,000 values", formFile(object("TForm1", "Form1", prop("P", "\x01" + falses + '\0')))},
        {"a long string of 2 MiB", formWith(longStringOf(bytesCounting(2u << 20)))},
        {"a wide string of a million units", formWith(wideStringOfUnits(1u << 20))},
        {"a string whose text passes a line, after a MiB",
         formFile(object("TForm1", "Form1", prop("P", longStringOf(controls)), manyObjects(12000)))},
        {"a high-byte name after a MiB of text",
         formFile(object("TForm1", "Form1", {}, manyObjects(12000) + object("TLabel", "L\xE9" "a")))},
        {"a collection after a MiB", formFile(object("TForm1", "Form1",
                                                      prop("Items", "\x0E\x01" + prop("Data", binary(bytesCounting(1600000)))
                                                                        + "\0\x01"s + prop("X", int8(1)) + "\0\0"s),
                                                      manyObjects(3)))},
    };
}

TEST(ConversionsAsMade, GiveTheBytesOfTheWholeConversionsInPieces)
{
    for (const auto& c : largeForms()) {
        SCOPED_TRACE(c.what);
        for (const bool designer : {false, true}) {
            for (const Notations notations : {Notations::Ours, Notations::DesignersOwn}) {
                std::string whole;
                PiecesSink sink;
                if (designer) {
                    ConvertFormToDesignerText(c.form, whole, notations);
                    ConvertFormToDesignerText(c.form, sink, notations);
                } else {
                    if (notations == Notations::DesignersOwn)
                        continue;
                    ConvertFormToText(c.form, whole);
                    ConvertFormToText(c.form, sink);
                }
                ASSERT_GT(whole.size(), 1u << 20);
                ASSERT_TRUE(sink.out == whole) << "designer " << designer << ": " << sink.out.size() << " against "
                                               << whole.size() << " bytes";
                EXPECT_GT(sink.pieces, 1);
                EXPECT_LT(sink.largestPiece, (1u << 20) + (1u << 17));

                std::string back;
                ConvertTextToForm(whole, back);
                PiecesSink backSink;
                ConvertTextToForm(whole, backSink, RestOfText::Refused);
                ASSERT_TRUE(backSink.out == back) << backSink.out.size() << " against " << back.size() << " bytes";
                // Pieces of a MiB, or a value of more passed on whole from where the reader holds it; the resource
                // header's count went before the stream was complete.
                if (back.size() > (5u << 19)) {
                    EXPECT_GT(backSink.pieces, 1);
                    EXPECT_GE(backSink.overwrites, 1);
                }
            }
        }
    }
}

// A form of values of many kinds and sizes (strings of 0 to 234 bytes, a binary block, a long, a wide, a set and a
// list value, then moreProperties), a child with a high byte in its name and 20 more.
std::string formOfManyKinds(const std::string& moreProperties = {})
{
    std::string values;
    for (int k = 0; k < 40; ++k)
        values += prop("P" + std::to_string(k), str(std::string(static_cast<std::size_t>(k * 6), static_cast<char>(k % 3 ? 'x' : 9))));
    return formFile(object("TForm1", "Form1",
                           values + prop("B", binary(bytesCounting(5000))) + prop("L", longStringOf(std::string(5000, '\r')))
                               + prop("W", wideStringOfUnits(300)) + prop("S", set({"akLeft", "akTop"}))
                               + prop("I", "\x01" + int8(1) + int32(-70000) + falseValue + "\0"s) + moreProperties,
                           object("TLabel", "L\xE9" "a") + manyObjects(20)));
}

// Through a window of a few bytes every value crosses from the window to the sink somewhere.
TEST(ConversionsAsMade, AWindowOfAFewBytesGivesTheSameBytes)
{
    const std::string form = formOfManyKinds();
    std::string text;
    ConvertFormToText(form, text);
    std::string designers;
    ConvertFormToDesignerText(form, designers);
    std::string back;
    ConvertTextToForm(text, back);
    for (const std::size_t window : {1u, 7u, 64u, 1000u}) {
        SCOPED_TRACE("window " + std::to_string(window));
        setSinkWindowForTesting(window);
        PiecesSink toText;
        ConvertFormToText(form, toText);
        PiecesSink toDesigners;
        ConvertFormToDesignerText(form, toDesigners);
        PiecesSink toForm;
        ConvertTextToForm(text, toForm);
        setSinkWindowForTesting(0);
        EXPECT_TRUE(toText.out == text);
        EXPECT_TRUE(toDesigners.out == designers);
        EXPECT_TRUE(toForm.out == back);
        EXPECT_GT(toForm.overwrites, 0);
    }
}

TEST(ConversionsAsMade, AByteOrderMarkAskedForLateStartsTheTextAgain)
{
    const std::string form = formFile(object("TForm1", "Form1", {}, manyObjects(12000) + object("TLabel", "L\xE9" "a")));
    PiecesSink sink;
    ConvertFormToText(form, sink);
    EXPECT_EQ(sink.restarts, 1);
    EXPECT_TRUE(sink.out.starts_with("\xEF\xBB\xBF" "object Form1: TForm1\r\n"));
    std::string whole;
    ConvertFormToText(form, whole);
    EXPECT_TRUE(sink.out == whole);
    // Where the name comes before any piece went, nothing starts again.
    PiecesSink early;
    ConvertFormToText(formFile(object("TForm1", "Form1", {}, object("TLabel", "L\xE9" "a") + manyObjects(12000))), early);
    EXPECT_EQ(early.restarts, 0);
    EXPECT_TRUE(early.out.starts_with("\xEF\xBB\xBF"));
}

// A failure near the end of a large input is the failure of the whole conversion, with the same message.
TEST(ConversionsAsMade, FailNearTheEndAsTheWholeConversionsFail)
{
    const std::string text = formToText(formFile(object("TForm1", "Form1", prop("P", binary(bytesCounting(2u << 20))),
                                                        manyObjects(3))));
    const std::size_t lastEnd = text.rfind("end\r\n");
    const std::string badText = text.substr(0, lastEnd) + "  Q = %\r\n" + text.substr(lastEnd);
    const std::string afterText = text + "object Second: TForm2\r\nend\r\n";
    std::string form = textToForm(text);
    std::string badForm = form;
    badForm[badForm.size() - 4] = '\x7F';  // the last label's last value code
    for (const auto& [what, conversion] : std::vector<std::pair<std::string, std::function<void(std::string&, ByteSink*)>>>{
             {"a bad value near the text's end",
              [&](std::string& out, ByteSink* sink) {
                  sink ? ConvertTextToForm(badText, *sink) : ConvertTextToForm(badText, out);
              }},
             {"text after the root object",
              [&](std::string& out, ByteSink* sink) {
                  sink ? ConvertTextToForm(afterText, *sink, RestOfText::Refused)
                       : ConvertTextToForm(afterText, out, RestOfText::Refused);
              }},
             {"a bad value code near the form's end",
              [&](std::string& out, ByteSink* sink) {
                  sink ? ConvertFormToText(badForm, *sink) : ConvertFormToText(badForm, out);
              }},
         }) {
        SCOPED_TRACE(what);
        const auto& convert = conversion;  // a name the lambdas below may capture
        std::string whole;
        const std::string expected = messageOf([&] { convert(whole, nullptr); });
        ASSERT_NE(expected, "(no error)");
        PiecesSink sink;
        EXPECT_EQ(messageOf([&] { convert(whole, &sink); }), expected);
        EXPECT_GT(sink.pieces, 0);  // it failed after output had gone
    }
}

// The text of a form read in chunks: the bytes of the text of the form held whole, or the message it fails with.
std::string chunkedText(std::string_view form, std::size_t chunk, bool designer = false,
                        Notations notations = Notations::Ours)
{
    MemorySource source(form);
    ChunkedInput input(source, chunk);
    std::string out;
    StringSink sink(out);
    const std::string error = messageOf([&] {
        designer ? ConvertFormToDesignerText(input, sink, notations) : ConvertFormToText(input, sink);
    });
    return error == "(no error)" ? out : "error: " + error;
}

std::string wholeText(std::string_view form, bool designer = false, Notations notations = Notations::Ours)
{
    std::string out;
    const std::string error = messageOf([&] {
        designer ? ConvertFormToDesignerText(form, out, notations) : ConvertFormToText(form, out);
    });
    return error == "(no error)" ? out : "error: " + error;
}

// Read in chunks of a byte or a few, every value straddles the end of a chunk somewhere.
TEST(ConversionsFromChunks, GiveTheBytesOfTheConversionsOfTheFormHeldWhole)
{
    const std::string form = formOfManyKinds(prop("F", "\x05" + std::string("\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F", 10)));
    const std::string text = wholeText(form);
    const std::string designers = wholeText(form, true);
    const std::string designersOwn = wholeText(form, true, Notations::DesignersOwn);
    for (const std::size_t chunk : {1u, 2u, 7u, 64u, 1000u, 1u << 20}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        EXPECT_TRUE(chunkedText(form, chunk) == text);
        EXPECT_TRUE(chunkedText(form, chunk, true) == designers);
        EXPECT_TRUE(chunkedText(form, chunk, true, Notations::DesignersOwn) == designersOwn);
        // The window to the sink small too: the two ends of the conversion move past each other.
        setSinkWindowForTesting(7);
        EXPECT_TRUE(chunkedText(form, chunk) == text);
        setSinkWindowForTesting(0);
    }
}

TEST(ConversionsFromChunks, GiveTheBytesOfTheWholeConversionsForLargeForms)
{
    for (const auto& c : largeForms()) {
        SCOPED_TRACE(c.what);
        for (const std::size_t chunk : {4096u, 1u << 20}) {
            EXPECT_TRUE(chunkedText(c.form, chunk) == wholeText(c.form));
            EXPECT_TRUE(chunkedText(c.form, chunk, true, Notations::DesignersOwn)
                        == wholeText(c.form, true, Notations::DesignersOwn));
        }
    }
}

TEST(ConversionsFromChunks, FailWhereTheWholeConversionsFail)
{
    const std::string form = formFile(object("TForm1", "Form1", prop("B", binary(bytesCounting(3000)))
                                                                    + prop("S", str("text")) + prop("N", set({"a", "b"})),
                                             manyObjects(3)));
    std::string badCode = form;
    badCode[badCode.size() - 4] = '\x7F';
    std::string badName = form;
    badName[badName.find("Caption")] = '1';
    // A set too long for its line: the message names its property, long let go by the input.
    std::string members = "\x0B";
    for (int k = 0; k < 400; ++k)
        members += shortString("akMember" + std::to_string(1000 + k));
    const std::string tooLong = formFile(object("TForm1", "Form1", prop("Anchors", members + '\0')));
    ASSERT_EQ(wholeText(tooLong).rfind("error: ", 0), 0u);
    ASSERT_NE(wholeText(tooLong).find("Anchors"), std::string::npos) << wholeText(tooLong);
    std::vector<std::string> broken = {badCode, badName, form.substr(0, 40), tooLong};
    // Cut anywhere: the stream ends short of what its counts and codes promise.
    for (std::size_t cut = 0; cut < form.size(); cut += 97)
        broken.push_back(form.substr(0, cut));
    for (const std::string& bad : broken) {
        const std::string expected = wholeText(bad);
        ASSERT_TRUE(expected.starts_with("error: ")) << bad.size();
        for (const std::size_t chunk : {1u, 13u, 4096u})
            EXPECT_EQ(chunkedText(bad, chunk), expected) << bad.size() << " bytes, chunk " << chunk;
    }
}

// Passes reads on to a file and changes the file once the first bytes have been read, as another program could.
class ChangedWhileRead final : public ByteSource {
public:
    enum class Change { Truncated, Extended, RewrittenInPlace };

    ChangedWhileRead(FileSource& file, Change change) : file_(file), change_(change) {}

    std::size_t read(char* into, std::size_t size) override
    {
        const std::size_t got = file_.read(into, size);
        if (!changed_) {
            changed_ = true;
            const std::string& path = file_.path();
            const auto written = std::filesystem::last_write_time(path);
            const auto length = std::filesystem::file_size(path);
            if (change_ == Change::Truncated)
                std::filesystem::resize_file(path, length / 2);
            else if (change_ == Change::Extended)
                std::filesystem::resize_file(path, length + 100);
            else
                writeBytes(path, std::string(length, 'x'));
            std::filesystem::last_write_time(path, written + std::chrono::seconds(2));
        }
        return got;
    }
    void rewind() override { file_.rewind(); }

private:
    FileSource& file_;
    const Change change_;
    bool changed_ = false;
};

TEST(ConversionsFromChunks, AFormChangedWhileItIsConvertedFailsAsChanged)
{
    QUILLBOX_SKIP_ON_WINDOWS("a file open for reading there is shared for reading only: no other program writes it");
    TempDir dir;
    const std::string path = dir.file("Big.dfm");
    const std::string form = formWith(binary(bytesCounting(300000)));
    const std::string changed = "File " + path + " was changed during the conversion";
    using Change = ChangedWhileRead::Change;
    for (const Change change : {Change::Truncated, Change::Extended, Change::RewrittenInPlace}) {
        writeBytes(path, form);
        FileSource file(path);
        ChangedWhileRead source(file, change);
        ChunkedInput input(source, 4096);
        std::string out;
        StringSink sink(out);
        // As the command line converts: the check after the conversion catches a change past the stream's end.
        EXPECT_EQ(messageOf([&] {
                      ConvertFormToText(input, sink);
                      file.checkUnchanged();
                  }),
                  changed)
            << static_cast<int>(change);
    }
}

// Every binary form of the corpora read from its file in chunks: the same text, or the same message.
TEST(ConversionsFromChunks, GiveTheTextOfEveryCorpusFormAsTheWholeFileGives)
{
    std::vector<std::filesystem::path> forms = filesWithExtension(corpusDir(), ".dfm");
    const auto later = filesWithExtension(corpusLaterDir(), ".dfm");
    forms.insert(forms.end(), later.begin(), later.end());
    if (forms.empty())
        GTEST_SKIP() << "no corpus of binary forms here";
    std::size_t binaries = 0;
    for (const auto& path : forms) {
        const std::string bytes = readFile(path.string());
        if (!bytes.starts_with("\xFF\x0A"))
            continue;
        ++binaries;
        FileSource file(path.string());
        ChunkedInput input(file, 61);
        std::string out;
        StringSink sink(out);
        const std::string error = messageOf([&] { ConvertFormToText(input, sink); });
        EXPECT_TRUE((error == "(no error)" ? out : "error: " + error) == wholeText(bytes)) << path;
    }
    EXPECT_GT(binaries, 0u);
}

// The walk that makes no text takes every binary form of the corpora the conversion takes, and refuses as it
// does every one of them cut short or with a byte changed at a few places.
TEST(ConversionsChecked, RefuseWhatTheConversionRefusesInEveryCorpusForm)
{
    std::vector<std::filesystem::path> forms = filesWithExtension(corpusDir(), ".dfm");
    const auto later = filesWithExtension(corpusLaterDir(), ".dfm");
    forms.insert(forms.end(), later.begin(), later.end());
    if (forms.empty())
        GTEST_SKIP() << "no corpus of binary forms here";
    const auto expectAlike = [](std::string_view form) {
        const std::string text = wholeText(form);
        const std::string error = messageOf([&] { checkFormConverts(form); });
        EXPECT_EQ(error == "(no error)" ? std::string("taken") : "error: " + error,
                  text.starts_with("error: ") ? text : std::string("taken"));
    };
    std::size_t binaries = 0;
    for (const auto& path : forms) {
        SCOPED_TRACE(path.string());
        const std::string bytes = readFile(path.string());
        if (!bytes.starts_with("\xFF\x0A"))
            continue;
        ++binaries;
        expectAlike(bytes);
        constexpr std::size_t places = 8;
        for (std::size_t k = 1; k <= places; ++k) {
            const std::size_t at = bytes.size() * k / (places + 1);
            expectAlike(std::string_view(bytes).substr(0, at));
            std::string changed = bytes;
            changed[at] = static_cast<char>(changed[at] ^ 0x5A);
            expectAlike(changed);
        }
    }
    EXPECT_GT(binaries, 0u);
}

} // namespace
} // namespace quillbox
