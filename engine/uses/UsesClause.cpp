#include "uses/UsesClause.h"

#include "uses/PascalTokens.h"

#include "base/AnsiCase.h"

#include <algorithm>
#include <set>

namespace quillbox {

namespace {

using pascal::DirectiveKind;
using pascal::loweredWord;
using pascal::Token;
using pascal::TokenKind;

constexpr std::size_t lineWidth = 80;

// A uses clause as read: the units it names and where a new name goes.
struct Clause {
    std::vector<std::string> units;  // lowered
    std::size_t usesAt = 0;          // the word "uses"
    std::size_t insertAt = 0;        // just after the last entry and what closes it, before the ";"
    std::string problem;             // why nothing may be put into it
};

// What is read of a unit's text in one pass.
struct UnitReading {
    bool isUnit = false;
    std::string unitName;  // lowered
    std::optional<Clause> interfaceClause;
    std::optional<std::size_t> interfaceEnd;  // just after the word "interface"
    std::string problem;                      // why the interface section cannot be added to
    std::set<std::string> namedUnits;
    // For each name looked for: whether the code names it, and whether it declares it as a class.
    std::vector<bool> named;
    std::vector<bool> declared;
};

bool significant(const Token& token)
{
    return token.kind != TokenKind::Comment && token.kind != TokenKind::LineComment
        && token.kind != TokenKind::Directive;
}

// Whether the token is the word, letter case ignored; lowered is the word in lower case.
bool isWordFolded(std::string_view token, std::string_view lowered)
{
    if (token.size() != lowered.size())
        return false;
    for (std::size_t k = 0; k < token.size(); ++k) {
        const char c = token[k];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != lowered[k])
            return false;
    }
    return true;
}

class UnitReader {
public:
    // names: the lowered class names whose use and declaration the reading tells.
    UnitReader(std::string_view text, std::span<const std::string> names) : tokens_(text), text_(text), names_(names)
    {
        reading_.named.assign(names.size(), false);
        reading_.declared.assign(names.size(), false);
    }

    UnitReading read()
    {
        Token token = nextSignificant();
        if (!isWord(token, "unit"))
            return std::move(reading_);
        reading_.isUnit = true;
        for (token = nextSignificant(); token.kind != TokenKind::End && !isSymbolAt(token, ';'); token = nextSignificant())
            reading_.unitName += loweredWord(wordOf(token));
        readBody();
        if (!reading_.interfaceEnd)
            reading_.problem = "no interface section found";
        else if (unterminated_)
            reading_.problem = "a comment or string is not closed";
        return std::move(reading_);
    }

private:
    // Where the reading of the unit's body is.
    struct BodyWalk {
        bool inInterface = false;
        bool afterSectionWord = false;
        // The two significant tokens before the current one (End when there are none).
        Token beforeLast;
        Token last;
        // Once every name looked for has been met and the clauses are behind, the rest of the unit can tell
        // nothing new: a class is declared before it is used (forward declarations too), so the tokens just after
        // a name's first use tell whether that use was its declaration.
        bool clausesRead = false;
        std::size_t unseen = 0;
        std::size_t sinceLastFirstUse = 0;
    };

    void readBody()
    {
        BodyWalk walk;
        walk.unseen = names_.size();
        for (Token token = next(); token.kind != TokenKind::End; token = next()) {
            if (!significant(token))
                continue;
            const bool sectionStart = walk.afterSectionWord;
            walk.afterSectionWord = false;
            if (sectionStart && !walk.inInterface)
                walk.clausesRead = true;
            if (walk.clausesRead && walk.unseen == 0 && ++walk.sinceLastFirstUse > 3)
                break;
            if (token.kind == TokenKind::Identifier && !readIdentifier(token, sectionStart, walk))
                continue;
            walk.beforeLast = walk.last;
            walk.last = token;
        }
    }

    // Reads what an identifier of the body tells; false where it ends what the tokens before it tell.
    bool readIdentifier(const Token& token, bool sectionStart, BodyWalk& walk)
    {
        const std::string_view word = wordOf(token);
        if (isWordFolded(word, "uses")) {
            Clause clause = readClause(token);
            reading_.namedUnits.insert(clause.units.begin(), clause.units.end());
            if (sectionStart && walk.inInterface)
                reading_.interfaceClause = std::move(clause);
            walk.last = walk.beforeLast = Token{};
            return false;
        }
        if (isWordFolded(word, "interface") && !reading_.interfaceEnd && depth_ == 0) {
            reading_.interfaceEnd = token.end;
            walk.inInterface = true;
            walk.afterSectionWord = true;
            return false;
        }
        if (isWordFolded(word, "implementation") && depth_ == 0) {
            walk.inInterface = false;
            walk.afterSectionWord = true;
        }
        if (isWordFolded(word, "class") && isSymbolAt(walk.last, '=') && walk.beforeLast.kind == TokenKind::Identifier)
            markName(wordOf(walk.beforeLast), reading_.declared);
        if (const std::size_t first = markName(word, reading_.named); first > 0) {
            walk.unseen -= first;
            walk.sinceLastFirstUse = 0;
        }
        return true;
    }

    bool isWord(const Token& token, std::string_view lowered) const
    {
        return token.kind == TokenKind::Identifier && isWordFolded(wordOf(token), lowered);
    }
    // Marks the names that word is; how many of them were not marked before.
    std::size_t markName(std::string_view word, std::vector<bool>& marks) const
    {
        std::size_t newly = 0;
        for (std::size_t k = 0; k < names_.size(); ++k) {
            if (!isWordFolded(word, names_[k]))
                continue;
            if (!marks[k])
                ++newly;
            marks[k] = true;
        }
        return newly;
    }
    bool isSymbolAt(const Token& token, char symbol) const
    {
        return token.kind == TokenKind::Symbol && text_[token.begin] == symbol;
    }
    std::string_view wordOf(const Token& token) const { return text_.substr(token.begin, token.end - token.begin); }

    // The next token, with the conditional depth kept up to date.
    Token next()
    {
        Token token = tokens_.next();
        if (token.unterminated)
            unterminated_ = true;
        if (token.kind == TokenKind::Directive) {
            if (token.directive == DirectiveKind::Opens)
                ++depth_;
            else if (token.directive == DirectiveKind::Closes && depth_ > 0)
                --depth_;
        }
        return token;
    }
    Token nextSignificant()
    {
        Token token = next();
        while (token.kind != TokenKind::End && !significant(token))
            token = next();
        return token;
    }

    Clause readClause(const Token& uses)
    {
        Clause clause;
        clause.usesAt = uses.begin;
        const int usesDepth = depth_;
        if (usesDepth != 0)
            clause.problem = "the uses clause stands inside a conditional block";
        std::string entry;
        bool afterIn = false;
        std::size_t lastEnd = uses.end;
        for (Token token = next();; token = next()) {
            if (token.kind == TokenKind::End) {
                clause.problem = "the uses clause has no end";
                break;
            }
            if (token.unterminated && clause.problem.empty())
                clause.problem = "a comment or string in the uses clause is not closed";
            if (token.kind == TokenKind::LineComment)
                continue;
            if (token.kind == TokenKind::Directive && token.directive == DirectiveKind::Include && clause.problem.empty())
                clause.problem = "the uses clause takes entries from an include file";
            const bool ends = isSymbolAt(token, ';');
            const bool separates = isSymbolAt(token, ',');
            if ((ends || separates) && !entry.empty()) {
                clause.units.push_back(entry);
                entry.clear();
            }
            if (ends) {
                if (depth_ != usesDepth && clause.problem.empty())
                    clause.problem = "the uses clause ends inside a conditional block";
                clause.insertAt = lastEnd;
                break;
            }
            lastEnd = token.end;
            if (token.kind == TokenKind::Identifier) {
                const std::string word = loweredWord(wordOf(token));
                if (word == "in" && !entry.empty())
                    afterIn = true;
                else if (!afterIn)
                    entry += word;
            } else if (isSymbolAt(token, '.') && !afterIn) {
                entry += '.';
            } else if (separates) {
                afterIn = false;
            }
        }
        return clause;
    }

    pascal::Tokenizer tokens_;
    std::string_view text_;
    std::span<const std::string> names_;
    UnitReading reading_;
    int depth_ = 0;
    bool unterminated_ = false;
};

// Whether the clause names a standard unit under its scoped name (Vcl.StdCtrls, System.Classes).
bool holdsScopedNames(const Clause& clause)
{
    static constexpr std::string_view scopes[] = {"system.", "vcl.", "winapi.", "data.", "datasnap.", "xml.",
                                                  "soap.", "web.", "bde.", "fmx.", "ibx.", "firedac.", "posix."};
    return std::any_of(clause.units.begin(), clause.units.end(), [](const std::string& unit) {
        return std::any_of(std::begin(scopes), std::end(scopes), [&](std::string_view scope) {
            return unit.size() > scope.size() && unit.compare(0, scope.size(), scope) == 0;
        });
    });
}

// The unit's lines as one text with "\n" after each, and where each starts.
struct JoinedLines {
    std::string text;
    std::vector<std::size_t> starts;

    explicit JoinedLines(std::span<const std::string_view> lines)
    {
        std::size_t size = 0;
        for (const auto line : lines)
            size += line.size() + 1;
        text.reserve(size);
        for (const auto line : lines) {
            starts.push_back(text.size());
            text.append(line).push_back('\n');
        }
    }
    // The line that position at is in (or just after the end of).
    std::size_t lineOf(std::size_t at) const
    {
        const auto after = std::upper_bound(starts.begin(), starts.end(), at);
        return after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin() - 1);
    }
};

std::string_view leadingBlanks(std::string_view line)
{
    return line.substr(0, std::min(line.find_first_not_of(" \t"), line.size()));
}

// head followed by the names, each after ", " where it fits in lineWidth with tail after it, else after ","
// and a line break with indent.
std::string withNames(std::string head, const std::vector<std::string>& names, std::string_view tail,
                      std::string_view indent, std::string_view lineBreak, std::string_view firstSeparator = ", ")
{
    const auto lastBreak = head.rfind('\n');
    std::size_t lineBegin = lastBreak == std::string::npos ? 0 : lastBreak + 1;
    bool first = true;
    for (const auto& name : names) {
        const std::string_view separator = first ? firstSeparator : std::string_view(", ");
        const std::size_t width = head.size() - lineBegin + separator.size() + name.size() + tail.size();
        if (width > lineWidth && head.size() > lineBegin + indent.size()) {
            const std::string_view breakAfter = first && firstSeparator != ", " ? std::string_view() : ",";
            head.append(breakAfter).append(lineBreak);
            lineBegin = head.size();
            head.append(indent).append(name);
        } else {
            head.append(separator).append(name);
        }
        first = false;
    }
    return head.append(tail);
}

// The classes looked for: only those whose name stands somewhere in the text, so that the reading can stop once
// it has met them all.
struct LookedFor {
    std::vector<std::string> names;  // lowered
    std::vector<std::size_t> needOf;
};

LookedFor namesInText(std::string_view text, std::span<const UsesNeed> needs)
{
    const std::string loweredText = ansiLower(text);
    LookedFor looked;
    for (std::size_t k = 0; k < needs.size(); ++k) {
        std::string name = loweredWord(needs[k].className);
        if (loweredText.find(ansiLower(name)) == std::string::npos)
            continue;
        looked.names.push_back(std::move(name));
        looked.needOf.push_back(k);
    }
    return looked;
}

// The units the classes the code uses (and does not declare) need and the unit does not name yet; where they
// cannot be added, a warning says why.
std::vector<std::string> unitsToAdd(const UnitReading& reading, const LookedFor& looked,
                                    std::span<const UsesNeed> needs, UsesUpdate& update)
{
    std::string problem = reading.problem;
    if (problem.empty() && reading.interfaceClause)
        problem = reading.interfaceClause->problem;
    const bool scoped = reading.interfaceClause && holdsScopedNames(*reading.interfaceClause);
    std::vector<std::string> toAdd;
    std::set<std::string> taken;
    for (std::size_t n = 0; n < looked.names.size(); ++n) {
        const UsesNeed& need = needs[looked.needOf[n]];
        if (!reading.named[n] || reading.declared[n])
            continue;
        if (!need.unit) {
            update.warnings.push_back({need.className, {}, "no table knows the unit of " + need.className});
            continue;
        }
        const std::string& name = scoped ? need.unit->scoped : need.unit->plain;
        const std::string plain = loweredWord(need.unit->plain);
        const std::string full = loweredWord(need.unit->scoped);
        const bool named = reading.namedUnits.count(plain) || reading.namedUnits.count(full)
            || reading.unitName == plain || reading.unitName == full;
        if (named || !taken.insert(full).second)
            continue;
        if (!problem.empty()) {
            update.warnings.push_back({need.className, name, problem});
            continue;
        }
        toAdd.push_back(name);
    }
    return toAdd;
}

// The names go after the clause's last entry, indented as its entries are.
void addToClause(std::span<const std::string_view> lines, const JoinedLines& joined, const Clause& clause,
                 const std::vector<std::string>& toAdd, std::string_view lineBreak, UsesUpdate& update)
{
    const std::size_t index = joined.lineOf(clause.insertAt);
    const std::string_view line = lines[index];
    const std::size_t column = clause.insertAt - joined.starts[index];
    const std::size_t usesLine = joined.lineOf(clause.usesAt);
    std::string indent(leadingBlanks(line));
    const std::string_view firstWord = line.substr(indent.size(), 5);
    const bool startsWithUses = loweredWord(firstWord.substr(0, 4)) == "uses"
        && (firstWord.size() == 4 || static_cast<unsigned char>(firstWord[4]) <= ' ');
    if (index == usesLine || startsWithUses)
        indent = std::string(leadingBlanks(lines[usesLine])) + "  ";
    update.changedLines.emplace_back(
        index, withNames(std::string(line.substr(0, column)), toAdd, line.substr(column), indent, lineBreak));
}

// A new clause after the word "interface", where that word ends its line; false (with a warning for each
// name) where it does not.
bool addClause(std::span<const std::string_view> lines, const JoinedLines& joined, std::size_t interfaceEnd,
               const std::vector<std::string>& toAdd, std::string_view lineBreak, UsesUpdate& update)
{
    const std::size_t index = joined.lineOf(interfaceEnd);
    const std::string_view line = lines[index];
    const std::size_t column = interfaceEnd - joined.starts[index];
    if (line.find_first_not_of(" \t", column) != std::string_view::npos) {
        for (const auto& name : toAdd)
            update.warnings.push_back({{}, name, "the line of \"interface\" holds more"});
        return false;
    }
    std::string head(line);
    head.append(lineBreak).append(lineBreak).append("uses");
    update.changedLines.emplace_back(
        index, withNames(std::move(head), toAdd, ";", std::string(leadingBlanks(line)) + "  ", lineBreak, " "));
    return true;
}

} // namespace

UsesUpdate updateUsesClause(std::span<const std::string_view> lines, std::span<const UsesNeed> needs,
                            std::string_view lineBreak)
{
    UsesUpdate update;
    if (needs.empty())
        return update;
    const JoinedLines joined(lines);
    const LookedFor looked = namesInText(joined.text, needs);
    if (looked.names.empty())
        return update;
    const UnitReading reading = UnitReader(joined.text, looked.names).read();
    if (!reading.isUnit)
        return update;
    std::vector<std::string> toAdd = unitsToAdd(reading, looked, needs, update);
    if (toAdd.empty())
        return update;
    if (reading.interfaceClause)
        addToClause(lines, joined, *reading.interfaceClause, toAdd, lineBreak, update);
    else if (!addClause(lines, joined, *reading.interfaceEnd, toAdd, lineBreak, update))
        return update;
    update.added = std::move(toAdd);
    return update;
}

std::vector<UsesNeed> usesNeeds(const UsesSettings& settings, ClassLibrary library)
{
    std::vector<UsesNeed> needs;
    for (std::size_t k = 0; k < settings.destinations.size(); ++k) {
        const std::string& className = settings.destinations[k];
        const std::string named = k < settings.destinationUnits.size() ? settings.destinationUnits[k] : std::string();
        std::optional<UnitNames> unit;
        if (!named.empty())
            unit = settings.table.unitNamed(named, library).value_or(UnitNames{named, named});
        else
            unit = settings.table.unitOf(className, library);
        needs.push_back({className, std::move(unit)});
    }
    return needs;
}

std::vector<std::string> usesClauseUnits(std::span<const std::string_view> lines)
{
    const JoinedLines joined(lines);
    const UnitReading reading = UnitReader(joined.text, {}).read();
    return {reading.namedUnits.begin(), reading.namedUnits.end()};
}

} // namespace quillbox
