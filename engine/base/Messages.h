#pragma once

// Every message the engine raises, in one place: the exact texts the user sees (the error box adds the full
// stop). "%s" stands for the one argument of a message.

#include <string_view>

namespace quillbox::msg {

// The file and list layer, shared by every subsystem.
inline constexpr std::string_view cannotOpenFile = "Cannot open file %s";
inline constexpr std::string_view cannotCreateFile = "Cannot create file %s";
inline constexpr std::string_view streamReadError = "Stream read error";
inline constexpr std::string_view streamWriteError = "Stream write error";
inline constexpr std::string_view listIndexOutOfBounds = "List index out of bounds";
inline constexpr std::string_view integerOverflow = "Integer overflow";
inline constexpr std::string_view outOfMemory = "Out of memory while expanding memory stream";

// The form conversions. Text reader messages are followed by " on line N", except the integer and
// float messages, which quote the token instead, and the root class name message.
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
// Where the whole text must be the form: more than blanks after the root object's end.
inline constexpr std::string_view textAfterRoot = "Text after the end of the root object";

// Replacing files.
inline constexpr std::string_view fileChangedDuringSwap = "File %s was changed during the swap";
// A file read in chunks that another program changed (wrote, truncated, extended) before its last chunk was read.
inline constexpr std::string_view fileChangedDuringConversion = "File %s was changed during the conversion";
// The new file would be open to users the access control list of the old one keeps out.
inline constexpr std::string_view cannotKeepAccessControlList = "Cannot keep the access control list of %s";
// Two files of a run whose simple backups would be one file: the second backup would replace the first.
inline constexpr std::string_view backupsClash =
    "Files %s and %s would both be backed up as %s (--backup=numbered keeps both)";

// Unit files. A NUL byte marks a file that is not text; loading it as lines could not give back what it holds.
inline constexpr std::string_view nulByteInFile = "File %s holds a NUL byte and cannot be read as text";
// A Lazarus resource file whose LazarusResources.Add calls do not read as names and a string literal.
inline constexpr std::string_view invalidLazarusResources = "File %s holds Lazarus resources that cannot be read";

// A run asked to stop (Ctrl-C on the command line, Cancel in the window) once the pairs under way finished.
inline constexpr std::string_view interrupted = "Interrupted";

// Tables of classes and their units, and the uses clauses of units.
inline constexpr std::string_view invalidClassUnitsLine = "%s is not CLASS UNIT [SCOPE.UNIT]";
// Property rules of a pairs file.
inline constexpr std::string_view renameOntoStoredProperty = "Cannot %s";

} // namespace quillbox::msg
