/*
 * Builds a tree of objects, properties and values from a binary form file in one recursive pass.
 * One reader is shared by all levels: record fills an object and calls itself for the children,
 * value fills a property's value and calls itself for list elements. Each takes its bytes in
 * stream order, so the order of the reads must not change. The finished tree holds copies of its
 * strings and does not refer to the input.
 */
#include "FormTree.h"

#include "ExtendedFloat.h"
#include "FormStream.h"
#include "FormText.h"

namespace quillbox {

namespace {

using namespace form;

// Reads the same stream as the text conversion, with the same limits, into objects.
class TreeReader {
public:
    explicit TreeReader(std::string_view file) : in_(file, formStreamStart(file)) {}

    FormObject root()
    {
        FormObject object;
        record(object, in_.byte());
        return object;
    }

private:
    void enter()
    {
        if (++depth_ > maxNesting)
            fail(msg::nestedTooDeeply);
    }

    void record(FormObject& object, unsigned char classNameLength)
    {
        enter();
        object.className = in_.take(classNameLength);
        object.name = in_.shortString();
        while (const unsigned char n = in_.byte()) {
            // The reference holds until the next emplace_back on this vector; value adds only to
            // vectors inside the property itself.
            FormProperty& property = object.properties.emplace_back();
            property.name = in_.take(n);
            value(property.value, in_.byte());
        }
        while (const unsigned char n = in_.byte())
            record(object.children.emplace_back(), n);
        --depth_;
    }

    void value(FormValue& v, unsigned char code)
    {
        switch (code) {
        case codeList:
            enter();
            v.kind = FormValueKind::List;
            while (const unsigned char element = in_.byte())
                value(v.elements.emplace_back(), element);
            --depth_;
            return;
        // The integer codes leave kind alone and rely on v being new, as a FormValue starts out as
        // Integer. The stored width is not kept.
        case codeInt8:
            v.integer = in_.int8();
            return;
        case codeInt16:
            v.integer = in_.int16();
            return;
        case codeInt32:
            v.integer = in_.int32();
            return;
        case codeExtended:
            v.kind = FormValueKind::Extended;
            v.extended = in_.extended();
            return;
        case codeString:
            v.kind = FormValueKind::String;
            v.text = in_.shortString();
            return;
        case codeIdentifier:
            v.kind = FormValueKind::Identifier;
            v.text = in_.shortString();
            return;
        case codeFalse:
            v.kind = FormValueKind::False;
            return;
        case codeTrue:
            v.kind = FormValueKind::True;
            return;
        case codeBinary:
            v.kind = FormValueKind::Binary;
            // These bytes may include zeros, so use the string's size, not a terminator.
            v.text = in_.take(in_.uint32());
            return;
        case codeSet:
            v.kind = FormValueKind::Set;
            while (const unsigned char n = in_.byte())
                v.members.emplace_back(in_.take(n));
            return;
        default:
            failUnsupportedValueCode(code);
        }
    }

    ByteReader in_;
    int depth_ = 0;
};

} // namespace

// The caller must know the value is an Integer or Extended one, as other kinds are not told apart
// here. Every 32-bit integer is exact as a double.
double FormValue::toDouble() const
{
    if (kind == FormValueKind::Integer)
        return integer;
    return extendedToDouble(extended);
}

// Compares whole names exactly, letter case included, so "Font" does not find "Font.Color". The
// pointer is good only while properties stays unchanged.
const FormProperty* FormObject::property(std::string_view propertyName) const
{
    for (const auto& p : properties)
        if (p.name == propertyName)
            return &p;
    return nullptr;
}

FormObject readFormTree(std::string_view formFile)
{
    return TreeReader(formFile).root();
}

} // namespace quillbox
