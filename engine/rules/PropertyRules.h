#pragma once

// Property rules: what a swap does to the properties of the objects whose class it swaps, over the text of a
// form (the text form file as it stands, or a binary form's text form). Every byte outside the lines a rule
// touches stays as it was.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox {

// "drop Name" removes a property with its whole value (lists, binary data, collections, split strings), and
// with it the properties stored under it (Font drops Font.Style); "rename Name = NewName" renames it (and those
// under it: Font.Style becomes NewName.Style). Names are compared as the designer's reader compares them,
// letter case ignored.
struct PropertyRule {
    enum class Kind : unsigned char { Drop, Rename };
    Kind kind = Kind::Drop;
    std::string name;
    std::string newName;  // for Rename

    std::string text() const;  // "drop Name", "rename Name = NewName"
};

// The rules for the objects of one class (a pair's source class, before the swap).
struct ClassRules {
    std::string className;
    std::vector<PropertyRule> rules;
};

struct RulesOutcome {
    std::string text;                 // the form's text with the rules applied
    bool changed = false;
    // For each rule of each ClassRules in order (flattened), how many properties it removed or renamed.
    std::vector<std::size_t> counts;
};

// Applies the rules to the objects of their classes in the form's text (lines broken by CR LF, LF or CR, kept
// as they are). A rename onto a name that the same object already stores fails with msg::renameOntoStored,
// naming formPath and the object; nothing is returned then.
RulesOutcome applyPropertyRules(std::string_view text, std::span<const ClassRules> rules, std::string_view formPath);

// One object's property as a survey meets it: the object's class, its path from the root (Form1.Panel1.Button1)
// and the property's name as stored (dotted names whole: Font.Style).
struct StoredProperty {
    std::string_view className;
    std::string_view objectPath;
    std::string_view name;
};

// Calls found for every property stored directly by an object of the form's text (not those inside the items
// of a collection), in order.
void forEachStoredProperty(std::string_view text, const std::function<void(const StoredProperty&)>& found);

} // namespace quillbox
