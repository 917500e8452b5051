// Binary form file to its text form.

#include "ExtendedFloat.h"
#include "FormStream.h"
#include "FormText.h"
#include "SameName.h"

namespace quillbox {

namespace {

using namespace form;

constexpr char hexDigits[] = "0123456789ABCDEF";

// Grows out once by two digits per byte, then fills the new space through a pointer; what out held
// before stays. The high half of each byte comes first, so 0x1F becomes "1F".
void appendHex(std::string& out, std::string_view bytes)
{
    const std::size_t at = out.size();
    out.resize(at + 2 * bytes.size());
    char* p = out.data() + at;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xA5 would be negative and index before the table
        // without this cast.
        const auto b = static_cast<unsigned char>(c);
        *p++ = hexDigits[b >> 4];
        *p++ = hexDigits[b & 15u];
    }
}

// Writes the text form while reading the stream, in one pass. Every name is checked to be one the text
// reader takes back as the same name, so that whatever is written here converts back to the same bytes.
class TextWriter {
public:
    TextWriter(std::string_view file, std::string& out) : in_(file, formStreamStart(file)), out_(out) {}

    // The length of the root's class name is read here because objectRecord expects it already
    // taken: for children, the loop has read it to see whether another one follows.
    void run() { objectRecord(0, in_.byte()); }

private:
    // Objects and lists share one count, which bounds the recursion of objectRecord and value
    // together. Each call is matched by a --depth_ where the object or list ends.
    void enter()
    {
        if (++depth_ > maxNesting)
            fail(msg::nestedTooDeeply);
    }

    void indent(int level) { out_.append(static_cast<std::size_t>(2 * level), ' '); }

    static void checkName(std::string_view name)
    {
        if (!isName(name))
            fail(msg::invalidName, name);
    }

    void objectRecord(int level, unsigned char classNameLength)
    {
        enter();
        const std::string_view className = in_.take(classNameLength);
        const std::string_view name = in_.shortString();
        checkName(className);
        if (!name.empty())
            checkName(name);
        // Only the root's class name is held to this limit; nested objects need just a valid
        // identifier.
        if (level == 0 && className.size() > maxResourceName)
            fail(msg::rootClassNameTooLong, className);
        indent(level);
        out_ += "object ";
        if (!name.empty()) {
            out_ += name;
            out_ += ": ";
        }
        out_ += className;
        out_ += "\r\n";
        // A zero length byte ends the properties, and another one ends the children after them, so
        // an object with neither is its two names followed by two zero bytes.
        while (const unsigned char n = in_.byte()) {
            // Kept in a member so that set() can name the property when its line is too long.
            property_ = in_.take(n);
            // The text reader ends the property list at "end" or "object", so neither may open a name.
            const std::string_view first = property_.substr(0, property_.find('.'));
            // Only the part before the first dot is compared: "end.Color" is refused here, while
            // in "Color.end" the first part is "Color". Without a dot the whole name is compared.
            if (!isDottedName(property_) || isSameName(first, "end") || isSameName(first, "object"))
                fail(msg::invalidName, property_);
            indent(level + 1);
            out_ += property_;
            out_ += " = ";
            value(level + 1, in_.byte());
            out_ += "\r\n";
        }
        while (const unsigned char n = in_.byte())
            objectRecord(level + 1, n);
        indent(level);
        out_ += "end\r\n";
        --depth_;
    }

    // Writes a value without a closing line break, which the caller adds. level is the indent of
    // the line the value starts on; only lists and binary data use it, for their further lines.
    void value(int level, unsigned char code)
    {
        switch (code) {
        case codeList:
            enter();
            out_ += '(';
            // Each element brings its own type code, and a zero in its place ends the list. The
            // parenthesis closes right behind the last element: 1 and 2 in a property of the root
            // give "(", then "1" and "2)" on lines indented by four spaces.
            while (const unsigned char element = in_.byte()) {
                out_ += "\r\n";
                indent(level + 1);
                value(level + 1, element);
            }
            out_ += ')';
            --depth_;
            break;
        case codeInt8:
            appendDecimal(out_, in_.int8());
            break;
        case codeInt16:
            appendDecimal(out_, in_.int16());
            break;
        case codeInt32:
            appendDecimal(out_, in_.int32());
            break;
        case codeExtended:
            extended(in_.extended());
            break;
        case codeString:
            string(in_.shortString());
            break;
        case codeIdentifier: {
            const std::string_view identifier = in_.shortString();
            // True and False read back as the Boolean codes, not as identifiers.
            if (!isDottedName(identifier) || identifier == "True" || identifier == "False")
                fail(msg::invalidName, identifier);
            out_ += identifier;
            break;
        }
        case codeFalse:
            out_ += "False";
            break;
        case codeTrue:
            out_ += "True";
            break;
        case codeBinary:
            binary(level, in_.take(in_.uint32()));
            break;
        case codeSet:
            set();
            break;
        default:
            failUnsupportedValueCode(code);
        }
    }

    void extended(const ExtendedBytes& bytes)
    {
        const ExtendedClass kind = classifyExtended(bytes);
        // Values of any other class are refused, and the message shows their bytes in hex in
        // stored order.
        if (kind != ExtendedClass::Zero && kind != ExtendedClass::Finite) {
            std::string hex;
            appendHex(hex, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
            fail(msg::unsupportedFloat, hex);
        }
        out_ += formatExtendedForForm(bytes);
    }

    void string(std::string_view s)
    {
        // The loop below writes nothing for an empty string, so its quotes are written here.
        if (s.empty()) {
            out_ += "''";
            return;
        }
        std::size_t k = 0;
        while (k < s.size()) {
            const auto c = static_cast<unsigned char>(s[k]);
            // Control characters and the quote itself are written as # and their decimal code,
            // outside the quotes: it's becomes 'it'#39's'. Comparing as unsigned keeps bytes from
            // 128 up inside the quotes, unchanged.
            if (c < 32 || c == '\'') {
                out_ += '#';
                appendDecimal(out_, c);
                ++k;
                continue;
            }
            std::size_t end = k + 1;
            while (end < s.size()) {
                const auto d = static_cast<unsigned char>(s[end]);
                if (d < 32 || d == '\'')
                    break;
                ++end;
            }
            out_ += '\'';
            out_.append(s, k, end - k);
            out_ += '\'';
            k = end;
        }
    }

    void binary(int level, std::string_view bytes)
    {
        constexpr std::size_t bytesPerLine = 32;
        out_ += '{';
        // Fewer than 32 bytes stay on the line of the brace, and no bytes give "{}". From 32 on,
        // each part gets its own line: 40 bytes make one line of 64 digits and one of 16, since
        // substr cuts the last part short.
        if (bytes.size() < bytesPerLine) {
            appendHex(out_, bytes);
        } else {
            for (std::size_t k = 0; k < bytes.size(); k += bytesPerLine) {
                out_ += "\r\n";
                indent(level + 1);
                appendHex(out_, bytes.substr(k, bytesPerLine));
            }
        }
        out_ += '}';
    }

    void set()
    {
        out_ += '[';
        bool first = true;
        while (const unsigned char n = in_.byte()) {
            const std::string_view member = in_.take(n);
            checkName(member);
            if (!first)
                out_ += ", ";
            out_ += member;
            first = false;
        }
        out_ += ']';
        // A set is the one value whose line has no bound of its own; the text reader takes no longer line.
        const std::size_t lineStart = out_.rfind('\n') + 1;
        // The length counts everything since the last line break, so indent, property name and " =
        // " as well as the set. A line of exactly maxTextLine characters still passes.
        if (out_.size() - lineStart > maxTextLine)
            fail(msg::valueLineTooLong, property_);
    }

    ByteReader in_;
    std::string& out_;
    std::string_view property_;
    int depth_ = 0;
};

} // namespace

void ConvertFormToText(std::string_view input, std::string& output)
{
    form::convertInto(output, 2 * input.size(), [&] { TextWriter(input, output).run(); });
}

} // namespace quillbox
