#pragma once

#include "TextLines.h"

#include <string>
#include <string_view>

namespace quillbox {

// Messages of the form conversions. Text reader messages are followed by " on line N", except the integer and
// float messages, which quote the token instead, and the root class name message.
namespace msg {
inline constexpr std::string_view invalidStreamFormat = "Invalid stream format";
inline constexpr std::string_view objectExpected = "%s expected";  // with "OBJECT"
inline constexpr std::string_view identifierExpected = "Identifier expected";
inline constexpr std::string_view charExpected = "''%s'' expected";
inline constexpr std::string_view invalidStringConstant = "Invalid string constant";
inline constexpr std::string_view invalidPropertyValue = "Invalid property value";
inline constexpr std::string_view invalidBinaryValue = "Invalid binary value";
inline constexpr std::string_view lineTooLong = "Line too long";
inline constexpr std::string_view invalidInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view invalidFloat = "'%s' is not a valid floating point value";
// Refusals where a form would otherwise be cut or altered.
inline constexpr std::string_view unsupportedValueCode = "Unsupported property value type %s";
inline constexpr std::string_view resourceNameTooLong = "Resource name too long";
inline constexpr std::string_view rootClassNameTooLong = "Root class name too long: %s";
inline constexpr std::string_view unsupportedFloat = "Unsupported floating point value %s";
inline constexpr std::string_view invalidName = "'%s' is not a valid identifier";
inline constexpr std::string_view nestedTooDeeply = "Objects and lists nested too deeply";
inline constexpr std::string_view valueLineTooLong = "Value of %s too long for one line";
inline constexpr std::string_view nameTooLong = "Identifier too long";
inline constexpr std::string_view stringTooLong = "String too long";
inline constexpr std::string_view unsupportedObjectFlags = "Unsupported object flags %s";
inline constexpr std::string_view childPositionNotInteger = "Child position is not an integer";
inline constexpr std::string_view itemOrderNotInteger = "Collection item order is not an integer";
inline constexpr std::string_view invalidUtf8String = "Invalid UTF-8 string";
inline constexpr std::string_view integerExpected = "Integer expected";
inline constexpr std::string_view itemExpected = "%s expected";  // with "ITEM"
} // namespace msg

// Appends the text form of the binary form file in input (resource header and form stream) to output.
void ConvertFormToText(std::string_view input, std::string& output);

// Appends the text the form designer writes for the binary form file in input: the text form with strings of
// more than 64 characters split into parts of 64 joined by " +" on the following lines. It reads back to the
// same binary.
void ConvertFormToDesignerText(std::string_view input, std::string& output);

// Reads a text form and appends the complete binary form file (resource header and form stream) to output.
void ConvertTextToForm(std::string_view input, std::string& output);

// Reads a text form as ConvertTextToForm does, building nothing: fails where it fails, with the same message.
void checkTextForm(std::string_view input);

// Replaces lines with the lines of the text form of the existing form file fileName; on failure lines keep
// their old content.
void LoadFormText(const std::string& fileName, Lines& lines);

// Converts lines, a text form, into a binary form file and writes it as fileName, created or replaced.
void SaveFormText(const std::string& fileName, const Lines& lines);

} // namespace quillbox
