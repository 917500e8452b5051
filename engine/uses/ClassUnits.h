#pragma once

// Which unit declares a component class: the table the swap run takes the units it adds to uses clauses from.
// A table file holds one class a line, "TBitBtn Buttons Vcl.Buttons" (the class, the unit's plain name, and
// its name with the unit scope; a unit known by one name only gives it once), "#" comments and blank lines
// skipped. Lines after "[vcl]", "[fmx]", "[clx]" or "[lcl]" are for the forms of that class library only;
// lines before any such heading are for all of them.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quillbox {

// The class library a form is made for, told by its file name: .fmx FireMonkey, .xfm CLX, .lfm the Lazarus
// library; every other form (.dfm) the VCL.
enum class ClassLibrary : unsigned char { Vcl, Fmx, Clx, Lcl };

ClassLibrary classLibraryOfForm(std::string_view formPath);

// A unit under its two names: plain ("Buttons") and with its unit scope ("Vcl.Buttons"); the same twice for a
// unit that has one name only.
struct UnitNames {
    std::string plain;
    std::string scoped;

    bool operator==(const UnitNames&) const = default;
};

class ClassUnits {
public:
    // Adds the lines of a table file; path names the file in messages. An entry given again (for the same
    // library) takes the place of the earlier one. A line that is no entry fails with msg::invalidClassUnitsLine,
    // naming the file and the line, with nothing of the file added.
    void addTable(std::string_view text, const std::string& path);
    void add(std::optional<ClassLibrary> library, std::string_view className, UnitNames unit);

    // The unit of a class for forms of library: letter case ignored; an entry of the library wins over one
    // for all.
    std::optional<UnitNames> unitOf(std::string_view className, ClassLibrary library) const;
    // The unit of the table that has name as its plain or scoped name, if any: a unit written by hand
    // ("Vcl.Buttons") found under both its names.
    std::optional<UnitNames> unitNamed(std::string_view name, ClassLibrary library) const;

    bool empty() const { return entries_.empty(); }

private:
    // Keyed by library (none: for all) and the lowered class name.
    using Key = std::pair<int, std::string>;
    std::map<Key, UnitNames> entries_;
};

// The table file at path added to table. "Cannot open file %s" when it cannot be read.
void addClassUnitsFile(ClassUnits& table, const std::string& path);

// The table shipped with the program: beside it (a build, a portable folder), else in
// <prefix>/share/quillbox/ for a program in <prefix>/bin/. programDir ends with its separator. Empty when
// there is none.
std::string shippedClassUnitsPath(const std::string& programDir);

// The user's own table: $XDG_CONFIG_HOME/quillbox/class-units.txt ($HOME/.config when XDG_CONFIG_HOME is not
// an absolute path). Empty when neither is set; the file itself may be missing.
std::string userClassUnitsPath(const char* xdgConfigHome, const char* home);
std::string userClassUnitsPath();

// The tables a run takes without being told: the shipped one and the user's, where present, the user's
// entries over the shipped ones.
ClassUnits defaultClassUnits(const std::string& programDir);

inline constexpr std::string_view classUnitsFileName = "class-units.txt";

} // namespace quillbox
