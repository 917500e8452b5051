#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// A form file's component tree in memory, for code that needs the objects themselves (the window builder)
// rather than the text form.

enum class FormValueKind { List, Integer, Extended, String, Identifier, False, True, Binary, Set };

struct FormValue {
    FormValueKind kind = FormValueKind::Integer;
    std::int32_t integer = 0;                  // Integer
    std::array<unsigned char, 10> extended{};  // Extended: the 80-bit value as stored
    std::string text;                          // String, Identifier, Binary (the bytes)
    std::vector<std::string> members;          // Set
    std::vector<FormValue> elements;           // List

    double toDouble() const;                   // Extended (or Integer) as the nearest double
};

struct FormProperty {
    std::string name;                          // a dotted path stays whole: "Font.Color"
    FormValue value;
};

struct FormObject {
    std::string className;
    std::string name;                          // empty for an unnamed object
    std::vector<FormProperty> properties;
    std::vector<FormObject> children;

    // The first property of that name, or nullptr.
    const FormProperty* property(std::string_view propertyName) const;
};

// The root object of a binary form file (resource header and form stream); fails like ConvertFormToText.
FormObject readFormTree(std::string_view formFile);

} // namespace quillbox
