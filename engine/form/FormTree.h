#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// A form file's component tree in memory, for code that needs the objects themselves (the window builder)
// rather than the text form.

enum class FormValueKind {
    List, Integer, Extended, String, Identifier, False, True, Binary, Set,
    Nil, Collection, Int64, Single, Currency, Date, Double, WideString,
};

struct FormProperty;
struct FormCollectionItem;

struct FormValue {
    FormValueKind kind = FormValueKind::Integer;
    std::int32_t integer = 0;                  // Integer
    std::int64_t integer64 = 0;                // Int64; Currency: the value times 10000
    double real = 0;                           // Single, Date, Double
    std::array<unsigned char, 10> extended{};  // Extended: the 80-bit value as stored
    std::string text;                          // String (also long), Identifier, Binary (the bytes);
                                               // WideString (wide or UTF-8) in UTF-8
    std::vector<std::string> members;          // Set
    std::vector<FormValue> elements;           // List
    std::vector<FormCollectionItem> items;     // Collection

    double toDouble() const;                   // any number as the nearest double
};

struct FormProperty {
    std::string name;                          // a dotted path stays whole: "Font.Color"
    FormValue value;
};

struct FormCollectionItem {
    bool hasOrder = false;
    std::int64_t order = 0;
    std::vector<FormProperty> properties;
};

struct FormObject {
    std::string className;
    std::string name;                          // empty for an unnamed object
    bool inherited = false;
    bool isInline = false;
    bool hasPosition = false;
    std::int64_t position = 0;                 // the child position, with hasPosition
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;

    // The first property of that name, or nullptr.
    const FormProperty* property(std::string_view propertyName) const;
};

// The root object of a binary form file (resource header and form stream). Fails like ConvertFormToText (both
// read through the one walk of the stream), except where only a line of the text would be too long.
FormObject readFormTree(std::string_view formFile);

} // namespace quillbox
