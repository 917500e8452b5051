// The readers of both formats report one set of events (FormHandler.h): the walk of a binary form and the text
// reader give the same events for a form and its text, the stream writer is one more handler, and a filter can
// stand between a reader and a writer.

#include "form/FormWalker.h"
#include "form/StreamWriter.h"
#include "form/TextReader.h"

#include "FormBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

using namespace testsupport;
using namespace form;

// Every event as one line of text.
struct Recorder {
    // One event per line, so two logs that differ first differ at the event where the readers
    // part.
    std::string log;

    // Bytes go in as hex, so control characters and line breaks inside a value cannot be mistaken
    // for the end of an event. An empty value adds neither blank nor hex.
    void line(std::string_view what, std::string_view bytes = {})
    {
        log += what;
        if (!bytes.empty()) {
            log += ' ';
            appendHex(log, bytes);
        }
        log += '\n';
    }
    // The view points into the caller's variable and is good only while that lives; here it is a
    // parameter that outlasts the call to line. Logging the bits keeps 0.0 and -0.0 apart and
    // rounds nothing.
    std::string_view bitsOf(const void* p, std::size_t n) { return {static_cast<const char*>(p), n}; }

    // The f after the flags tells a flags byte of zero from no flags byte at all: "object 0f 0"
    // against "object 0 0".
    void beginObject(const ObjectHeader& h)
    {
        line("object " + std::to_string(h.flags) + (h.hasFlagsByte ? "f " : " ") + std::to_string(h.position),
             std::string(h.className) + ":" + std::string(h.name));
    }
    void endObject() { line("end"); }
    void property(std::string_view name) { line("property", name); }
    void endProperty() { line("endProperty"); }
    void integer(std::int64_t v) { line("integer " + std::to_string(v)); }
    void extended(const ExtendedBytes& b) { line("extended", bitsOf(b.data(), b.size())); }
    void single(float f) { line("single", bitsOf(&f, sizeof f)); }
    void ieeeDouble(unsigned char code, double d) { line("double " + std::to_string(code), bitsOf(&d, sizeof d)); }
    void currency(std::int64_t v) { line("currency " + std::to_string(v)); }
    void string(unsigned char code, std::string_view b) { line("string " + std::to_string(code), b); }
    void wideString(std::string_view b) { line("wide", b); }
    void identifier(std::string_view name) { line("identifier", name); }
    void boolean(bool v) { line(v ? "true" : "false"); }
    void nil() { line("nil"); }
    // The size is logged as well, so an empty block still shows its 0.
    void binary(std::string_view b) { line("binary " + std::to_string(b.size()), b); }
    void beginSet() { line("set"); }
    void setMember(std::string_view name) { line("member", name); }
    void endSet() { line("endSet"); }
    void beginList() { line("list"); }
    void endList() { line("endList"); }
    void beginCollection() { line("collection"); }
    // The two numbers stand side by side: item [3] gives "item 13", 1 for having an order and 3
    // for the order. The order is logged even without one, so both readers must pass the same
    // number then.
    void beginItem(bool hasOrder, std::int64_t order) { line("item " + std::to_string(hasOrder) + std::to_string(order)); }
    void endItem() { line("endItem"); }
    void endCollection() { line("endCollection"); }
    void highByteName() { line("highByteName"); }
};

// Passes every event on, but drops the properties named drop (with all of their value) and renames those named
// from to to.
template <FormHandler Next>
struct PropertyFilter {
    // Held by reference, so the next handler must outlive the filter. The struct is filled in
    // member order: next, drop, from, to.
    Next& next;
    std::string_view drop, from, to;
    int dropping = 0;  // properties open inside the one being dropped, itself included

    // A count is needed, not a flag, because a collection's items have properties of their own.
    // Dropping Cols with a Width inside goes to 1 at Cols, 2 at Width, back to 1 at Width's end
    // and to 0 at the end of Cols. The drop test comes first, so a name that is both drop and from
    // is dropped.
    void property(std::string_view name)
    {
        if (dropping || name == drop)
            ++dropping;
        else
            next.property(name == from ? to : name);
    }
    // The end of the dropped property takes the count from 1 to 0 and is itself not passed on,
    // just as its start was not. Next therefore sees starts and ends in pairs.
    void endProperty()
    {
        if (dropping)
            --dropping;
        else
            next.endProperty();
    }
    // Runs the event at once and only when no dropped property is open, so the lambdas may capture
    // their arguments by reference.
    template <typename F>
    void pass(F&& event)
    {
        if (!dropping)
            event();
    }
    // Objects need no test: they follow their parent's properties and do not stand inside a value,
    // so the count is back at 0.
    void beginObject(const ObjectHeader& h) { next.beginObject(h); }
    void endObject() { next.endObject(); }
    void integer(std::int64_t v) { pass([&] { next.integer(v); }); }
    void extended(const ExtendedBytes& b) { pass([&] { next.extended(b); }); }
    void single(float f) { pass([&] { next.single(f); }); }
    void ieeeDouble(unsigned char c, double d) { pass([&] { next.ieeeDouble(c, d); }); }
    void currency(std::int64_t v) { pass([&] { next.currency(v); }); }
    void string(unsigned char c, std::string_view b) { pass([&] { next.string(c, b); }); }
    void wideString(std::string_view b) { pass([&] { next.wideString(b); }); }
    void identifier(std::string_view n) { pass([&] { next.identifier(n); }); }
    void boolean(bool v) { pass([&] { next.boolean(v); }); }
    void nil() { pass([&] { next.nil(); }); }
    void binary(std::string_view b) { pass([&] { next.binary(b); }); }
    void beginSet() { pass([&] { next.beginSet(); }); }
    void setMember(std::string_view n) { pass([&] { next.setMember(n); }); }
    void endSet() { pass([&] { next.endSet(); }); }
    void beginList() { pass([&] { next.beginList(); }); }
    void endList() { pass([&] { next.endList(); }); }
    void beginCollection() { pass([&] { next.beginCollection(); }); }
    void beginItem(bool h, std::int64_t o) { pass([&] { next.beginItem(h, o); }); }
    void endItem() { pass([&] { next.endItem(); }); }
    void endCollection() { pass([&] { next.endCollection(); }); }
    // Passed on even while dropping. The event comes ahead of the name it concerns, when the
    // filter has not yet seen whether that name is to be dropped.
    void highByteName() { next.highByteName(); }
};

// Starts with the UTF-8 byte order mark and goes through the value kinds, including nested lists,
// a collection inside an item, items with and without an order, and unnamed suffix-free floats
// beside those ending in s, c, d and r. A new kind of value added here is taken up by both tests
// that use it.
std::string textOfEveryKind()
{
    return "\xEF\xBB\xBFinherited inline Frame1: TFrame1 [2]\r\n"
           "  Left = -129\r\n  Ratio = 0.1\r\n  S = 519s\r\n  C = -12.5c\r\n  D = 43018.5d\r\n  R = 0.1r\r\n"
           "  Caption = 'caf'#233 + 'x'\r\n  Long = L'a'\r\n  Wide = 'a'#9679\r\n  Empty = W''\r\n  Utf = U'\xC3\xA9'\r\n"
           "  Big = 9223372036854775807\r\n  Style = [a, b]\r\n  Items = (1 'x' (True False nil))\r\n"
           "  Data = {0A1B2C}\r\n  Owner = .Owner\r\n  Other = Form2.Table1\r\n"
           "  Cols = <\r\n    item [3]\r\n      Width = 5\r\n      Sub = <\r\n        item\r\n        end>\r\n    end\r\n"
           "    item\r\n      Title.Caption = 'c'\r\n    end>\r\n"
           "  object L\xC3\xA9: TLabel\r\n    Caption = 'a'\r\n    object Inner: TPanel\r\n    end\r\n  end\r\n"
           "  object Empty: TPanel\r\n  end\r\nend\r\n";
}

TEST(FormHandler, TheWalkAndTheTextReaderReportTheSameEvents)
{
    const std::string text = textOfEveryKind();
    const std::string form = textToForm(text);
    Recorder walked, read;
    walkForm(form, walked);
    readTextForm(text, read);
    EXPECT_EQ(read.log, walked.log);
    // Equal logs would also result if neither reader reported this event, so its presence is
    // checked by itself. "object 0 0" is the child without a flags byte, at position 0.
    EXPECT_NE(walked.log.find("highByteName\nobject 0 0"), std::string::npos);  // before the name L\xC3\xA9
}

TEST(FormHandler, WritingTheBinaryFormIsOneMoreHandlerOfEitherReader)
{
    const std::string form = textToForm(textOfEveryKind());
    std::string written;
    BasicByteWriter<std::string> bytes(written);
    StreamWriter writer(bytes);
    walkForm(form, writer);
    // Compared as hex, so that a failure prints readable bytes.
    EXPECT_EQ(hexOf(written), hexOf(form));
    // Of every real form too.
    for (const auto& path : filesWithExtension(corpusLaterDir(), ".dfm")) {
        const std::string original = readBytes(path.string());
        std::string again;
        BasicByteWriter<std::string> out(again);
        StreamWriter copy(out);
        // Forms the walk refuses are passed over; this loop compares only what could be written.
        if (messageOf([&] { walkForm(original, copy); }) != "(no error)")
            continue;
        // Compared with the trip through text and not with the original: an integer event carries
        // its value but not the width it was read from, so both paths write the smallest code.
        EXPECT_EQ(again, textToForm(formToText(original))) << path;
    }
}

TEST(FormHandler, AFilterBetweenTheReaderAndTheWriterDropsAndRenamesProperties)
{
    // Left stands at the root, inside an item and in a child, the last with a list in a list, so
    // its inner list events must vanish too. Caption is renamed at the root and in the item.
    const std::string text = "object Form1: TForm1\r\n  Left = 8\r\n  Caption = 'a'\r\n"
                             "  Cols = <\r\n    item\r\n      Left = 1\r\n      Caption = 'b'\r\n    end>\r\n"
                             "  object B: TButton\r\n    Left = (1 (2 3))\r\n    Top = 4\r\n  end\r\nend\r\n";
    std::string form;
    BasicByteWriter<std::string> bytes(form);
    StreamWriter writer(bytes);
    PropertyFilter<StreamWriter<BasicByteWriter<std::string>>> filter{writer, "Left", "Caption", "Text"};
    readTextForm(text, filter);
    // Turning the written bytes back into text also shows that the filtered events still make a
    // well-formed stream.
    EXPECT_EQ(formToText(form), "object Form1: TForm1\r\n  Text = 'a'\r\n"
                                "  Cols = <\r\n    item\r\n      Text = 'b'\r\n    end>\r\n"
                                "  object B: TButton\r\n    Top = 4\r\n  end\r\nend\r\n");
}

} // namespace
} // namespace quillbox
