#pragma once

// The events of a form as its readers report them, in stream order: the walk of a binary form (FormWalker.h)
// and the text reader (TextReader.h) report the same events to a handler, so that what reads a form and what
// writes or builds one meet here only. A filter is a handler that passes the events on to another, changed.

#include "float80/ExtendedFloat.h"

#include <concepts>
#include <cstdint>
#include <string_view>

namespace quillbox::form {

struct ObjectHeader {
    unsigned char flags = 0;  // the low bits of a flags byte; 0 without one
    bool hasFlagsByte = false;
    std::int64_t position = 0;  // with flagChildPosition
    std::string_view className;
    std::string_view name;  // empty for an unnamed object
};

// What a handler of the events provides. Objects nest: beginObject, its properties, its children, endObject.
// Each property is property(name), one value, endProperty(). A value is one call, or a begin, the members or
// elements, and the matching end. Strings of codes 6, 12 and 20 come as string(code, bytes), a wide string as
// its units' little-endian bytes. highByteName() comes once, before the first name with a byte of 128 or above.
template <typename H>
concept FormHandler = requires(H h, const ObjectHeader& header, std::string_view bytes, std::int64_t integer,
                               const ExtendedBytes& extended, float single, double ieeeDouble, unsigned char code,
                               bool flag) {
    h.beginObject(header);
    h.endObject();
    h.property(bytes);
    h.endProperty();
    h.integer(integer);
    h.extended(extended);
    h.single(single);
    h.ieeeDouble(code, ieeeDouble);
    h.currency(integer);
    h.string(code, bytes);
    h.wideString(bytes);
    h.identifier(bytes);
    h.boolean(flag);
    h.nil();
    h.binary(bytes);
    h.beginSet();
    h.setMember(bytes);
    h.endSet();
    h.beginList();
    h.endList();
    h.beginCollection();
    h.beginItem(flag, integer);
    h.endItem();
    h.endCollection();
    h.highByteName();
};

} // namespace quillbox::form
