#pragma once

// One walk of the binary form stream, reporting what it reads to a handler: the text writers and the tree
// builder are handlers of it, so every value code is read in one place and every consumer refuses the same
// inputs. Whatever the walk accepts, the text writer can write so that the text reader gives the same bytes
// back; so it refuses names the text cannot carry, floats without a text, and undecodable UTF-8.
//
// The events and the handler that takes them are those of FormHandler.h.

#include "float80/ExtendedFloat.h"
#include "form/FormHandler.h"
#include "form/FormStream.h"
#include "form/Conversions.h"
#include "form/HexDigits.h"
#include "form/Keywords.h"
#include "form/NameClasses.h"
#include "base/SameName.h"
#include "base/Utf16.h"

#include <array>
#include <cmath>
#include <cstring>

namespace quillbox::form {

// The units of a wide string's little-endian bytes.
inline char16_t unitAt(std::string_view unitBytes, std::size_t k)
{
    return static_cast<char16_t>(static_cast<unsigned char>(unitBytes[2 * k])
                                 | static_cast<unsigned char>(unitBytes[2 * k + 1]) << 8);
}

template <FormHandler Handler>
class FormWalker {
public:
    FormWalker(std::string_view file, Handler& handler) : in_(file, formStreamStart(file)), h_(handler) {}
    // The form read in chunks: the views the handler is given then last only until its call returns, but for a
    // property's name, which lasts until its value's first event.
    FormWalker(ChunkedInput& file, Handler& handler) : in_(file, streamStartOf(file)), h_(handler) {}

    void run() { object(true); }

private:
    // The resource header lies within the first 79 bytes, the signature right behind it.
    static std::size_t streamStartOf(ChunkedInput& file)
    {
        file.need(128);
        return formStreamStart(file.held());
    }

    void enter()
    {
        if (++depth_ > maxNesting)
            fail(msg::nestedTooDeeply);
    }

    // Names are checked where they are read; the first one with a byte of 128 or above is reported.
    void noteHighBytes(bool high)
    {
        if (high && !highByteSeen_) {
            highByteSeen_ = true;
            h_.highByteName();
        }
    }

    void checkName(std::string_view name)
    {
        bool high = false;
        if (!isFormName(name, high))
            fail(msg::invalidName, name);
        noteHighBytes(high);
    }

    // Whose properties are read: an object's, which the text reader ends at "end" and at "object", or a
    // collection item's, which it ends at "end" alone.
    enum class Owner { Object, Item };

    // The words that end the owner's property list may not open a property name.
    void checkPropertyName(std::string_view name, Owner owner)
    {
        bool high = false;
        if (!isDottedFormName(name, high))
            fail(msg::invalidName, name);
        if (startsWithKeyword(name, "end") || (owner == Owner::Object && startsWithKeyword(name, "object")))
            fail(msg::invalidName, name);
        noteHighBytes(high);
    }

    std::int64_t integerValue(unsigned char code)
    {
        if (!isIntegerCode(code))
            return 0;
        return in_.integer(valueCodeFacts(code).size);
    }

    void object(bool root)
    {
        enter();
        in_.settle();
        ObjectHeader header;
        unsigned char first = in_.byte();
        if (first >= objectFlagsMark) {
            header.hasFlagsByte = true;
            header.flags = static_cast<unsigned char>(first & 0x0F);
            // Without any bit the text has no way to say that a flags byte was there.
            if ((header.flags & ~knownObjectFlags) != 0 || header.flags == 0) {
                std::string number;
                appendDecimal(number, first);
                fail(msg::unsupportedObjectFlags, number);
            }
            if (header.flags & flagChildPosition) {
                const unsigned char code = in_.byte();
                if (!isIntegerCode(code))
                    fail(msg::childPositionNotInteger);
                header.position = integerValue(code);
            }
            first = in_.byte();
        }
        // The class name must still be there once the name is read: both, and the name's length, at hand.
        in_.prefetch(first + 1 + maxShortString);
        header.className = in_.take(first);
        header.name = in_.shortString();
        checkName(header.className);
        if (!header.name.empty())
            checkName(header.name);
        if (root && header.className.size() > maxResourceName)
            fail(msg::rootClassNameTooLong, header.className);
        h_.beginObject(header);
        properties(Owner::Object);
        while (in_.peek() != 0)
            object(false);
        in_.byte();
        h_.endObject();
        --depth_;
    }

    void properties(Owner owner)
    {
        for (;;) {
            in_.settle();
            const unsigned char n = in_.byte();
            if (n == 0)
                break;
            // The name lasts until its value's first event: name and value code at hand, nothing is read between.
            in_.prefetch(n + 1u);
            const std::string_view name = in_.take(n);
            checkPropertyName(name, owner);
            h_.property(name);
            value(in_.byte());
            h_.endProperty();
        }
    }

    static void checkFloat(bool finite, std::string_view bytes)
    {
        if (finite)
            return;
        std::string hex;
        appendHex(hex, bytes);
        fail(msg::unsupportedFloat, hex);
    }

    void value(unsigned char code)
    {
        in_.settle();
        const ValueCodeFacts facts = valueCodeFacts(code);
        switch (facts.shape) {
        case PayloadShape::None:
            if (code == codeNil)
                h_.nil();
            else
                h_.boolean(code == codeTrue);
            return;
        case PayloadShape::Integer:
            // The common small codes get their own reads.
            if (code == codeInt8)
                h_.integer(in_.int8());
            else if (code == codeInt16)
                h_.integer(in_.int16());
            else
                h_.integer(in_.integer(facts.size));
            return;
        case PayloadShape::Extended:
            return extended();
        case PayloadShape::IeeeFloat:
            return ieeeFloat(code, facts.size);
        case PayloadShape::Currency:
            return h_.currency(in_.integer(8));
        case PayloadShape::ShortString:
            return shortString(code);
        case PayloadShape::CountedBytes:
            return countedBytes(code);
        case PayloadShape::CountedUnits:
            return h_.wideString(in_.take(2 * static_cast<std::size_t>(in_.uint32())));
        case PayloadShape::List:
            return list();
        case PayloadShape::Set:
            return set();
        case PayloadShape::Collection:
            return collection();
        case PayloadShape::Unsupported:
            break;
        }
        failUnsupportedValueCode(code);
    }

    void extended()
    {
        const ExtendedBytes bytes = in_.extended();
        const ExtendedClass kind = classifyExtended(bytes);
        checkFloat(kind == ExtendedClass::Zero || kind == ExtendedClass::Finite,
                   {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        h_.extended(bytes);
    }

    void ieeeFloat(unsigned char code, std::size_t size)
    {
        const std::string_view bytes = in_.take(size);
        if (size == 4) {
            float f;
            std::memcpy(&f, bytes.data(), 4);  // the platforms we build for are little-endian
            checkFloat(std::isfinite(f), bytes);
            h_.single(f);
        } else {
            double d;
            std::memcpy(&d, bytes.data(), 8);
            checkFloat(std::isfinite(d), bytes);
            h_.ieeeDouble(code, d);
        }
    }

    // A string, or an identifier: True, False and nil read back as their own codes, not as identifiers.
    void shortString(unsigned char code)
    {
        const std::string_view s = in_.shortString();
        if (code == codeString)
            return h_.string(code, s);
        bool high = false;
        const bool dotted = !s.empty() && s[0] == '.' ? isDottedFormName(s.substr(1), high)
                                                      : isDottedFormName(s, high);
        if (!dotted || s == "True" || s == "False" || s == "nil")
            fail(msg::invalidName, s);
        noteHighBytes(high);
        h_.identifier(s);
    }

    void countedBytes(unsigned char code)
    {
        const std::string_view bytes = in_.take(in_.uint32());
        if (code == codeBinary)
            return h_.binary(bytes);
        if (code == codeUtf8String) {
            // The text carries the code points: only bytes that come back from them can be written.
            units_.clear();
            utf8_.clear();
            if (!utf8ToUnits(bytes, units_) || (unitsToUtf8(units_, utf8_), utf8_ != bytes))
                fail(msg::invalidUtf8String);
        }
        h_.string(code, bytes);
    }

    void list()
    {
        enter();
        h_.beginList();
        while (const unsigned char element = in_.byte())
            value(element);
        h_.endList();
        --depth_;
    }

    void set()
    {
        h_.beginSet();
        for (;;) {
            in_.settle();
            const unsigned char n = in_.byte();
            if (n == 0)
                break;
            const std::string_view member = in_.take(n);
            checkName(member);
            h_.setMember(member);
        }
        h_.endSet();
    }

    void collection()
    {
        enter();
        h_.beginCollection();
        while (const unsigned char first = in_.byte()) {
            enter();
            bool hasOrder = false;
            std::int64_t order = 0;
            unsigned char mark = first;
            if (isIntegerCode(first)) {
                hasOrder = true;
                order = integerValue(first);
                mark = in_.byte();
            }
            if (mark != collectionItemMark)
                fail(msg::itemOrderNotInteger);
            h_.beginItem(hasOrder, order);
            properties(Owner::Item);
            h_.endItem();
            --depth_;
        }
        h_.endCollection();
        --depth_;
    }

    ByteReader in_;
    Handler& h_;
    std::u16string units_;
    std::string utf8_;
    bool highByteSeen_ = false;
    int depth_ = 0;
};

template <FormHandler Handler>
void walkForm(std::string_view file, Handler& handler)
{
    FormWalker<Handler>(file, handler).run();
}

template <FormHandler Handler>
void walkForm(ChunkedInput& file, Handler& handler)
{
    FormWalker<Handler>(file, handler).run();
}

} // namespace quillbox::form
