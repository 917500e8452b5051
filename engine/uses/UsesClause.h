#pragma once

// The uses clauses of a Pascal unit, read and added to without touching anything else of its text: the units a
// swap makes a unit need, put at the end of its interface uses clause.

#include "uses/ClassUnits.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillbox {

// A class that a unit may now use, with the unit that declares it (none when no table knows it).
struct UsesNeed {
    std::string className;
    std::optional<UnitNames> unit;
};

// A unit that has to be added by hand: no table knows the class's unit (unitName empty), or the clause could
// not be read safely (reason says why).
struct UsesWarning {
    std::string className;
    std::string unitName;
    std::string reason;
};

struct UsesUpdate {
    std::vector<std::string> added;  // the unit names put in the clause, as written
    std::vector<UsesWarning> warnings;
    // The lines that change, by index, with their new text; a new line is written into the line before it,
    // after lineBreak.
    std::vector<std::pair<std::size_t, std::string>> changedLines;
};

// For each class of needs that the unit's code (outside comments and strings) names and does not declare
// itself, the class's unit is added to the interface uses clause unless a uses clause of the unit (interface
// or implementation, also inside a conditional block) already names it under either name. The name is scoped
// when the interface clause holds a scoped standard unit name (Vcl.StdCtrls), plain otherwise; it goes after
// the clause's last entry (and the comments and conditional blocks that close it), before its ";", on the same
// line or, where that line would pass 80 columns, on a new line with the clause's indentation. A unit without
// an interface uses clause gets "uses NAME;" after "interface". Nothing is guessed: a clause that cannot be read
// safely (an include file in it, its end inside a conditional block, no interface section) and a class whose
// unit is unknown leave the text alone and give warnings. lines are the unit's lines without their breaks.
UsesUpdate updateUsesClause(std::span<const std::string_view> lines, std::span<const UsesNeed> needs,
                            std::string_view lineBreak);

// What a run needs to add units to uses clauses: the tables, and the destination of each pair with the unit its
// pair names for it, if any ("TButton = TBitBtn in Vcl.Buttons").
struct UsesSettings {
    ClassUnits table;
    std::vector<std::string> destinations;
    std::vector<std::string> destinationUnits;  // one for each destination, empty where the pair names none
};

// The classes the run may bring into a unit of a form of library, each with its unit: the one its pair names
// (under both names when a table knows it by either), else the table's.
std::vector<UsesNeed> usesNeeds(const UsesSettings& settings, ClassLibrary library);

// The units named by the uses clauses of a Pascal unit's lines, lowered, in order (for tests and surveys).
std::vector<std::string> usesClauseUnits(std::span<const std::string_view> lines);

} // namespace quillbox
